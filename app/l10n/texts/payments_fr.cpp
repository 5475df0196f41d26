// The payments module (app/payments): payment boxes, receipts, in French.
// payments_ar.cpp and payments_en.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry paymentsFrTexts[] = {
    // Payment methods and payment boxes
    {"pay_cash", "Espèces"},
    {"pay_bankily", "Bankily"},
    {"pay_sedad", "Sedad"},
    {"pay_bank", "Banque"},
    {"pay_bank_deleted", "Compte supprimé"},
    {"pay_box", "Caisse"},
    {"pay_bank_accounts_hint", "Ajoutez vos comptes bancaires pour les choisir lors des paiements et suivre chaque solde"},
    {"payment_method", "Moyen de paiement"},
    {"remaining_balance", "Reste après paiement"},
    {"payment_receipt", "Reçu de paiement"},
    {"payment_voucher", "Bon de paiement"},
    {"received_from", "Reçu de"},
    {"paid_to", "Payé à"},
    {"payments_by_method", "Paiements par moyen"},
    {"customer_box", "Caisse du client"},
    {"edit_payment", "Modifier le paiement"},
    {"payments_label", "Paiements"},
    {"purchase_box_available", "Solde disponible sur {account} : {available} {currency}"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::paymentsFr = paymentsFrTexts;
