// The documents module (app/documents), in English.
// documents_ar.cpp and documents_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry documentsEnTexts[] = {
    // Payment numbers
    {"pay_numbers_hint", "Turn on the methods your customers pay with and enter the number. Each logo and number appears at the bottom of invoices and quotes."},
    {"pay_number_field", "Number"},
    {"pay_number_missing", "enter the number or turn the method off"},
    {"pay_numbers_other", "Other accounts"},
    {"pay_add_account", "Add account"},
    // Invoice and receipt pages
    {"total_pieces", "Total pieces"},
    {"amount_in_words", "Amount in words"},
    {"receipt_thanks", "Thank you for your business"},
    {"remaining_amount", "Remaining"},
    {"doc_number", "Document number"},
    // Documents: build, print and share failures, payment numbers
    {"doc_error_font", "The document could not be made: its typeface could not be loaded."},
    {"doc_error_field", "The document could not be made: the field \"{field}\" of this record is not readable."},
    {"doc_error_line", "The document could not be made: a line of this record is not readable."},
    {"doc_error_write", "The document could not be written."},
    {"doc_error_print", "The document could not be printed."},
    {"doc_error_share", "The document could not be shared."},
    {"pay_numbers_save_failed", "The payment numbers could not be saved. Try again."},
    {"pay_numbers_read_failed", "The payment numbers could not be read."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::documentsEn = documentsEnTexts;
