// The unified debt module (app/debt), in English.
// debt_ar.cpp and debt_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry debtEnTexts[] = {
    // Debt terms
    {"debt_term_none", "No due date"},
    {"debt_term_month", "End of each month"},
    {"debt_term_choose", "Choose due date"},
    // Unified debt screen and its open-account dialog
    {"unified_debt", "Trade debts"},
    {"udebt_title", "Debt book"},
    {"udebt_caption", "Merchant workspace"},
    {"udebt_side_customers", "Receivables from customers"},
    {"udebt_side_suppliers", "Payables to suppliers"},
    {"udebt_new_sale", "Sales invoice"},
    {"udebt_new_purchase", "Purchase invoice"},
    {"udebt_open_account", "Open account"},
    {"udebt_tab_invoices", "Invoices"},
    {"udebt_tab_accounts", "Accounts"},
    {"udebt_heading_invoices", "Outstanding invoices"},
    {"udebt_col_account", "Account"},
    {"udebt_col_account_no", "Account no."},
    {"udebt_col_phone", "Phone"},
    {"udebt_col_open", "Open invoices"},
    {"udebt_col_next_due", "Next due date"},
    {"udebt_col_balance", "Balance"},
    {"udebt_empty_search", "No results"},
    {"udebt_empty_account", "No activity yet"},
    {"udebt_empty_accounts", "No accounts yet"},
    {"udebt_empty_invoices", "No outstanding invoices"},
    {"udebt_failed", "Could not complete the action. Please try again."},
    {"udebt_col_customer", "Customer"},
    {"udebt_col_supplier", "Supplier"},
    {"udebt_col_invoice", "Invoice"},
    {"udebt_col_date", "Date"},
    {"udebt_due_date", "Due date"},
    {"udebt_col_paid", "Paid"},
    {"udebt_outstanding", "Outstanding"},
    {"udebt_needs_review", "Needs review · excluded from total"},
    {"udebt_due_paid", "Paid"},
    {"udebt_due_overdue", "Overdue"},
    {"udebt_due_today", "Due today"},
    {"udebt_review_note", "This historical invoice needs an account-link review. Its amount is excluded from the total."},
    {"udebt_choose_due", "Choose due date"},
    {"udebt_save", "Save"},
    {"udebt_sell_to", "Sell to this customer"},
    {"udebt_buy_from", "Buy from this supplier"},
    {"udebt_record_payment", "Record payment"},
    {"udebt_pay_supplier", "Pay supplier"},
    {"udebt_for_new", "For new invoices"},
    {"udebt_call_failed", "Phone app unavailable"},
    {"udebt_statement", "Statement"},
    {"udebt_activity", "Activity"},
    {"udebt_col_activity", "Activity"},
    {"udebt_col_amount", "Amount"},
    {"udebt_mv_settlement", "Invoice payment"},
    {"udebt_mv_other", "Account entry"},
    {"udebt_acc_title_supplier", "Open supplier account"},
    {"udebt_acc_title_customer", "Open customer account"},
    {"udebt_acc_name_caption", "Name"},
    {"udebt_acc_name_label", "Full name"},
    {"udebt_acc_phone_caption", "Phone number"},
    {"udebt_acc_phone_label", "Optional"},
    {"udebt_acc_taken", "This name is already registered"},
    {"udebt_acc_open_existing", "Open existing account"},
    {"udebt_acc_both_hint", "Reuse this account in both sections with separate balances."},
    {"udebt_acc_use_as_supplier", "Use this account as a supplier"},
    {"udebt_acc_use_as_customer", "Use this account as a customer"},
    {"udebt_acc_retry", "Retry"},
    {"udebt_acc_save", "Save account"},
    {"udebt_acc_bad_phone", "Check the phone number"},
    {"udebt_acc_save_failed", "Could not save the account. Try again."},
    {"udebt_acc_check_name", "Check the name and existing accounts."},
    // Recording a payment on a debt
    {"debt_changed_balance", "Check the outstanding balance before recording this payment"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::debtEn = debtEnTexts;
