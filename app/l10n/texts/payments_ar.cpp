// The payments module (app/payments): payment boxes, receipts, in Arabic.
// payments_en.cpp and payments_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry paymentsArTexts[] = {
    // Payment methods and payment boxes
    {"pay_cash", "نقداً"},
    {"pay_bankily", "Bankily"},
    {"pay_sedad", "Sedad"},
    {"pay_bank", "بنك"},
    {"pay_bank_deleted", "حساب محذوف"},
    {"pay_box", "الصندوق"},
    {"pay_bank_accounts_hint", "أضف حساباتك البنكية لتختارها عند الدفع وتتابع رصيد كل منها"},
    {"payment_method", "طريقة الدفع"},
    {"remaining_balance", "المتبقي بعد الدفع"},
    {"payment_receipt", "إيصال استلام"},
    {"payment_voucher", "سند صرف"},
    {"received_from", "استلمنا من"},
    {"paid_to", "دُفع إلى"},
    {"payments_by_method", "الدفعات حسب الطريقة"},
    {"customer_box", "صندوق الزبون"},
    {"edit_payment", "تعديل الدفعة"},
    {"payments_label", "الدفعات"},
    {"purchase_box_available", "الرصيد المتاح في {account}: {available} {currency}"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::paymentsAr = paymentsArTexts;
