// The debt book module (app/debtbook), in English.
// debtbook_ar.cpp and debtbook_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry debtbookEnTexts[] = {
    // Debt book and debt-book import
    {"daftar_import", "Import from «دفتر الحسابات»"},
    {"debt_book", "Debt book"},
    {"book_add", "Add amount"},
    {"book_owes_me", "Owes me"},
    {"book_i_owe", "I owe"},
    {"book_total_owes_me", "Total owed to me"},
    {"book_total_i_owe", "Total I owe"},
    {"book_net", "Net"},
    {"book_entries", "{n} entries"},
    {"book_entry_one", "1 entry"},
    {"book_name", "Name"},
    {"book_name_required", "Enter the name"},
    {"book_amount", "Amount"},
    {"book_amount_invalid", "Enter an amount greater than zero"},
    {"book_currency", "Currency"},
    {"book_add_currency", "Add currency"},
    {"book_currency_name", "Currency name (e.g. Dollar)"},
    {"book_note", "Note"},
    {"book_date", "Date"},
    {"book_statement", "Statement"},
    {"book_transfer", "Transfer to another account"},
    {"book_transfer_to", "To account"},
    {"book_close", "Close account"},
    {"book_close_confirm", "All entries in this currency become one balance entry; the balance stays the same. Invoice entries are not touched. Continue?"},
    {"book_closing_note", "Carried balance"},
    {"book_share", "Share statement"},
    {"book_balance", "Balance"},
    {"book_reminders", "Reminders"},
    {"book_add_reminder", "Collection reminder"},
    {"book_no_reminders", "No reminders"},
    {"book_done", "Done"},
    {"book_reports", "Reports"},
    {"book_overdue", "Overdue: owe a balance, no movement for 30 days"},
    {"book_monthly", "Monthly movement"},
    {"book_invoice_entry", "Invoice entry — edit it from invoices"},
    {"book_empty", "No accounts yet — tap “Add amount”"},
    {"book_edit_entry", "Edit entry"},
    {"book_delete_entry", "Delete entry"},
    // Debt book: changes made elsewhere, phone and currency input, sharing the statement
    {"book_account_gone", "This account is no longer in the book; it may have been changed on another device."},
    {"book_entry_gone", "This entry is no longer in the account; it may have been changed on another device."},
    {"book_phone_invalid", "Enter the phone with digits only"},
    {"book_currency_name_required", "Enter the currency name"},
    {"book_statement_copied", "Statement copied — paste it where you want to send it"},
    {"book_share_failed", "The statement could not be shared."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::debtbookEn = debtbookEnTexts;
