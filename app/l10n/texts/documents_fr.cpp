// The documents module (app/documents), in French.
// documents_ar.cpp and documents_en.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry documentsFrTexts[] = {
    // Payment numbers
    {"pay_numbers_hint", "Activez les moyens de paiement de vos clients et saisissez le numéro. Chaque logo et numéro apparaît en bas des factures et des devis."},
    {"pay_number_field", "Numéro"},
    {"pay_number_missing", "saisissez le numéro ou désactivez le moyen"},
    {"pay_numbers_other", "Autres comptes"},
    {"pay_add_account", "Ajouter un compte"},
    // Invoice and receipt pages
    {"total_pieces", "Total des pièces"},
    {"amount_in_words", "Montant en lettres"},
    {"receipt_thanks", "Merci de votre confiance"},
    {"remaining_amount", "Reste"},
    {"doc_number", "Numéro du document"},
    // Documents: build, print and share failures, payment numbers
    {"doc_error_font", "Le document n’a pas pu être créé : sa police n’a pas pu être chargée."},
    {"doc_error_field", "Le document n’a pas pu être créé : le champ « {field} » de cet enregistrement est illisible."},
    {"doc_error_line", "Le document n’a pas pu être créé : une ligne de cet enregistrement est illisible."},
    {"doc_error_write", "Le document n’a pas pu être écrit."},
    {"doc_error_print", "Le document n’a pas pu être imprimé."},
    {"doc_error_share", "Le document n’a pas pu être partagé."},
    {"pay_numbers_save_failed", "Les numéros de paiement n’ont pas pu être enregistrés. Réessayez."},
    {"pay_numbers_read_failed", "Les numéros de paiement n’ont pas pu être lus."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::documentsFr = documentsFrTexts;
