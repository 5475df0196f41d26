/*
 * Pins the program's text table in Arabic, English and French. keyAreas() is a second, hand-kept
 * list of the keys; the KavloTextKeys tests hold it against the merged tables, the literal lists
 * behind them and the source folder, so a key added, dropped or moved in one place shows. The
 * KavloTexts tests then walk the same keys to check the wording itself: placeholders, digits,
 * punctuation, line breaks and a set of exact quotes. The remaining tests cover the lookup: its
 * fallbacks, filling of placeholders, area prefixes and plural forms.
 */
#include "l10n/kavlo_localizations.h"
#include "l10n/kavlo_texts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The three codes of the table, used throughout as arguments and as expected values. A code
// outside them is not an error for the lookup: it reads the Arabic table, as the KavloLookup tests
// show with "de".
const QString ar = QStringLiteral("ar");
const QString en = QStringLiteral("en");
const QString fr = QStringLiteral("fr");

// A run of keys that belong together in one group. A group may be spread over several areas, but
// those areas must follow each other in the list, because the order test below merges neighbours
// of the same group and nothing else.
struct KeyArea {
    const char* group;  // the files of app/l10n/texts/ that hold it
    // Describes the area for a reader and labels a failed count; no lookup goes by it.
    const char* name;
    // Written by hand beside the keys, not derived from them. A key lost or doubled while editing
    // the list is then reported under its area's name, where the grand total alone would say no
    // more than that something is off by one.
    int count;
    // Pointers to string literals, which live as long as the program, so copying an area copies no
    // text.
    std::vector<const char*> keys;
};

// Every key the screens rely on, by group and area, in table order.
const std::vector<KeyArea>& keyAreas() {
    // Built at the first call and shared by the tests. The order carries meaning: groups stand in
    // the order of the program's groups, and keys in the order of each language's list. A new key
    // therefore needs its text at the same place in three files, its entry here, the area's count
    // raised by one and the three totals of 1902 in the first test raised as well; one with a
    // placeholder also changes the count of 102 further down.
    static const std::vector<KeyArea> areas{
    {"general", "General words and actions", 94, {
        "items", "retry", "income", "expense", "balance", "add", "save", "cancel", "ok", "delete", "edit",
        "search", "total", "daily", "weekly", "monthly", "yearly", "period_custom", "report_period",
        "period_from", "period_to", "name", "actions", "status", "customer", "date", "type", "continue_btn",
        "view_all", "no_data", "description", "more", "quantity", "remaining", "back", "piece",
        "unsaved_changes_title", "invoice_unsaved_edit", "invoice_unsaved_new", "keep_editing",
        "discard_changes", "discard_invoice", "save_changes", "doc_unsaved_edit", "doc_unsaved_new",
        "discard_document", "quote_unsaved_edit", "quote_unsaved_new", "discard_quote", "order_unsaved_edit",
        "order_unsaved_new", "discard_order", "required_field_missing", "required_fields_missing", "sold",
        "no_items", "period_month", "period_year", "last_payment", "all", "filter", "no_results", "product",
        "share", "page", "close", "print", "note", "amount", "category", "other", "coming_soon",
        "tap_to_copy", "sending", "sent_success", "send_failed", "copy_number", "number_copied",
        "open_failed", "copy", "reason", "notes", "paid", "unpaid", "transfer", "transfer_to",
        "period_summary", "save_failed_retry", "refresh", "available", "tap_to_change", "confirm_delete",
        "delete_item_confirm", "confirm_back",
    }},
    {"general", "The program's name, account types and the shell's words", 34, {
        "app_name", "smart_accounting", "select_language", "select_currency", "login_google", "create_google",
        "why_google", "personal", "merchant", "institution", "bundle", "temp_transactions", "settings",
        "logout", "lock_reason", "select_account_type", "add_device", "device_id_label", "inventory",
        "show_prices", "clear_filter", "profile_photo", "change_photo", "remove_photo", "pick_from_gallery",
        "enable_lock", "use_biometric", "use_pin", "language", "currency", "support", "contact_whatsapp",
        "contact_email", "data_safe",
    }},
    {"general", "Inventory password: the prompt and the settings", 2, {
        "inv_pwd_lock_title", "inv_pwd_wrong_title",
    }},
    {"general", "Shelves", 1, {
        "shelf_location",
    }},
    {"general", "Sale modes, price and quantity checks", 5, {
        "customer_wholesale", "sale_mode_retail", "sale_mode_wholesale", "price_invalid", "qty_invalid_min1",
    }},
    {"general", "Stock counts", 1, {
        "stock_changed_recheck",
    }},
    {"general", "Payments and bank accounts", 6, {
        "pay_bank_add", "pay_bank_name_required", "pay_numbers_title", "pay_bank_name", "record_payment",
        "payments_title",
    }},
    {"general", "Invoices", 2, {
        "invoice_number", "invoice_settings",
    }},
    {"general", "Purchases: the inventory and their documents", 7, {
        "select_supplier", "on_cash", "on_credit", "purchase_pending", "purchase_received", "purchase_order",
        "purchase_edit_stock_short",
    }},
    {"general", "Search and document numbers", 2, {
        "search_no_results", "doc_go_to",
    }},
    {"general", "Currency names", 12, {
        "currency_name_USD", "currency_name_SAR", "currency_name_AED", "currency_name_MRU",
        "currency_name_EGP", "currency_name_DZD", "currency_name_MAD", "currency_name_TND",
        "currency_name_EUR", "currency_name_GBP", "currency_name_QAR", "currency_name_KWD",
    }},
    {"general", "Country names (their Arabic names in every language)", 18, {
        "country_222", "country_966", "country_971", "country_965", "country_974", "country_973",
        "country_968", "country_20", "country_962", "country_964", "country_249", "country_967",
        "country_213", "country_212", "country_216", "country_218", "country_961", "country_963",
    }},
    {"general", "Currency symbols (one in every language)", 12, {
        "currency_symbol_USD", "currency_symbol_SAR", "currency_symbol_AED", "currency_symbol_MRU",
        "currency_symbol_EGP", "currency_symbol_DZD", "currency_symbol_MAD", "currency_symbol_TND",
        "currency_symbol_EUR", "currency_symbol_GBP", "currency_symbol_QAR", "currency_symbol_KWD",
    }},
    {"general", "Support contact lines (Arabic in every language)", 2, {
        "support_whatsapp_label", "support_email_label",
    }},
    {"general", "Counts of minutes", 4, {
        "count_minutes_one", "count_minutes_two", "count_minutes_few", "count_minutes_many",
    }},
    {"kit", "Program lock", 2, {
        "lock_title", "lock_unlock",
    }},
    {"kit", "Stock count fields", 3, {
        "stock_full_packs", "stock_loose_pieces", "stock_count_total",
    }},
    {"kit", "Search bar and document numbers", 5, {
        "search_hint", "search_clear", "doc_not_found", "doc_copy_number", "doc_number_copied",
    }},
    {"kit", "Barcode and scanner", 18, {
        "scan_barcode", "barcode", "barcode_hint", "enable_torch", "switch_camera", "barcode_exists",
        "camera_permission_required", "scanner_hid_title", "scanner_hid_hint", "scanner_com_port",
        "scanner_select_port", "scanner_baud", "scanner_connect", "scanner_disconnect", "scanner_ready",
        "scanner_port_error", "scanner_connecting", "scanner_idle",
    }},
    {"kit", "Secure store", 1, {
        "secure_store_unavailable",
    }},
    {"kit", "Table pager (Arabic whatever the interface language)", 3, {
        "table_previous", "table_next", "table_rows",
    }},
    {"kit", "Update dialog", 8, {
        "update_title", "update_body", "update_downloading", "update_later", "update_now", "update_mismatch",
        "update_unsupported", "update_failed",
    }},
    {"kit", "Cash box guard", 1, {
        "cashbox_restricted",
    }},
    {"kit", "Private amounts", 2, {
        "private_amount_show", "private_amount_hide",
    }},
    {"kit", "Date and time pickers", 3, {
        "picker_title_date", "picker_title_time", "picker_title_range",
    }},
    {"kit", "Books that could not be read", 2, {
        "book_unreadable_pulled", "book_unreadable_stored",
    }},
    {"desktop", "Home screen and its bell", 2, {
        "notifications", "offline_banner",
    }},
    {"desktop", "Notifications and reminders", 34, {
        "expiry_expired", "expiry_expired_status", "expiry_today_status", "book_reminder_due",
        "notif_title_expiry", "notif_body_expiry", "notif_title_contract_expiring",
        "notif_body_contract_expiring", "notif_title_negative_balance", "notif_body_negative_balance",
        "add_reminder", "reminder_title", "reminder_date", "reminder_time", "notif_channel_name",
        "notif_channel_desc", "notif_title_low_stock", "notif_body_low_stock", "notif_title_salary_due",
        "notif_body_salary_due", "notif_title_salary_today", "notif_body_salary_today",
        "notif_title_customer_overdue", "notif_body_customer_overdue", "notif_title_supplier_due",
        "notif_body_supplier_due", "notif_title_backup_reminder", "notif_body_backup_reminder",
        "notif_title_admin_broadcast", "notif_title_book_reminder", "count_days_left_one",
        "count_days_left_two", "count_days_left_few", "count_days_left_many",
    }},
    {"desktop", "Sync status of the home", 2, {
        "sync_push_failed", "sync_rejected_books",
    }},
    {"desktop", "Notifications", 11, {
        "notifications_title", "notifications_empty", "notifications_emptyDesc", "notifications_clearAll",
        "notifications_confirmClear", "notifications_yes", "notifications_cancel", "notifications_justNow",
        "notifications_minutesAgo", "notifications_hoursAgo", "notifications_daysAgo",
    }},
    {"desktop", "Supervisor home", 4, {
        "supervisor_logout", "supervisor_confirm_logout", "supervisor_cancel", "supervisor_supervisor",
    }},
    {"desktop", "Home sync status", 8, {
        "home_merchant", "home_institution", "home_sync", "home_syncDone", "home_syncFailed",
        "home_neverSynced", "home_lastSync", "home_pendingUpload",
    }},
    {"desktop", "Desktop navigation", 5, {
        "nav_home", "nav_close_all_tabs", "nav_section_main", "nav_section_finance", "nav_section_documents",
    }},
    {"desktop", "Sync status: a push too large for the server", 1, {
        "sync_too_large_books",
    }},
    {"desktop", "Sync status: changes that wait for a big list pushed a moment ago", 1, {
        "sync_push_waits",
    }},
    {"onboarding", "Onboarding: account type", 6, {
        "account_type_subtitle", "account_type_personal_desc", "account_type_merchant_desc",
        "account_type_institution_desc", "account_type_all_desc", "account_type_bundle_desc",
    }},
    {"onboarding", "Onboarding: currency", 4, {
        "onboarding_currency_title", "onboarding_currency_subtitle", "onboarding_currency_next",
        "onboarding_currency_note",
    }},
    {"onboarding", "Onboarding: welcome", 12, {
        "onboarding_welcome_title", "onboarding_welcome_subtitle", "onboarding_welcome_footer",
        "onboarding_welcome_cta", "onboarding_welcome_sync", "onboarding_welcome_sync_sub",
        "onboarding_welcome_dashboard", "onboarding_welcome_dashboard_sub", "onboarding_welcome_offline",
        "onboarding_welcome_offline_sub", "onboarding_welcome_padlock", "onboarding_welcome_padlock_sub",
    }},
    {"onboarding", "Onboarding: language (before a language is chosen: the same words in every language)", 16, {
        "language_name_ar", "language_name_en", "language_name_fr", "onboarding_language_welcome",
        "onboarding_language_welcome_sub", "onboarding_language_offline", "onboarding_language_offline_en",
        "onboarding_language_private", "onboarding_language_private_en", "onboarding_language_sections",
        "onboarding_language_sections_en", "onboarding_language_sync", "onboarding_language_sync_sub",
        "onboarding_language_sync_en", "onboarding_language_heading", "onboarding_language_next",
    }},
    {"onboarding", "Onboarding: institution type", 9, {
        "onboarding_inst_commercial", "onboarding_inst_commercial_sub", "onboarding_inst_services",
        "onboarding_inst_services_sub", "onboarding_inst_both", "onboarding_inst_both_sub",
        "onboarding_inst_title", "onboarding_inst_subtitle", "onboarding_inst_button",
    }},
    {"auth", "Users, owner PIN and program lock", 40, {
        "mu_who", "pl_offer_title", "pl_offer_body", "pl_enable", "pl_skip", "mu_locked_title",
        "mu_locked_hint", "mu_forgot_device", "mu_forgot_support", "mu_support_body", "mu_request_number",
        "mu_support_code", "mu_switch", "mu_owner", "mu_current", "mu_role_seller", "mu_role_supervisor",
        "mu_enter_password", "mu_enter_owner_pin", "mu_wrong", "mu_set_pin_title", "mu_set_pin_body",
        "mu_pin", "mu_pin_confirm", "mu_pin_mismatch", "mu_pin_len", "mu_forgot", "mu_forgot_body",
        "mu_forgot_unsupported", "mu_change_pin", "mu_auto_lock", "mu_off", "mu_minutes", "mu_lock_now",
        "mu_settings", "mu_hint", "mu_no_users", "mu_pin_saved", "mu_switched", "mu_continue",
    }},
    {"auth", "Inventory password", 32, {
        "otp_send_whatsapp", "inv_pwd_title_recover", "inv_pwd_title_change_phone",
        "inv_pwd_enter_phone_hint", "inv_pwd_enter_new_phone_hint", "inv_pwd_phone_label",
        "inv_pwd_will_send_to", "inv_pwd_sending", "inv_pwd_send_code", "inv_pwd_otp_hint",
        "inv_pwd_verify_btn", "inv_pwd_resend_after", "inv_pwd_seconds", "inv_pwd_resend",
        "inv_pwd_not_received", "inv_pwd_set_new", "inv_pwd_new_label", "inv_pwd_confirm_label",
        "inv_pwd_save", "inv_pwd_err_phone", "inv_pwd_err_code", "inv_pwd_wrong_code", "inv_pwd_of_3",
        "inv_pwd_err_pwd", "inv_pwd_no_match", "inv_pwd_set_success", "inv_pwd_phone_updated",
        "inv_pwd_support_title", "inv_pwd_support_not_received", "inv_pwd_support_attempts",
        "inv_pwd_support_send_id", "inv_pwd_no_phone",
    }},
    {"auth", "Owner PIN wait", 1, {
        "mu_pin_wait",
    }},
    {"auth", "Sign-in", 30, {
        "login_subtitle", "login_drive", "login_privacy", "login_who", "login_owner_title", "login_owner_sub",
        "login_staff_title", "login_staff_sub", "login_back", "login_login", "login_loading", "login_create",
        "login_restore", "login_error", "login_link_failed", "login_linked_device", "login_evicted_title",
        "login_evicted_body", "login_restore_title", "login_restore_hint", "login_restore_or",
        "login_restore_google", "login_restore_cancel", "login_restore_btn", "login_restore_not_found",
        "login_restore_success", "login_restore_error", "login_google_not_found",
        "login_unsent_other_account", "login_unsent_other_account_books",
    }},
    {"auth", "Phone capture", 20, {
        "phone_title", "phone_subtitle", "phone_code", "phone_hint", "phone_send", "phone_bad",
        "phone_bad_intl", "phone_unsupported", "phone_otp_title", "phone_otp_sent", "phone_otp_hint",
        "phone_verify", "phone_wrong", "phone_resend", "phone_resend_in", "phone_whatsapp", "phone_change",
        "phone_rejected", "phone_later", "phone_note",
    }},
    {"auth", "Seller management", 37, {
        "sellers_title", "sellers_owner", "sellers_owner_sub", "sellers_sellers", "sellers_no_sellers",
        "sellers_no_sellers_sub", "sellers_add", "sellers_add_title", "sellers_edit_title", "sellers_name",
        "sellers_password", "sellers_new_password", "sellers_save", "sellers_cancel", "sellers_edit",
        "sellers_delete", "sellers_delete_title", "sellers_delete_confirm", "sellers_empty",
        "sellers_dup_name", "sellers_dup_pwd", "sellers_unreadable", "sellers_added", "sellers_updated",
        "sellers_deleted",
        "sellers_hint", "sellers_account_id", "sellers_copied", "sellers_boxes", "sellers_role",
        "sellers_role_seller", "sellers_role_supervisor", "sellers_role_seller_sub",
        "sellers_role_supervisor_sub", "sellers_cashbox_perm", "sellers_cashbox_perm_sub", "cd_pwd_short",
    }},
    {"auth", "Browser page after the Google sign-in (in the chosen language)", 3, {
        "drive_page_signed_in", "drive_page_failed", "drive_page_close_note",
    }},
    {"auth", "One-time codes", 6, {
        "otp_unsupported", "otp_invalid", "otp_rate", "otp_unavailable", "otp_network", "otp_no_code",
    }},
    {"auth", "Login: restore by account ID with a code sent to the account's phone; the removed-device notice", 6, {
        "login_restore_phone_hint", "login_restore_code_hint", "login_restore_code_sent",
        "login_restore_verify", "login_restore_code_wrong", "login_evicted_removed_body",
    }},
    {"settings", "Settings: the account card, devices and look", 7, {
        "my_devices", "current_device", "your_id", "id_copied", "take_photo", "website", "dark_mode",
    }},
    {"settings", "Backup, restore and sync", 41, {
        "import_backup_title", "import_backup_desc", "import_backup_where", "import_backup_none",
        "import_backup_open_folder", "import_backup_confirm", "import_backup_bad", "backup_section",
        "export_backup_title", "export_backup_desc", "export_backup_saved", "export_backup_failed",
        "syncing_before_logout", "logout_sync_failed_title", "logout_sync_failed_body", "logout_anyway",
        "retry_sync", "sync_now", "sync_sub", "syncing", "sync_done", "sync_failed", "drive_err_auth",
        "drive_err_network", "drive_err_quota", "drive_err_no_backup", "drive_err_corrupt",
        "drive_err_server", "drive_err_busy", "drive_not_linked", "restore_from_drive", "restore_sub",
        "restore_confirm_title", "restore_confirm_body", "restore_confirm_yes", "restore_done",
        "restore_failed", "restoring", "last_sync", "never_synced", "drive_connected",
    }},
    {"settings", "Security: program lock", 3, {
        "pl_lock_start", "pl_lock_start_sub", "mu_set_pin_body_lock",
    }},
    {"settings", "Security: inventory password", 16, {
        "inv_pwd_protect_title", "inv_pwd_protect_sub", "inv_pwd_set_dialog_title", "inv_pwd_set_dialog_sub",
        "inv_pwd_phone_recovery_label", "inv_pwd_phone_recovery_hint", "inv_pwd_label",
        "inv_pwd_err_phone_recovery", "inv_pwd_activated", "inv_pwd_enter_current", "inv_pwd_remember_q",
        "inv_pwd_no_remember", "inv_pwd_yes_remember", "inv_pwd_change_title", "inv_pwd_change_phone_title",
        "inv_pwd_change_phone_sub",
    }},
    {"settings", "Administration tiles", 2, {
        "invoice_settings_sub", "imp_tile_sub",
    }},
    {"settings", "Stamp", 5, {
        "stamp_show_on_invoices", "stamp_carries", "stamp_tile_on", "stamp_tile_off", "sub_stamp_title",
    }},
    {"settings", "Settings", 44, {
        "settings_title", "settings_language", "settings_currency", "settings_darkMode", "settings_lock",
        "settings_lockSub", "settings_about", "settings_about_sub", "settings_logout", "settings_logout_confirm", "settings_del_acc",
        "settings_del_acc_sub", "settings_del_title", "settings_del_body", "settings_del_confirm_hint",
        "settings_del_confirm_word", "settings_del_cancel", "settings_del_go", "settings_del_done_title",
        "settings_del_done_body", "settings_del_pending", "settings_del_pending_sub",
        "settings_del_undo_title", "settings_del_undo_body", "settings_del_undo_go", "settings_del_undone",
        "settings_del_err", "settings_del_err_proof", "settings_manage_users", "settings_manage_users_sub",
        "settings_section_general", "settings_section_security", "settings_section_store",
        "settings_section_team", "settings_section_about", "settings_section_general_sub",
        "settings_section_security_sub", "settings_section_store_sub", "settings_section_team_sub",
        "settings_section_about_sub", "settings_lock_no_method", "settings_lock_locked_out",
        "settings_lock_temporary_error", "settings_lock_enabled",
    }},
    {"settings", "About", 9, {
        "about_title", "about_app_name", "about_version", "about_developer", "about_support",
        "about_whatsapp", "about_email", "about_website", "about_no_contacts",
    }},
    {"settings", "Linked devices", 26, {
        "devices_title", "devices_refresh", "devices_empty", "devices_unnamed", "devices_android",
        "devices_ios", "devices_desktop", "devices_this_device", "devices_last_seen", "devices_never",
        "devices_remove", "devices_remove_confirm", "devices_remove_self_confirm", "devices_remove_cancel",
        "devices_remove_ok", "devices_removed", "devices_remove_error", "devices_share_title",
        "devices_share_desc", "devices_workspace_label", "devices_copy", "devices_copied", "devices_ago_now",
        "devices_ago_minutes", "devices_ago_hours", "devices_ago_days",
    }},
    {"cashdesk", "The cash desk: staff login, seller home, new sale, returns, cash box, overview", 95, {
        "pay_bank_owner_only", "cd_login_title", "cd_owner_id", "cd_password", "cd_login", "cd_owner_login",
        "cd_empty", "cd_wrong", "cd_no_data", "cd_no_conn", "cd_offline_first", "cd_refused", "cd_rate_limited",
        "cd_server_error", "cd_unsupported", "cd_unsent",
        "cd_failed", "cd_wait", "cd_switch_title", "cd_switch_body", "cd_switch_continue", "cd_cancel",
        "cd_ok", "cd_home_sales", "cd_home_cashbox", "cd_home_customers", "cd_new_sale", "cd_today",
        "cd_cash", "cd_card", "cd_debt", "cd_returns", "cd_count", "cd_recent", "cd_no_invoices",
        "cd_sign_out", "cd_session_open", "cd_session_closed", "cd_open_session", "cd_close_session",
        "cd_opening_float", "cd_bad_float", "cd_already_open", "cd_expected_cash", "cd_no_customers",
        "cd_save_failed", "cd_changed_elsewhere", "cd_tab_details", "cd_tab_pay", "cd_tab_return",
        "cd_search_product", "cd_available", "cd_customer_name", "cd_customer_phone", "cd_paid", "cd_partial",
        "cd_total", "cd_save_sale", "cd_sale_saved", "cd_cart_empty", "cd_bad_qty", "cd_bad_paid",
        "cd_credit_conflict", "cd_return_pick", "cd_pick_items", "cd_do_return", "cd_close", "cd_returned",
        "cd_above_sold", "cd_overview_title", "cd_period_days_one", "cd_period_days_two",
        "cd_period_days_few", "cd_period_days_many", "cd_no_staff", "cd_box_open", "cd_box_closed", "cd_net",
        "cd_out_of_stock", "cd_add", "cd_price", "cd_qty", "cd_delete", "cd_remove_item_q", "cd_old_credit",
        "cd_tab_note", "cd_pay_full", "cd_pay_debt", "cd_remaining", "cd_note_hint", "cd_empty_cart",
        "cd_no_products", "cd_cust_required", "cd_invoice_total", "cd_new_sale_title",
    }},
    {"debt", "Debt terms", 3, {
        "debt_term_none", "debt_term_month", "debt_term_choose",
    }},
    {"debt", "Unified debt screen and its open-account dialog", 64, {
        "unified_debt", "udebt_title", "udebt_caption", "udebt_side_customers", "udebt_side_suppliers",
        "udebt_new_sale", "udebt_new_purchase", "udebt_open_account", "udebt_tab_invoices",
        "udebt_tab_accounts", "udebt_heading_invoices", "udebt_col_account", "udebt_col_account_no",
        "udebt_col_phone", "udebt_col_open", "udebt_col_next_due", "udebt_col_balance", "udebt_empty_search",
        "udebt_empty_account", "udebt_empty_accounts", "udebt_empty_invoices", "udebt_failed",
        "udebt_col_customer", "udebt_col_supplier", "udebt_col_invoice", "udebt_col_date", "udebt_due_date",
        "udebt_col_paid", "udebt_outstanding", "udebt_needs_review", "udebt_due_paid", "udebt_due_overdue",
        "udebt_due_today", "udebt_review_note", "udebt_choose_due", "udebt_save", "udebt_sell_to",
        "udebt_buy_from", "udebt_record_payment", "udebt_pay_supplier", "udebt_for_new", "udebt_call_failed",
        "udebt_statement", "udebt_activity", "udebt_col_activity", "udebt_col_amount", "udebt_mv_settlement",
        "udebt_mv_other", "udebt_acc_title_supplier", "udebt_acc_title_customer", "udebt_acc_name_caption",
        "udebt_acc_name_label", "udebt_acc_phone_caption", "udebt_acc_phone_label", "udebt_acc_taken",
        "udebt_acc_open_existing", "udebt_acc_both_hint", "udebt_acc_use_as_supplier",
        "udebt_acc_use_as_customer", "udebt_acc_retry", "udebt_acc_save", "udebt_acc_bad_phone",
        "udebt_acc_save_failed", "udebt_acc_check_name",
    }},
    {"debt", "Recording a payment on a debt", 1, {
        "debt_changed_balance",
    }},
    {"debtbook", "Debt book and debt-book import", 38, {
        "daftar_import", "debt_book", "book_add", "book_owes_me", "book_i_owe", "book_total_owes_me",
        "book_total_i_owe", "book_net", "book_entries", "book_entry_one", "book_name", "book_name_required",
        "book_amount", "book_amount_invalid", "book_currency", "book_add_currency", "book_currency_name",
        "book_note", "book_date", "book_statement", "book_transfer", "book_transfer_to", "book_close",
        "book_close_confirm", "book_closing_note", "book_share", "book_balance", "book_reminders",
        "book_add_reminder", "book_no_reminders", "book_done", "book_reports", "book_overdue", "book_monthly",
        "book_invoice_entry", "book_empty", "book_edit_entry", "book_delete_entry",
    }},
    {"debtbook", "Debt book: changes made elsewhere, phone and currency input, sharing the statement", 6, {
        "book_account_gone", "book_entry_gone", "book_phone_invalid", "book_currency_name_required",
        "book_statement_copied", "book_share_failed",
    }},
    {"documents", "Payment numbers", 5, {
        "pay_numbers_hint", "pay_number_field", "pay_number_missing", "pay_numbers_other", "pay_add_account",
    }},
    {"documents", "Invoice and receipt pages", 5, {
        "total_pieces", "amount_in_words", "receipt_thanks", "remaining_amount", "doc_number",
    }},
    {"documents", "Documents: build, print and share failures, payment numbers", 8, {
        "doc_error_font", "doc_error_field", "doc_error_line", "doc_error_write", "doc_error_print",
        "doc_error_share", "pay_numbers_save_failed", "pay_numbers_read_failed",
    }},
    {"import", "Debt-book import", 6, {
        "daftar_not_file", "daftar_found", "daftar_currency_hint", "daftar_primary", "import_now",
        "daftar_done",
    }},
    {"import", "Data import", 78, {
        "imp_w_not_in_institution", "imp_w_payment_exceeds", "imp_w_balance_below_invoices", "imp_inst_note",
        "imp_title", "imp_intro", "imp_pick", "imp_template", "imp_template_saved", "imp_rules",
        "imp_sheet_rows", "imp_kind", "imp_columns", "imp_ignore", "imp_missing", "imp_existing_products",
        "imp_existing_parties", "imp_skip", "imp_update", "imp_preview", "imp_do", "imp_summary", "imp_added",
        "imp_updated", "imp_skipped", "imp_done", "imp_undo", "imp_undo_confirm", "imp_undone",
        "imp_undone_kept", "imp_history", "imp_no_reader", "imp_old_xls", "imp_unreadable", "imp_no_sheets", "imp_warnings",
        "imp_w_no_price", "imp_w_negative_qty", "imp_w_opening_balance", "imp_w_balance_adjust", "imp_label",
        "imp_k_products", "imp_k_customers", "imp_k_suppliers", "imp_k_sales", "imp_k_purchases",
        "imp_k_expenses", "imp_k_customerPayments", "imp_k_bookAccounts", "imp_k_bookEntries",
        "imp_k_supplierPayments", "imp_k_skip", "imp_f_name", "imp_f_code", "imp_f_barcode", "imp_f_buyPrice",
        "imp_f_sellPrice", "imp_f_wholesale", "imp_f_quantity", "imp_f_unit", "imp_f_minStock", "imp_f_phone",
        "imp_f_balance", "imp_f_note", "imp_f_invoiceNo", "imp_f_date", "imp_f_party", "imp_f_product",
        "imp_f_qty", "imp_f_price", "imp_f_lineTotal", "imp_f_total", "imp_f_paid", "imp_f_remaining",
        "imp_f_method", "imp_f_title", "imp_f_amount", "imp_f_category",
    }},
    {"import", "Import: a file past the reading caps, an import or undo that did not go through, an ambiguous account, the write under way", 4, {
        "imp_too_large", "imp_failed", "imp_w_ambiguous", "imp_writing",
    }},
    {"import", "Import: a file that could not be read from the disk, and each reading cap a file can reach", 9, {
        "imp_io_error", "imp_cap_file", "imp_cap_parts", "imp_cap_unpacked", "imp_cap_element", "imp_cap_rows",
        "imp_cap_columns", "imp_cap_strings", "imp_cap_data",
    }},
    {"import", "Import: formulas a workbook holds without a saved value", 1, {
        "imp_w_unsaved_formulas",
    }},
    {"institution", "Institution: employees, contracts, accounts, assets and documents", 97, {
        "monthly_report", "employees", "position", "total_salaries", "salary_date", "salary_due",
        "salary_due_msg", "next_salary", "inst_dashboard", "institution_modules", "add_employee",
        "no_employees", "hire_date", "advance", "deduction", "bonus", "give_advance", "apply_deduction",
        "give_bonus", "pay_salary", "employee_balance", "salary_history", "no_salary_history",
        "employee_phone", "contracts", "add_contract", "no_contracts", "contract_client", "contract_title",
        "contract_value", "start_date", "end_date", "monthly_recurring", "contract_status_active",
        "contract_status_expired", "contract_status_expiring", "total_contract_value", "contract_invoices",
        "add_invoice", "no_invoices_in_contract", "mark_unpaid", "official_invoice", "inst_inventory",
        "inst_quotes", "inst_invoices", "private_accounts", "total_invoiced", "total_collected",
        "total_pending", "banks", "add_account", "no_accounts", "account_name", "account_type",
        "account_type_cash", "account_type_bank", "account_type_pocket", "opening_balance", "deposit",
        "withdraw", "account_balance", "total_cash", "movements", "no_movements", "withdraw_exceeds",
        "same_account_transfer", "assets", "add_asset", "no_assets", "asset_name", "asset_category",
        "asset_cat_furniture", "asset_cat_equipment", "asset_cat_vehicle", "asset_cat_electronics",
        "asset_cat_other", "asset_cost", "useful_life_years", "annual_depreciation", "current_value",
        "total_assets_value", "accumulated_depreciation", "inst_doc_stamp", "doc_stamp_title",
        "doc_stamp_intro", "doc_stamp_camera", "doc_stamp_gallery", "doc_stamp_pdf", "doc_stamp_stamp",
        "doc_stamp_sign", "doc_stamp_date", "doc_stamp_share", "doc_stamp_failed", "doc_stamp_add_first",
        "doc_stamp_need_reg_title", "doc_stamp_need_reg_body", "doc_stamp_go_settings",
    }},
    {"institution", "Institution: documents, products and private accounts", 136, {
        "select_period", "inst_products", "documents", "confirm", "none", "optional", "required_field",
        "product_name", "product_code", "unit", "add_product", "edit_product", "no_products",
        "products_count", "stock_value_sell", "expected_profit", "duplicate_product", "add_products",
        "add_service", "exceeds_stock", "desc_required", "pos_empty_hint", "tva_from_settings", "in_stock",
        "low_stock", "out_of_stock", "delete_product_confirm", "invoice", "new_invoice", "edit_quote",
        "client_name", "client_phone", "project_name", "link_contract", "issue_date", "due_date",
        "valid_until", "serial", "st_draft", "st_sent", "st_approved", "st_rejected", "st_converted",
        "st_cancelled", "st_paid", "st_partial", "st_unpaid", "mark_sent", "mark_rejected", "converted_done",
        "lines", "add_line", "line_product", "line_service", "pick_product", "free_service", "qty_short",
        "unit_price", "line_total", "unit_piece", "unit_hour", "unit_day", "unit_lump", "no_lines",
        "subtotal", "tax_rate", "tax_amount", "grand_total", "payment_mode", "pm_full", "pm_partial",
        "pm_deferred", "payment_schedule", "payment_label", "milestone", "final_payment", "paid_on",
        "planned_date", "collected", "progress", "preview", "header_incomplete", "open_settings",
        "delete_doc_confirm", "saved", "pa_notice", "pa_intro_title", "pa_intro_body", "pa_dont_show_again",
        "pa_understood", "pa_info_tooltip", "phone", "add_photo", "new_account", "edit_account",
        "account_deals", "accounts_count", "delete_account_confirm", "name_required", "new_deal",
        "create_deal", "deal_title", "requested_qty", "no_deals", "deal_status", "completion",
        "delete_deal_confirm", "received_qty", "remaining_qty", "total_value", "balance_due", "last_op",
        "no_ops", "pds_new", "pds_in_progress", "pds_completed", "pds_cancelled", "cancel_deal",
        "reactivate_deal", "receive_qty", "pay_amount", "received_quantity", "pay_method", "receipt_image",
        "pick_image", "remove_image", "qty_positive", "amount_positive", "deal_log", "ev_created",
        "ev_received", "ev_paid", "delete_entry_confirm", "statement", "export_csv", "share_pdf",
    }},
    {"institution", "Institution: the organisation profile editor", 24, {
        "org_header_title", "org_logo", "org_stamp", "org_signature", "org_upload", "org_remove_image",
        "org_f_name", "org_f_city", "org_f_branch", "org_f_nif", "org_f_rc", "org_f_email", "org_f_phone",
        "org_f_whatsapp", "org_f_iban", "org_f_legal_rep", "org_f_payment_terms", "org_f_serial_prefix",
        "org_tax", "org_tax_on", "org_tax_off", "org_tax_rate", "org_legal_note", "org_next_serial",
    }},
    {"inst_docs", "Institution documents: a write refused", 2, {
        "inst_docs_changed_elsewhere", "inst_docs_write_failed",
    }},
    {"inst_pdf", "Institution documents: page labels and build failures", 47, {
        "doc_error_barcode", "ipdf_branch", "ipdf_nif", "ipdf_rc", "ipdf_email", "ipdf_phone", "ipdf_whatsapp",
        "ipdf_quote", "ipdf_invoice", "ipdf_serial", "ipdf_date", "ipdf_valid_until", "ipdf_due_date",
        "ipdf_terms", "ipdf_client", "ipdf_project", "ipdf_description", "ipdf_unit", "ipdf_qty",
        "ipdf_unit_price", "ipdf_line_total", "ipdf_subtotal", "ipdf_tax", "ipdf_total_with_tax", "ipdf_words",
        "ipdf_schedule", "ipdf_payment", "ipdf_amount", "ipdf_status", "ipdf_paid_status", "ipdf_due_status",
        "ipdf_collected", "ipdf_remaining", "ipdf_signature", "ipdf_short_phone", "ipdf_city", "ipdf_customer",
        "ipdf_item", "ipdf_short_unit_price", "ipdf_articles", "ipdf_served_by", "ipdf_total",
        "ipdf_old_credit", "ipdf_new_total", "ipdf_paid", "ipdf_left_to_pay", "doc_error_read",
    }},
    {"inst_inventory", "Institution inventory: refusals and the expiry report", 5, {
        "inst_inv_expiry_date_invalid", "inst_inv_unreadable", "inst_inv_changed", "inst_inv_value",
        "inst_inv_no_expiry_rows",
    }},
    {"inst_contracts", "Institution: contracts and deal finance", 7, {
        "ic_amount_invalid", "ic_record_vanished", "ic_record_changed", "ic_save_failed", "ic_header_title",
        "ic_header_text", "ic_open_settings",
    }},
    {"inst_contracts", "Institution: a contract instalment's official invoice", 20, {
        "ic_inv_branch", "ic_inv_nif", "ic_inv_rc", "ic_inv_email", "ic_inv_phone", "ic_inv_whatsapp",
        "ic_inv_title", "ic_inv_serial", "ic_inv_date", "ic_inv_due", "ic_inv_terms", "ic_inv_client",
        "ic_inv_contract", "ic_inv_designation", "ic_inv_amount", "ic_inv_service", "ic_inv_total",
        "ic_inv_paid", "ic_inv_unpaid", "ic_inv_signature",
    }},
    {"inst_staff", "Institution: staff, expenses, assets and accounts", 2, {
        "inst_row_changed", "inst_date_unreadable",
    }},
    {"inst_private", "Private accounts: the deal statement and its screens' messages", 43, {
        "inst_private_st_title", "inst_private_st_deal_no", "inst_private_st_printed",
        "inst_private_st_person", "inst_private_st_account_no", "inst_private_st_name",
        "inst_private_st_phone", "inst_private_st_deal", "inst_private_st_title_pdf",
        "inst_private_st_title_csv", "inst_private_st_product", "inst_private_st_created",
        "inst_private_st_requested", "inst_private_st_received", "inst_private_st_remaining",
        "inst_private_st_unit_price_pdf", "inst_private_st_unit_price_csv", "inst_private_st_unit",
        "inst_private_st_requested_qty", "inst_private_st_received_qty", "inst_private_st_remaining_qty",
        "inst_private_st_total_pdf", "inst_private_st_total_csv", "inst_private_st_paid",
        "inst_private_st_balance_due", "inst_private_st_progress", "inst_private_st_receipts",
        "inst_private_st_payments", "inst_private_st_col_date", "inst_private_st_col_qty",
        "inst_private_st_col_notes", "inst_private_st_col_amount", "inst_private_st_col_method",
        "inst_private_st_no_receipts", "inst_private_st_no_payments", "inst_private_st_final_balance",
        "inst_private_too_large", "inst_private_not_image", "inst_private_unreadable",
        "inst_private_changed_elsewhere", "inst_private_save_failed", "inst_private_export_failed",
        "inst_private_exported",
    }},
    {"inst_stamp", "Institution: why a document could not be stamped", 4, {
        "doc_stamp_not_image", "doc_stamp_pdf_damaged", "doc_stamp_pdf_locked", "doc_stamp_pdf_empty",
    }},
    {"inst_dash", "Institution: the report's period moves", 2, {
        "inst_dash_previous_period", "inst_dash_next_period",
    }},
    {"inst_import", "Institution import: why a run or an undo was refused", 1, {
        "inst_imp_unreadable",
    }},
    {"inventory", "Inventory list filters", 2, {
        "low_stock_only", "hide_prices",
    }},
    {"inventory", "Inventory password prompt", 6, {
        "inv_pwd_enter", "inv_pwd_forgot", "inv_pwd_enter_btn", "inv_pwd_new_set_retry",
        "inv_pwd_wrong_attempt", "inv_pwd_reset_msg",
    }},
    {"inventory", "Categories and shelves", 3, {
        "cat_remove_item", "shelves_manage", "shelf_none",
    }},
    {"inventory", "Products, units and prices", 50, {
        "add_item", "item_name", "buy_price", "sell_price", "low_stock_threshold", "low_stock_threshold_hint",
        "item_batches", "base_unit", "unit_qty_section", "base_unit_hint", "unit_box", "unit_kg",
        "unit_liter", "unit_meter", "quantity_in_stock", "prices_per_unit", "retail_sell_price",
        "extra_sell_price", "larger_units_hint", "this_unit", "pack_price_retail", "pack_price_wholesale",
        "pack_name_error", "pack_factor_error", "qty_whole_error", "wholesale_price", "retail_price",
        "larger_units", "add_larger_unit", "unit_name", "unit_contains", "units_hint",
        "product_name_required", "search_inventory", "total_items", "stock_value", "stock_value_buy",
        "duplicate_item", "price_error", "price_equal_error", "buy_price_required", "cost_changed_title",
        "cost_changed_hint", "new_sell_price", "keep_current_price", "update_prices",
        "items_not_in_inventory", "items_not_in_inventory_hint", "qty_invalid", "unit_cost_optional",
    }},
    {"inventory", "Product stock and expiry", 8, {
        "stock_count_error", "track_expiry", "select_expiry_date", "batch_number_optional",
        "expiry_required_error", "expiry_missing_inline", "expiry_missing_items", "stock_on_hand",
    }},
    {"inventory", "Purchases", 19, {
        "purchase_box_insufficient", "no_purchases", "payment_status", "purchase_saved",
        "purchase_edited_badge", "add_to_inventory", "item_not_in_inventory", "purchase_added_to_inventory",
        "delete_purchase", "delete_purchase_confirm", "purchase_delete_sold", "purchase_deleted_note",
        "total_pending_purchases", "total_received_purchases", "no_items_in_order", "share_as_pdf",
        "share_via_whatsapp", "purchase_edit_debt_note", "purchase_date",
    }},
    {"inventory", "Inventory and purchases", 5, {
        "purchase_receive_missing", "purchase_payment_recorded", "purchase_line_invalid", "purchase_gone",
        "inv_pwd_wait",
    }},
    {"parties", "Payment boxes and bank accounts", 7, {
        "pay_bank_accounts", "pay_bank_none", "pay_bank_delete_confirm", "pay_boxes_total",
        "customer_payment_in", "supplier_payment_out", "box_insufficient",
    }},
    {"parties", "Customers and suppliers", 50, {
        "customer_type", "customer_retail", "last_purchase", "first_purchase", "no_purchases_yet",
        "customers", "add_customer", "no_customers", "customer_transactions", "amount_for_me",
        "amount_for_him", "add_transaction", "transaction_added", "transaction_history", "owes_me", "i_owe",
        "debts", "add_debt", "no_debts", "total_receivables", "overdue", "never_paid", "days_late",
        "total_paid", "total_debts", "suppliers", "add_supplier", "no_supplier", "no_suppliers",
        "supplier_transactions", "paid_to_supplier", "owed_to_supplier", "purchases", "add_purchase",
        "total_purchases", "select_product", "no_suppliers_hint", "no_products_hint", "product_required",
        "supplier_required", "qty_required", "price_required", "purchase_last_edited", "edit_purchase",
        "create_order", "edit_order", "items_in_order", "add_item_to_order", "share_purchase",
        "purchase_order_details",
    }},
    {"parties", "Cash box and expenses", 24, {
        "expenses", "add_expense", "edit_expense", "no_expenses", "total_expenses", "rent", "utilities",
        "maintenance", "cashbox", "cash_in", "cash_out", "cash_balance", "transactions", "no_transactions",
        "transactions_history", "transaction_type", "enter_amount", "enter_reason", "insufficient_balance",
        "transfer_complete", "delete_transaction_confirm", "amount_required", "reason_required",
        "cash_flow_month",
    }},
    {"parties", "Reports and dashboards", 31, {
        "profits", "total_sales", "deal_expenses", "deal_amount", "no_deal_expenses", "deal_report",
        "print_report", "client_label", "deal_revenue", "deal_costs", "deal_report_tooltip", "yearly_report",
        "kpi_contract_expenses", "reports", "net_profit", "kpi_revenue", "kpi_sales", "kpi_cogs",
        "kpi_expenses_month", "kpi_net_profit", "kpi_alerts", "top_5_expenses", "payroll_this_month",
        "report_returns", "report_free_nocost", "report_zero_cost", "report_zero_cost_fix",
        "report_zero_cost_confirm", "report_zero_cost_done", "report_zero_cost_undo",
        "report_zero_cost_apply",
    }},
    {"parties", "Employees and salaries", 2, {
        "employee_name", "salary",
    }},
    {"parties", "Customers, suppliers, cash box and reports", 6, {
        "parties_name_taken", "parties_bad_phone", "parties_account_gone", "parties_not_allowed",
        "cash_same_box", "reports_select_period",
    }},
    {"payments", "Payment methods and payment boxes", 18, {
        "pay_cash", "pay_bankily", "pay_sedad", "pay_bank", "pay_bank_deleted", "pay_box",
        "pay_bank_accounts_hint", "payment_method", "remaining_balance", "payment_receipt", "payment_voucher",
        "received_from", "paid_to", "payments_by_method", "customer_box", "edit_payment", "payments_label",
        "purchase_box_available",
    }},
    {"shop", "Recording payments", 15, {
        "payment_method_label", "pay_bank_account", "pay_bank_name_hint", "pay_numbers_sub",
        "enter_valid_amount", "record_payment_customer", "record_payment_supplier", "full_remaining",
        "payment_note_hint", "send_receipt", "payment_recorded", "add_payment", "no_payments",
        "payment_amount", "payment_action_failed",
    }},
    {"shop", "Sales, invoices and quotes", 67, {
        "sale_unit", "exceeds_available", "sales", "no_sales", "search_product", "add_to_invoice", "invoices",
        "saved_invoices", "no_invoices", "send_invoice", "via_whatsapp", "via_email", "invoice_name",
        "invoice_name_hint", "invoice_name_required", "invoice_saved", "export_pdf", "invoice_paid",
        "invoice_pending", "product_not_found", "not_enough_stock", "save_pdf", "pdf_saved", "share_whatsapp",
        "print_invoice", "print_a4", "print_receipt", "print_choose", "no_phone_warning", "app_not_installed",
        "invoice_actions", "payment_status_label", "status_paid", "status_debt", "status_partial",
        "paid_amount", "customer_info", "customer_name_label", "quotes", "quote", "new_quote", "no_quotes",
        "quote_number", "quote_valid_until", "quote_no_validity", "convert_to_invoice", "quote_status_draft",
        "quote_status_approved", "quote_status_converted", "mark_approved", "quote_converted_done",
        "quote_title_label", "quote_add_items_first", "select_payment_status", "total_quotes",
        "customer_phone_label", "customer_name_required", "paid_amount_invalid", "edit_invoice",
        "invoice_edited", "invoice_preview", "invoice_lost", "max_qty", "quote_stock_short",
        "customer_registered", "pick_customer", "mark_paid",
    }},
    {"shop", "Shop settings and stamp", 15, {
        "stamp_on_sub", "stamp_mode_both", "stamp_mode_number", "stamp_mode_shop", "shop_settings",
        "shop_name", "shop_phone", "shop_address", "shop_whatsapp", "shop_logo", "choose_logo", "remove_logo",
        "shop_branding", "shop_branding_hint", "no_logo_yet",
    }},
    {"shop", "Search, document numbers, trash and audit log", 23, {
        "audit_edited_by", "audit_deleted_by", "moved_to_trash", "trash", "trash_empty", "trash_restore",
        "trash_delete_forever", "trash_empty_all", "trash_empty_confirm", "trash_tab_invoices",
        "trash_tab_items", "trash_restored", "trash_deleted_forever", "trash_delete_one_confirm", "audit_log",
        "audit_log_empty", "audit_action_modified", "audit_action_deleted_invoice",
        "audit_action_deleted_item", "audit_filter_all", "search_results_count", "doc_number_short",
        "restore_stock_short",
    }},
    {"shop", "Shop dashboard", 19, {
        "quick_actions", "dashboard_dashboard", "dashboard_today_sales", "dashboard_cash",
        "dashboard_low_stock", "dashboard_recent_invoices", "dashboard_quick_actions",
        "dashboard_no_invoices", "dashboard_date", "dashboard_customer", "dashboard_total",
        "dashboard_new_sale", "dashboard_start_now", "dashboard_add_product", "dashboard_add_customer",
        "dashboard_add_expense", "dashboard_reports", "dashboard_stock_attention", "dashboard_view_all",
    }},
    {"shop", "Sale commit and payment", 4, {
        "sale_name_registered", "sale_payment_locked", "sale_changed_elsewhere", "sale_numbers_used_up",
    }},
    {"shop", "Shop module root and dashboards", 8, {
        "role_owner", "merchant_mobile_title", "merchant_mobile_subtitle", "merchant_today_sales",
        "merchant_low_stock", "merchant_new_sale", "merchant_manage_store", "merchant_load_failed",
    }},
    {"shop", "Sale editor at the till", 5, {
        "sale_total_changed", "count_items_one", "count_items_two", "count_items_few", "count_items_many",
    }},
    {"shop", "Invoices list, quotes, trash and stock screens", 5, {
        "invoices_unnamed", "quote_saved", "quote_credit_conflict", "quote_invalid_input", "stock_screens",
    }},
    {"stock", "Categories and shelves", 32, {
        "shelf_field", "shelf_none_defined", "cat_all", "cat_general", "cat_new", "cat_name", "cat_exists",
        "cat_rename", "cat_delete", "cat_delete_msg", "cat_add_new_item", "cat_add_new_item_sub",
        "cat_add_existing", "cat_add_existing_sub", "cat_items_count", "cat_field", "cat_field_hint",
        "cat_add_n", "cat_none_to_add", "cat_manage", "cat_intro", "shelf_name", "shelf_add", "shelf_rename",
        "shelf_delete", "shelf_delete_confirm", "shelf_delete_assigned", "shelf_products", "shelf_empty",
        "shelf_name_required", "shelf_exists", "shelves",
    }},
    {"stock", "Free items and unit cost", 10, {
        "free_item_short", "free_name_forget", "unit_cost", "free_item", "free_item_hint", "free_item_badge",
        "unit_cost_required", "cost_required", "item_name_required", "cost_invalid",
    }},
    {"stock", "Stock counts, batches, expiry and stock movements", 56, {
        "inst_expiry_blocked", "stock_by_carton", "stock_carton", "stock_carton_size", "next_to_sell",
        "cost_method_fifo", "batches", "track_expiry_hint", "track_expiry_enable_title",
        "track_expiry_disable_title", "track_expiry_enable_warning", "track_expiry_disable_warning",
        "expiry_for_added_stock", "expiry_never_expires", "expiry_sale_blocked", "expiry_date",
        "batch_number", "expiry_unknown", "expiry_days_left", "expiry_report", "expiry_expired_section",
        "expiry_30_section", "expiry_within_section", "expiry_alert_settings", "expiry_alert_settings_hint",
        "expiry_alert_period", "expiry_days_unit", "expiry_60_section", "expiry_90_section",
        "expiry_no_alerts", "expiry_periods_read_failed", "expiry_edit_legacy", "expiry_legacy_confirm",
        "purchase_one_expiry_per_line",
        "expiry_unknown_section", "no_batches", "batch_value", "batches_value", "avg_cost", "batch_exhausted",
        "batch_src_purchase", "batch_src_opening", "batch_src_adjust", "stock_on_hand_hint", "stock_ledger",
        "no_stock_moves", "stock_after", "move_sale", "move_sale_edit", "move_sale_revert", "move_quote",
        "move_purchase_receive", "move_purchase_edit", "move_create", "move_adjust", "stock_warning",
    }},
    {"inst_editor", "Institution: the document editor", 6, {
        "inst_doc_client_required", "inst_doc_tax_invalid", "inst_doc_qty_positive", "inst_doc_changed_elsewhere",
        "inst_doc_unreadable", "inst_doc_print_failed",
    }},
    };
    // The list is a static, so the reference stays valid for the whole run and callers loop over
    // it without a copy.
    return areas;
}

// Flattens the areas into one list and keeps both the order and any duplicate. The first test
// needs the duplicates, because it compares this list with a set made from it, and the line-break
// test needs the order. Each call builds a new vector.
std::vector<QString> allKeys() {
    std::vector<QString> keys;
    for (const KeyArea& area : keyAreas()) {
        // The keys are plain ASCII, so reading them as Latin-1 gives the same text as UTF-8 would.
        for (const char* key : area.keys) keys.push_back(QString::fromLatin1(key));
    }
    return keys;
}

// The placeholders of a text as a set, braces included: "Not enough stock of \"{name}\" —
// available: {qty}" gives {name} and {qty}. Their order and repetition are lost on purpose, since
// a translation may place a name elsewhere or use it twice.
QSet<QString> placeholders(const QString& text) {
    // Lower-case letters alone count as a name, so "{Name}" or "{n1}" would not be seen as a
    // placeholder here. Being static, the pattern is compiled once and not for each of the
    // thousands of texts.
    static const QRegularExpression pattern(QStringLiteral("\\{[a-z]+\\}"));
    QSet<QString> names;
    for (auto it = pattern.globalMatch(text); it.hasNext();) names.insert(it.next().captured());
    return names;
}

// A group's literal list of each language.
std::vector<std::pair<const char*, KavloTextList>> listsOf(const KavloTextGroup& group) {
    // Pairs each list with the code used in messages. Arabic is among them although it is the
    // reference: compared with itself it can yield no fault, and the order test needs its keys
    // checked like the others.
    return {{"ar", group.ar}, {"en", group.en}, {"fr", group.fr}};
}

// What keeps groups from making one table: a key of one language missing or out of place in
// another (the Arabic list is the reference), one list standing for two languages, a key in two
// groups (or twice in one).
QStringList groupFaults(std::span<const KavloTextGroup> groups) {
    // Faults are gathered in a set order: for each group first the misplaced keys, then shared
    // lists, then repeated keys. The cases below compare the joined text, so changing the order of
    // the checks changes what they expect.
    QStringList faults;
    // Lives outside the loop over the groups, because a key's first group must still be known when
    // a later group brings the same key.
    QHash<QString, QString> groupOfKey;
    for (const KavloTextGroup& group : groups) {
        const QString name = QString::fromLatin1(group.name);
        for (const auto& [code, list] : listsOf(group)) {
            // The longer of the two lengths, so a surplus entry is found on either side: a list
            // shorter than the Arabic one and a list that runs past its end.
            const std::size_t n = std::max(list.size(), group.ar.size());
            for (std::size_t i = 0; i < n; ++i) {
                // Beyond the end of a list the key reads as empty. With a, b in Arabic and a alone
                // in French, entry 1 wants "b" and has "", which gives: one: entry 1 is "b" in ar
                // but "" in fr.
                const QString want = i < group.ar.size() ? QString::fromLatin1(group.ar[i].key) : QString();
                const QString have = i < list.size() ? QString::fromLatin1(list[i].key) : QString();
                if (want != have) {
                    // The arguments go in with one call of arg, which replaces the markers in a
                    // single pass, so a key or name that held a percent marker would not be filled
                    // a second time. That form takes strings, hence the number turned into one.
                    faults << QStringLiteral("%1: entry %2 is \"%3\" in ar but \"%4\" in %5")
                                  .arg(name, QString::number(i), want, have, QString::fromLatin1(code));
                    // One missing key shifts what follows it, so the entries after the first
                    // mismatch would mostly repeat the same fault. The loop stops for this
                    // language and goes on with the next.
                    break;
                }
            }
        }
        // Compares addresses and not contents: two languages may have equal lists, but not the
        // same array, which would mean that one language was wired to another's texts. The keys
        // would match in that case, so the comparison above cannot notice it. Empty lists are left
        // out because their address says nothing.
        if (!group.en.empty() && (group.en.data() == group.ar.data() || group.en.data() == group.fr.data()))
            faults << name + QStringLiteral(": one list stands for two languages");
        // The third pair. English was compared with both others above, so French needs comparing
        // with Arabic alone, and a list shared by English and French is reported once.
        if (!group.fr.empty() && group.fr.data() == group.ar.data())
            faults << name + QStringLiteral(": one list stands for two languages");
        // The Arabic list is enough here. A repeat found in another language but not in Arabic
        // would differ from the Arabic key at that position and has been reported by the
        // comparison above.
        for (const KavloTextEntry& entry : group.ar) {
            const QString key = QString::fromLatin1(entry.key);
            const auto known = groupOfKey.constFind(key);
            // The first group to bring a key stays its owner. In the sample below "b" is entered
            // for group one, so group two reports "b" is in one and in two; a repeat inside one
            // group takes the middle branch, where the owner's name equals the current one.
            if (known == groupOfKey.cend()) groupOfKey.insert(key, name);
            else if (*known == name) faults << QStringLiteral("\"%1\" is twice in %2").arg(key, name);
            else faults << QStringLiteral("\"%1\" is in %2 and in %3").arg(key, *known, name);
        }
    }
    return faults;
}

// Proves equality in two steps: the table of a language has as many entries as there are distinct
// listed keys, and each listed key is in it. Together these leave no room for an unlisted key,
// without a search for one.
TEST(KavloTextKeys, EveryListedKeyIsInEveryLanguageAndNothingElse) {
    std::size_t listed = 0;
    for (const KeyArea& area : keyAreas()) {
        // The size is unsigned and the count is an int; the cast keeps the comparison between like
        // types.
        EXPECT_EQ(static_cast<int>(area.keys.size()), area.count) << area.name;
        listed += area.keys.size();
    }
    // The total is written out, so keys added to an area with its count adjusted still have to be
    // acknowledged here.
    EXPECT_EQ(listed, 1902u);
    const std::vector<QString> keys = allKeys();
    // A key listed twice would leave the sum at 1902 and shrink this set, and the next check would
    // fail.
    const QSet<QString> unique(keys.begin(), keys.end());
    EXPECT_EQ(unique.size(), 1902);

    for (const QString& language : KavloLocalizations::languages()) {
        const auto& table = KavloLocalizations::table(language);
        EXPECT_EQ(table.size(), 1902) << language.toStdString();
        // Checked key by key, so a failure names the language and the key, where the size above
        // gives no hint of which one is absent.
        for (const QString& key : keys) EXPECT_TRUE(table.contains(key)) << language.toStdString() << " " << key.toStdString();
    }
    // The key lists are held in variables because begin and end must come from the same list;
    // calling keys() twice inside the set's constructor would take them from two separate copies.
    const auto arKeys = KavloLocalizations::table(ar).keys();
    const auto enKeys = KavloLocalizations::table(en).keys();
    const auto frKeys = KavloLocalizations::table(fr).keys();
    // Compares the languages directly, independent of the hand-kept list. Arabic is on both sides
    // of the comparison, so English and French are equal to each other as well once both pass.
    EXPECT_EQ(QSet<QString>(arKeys.begin(), arKeys.end()), QSet<QString>(enKeys.begin(), enKeys.end()));
    EXPECT_EQ(QSet<QString>(arKeys.begin(), arKeys.end()), QSet<QString>(frKeys.begin(), frKeys.end()));
}

TEST(KavloTextKeys, LiteralListsHoldEachKeyOnceInListOrder) {
    // The table's groups are the list's, in its order, and each language's list of a group holds
    // the keys listed for the group, in list order.
    std::vector<std::string> listed;
    // Reduces the areas to their groups by merging neighbours: the many "general" areas leave one
    // entry. A group that came back after another would be entered a second time, and the
    // comparison with the program's groups would fail.
    for (const KeyArea& area : keyAreas()) {
        // The test for emptiness must come first, as back() on an empty vector is undefined.
        if (listed.empty() || listed.back() != area.group) listed.emplace_back(area.group);
    }
    std::vector<std::string> inTable;
    for (const KavloTextGroup& group : kavloTextGroups()) inTable.emplace_back(group.name);
    // Text is compared and not pointers, as both sides are strings. It stops the test on a
    // mismatch, because the loop below takes it for granted that both sides speak of the same
    // groups.
    ASSERT_EQ(inTable, listed);

    std::size_t entries = 0;
    for (const KavloTextGroup& group : kavloTextGroups()) {
        // The keys expected for this group, gathered from its areas in list order. An area of
        // another group is skipped by comparing the characters of the names, since equal literals
        // need not share an address.
        std::vector<QString> keys;
        for (const KeyArea& area : keyAreas()) {
            if (std::string_view(area.group) != group.name) continue;
            for (const char* key : area.keys) keys.push_back(QString::fromLatin1(key));
        }
        // Works on the literal lists and not on the merged table: a table holds a key once, so a
        // repeated entry would vanish in it, and the order of the entries is not visible there.
        for (const auto& [code, list] : listsOf(group)) {
            // Must hold before the loop below, which indexes the expected keys by the positions of
            // this list.
            ASSERT_EQ(list.size(), keys.size()) << group.name << " " << code;
            for (std::size_t i = 0; i < list.size(); ++i) {
                // Ends the test at the first key out of place; going on would report the entries
                // shifted behind it as well.
                ASSERT_EQ(QString::fromLatin1(list[i].key), keys[i]) << group.name << " " << code << " entry " << i;
            }
        }
        // Counting the Arabic list is enough, since the lists of the other two have just been
        // found equal to it in length.
        entries += group.ar.size();
    }
    // Closes the tally: the groups together must account for all the listed keys, with none left
    // in an area that no group claimed.
    EXPECT_EQ(entries, allKeys().size());
}

// Tries groupFaults on small groups with a known fault before it is trusted with the real ones; a
// checker that found nothing anywhere would otherwise look like a clean result.
TEST(KavloTextKeys, GroupsThatCannotMakeOneTableAreFound) {
    // Each sound list exists three times with the same contents. The check for shared lists goes
    // by address, so using ab for all three languages would itself be a fault, and the other cases
    // would report it along with their own.
    const KavloTextEntry ab[] = {{"a", "A"}, {"b", "B"}};
    const KavloTextEntry abAgain[] = {{"a", "A"}, {"b", "B"}};
    const KavloTextEntry abThird[] = {{"a", "A"}, {"b", "B"}};
    // The list of a language in which the second text was not added.
    const KavloTextEntry aOnly[] = {{"a", "A"}};
    // The same two keys in the other order: nothing is absent and the lengths agree, so the
    // comparison by position alone can find it.
    const KavloTextEntry ba[] = {{"b", "B"}, {"a", "A"}};
    const KavloTextEntry cd[] = {{"c", "C"}, {"d", "D"}};
    const KavloTextEntry cdAgain[] = {{"c", "C"}, {"d", "D"}};
    const KavloTextEntry cdThird[] = {{"c", "C"}, {"d", "D"}};
    // Shares b with the lists above but begins with its own key, which makes one repeated key
    // across the two groups.
    const KavloTextEntry cb[] = {{"c", "C"}, {"b", "B"}};
    const KavloTextEntry cbAgain[] = {{"c", "C"}, {"b", "B"}};
    const KavloTextEntry cbThird[] = {{"c", "C"}, {"b", "B"}};
    // The same key twice, alike in all three copies. The languages agree with each other, so the
    // count of owners is what must find it.
    const KavloTextEntry aa[] = {{"a", "A"}, {"a", "A"}};
    const KavloTextEntry aaAgain[] = {{"a", "A"}, {"a", "A"}};
    const KavloTextEntry aaThird[] = {{"a", "A"}, {"a", "A"}};
    // The fault text is the complete expected report, so a case also fails when an extra fault is
    // raised beside the right one.
    struct Case {
        const char* what;
        std::vector<KavloTextGroup> groups;
        const char* faults;  // one a line
    };
    // Some of the cases rest on one line of the checker. With ba both positions differ, yet one
    // fault is expected because the comparison stops at the first. With no French list the first
    // entry already reads as empty, and the empty list must not count as shared. With abAgain used
    // twice the keys match everywhere, so the address is the only sign.
    const Case cases[] = {
        {"sound", {{"one", ab, abAgain, abThird}, {"two", cd, cdAgain, cdThird}}, ""},
        {"a text added in one language only",
         {{"one", ab, abAgain, aOnly}, {"two", cd, cdAgain, cdThird}},
         "one: entry 1 is \"b\" in ar but \"\" in fr"},
        {"a key placed elsewhere in one language", {{"one", ab, ba, abThird}},
         "one: entry 0 is \"a\" in ar but \"b\" in en"},
        {"a group in two languages only", {{"one", ab, abAgain, {}}}, "one: entry 0 is \"a\" in ar but \"\" in fr"},
        {"one list for two languages", {{"one", ab, abAgain, abAgain}}, "one: one list stands for two languages"},
        {"a key in two groups",
         {{"one", ab, abAgain, abThird}, {"two", cb, cbAgain, cbThird}},
         "\"b\" is in one and in two"},
        {"a key twice in a group", {{"one", aa, aaAgain, aaThird}}, "\"a\" is twice in one"},
    };
    // Turned into standard strings, which GoogleTest prints as readable text when they differ; an
    // empty expected text stands for no faults.
    for (const Case& c : cases) EXPECT_EQ(groupFaults(c.groups).join(u'\n').toStdString(), c.faults) << c.what;

    // The same check on the program's own groups, which must come back empty. The message lists
    // the faults one a line, so a wrong file can be found from the test's output.
    const QStringList faults = groupFaults(kavloTextGroups());
    EXPECT_TRUE(faults.isEmpty()) << "the program's groups:\n" << faults.join(u'\n').toStdString();
}

TEST(KavloTextKeys, EachGroupIsThreeFilesOfTexts) {
    // app/l10n/texts/ holds the three files of every group and nothing else, so a group's file
    // that the table does not read cannot hide texts.
    QStringList expected;
    // Three names for each group: the 27 groups of the list make 81 files, from general_ar.cpp to
    // inst_editor_fr.cpp.
    for (const KavloTextGroup& group : kavloTextGroups()) {
        for (const char* code : {"ar", "en", "fr"}) expected << QStringLiteral("%1_%2.cpp").arg(QString::fromLatin1(group.name), QString::fromLatin1(code));
    }
    // The names were built in group order and the folder is read by name, so this side has to be
    // sorted before the two are compared.
    expected.sort();
    // The path is joined at compile time from a macro and reaches into the source tree, so the
    // test needs that tree to be present where it runs, not just the built program.
    const QDir folder(QStringLiteral(KAVLO_SOURCE_DIR "/app/l10n/texts"));
    // Without this stop a wrong path would read as an empty folder and look like 81 deleted files.
    ASSERT_TRUE(folder.exists()) << folder.path().toStdString();
    // QDir::Files leaves out subfolders and the dot entries, so they do not count as strays. An
    // extra file fails as surely as an absent one, because the complete lists are compared.
    EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name), expected);
}

// The order is part of the check: the list is Arabic, English, French, and not just the same three
// codes in some order.
TEST(KavloTextKeys, LanguageCodesAreTheThree) {
    EXPECT_EQ(KavloLocalizations::languages(), QStringList({ar, en, fr}));
}

// Filling replaces a placeholder by name, so one misspelt in a single language would stay on the
// screen as braces. Comparing English and French with Arabic covers the three languages.
TEST(KavloTexts, EveryPlaceholderIsInAllThreeTextsOfItsKey) {
    QSet<QString> names;
    int keysWithPlaceholders = 0;
    for (const QString& key : allKeys()) {
        const QSet<QString> inAr = placeholders(KavloLocalizations::t(ar, key));
        const QSet<QString> inEn = placeholders(KavloLocalizations::t(en, key));
        const QSet<QString> inFr = placeholders(KavloLocalizations::t(fr, key));
        EXPECT_EQ(inAr, inEn) << key.toStdString();
        EXPECT_EQ(inAr, inFr) << key.toStdString();
        // Looks at the three sets and not just the Arabic one, so a key is counted once even if
        // one language has lost its placeholder. The count then stays right while the comparisons
        // above report the fault.
        if (!inAr.isEmpty() || !inEn.isEmpty() || !inFr.isEmpty()) ++keysWithPlaceholders;
        names |= inAr | inEn | inFr;
    }
    // The number of keys that carry at least one placeholder. It moves with each such key added or
    // removed, and it would also catch a placeholder dropped from all three texts at once, which
    // the comparisons above would accept.
    EXPECT_EQ(keysWithPlaceholders, 102);
    // The 32 names in use. A name spelt wrongly in the same way in all three languages passes the
    // comparison between them and is found here; a new name has to be added on purpose.
    const QStringList expected{"{account}", "{amount}",   "{available}", "{base}",  "{book}", "{books}", "{c}",     "{code}", "{count}",
                               "{currency}", "{days}",    "{expired}",   "{field}", "{fields}", "{item}", "{items}",
                               "{k}",       "{m}",        "{n}",        "{name}",      "{p}",     "{qty}",   "{required}", "{s}",
                               "{status}",  "{t}",        "{time}",      "{unit}",  "{unknown}", "{d}", "{date}",
                               "{version}"};
    // Compared as sets, so the order in which the names are written above does not matter.
    EXPECT_EQ(names, QSet<QString>(expected.begin(), expected.end()));
}

// The lookup answers an unknown key with the key itself, so a text equal to its key most likely
// means an entry filled in by copying, and on the screen it would look just like an absent one.
TEST(KavloTexts, NoTextIsEmptyOrItsOwnKey) {
    for (const QString& language : KavloLocalizations::languages()) {
        for (const QString& key : allKeys()) {
            const QString text = KavloLocalizations::t(language, key);
            // Trimmed first, so a text made of spaces counts as empty too.
            EXPECT_FALSE(text.trimmed().isEmpty()) << language.toStdString() << " " << key.toStdString();
            // "items" and "piece" are the English words themselves.
            const bool englishWord = language == en && (key == u"items" || key == u"piece");
            if (!englishWord) {
                EXPECT_NE(text, key) << language.toStdString() << " " << key.toStdString();
            }
        }
    }
}

TEST(KavloTexts, QuestionsInEnglishAndFrenchNeverTakeTheArabicQuestionMark) {
    // A confirmation in the text table reads "?" in English and French; the two questions built in
    // code that end with the Arabic mark in every language (a sale line's removal, a sale to the trash)
    // do so on purpose.
    const QChar arabicQuestion(0x061F);
    // Arabic is left out, since there the mark is the right one.
    for (const QString& language : {en, fr}) {
        for (const QString& key : allKeys())
            EXPECT_FALSE(KavloLocalizations::t(language, key).contains(arabicQuestion)) << language.toStdString() << " " << key.toStdString();
    }
}

TEST(KavloTexts, NumbersUseWesternDigits) {
    // Covers both sets of eastern digits, the Arabic ones and the extended ones used for Persian
    // and Urdu; many of them look alike, so one set alone would let the other through unseen. The
    // doubled backslash leaves the escape for the regular expression to read.
    static const QRegularExpression easternDigits(QStringLiteral("[\\x{0660}-\\x{0669}\\x{06F0}-\\x{06F9}]"));
    // Arabic is included: its texts use the digits 0 to 9 as well, which agrees with counts such
    // as "5 أيام" further down.
    for (const QString& language : KavloLocalizations::languages()) {
        for (const QString& key : allKeys()) {
            // A digit from a filled-in value is not covered, because the texts are read here with
            // their placeholders still in them.
            EXPECT_FALSE(KavloLocalizations::t(language, key).contains(easternDigits)) << key.toStdString();
        }
    }
}

TEST(KavloTexts, ArabicTextsHoldNoLatinWordsButNames) {
    // Product, service, format and key names stay as they are written on screen and on the keyboard.
    const QSet<QString> names{"Kavlo", "WhatsApp", "Google", "Drive", "Bankily", "Sedad", "Excel", "CSV", "xlsx",
                              "xls",   "JSON",     "PDF",    "A4",    "COM",     "Enter", "SMS",   "PAYÉ", "BMCI",
                              "BNM",   "GTI",      "Sage",   "Odoo",  "PIN",     "Face",  "ID",    "Devis",
                              // the institution's tax and register identifiers, as printed on its invoices
                              "TVA",   "NIF",      "RC",     "IBAN",
                              // the account-code pattern "KVL-XXXX-YYYY"
                              "KVL",   "XXXX",     "YYYY"};
    // Texts written alike in every language: the language names and the lines of the screens
    // that speak Arabic and English before a language is chosen.
    const QSet<QString> bilingual{"language_name_en",
                                  "language_name_fr",
                                  "onboarding_currency_subtitle",
                                  "onboarding_language_welcome_sub",
                                  "onboarding_language_offline_en",
                                  "onboarding_language_private_en",
                                  "onboarding_language_sections_en",
                                  "onboarding_language_sync_en",
                                  "onboarding_language_heading",
                                  "onboarding_language_next"};
    // The names inside braces are Latin letters too. They are removed before the search, or {name}
    // would be reported as a foreign word in nearly every text that has one.
    static const QRegularExpression placeholder(QStringLiteral("\\{[a-z]+\\}"));
    // A word starts with a letter and may go on with digits, so "A4" is one word and a plain
    // number is none. The accented range keeps "PAYÉ" whole; without it the word would be read as
    // "PAY". A hyphen ends a word, which is why the three parts of the account-code pattern stand
    // separately in the list.
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-zÀ-ÿ][A-Za-z0-9À-ÿ]*"));
    for (const QString& key : allKeys()) {
        // These entries are skipped whole, so Latin words in them are not checked at all.
        if (bilingual.contains(key)) continue;
        // A copy that can be changed, as the next line edits it in place; the table itself is not
        // touched.
        QString text = KavloLocalizations::t(ar, key);
        text.remove(placeholder);
        for (auto it = latinWord.globalMatch(text); it.hasNext();) {
            const QString word = it.next().captured();
            // The comparison is exact in case: "pdf" in an Arabic text would fail although "PDF"
            // is in the list. A new product or format name has to be added there first.
            EXPECT_TRUE(names.contains(word)) << key.toStdString() << ": " << word.toStdString();
        }
    }
}

// One key with its text in the three languages, held as UTF-8 literals.
struct QuotedText {
    const char* key;
    const char* ar;
    const char* en;
    const char* fr;
};

TEST(KavloTexts, QuotedTextsAreExact) {
    // Whole texts, compared character by character. Several hold what is easily lost in editing:
    // the leading space and dot of imp_undone_kept, typographic quotes, emoji followed by a
    // variation selector, and quotation marks around a placeholder.
    const QuotedText quoted[] = {
        {"save", "حفظ", "Save", "Enregistrer"},
        {"ok", "حسناً", "OK", "OK"},
        {"no_data", "لا توجد بيانات بعد", "No data yet", "Aucune donnée"},
        {"confirm_back", "هل تريد الخروج؟", "Exit?", "Quitter?"},
        {"shelf_products", "{count} منتج", "{count} product(s)", "{count} produit(s)"},
        {"not_enough_stock", "كمية غير كافية من \"{name}\" — المتاح: {qty}",
         "Not enough stock of \"{name}\" — available: {qty}", "Stock insuffisant pour \"{name}\" — disponible: {qty}"},
        {"delete_item_confirm", "هل تريد حذف \"{name}\"؟", "Delete \"{name}\"?", "Supprimer \"{name}\"?"},
        {"audit_edited_by", "\u270F\uFE0F عدّلها", "\u270F\uFE0F Edited by", "\u270F\uFE0F Modifié par"},
        {"audit_deleted_by", "\U0001F5D1\uFE0F حذفها", "\U0001F5D1\uFE0F Deleted by", "\U0001F5D1\uFE0F Supprimé par"},
        {"imp_undone_kept", " · بقي {k} لأنه استُعمل بعد الاستيراد",
         " · {k} kept because they were used after the import", " · {k} conservés car utilisés après l'import"},
        {"required_field_missing", "اكتب «{field}» قبل الحفظ.", "Enter “{field}” before saving.",
         "Saisissez « {field} » avant d’enregistrer."},
        {"daftar_found", "وُجد {c} زبون و{s} مورد و{t} عملية", "Found {c} customers, {s} suppliers and {t} transactions",
         "{c} clients, {s} fournisseurs et {t} opérations trouvés"},
        {"pay_number_missing", "اكتب الرقم أو أطفئ الوسيلة", "enter the number or turn the method off",
         "saisissez le numéro ou désactivez le moyen"},
        {"scanner_baud", "معدل الإرسال", "Baud rate", "Débit en bauds"},
        {"book_close_confirm",
         "تُجمع كل عمليات هذه العملة في عملية رصيد واحدة، ويبقى الرصيد كما هو. حركات الفواتير لا تُمسّ. متابعة؟",
         "All entries in this currency become one balance entry; the balance stays the same. Invoice entries are "
         "not touched. Continue?",
         "Toutes les opérations de cette devise deviennent une seule opération de solde ; le solde reste identique. "
         "Les opérations de factures ne sont pas touchées. Continuer ?"},
    };
    for (const QuotedText& q : quoted) {
        // Read without arguments, so the placeholders are expected in the text as they are stored.
        EXPECT_EQ(KavloLocalizations::t(ar, q.key), QString::fromUtf8(q.ar)) << q.key;
        EXPECT_EQ(KavloLocalizations::t(en, q.key), QString::fromUtf8(q.en)) << q.key;
        EXPECT_EQ(KavloLocalizations::t(fr, q.key), QString::fromUtf8(q.fr)) << q.key;
    }
}

TEST(KavloTexts, LineBreaksOnlyInTheMultiLineTexts) {
    // The account deletion's text has a blank line between its two paragraphs.
    const QHash<QString, int> breaks{{"inv_pwd_otp_hint", 1}, {"inv_pwd_reset_msg", 1}, {"settings_del_body", 2},
                                     {"settings_del_done_body", 1}, {"cd_no_data", 1}, {"cd_no_conn", 1}};
    // For each language the same six keys must be the ones with line breaks, so a break added or
    // lost in one translation is found even when the other two are right.
    for (const QString& language : KavloLocalizations::languages()) {
        // Collected in the order of allKeys(), which is the order the expected list below is
        // written in: inv_pwd_reset_msg comes last because its area stands far behind that of
        // inv_pwd_otp_hint.
        QStringList withBreak;
        for (const QString& key : allKeys()) {
            const QString text = KavloLocalizations::t(language, key);
            if (text.contains(u'\n')) {
                withBreak << key;
                // For a key that is not in the map value() gives 0, so an unexpected break already
                // fails here with the key's name. Two breaks in settings_del_body are one blank
                // line.
                EXPECT_EQ(text.count(u'\n'), breaks.value(key)) << key.toStdString();
                // A break at either end would show as an empty line around the text; the ones
                // allowed stand between words.
                EXPECT_FALSE(text.startsWith(u'\n') || text.endsWith(u'\n')) << key.toStdString();
            }
        }
        EXPECT_EQ(withBreak, QStringList({"inv_pwd_otp_hint", "settings_del_body", "settings_del_done_body", "cd_no_data",
                                          "cd_no_conn", "inv_pwd_reset_msg"}))
            << language.toStdString();
    }
}

// The lookup gives an answer for whatever it is asked: an unknown language reads Arabic, and an
// unknown key returns as it was given. A screen therefore never has to handle a failed lookup, and
// an absent text shows up as its key.
TEST(KavloLookup, FallsBackToArabicThenToTheKey) {
    EXPECT_EQ(KavloLocalizations::t(QStringLiteral("de"), "save"), QStringLiteral("حفظ"));
    // An empty language code takes the same way as an unknown one.
    EXPECT_EQ(KavloLocalizations::t(QString(), "cancel"), KavloLocalizations::t(ar, "cancel"));
    // The fallback applies to the table as a whole and not just to single texts, so code that
    // reads the table directly sees the same entries as t does.
    EXPECT_EQ(KavloLocalizations::table(QStringLiteral("de")), KavloLocalizations::table(ar));
    // "de" is in the loop to show that the two fallbacks work together: neither the language nor
    // the key is known, and the key still comes back.
    for (const QString& language : {ar, en, fr, QStringLiteral("de")}) {
        EXPECT_EQ(KavloLocalizations::t(language, "no_such_key_here"), QStringLiteral("no_such_key_here"));
        // Keys are matched exactly, so "Save" is not the key "save" and returns unchanged. In
        // English the result happens to equal the real text; in Arabic and French it shows the
        // difference.
        EXPECT_EQ(KavloLocalizations::t(language, QStringLiteral("Save")), QStringLiteral("Save"));
        // An empty key, given as a literal or as a null string, returns empty text: it is the
        // bare-key answer with nothing in it.
        EXPECT_TRUE(KavloLocalizations::t(language, "").isEmpty());
        EXPECT_TRUE(KavloLocalizations::t(language, QString()).isEmpty());
    }
}

// A key can be given as a string literal or as a QString, two overloads with the same duty. Each
// key is read through both and straight from the table, so the three ways in cannot drift apart.
TEST(KavloLookup, TextAndLiteralKeysAgree) {
    for (const QString& language : {ar, en, fr}) {
        for (const QString& key : allKeys()) {
            // The keys are ASCII, so these bytes are the same as those of the literal a caller
            // would write.
            const QByteArray latin = key.toLatin1();
            EXPECT_EQ(KavloLocalizations::t(language, key), KavloLocalizations::t(language, latin.constData()));
            EXPECT_EQ(KavloLocalizations::t(language, key), KavloLocalizations::table(language).value(key));
        }
    }
    // A key that differs only in case or by a trailing space is another key.
    EXPECT_EQ(KavloLocalizations::t(en, "SAVE"), QStringLiteral("SAVE"));
    // The key is not trimmed: the space makes it unknown, and it comes back with the space still
    // there.
    EXPECT_EQ(KavloLocalizations::t(en, QStringLiteral("save ")), QStringLiteral("save "));
}

TEST(KavloLookup, PlaceholdersAreFilledByTheCaller) {
    // Without arguments the placeholder stays in the text; nothing is filled in or removed by
    // itself.
    EXPECT_EQ(KavloLocalizations::t(en, "shelf_products"), QStringLiteral("{count} product(s)"));
    EXPECT_EQ(KavloLocalizations::t(en, "shelf_products", {{"count", QStringLiteral("3")}}),
              QStringLiteral("3 product(s)"));
    // Filled in part: c and s are given and t is not, so {t} remains visible instead of turning
    // into an empty gap.
    EXPECT_EQ(KavloLocalizations::t(fr, "daftar_found",
                                    {{"c", QStringLiteral("2")}, {"s", QStringLiteral("1")}}),
              QStringLiteral("2 clients, 1 fournisseurs et {t} opérations trouvés"));
    // The unit occurs twice in this text, and one argument must fill both places.
    EXPECT_EQ(KavloLocalizations::t(en, "larger_units_hint", {{"unit", QStringLiteral("pcs")}}).count(u"24 pcs"), 2);
    // The same rule on a text outside the table: both {a} are replaced, and {b}, which has no
    // argument, stays.
    EXPECT_EQ(KavloLocalizations::fill(QStringLiteral("{a}{a}{b}"), {{"a", QStringLiteral("x")}}),
              QStringLiteral("xx{b}"));
}

TEST(KavloLookup, AreaKeysAndLanguageChoice) {
    // A screen's key reads its area's entry; a key the area lacks comes back bare.
    EXPECT_EQ(KavloLocalizations::inArea(fr, QLatin1StringView("about_"), QStringLiteral("title")), QStringLiteral("À propos"));
    // The rest of the key is joined to the prefix with its case intact: "settings_" and "darkMode"
    // read settings_darkMode.
    EXPECT_EQ(KavloLocalizations::inArea(en, QLatin1StringView("settings_"), QStringLiteral("darkMode")),
              QStringLiteral("Dark Mode"));
    // An unknown language falls back to Arabic here as it does in the plain lookup.
    EXPECT_EQ(KavloLocalizations::inArea(QStringLiteral("de"), QLatin1StringView("notifications_"), QStringLiteral("title")),
              KavloLocalizations::t(ar, "notifications_title"));
    // What comes back is the key as the screen gave it, "nope", and not the joined "about_nope".
    EXPECT_EQ(KavloLocalizations::inArea(en, QLatin1StringView("about_"), QStringLiteral("nope")), QStringLiteral("nope"));
    // The area's prefix is part of the key: the bare shared key is not read in its place.
    EXPECT_EQ(KavloLocalizations::inArea(en, QLatin1StringView("about_"), QStringLiteral("save")), QStringLiteral("save"));

    EXPECT_TRUE(KavloLocalizations::has(QStringLiteral("save")));
    // has() wants the complete key. otp_rate is known while its last part alone, checked next, is
    // not, so no prefix is guessed.
    EXPECT_TRUE(KavloLocalizations::has(QStringLiteral("otp_rate")));
    EXPECT_FALSE(KavloLocalizations::has(QStringLiteral("rate")));

    // A known code is returned as it is, even when the fallback given is another one.
    for (const QString& language : KavloLocalizations::languages()) {
        EXPECT_EQ(KavloLocalizations::languageOr(language, en), language);
    }
    // Here the caller chooses the fallback, unlike in t, where an unknown language reads Arabic.
    // That lets a caller turn a foreign code into a definite one first.
    EXPECT_EQ(KavloLocalizations::languageOr(QStringLiteral("de"), en), en);
    EXPECT_EQ(KavloLocalizations::languageOr(QString(), ar), ar);
}

TEST(KavloTexts, CopiesThatWereOneTextAreOneKey) {
    // Currency names served the settings and the onboarding; the relative times of the two
    // screens keep the wording each one has.
    EXPECT_EQ(KavloLocalizations::t(fr, "currency_name_KWD"), QStringLiteral("Dinar koweïtien"));
    // The devices text has a place for the number. The text of the notifications, read two lines
    // below, is the bare "min ago" with no placeholder, so the two cannot be swapped: arguments
    // given to the second would be dropped.
    EXPECT_EQ(KavloLocalizations::t(en, "devices_ago_minutes", {{"n", QStringLiteral("5")}}), QStringLiteral("5m ago"));
    EXPECT_EQ(KavloLocalizations::t(fr, "devices_ago_days", {{"n", QStringLiteral("2")}}), QStringLiteral("Il y a 2 j"));
    EXPECT_EQ(KavloLocalizations::t(en, "notifications_minutesAgo"), QStringLiteral("min ago"));
    // Texts that are the same whatever the language.
    for (const char* key : {"table_previous", "support_whatsapp_label", "country_222",
                            "currency_symbol_MRU", "language_name_ar"}) {
        // Arabic serves as the reference for the other two. The entries are still stored once for
        // each language, so a change made in one of them would split them without this check.
        EXPECT_EQ(KavloLocalizations::t(en, key), KavloLocalizations::t(ar, key)) << key;
        EXPECT_EQ(KavloLocalizations::t(fr, key), KavloLocalizations::t(ar, key)) << key;
    }
}

}  // namespace

// Counts take the form of their number: Arabic's four (1, 2, 3 to 10, 11 and on), one and many in
// French and English.
TEST(KavloLocalizations, CountsTakeTheFormOfTheirNumber) {
    // The number is 64 bits wide in the row, the language and the text are literals; the text is
    // the complete result, number included.
    struct Case {
        const char* language;
        qint64 n;
        const char* text;
    };
    // The number stays in the text with each form, even beside the Arabic word for two. Zero is
    // the edge: Arabic gives it the form of 11 and on, French the singular ("0 article"). The form
    // is chosen from keys that share a stem: count_items with _one, _two, _few or _many. All four
    // exist in every language's table, although English and French use two of them.
    const Case cases[] = {
        {"ar", 1, "1 صنف"},      {"ar", 2, "2 صنفان"},       {"ar", 5, "5 أصناف"},    {"ar", 10, "10 أصناف"},
        {"ar", 11, "11 صنفًا"},  {"ar", 0, "0 صنفًا"},     {"fr", 1, "1 article"},   {"fr", 0, "0 article"},
        {"fr", 2, "2 articles"}, {"en", 1, "1 item"},      {"en", 12, "12 items"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KavloLocalizations::plural(QString::fromLatin1(c.language), "count_items", c.n), QString::fromUtf8(c.text))
            << c.language << " " << c.n;
    }
    // Other stems follow the same choice: 5 falls in the range 3 to 10 and takes the _few form.
    EXPECT_EQ(KavloLocalizations::plural(QStringLiteral("ar"), "count_minutes", 5), QStringLiteral("5 دقائق"));
    // Here the number stands inside the sentence and not in front of it, so it must come from the
    // text's own placeholder; putting it before the text would give the wrong order.
    EXPECT_EQ(KavloLocalizations::plural(QStringLiteral("ar"), "count_days_left", 5), QStringLiteral("متبقٍ 5 أيام"));
}

// The refusal of a name already registered sends the user to the screen by the name the sidebar shows.
TEST(KavloLocalizations, TheNameClashRefusalNamesTheDebtScreenAsShown) {
    for (const QString& language : KavloLocalizations::languages()) {
        // Tests for the screen's name inside the refusal instead of quoting either text. Renaming
        // the screen in one language without changing the refusal fails for that language,
        // whatever the new name is.
        EXPECT_TRUE(KavloLocalizations::t(language, "sale_name_registered").contains(KavloLocalizations::t(language, "unified_debt")))
            << language.toStdString();
    }
}
