// The institution's private accounts (app/institution, inst_private*), in English.
// inst_private_ar.cpp, inst_private_en.cpp and inst_private_fr.cpp hold the same keys in the same order.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instPrivateEnTexts[] = {
    // Private accounts: the deal statement's labels and the messages of its screens
    {"inst_private_st_title", "Deal statement"},
    {"inst_private_st_deal_no", "Deal No."},
    {"inst_private_st_printed", "Printed"},
    {"inst_private_st_person", "Person"},
    {"inst_private_st_account_no", "Account No."},
    {"inst_private_st_name", "Name"},
    {"inst_private_st_phone", "Phone"},
    {"inst_private_st_deal", "Deal"},
    {"inst_private_st_title_pdf", "Title"},
    {"inst_private_st_title_csv", "Deal title"},
    {"inst_private_st_product", "Product"},
    {"inst_private_st_created", "Created"},
    {"inst_private_st_requested", "Requested"},
    {"inst_private_st_received", "Received"},
    {"inst_private_st_remaining", "Remaining"},
    {"inst_private_st_unit_price_pdf", "Unit price"},
    {"inst_private_st_unit_price_csv", "Unit price"},
    {"inst_private_st_unit", "Unit"},
    {"inst_private_st_requested_qty", "Requested qty"},
    {"inst_private_st_received_qty", "Received qty"},
    {"inst_private_st_remaining_qty", "Remaining qty"},
    {"inst_private_st_total_pdf", "Total value"},
    {"inst_private_st_total_csv", "Total value"},
    {"inst_private_st_paid", "Paid"},
    {"inst_private_st_balance_due", "Balance due"},
    {"inst_private_st_progress", "Progress"},
    {"inst_private_st_receipts", "Receipts"},
    {"inst_private_st_payments", "Payments"},
    {"inst_private_st_col_date", "Date"},
    {"inst_private_st_col_qty", "Qty"},
    {"inst_private_st_col_notes", "Notes"},
    {"inst_private_st_col_amount", "Amount"},
    {"inst_private_st_col_method", "Method"},
    {"inst_private_st_no_receipts", "No receipts"},
    {"inst_private_st_no_payments", "No payments"},
    {"inst_private_st_final_balance", "Final balance (due)"},
    {"inst_private_too_large", "This figure is too large"},
    {"inst_private_not_image", "This file is not an image"},
    {"inst_private_unreadable", "This record cannot be read on this device; nothing was changed"},
    {"inst_private_changed_elsewhere", "Changed on another device meanwhile; try again"},
    {"inst_private_save_failed", "Could not save; nothing was changed"},
    {"inst_private_export_failed", "The statement could not be made"},
    {"inst_private_exported", "Statement saved"},
};
// clang-format on

}  // namespace

// Supplies the English wording for the statement of a private deal and for the outcomes of
// reading, saving and exporting it. The table is constant data with internal linkage, and the list
// built from it carries the texts out under a qualified name. That form of definition compiles
// only if the included header has already declared the name in kavlo::texts, so renaming the list
// means changing both places.
const KavloTextList kavlo::texts::instPrivateEn = instPrivateEnTexts;
