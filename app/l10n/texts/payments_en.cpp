// The payments module (app/payments): payment boxes, receipts, in English.
// payments_ar.cpp and payments_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry paymentsEnTexts[] = {
    // Payment methods and payment boxes
    {"pay_cash", "Cash"},
    {"pay_bankily", "Bankily"},
    {"pay_sedad", "Sedad"},
    {"pay_bank", "Bank"},
    {"pay_bank_deleted", "Deleted account"},
    {"pay_box", "Cash box"},
    {"pay_bank_accounts_hint", "Add your bank accounts to choose them when paying and follow each balance"},
    {"payment_method", "Payment method"},
    {"remaining_balance", "Remaining after payment"},
    {"payment_receipt", "Payment receipt"},
    {"payment_voucher", "Payment voucher"},
    {"received_from", "Received from"},
    {"paid_to", "Paid to"},
    {"payments_by_method", "Payments by method"},
    {"customer_box", "Customer box"},
    {"edit_payment", "Edit payment"},
    {"payments_label", "Payments"},
    {"purchase_box_available", "Available balance in {account}: {available} {currency}"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::paymentsEn = paymentsEnTexts;
