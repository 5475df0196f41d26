// The institution's printed documents, in English.
// inst_pdf_ar.cpp, inst_pdf_en.cpp and inst_pdf_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry instPdfEnTexts[] = {
    {"doc_error_barcode", "The document could not be made: the serial \"{field}\" cannot be written as a barcode. Use Latin letters and digits in the serial prefix."},
    // The labels of the quote, invoice and commercial invoice pages
    {"ipdf_branch", "Branch"},
    {"ipdf_nif", "NIF"},
    {"ipdf_rc", "RC"},
    {"ipdf_email", "Email"},
    {"ipdf_phone", "Phone"},
    {"ipdf_whatsapp", "WhatsApp"},
    {"ipdf_quote", "QUOTE"},
    {"ipdf_invoice", "INVOICE"},
    {"ipdf_serial", "No"},
    {"ipdf_date", "Date"},
    {"ipdf_valid_until", "Valid until"},
    {"ipdf_due_date", "Due date"},
    {"ipdf_terms", "Payment terms"},
    {"ipdf_client", "Client"},
    {"ipdf_project", "Project/Contract"},
    {"ipdf_description", "Description"},
    {"ipdf_unit", "Unit"},
    {"ipdf_qty", "Qty"},
    {"ipdf_unit_price", "Unit price"},
    {"ipdf_line_total", "Total"},
    {"ipdf_subtotal", "Subtotal"},
    {"ipdf_tax", "Tax"},
    {"ipdf_total_with_tax", "Total (incl. tax)"},
    {"ipdf_words", "Amount in words"},
    {"ipdf_schedule", "Payment schedule"},
    {"ipdf_payment", "Payment"},
    {"ipdf_amount", "Amount"},
    {"ipdf_status", "Status"},
    {"ipdf_paid_status", "Paid"},
    {"ipdf_due_status", "Due"},
    {"ipdf_collected", "Collected"},
    {"ipdf_remaining", "Remaining"},
    {"ipdf_signature", "Signature"},
    {"ipdf_short_phone", "Phone"},
    {"ipdf_city", "City"},
    {"ipdf_customer", "Customer"},
    {"ipdf_item", "Item"},
    {"ipdf_short_unit_price", "Unit price"},
    {"ipdf_articles", "Total Articles"},
    {"ipdf_served_by", "Served by"},
    {"ipdf_total", "Total"},
    {"ipdf_old_credit", "Old credit"},
    {"ipdf_new_total", "New total"},
    {"ipdf_paid", "Paid"},
    {"ipdf_left_to_pay", "Remaining"},
    {"doc_error_read", "The document could not be made: the records it is made from could not be read."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::instPdfEn = instPdfEnTexts;
