// The institution's private accounts (app/institution, inst_private*), in French.
// inst_private_ar.cpp, inst_private_en.cpp and inst_private_fr.cpp hold the same keys in the same order.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instPrivateFrTexts[] = {
    // Private accounts: the deal statement's labels and the messages of its screens
    {"inst_private_st_title", "Relevé de transaction"},
    {"inst_private_st_deal_no", "N° transaction"},
    {"inst_private_st_printed", "Imprimé"},
    {"inst_private_st_person", "Personne"},
    {"inst_private_st_account_no", "N° compte"},
    {"inst_private_st_name", "Nom"},
    {"inst_private_st_phone", "Téléphone"},
    {"inst_private_st_deal", "Transaction"},
    {"inst_private_st_title_pdf", "Titre"},
    {"inst_private_st_title_csv", "Titre"},
    {"inst_private_st_product", "Produit"},
    {"inst_private_st_created", "Créée le"},
    {"inst_private_st_requested", "Demandée"},
    {"inst_private_st_received", "Reçue"},
    {"inst_private_st_remaining", "Restante"},
    {"inst_private_st_unit_price_pdf", "Prix unit."},
    {"inst_private_st_unit_price_csv", "Prix unitaire"},
    {"inst_private_st_unit", "Unité"},
    {"inst_private_st_requested_qty", "Qté demandée"},
    {"inst_private_st_received_qty", "Qté reçue"},
    {"inst_private_st_remaining_qty", "Qté restante"},
    {"inst_private_st_total_pdf", "Valeur totale"},
    {"inst_private_st_total_csv", "Valeur totale"},
    {"inst_private_st_paid", "Payé"},
    {"inst_private_st_balance_due", "Solde dû"},
    {"inst_private_st_progress", "Progression"},
    {"inst_private_st_receipts", "Réceptions"},
    {"inst_private_st_payments", "Paiements"},
    {"inst_private_st_col_date", "Date"},
    {"inst_private_st_col_qty", "Qté"},
    {"inst_private_st_col_notes", "Notes"},
    {"inst_private_st_col_amount", "Montant"},
    {"inst_private_st_col_method", "Mode"},
    {"inst_private_st_no_receipts", "Aucune réception"},
    {"inst_private_st_no_payments", "Aucun paiement"},
    {"inst_private_st_final_balance", "Solde final (dû)"},
    {"inst_private_too_large", "Ce montant est trop grand"},
    {"inst_private_not_image", "Ce fichier n'est pas une image"},
    {"inst_private_unreadable", "Cet enregistrement est illisible sur cet appareil ; rien n'a été modifié"},
    {"inst_private_changed_elsewhere", "Modifié entre-temps sur un autre appareil ; réessayez"},
    {"inst_private_save_failed", "Enregistrement impossible ; rien n'a été modifié"},
    {"inst_private_export_failed", "Le relevé n'a pas pu être créé"},
    {"inst_private_exported", "Relevé enregistré"},
};
// clang-format on

}  // namespace

// Supplies the French wording for the statement of a private deal and for the messages of its
// screens. Each entry joins a language-neutral key to a finished French text with no placeholder
// to fill, so a text can be shown as it stands. The table lives as long as the program, and the
// list defined here makes it reachable from other sources, which cannot name the table itself.
const KavloTextList kavlo::texts::instPrivateFr = instPrivateFrTexts;
