// The unified debt module (app/debt), in French.
// debt_ar.cpp and debt_en.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry debtFrTexts[] = {
    // Debt terms
    {"debt_term_none", "Sans échéance"},
    {"debt_term_month", "Fin de mois"},
    {"debt_term_choose", "Choisir l’échéance"},
    // Unified debt screen and its open-account dialog
    {"unified_debt", "Carnet des dettes"},
    {"udebt_title", "Registre des dettes"},
    {"udebt_caption", "Espace commerçant"},
    {"udebt_side_customers", "À recevoir des clients"},
    {"udebt_side_suppliers", "À payer aux fournisseurs"},
    {"udebt_new_sale", "Facture de vente"},
    {"udebt_new_purchase", "Facture d’achat"},
    {"udebt_open_account", "Ouvrir un compte"},
    {"udebt_tab_invoices", "Factures"},
    {"udebt_tab_accounts", "Comptes"},
    {"udebt_heading_invoices", "Factures à régler"},
    {"udebt_col_account", "Compte"},
    {"udebt_col_account_no", "N° de compte"},
    {"udebt_col_phone", "Téléphone"},
    {"udebt_col_open", "Factures à régler"},
    {"udebt_col_next_due", "Prochaine échéance"},
    {"udebt_col_balance", "Solde"},
    {"udebt_empty_search", "Aucun résultat"},
    {"udebt_empty_account", "Aucune opération"},
    {"udebt_empty_accounts", "Aucun compte"},
    {"udebt_empty_invoices", "Aucune facture à régler"},
    {"udebt_failed", "L’opération a échoué. Réessayez."},
    {"udebt_col_customer", "Client"},
    {"udebt_col_supplier", "Fournisseur"},
    {"udebt_col_invoice", "Facture"},
    {"udebt_col_date", "Date"},
    {"udebt_due_date", "Échéance"},
    {"udebt_col_paid", "Versé"},
    {"udebt_outstanding", "Reste à payer"},
    {"udebt_needs_review", "À vérifier · hors total"},
    {"udebt_due_paid", "Payée"},
    {"udebt_due_overdue", "En retard"},
    {"udebt_due_today", "Échéance aujourd’hui"},
    {"udebt_review_note", "Le rattachement de cette ancienne facture doit être vérifié. Son montant est exclu du total."},
    {"udebt_choose_due", "Choisir l’échéance"},
    {"udebt_save", "Enregistrer"},
    {"udebt_sell_to", "Vendre à ce client"},
    {"udebt_buy_from", "Acheter à ce fournisseur"},
    {"udebt_record_payment", "Encaisser"},
    {"udebt_pay_supplier", "Régler le fournisseur"},
    {"udebt_for_new", "Nouvelles opérations"},
    {"udebt_call_failed", "Application téléphone indisponible"},
    {"udebt_statement", "Relevé de compte"},
    {"udebt_activity", "Mouvements"},
    {"udebt_col_activity", "Opération"},
    {"udebt_col_amount", "Montant"},
    {"udebt_mv_settlement", "Règlement de factures"},
    {"udebt_mv_other", "Mouvement"},
    {"udebt_acc_title_supplier", "Ouvrir un compte fournisseur"},
    {"udebt_acc_title_customer", "Ouvrir un compte client"},
    {"udebt_acc_name_caption", "Nom"},
    {"udebt_acc_name_label", "Nom complet"},
    {"udebt_acc_phone_caption", "Numéro de téléphone"},
    {"udebt_acc_phone_label", "Facultatif"},
    {"udebt_acc_taken", "Ce nom est déjà enregistré"},
    {"udebt_acc_open_existing", "Ouvrir le compte existant"},
    {"udebt_acc_both_hint", "Ce compte peut avoir les deux rôles avec des soldes séparés."},
    {"udebt_acc_use_as_supplier", "Utiliser ce compte comme fournisseur"},
    {"udebt_acc_use_as_customer", "Utiliser ce compte comme client"},
    {"udebt_acc_retry", "Réessayer"},
    {"udebt_acc_save", "Enregistrer"},
    {"udebt_acc_bad_phone", "Vérifiez le numéro de téléphone"},
    {"udebt_acc_save_failed", "Échec de l’enregistrement. Réessayez."},
    {"udebt_acc_check_name", "Vérifiez le nom et les comptes existants."},
    // Recording a payment on a debt
    {"debt_changed_balance", "Vérifiez le solde dû avant d’enregistrer ce paiement"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::debtFr = debtFrTexts;
