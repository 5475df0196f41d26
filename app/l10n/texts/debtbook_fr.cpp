// The debt book module (app/debtbook), in French.
// debtbook_ar.cpp and debtbook_en.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry debtbookFrTexts[] = {
    // Debt book and debt-book import
    {"daftar_import", "Importer depuis «دفتر الحسابات»"},
    {"debt_book", "Carnet de comptes"},
    {"book_add", "Ajouter un montant"},
    {"book_owes_me", "Me doit"},
    {"book_i_owe", "Je dois"},
    {"book_total_owes_me", "Total qu’on me doit"},
    {"book_total_i_owe", "Total que je dois"},
    {"book_net", "Net"},
    {"book_entries", "{n} opérations"},
    {"book_entry_one", "1 opération"},
    {"book_name", "Nom"},
    {"book_name_required", "Saisissez le nom"},
    {"book_amount", "Montant"},
    {"book_amount_invalid", "Saisissez un montant supérieur à zéro"},
    {"book_currency", "Devise"},
    {"book_add_currency", "Ajouter une devise"},
    {"book_currency_name", "Nom de la devise (ex. Dollar)"},
    {"book_note", "Note"},
    {"book_date", "Date"},
    {"book_statement", "Relevé de compte"},
    {"book_transfer", "Transférer vers un autre compte"},
    {"book_transfer_to", "Vers le compte"},
    {"book_close", "Clôturer le compte"},
    {"book_close_confirm", "Toutes les opérations de cette devise deviennent une seule opération de solde ; le solde reste identique. Les opérations de factures ne sont pas touchées. Continuer ?"},
    {"book_closing_note", "Solde reporté"},
    {"book_share", "Partager le relevé"},
    {"book_balance", "Solde"},
    {"book_reminders", "Rappels"},
    {"book_add_reminder", "Rappel d’encaissement"},
    {"book_no_reminders", "Aucun rappel"},
    {"book_done", "Fait"},
    {"book_reports", "Rapports"},
    {"book_overdue", "En retard : solde dû, aucun mouvement depuis 30 jours"},
    {"book_monthly", "Mouvement mensuel"},
    {"book_invoice_entry", "Opération de facture — modifiez-la depuis les factures"},
    {"book_empty", "Aucun compte — touchez « Ajouter un montant »"},
    {"book_edit_entry", "Modifier l’opération"},
    {"book_delete_entry", "Supprimer l’opération"},
    // Debt book: changes made elsewhere, phone and currency input, sharing the statement
    {"book_account_gone", "Ce compte n’est plus dans le carnet ; il a peut-être été modifié sur un autre appareil."},
    {"book_entry_gone", "Cette opération n’est plus dans le compte ; elle a peut-être été modifiée sur un autre appareil."},
    {"book_phone_invalid", "Saisissez le téléphone avec des chiffres uniquement"},
    {"book_currency_name_required", "Saisissez le nom de la devise"},
    {"book_statement_copied", "Relevé copié — collez-le là où vous voulez l’envoyer"},
    {"book_share_failed", "Le relevé n’a pas pu être partagé."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::debtbookFr = debtbookFrTexts;
