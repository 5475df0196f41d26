// The desktop frame (app/screens/desktop): home, side bar, sync status, supervisor home, and
// the notifications (app/screens/notifications_screen, app/services), in English.
// desktop_ar.cpp and desktop_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry desktopEnTexts[] = {
    // Home screen and its bell
    {"notifications", "Notifications"},
    {"offline_banner", "Offline — your changes are saved on this device and uploaded when you reconnect"},
    // Notifications and reminders
    {"expiry_expired", "Expired"},
    {"expiry_expired_status", "expired"},
    {"expiry_today_status", "expires today"},
    {"book_reminder_due", "Collect from {name}"},
    {"notif_title_expiry", "Inventory expiry alert"},
    {"notif_body_expiry", "Product “{name}” — {status}; remaining quantity {qty}."},
    {"notif_title_contract_expiring", "Contract expiring"},
    {"notif_body_contract_expiring", "Contract {name} expires in {days} days"},
    {"notif_title_negative_balance", "Negative balance"},
    {"notif_body_negative_balance", "Account {name} balance is {amount}"},
    {"add_reminder", "Add reminder"},
    {"reminder_title", "Reminder title"},
    {"reminder_date", "Reminder date"},
    {"reminder_time", "Reminder time"},
    {"notif_channel_name", "Kavlo alerts"},
    {"notif_channel_desc", "Stock, salary, debt and reminder alerts"},
    {"notif_title_low_stock", "Low stock"},
    {"notif_body_low_stock", "{name} - only {qty} left"},
    {"notif_title_salary_due", "Upcoming salary"},
    {"notif_body_salary_due", "{name}'s salary in {days} days"},
    {"notif_title_salary_today", "Salary due today"},
    {"notif_body_salary_today", "{name}'s salary is due today"},
    {"notif_title_customer_overdue", "Overdue debt"},
    {"notif_body_customer_overdue", "{name}: {days} days late - {amount}"},
    {"notif_title_supplier_due", "Supplier payment due"},
    {"notif_body_supplier_due", "{name}: payment {days} days late - {amount}"},
    {"notif_title_backup_reminder", "Backup reminder"},
    {"notif_body_backup_reminder", "No backup for {days} days. Open settings to back up to Drive."},
    {"notif_title_admin_broadcast", "Kavlo notice"},
    {"notif_title_book_reminder", "Collection reminder"},
    {"count_days_left_one", "{n} day left"},
    {"count_days_left_two", "{n} days left"},
    {"count_days_left_few", "{n} days left"},
    {"count_days_left_many", "{n} days left"},
    // Sync status of the home
    {"sync_push_failed", "The last upload failed"},
    {"sync_rejected_books", "Not accepted by the server: {books}"},
    // Notifications
    {"notifications_title", "Notifications"},
    {"notifications_empty", "No notifications"},
    {"notifications_emptyDesc", "Inventory, payment, and other alerts will appear here"},
    {"notifications_clearAll", "Clear all"},
    {"notifications_confirmClear", "Clear all notifications?"},
    {"notifications_yes", "Clear"},
    {"notifications_cancel", "Cancel"},
    {"notifications_justNow", "Just now"},
    {"notifications_minutesAgo", "min ago"},
    {"notifications_hoursAgo", "h ago"},
    {"notifications_daysAgo", "d ago"},
    // Supervisor home
    {"supervisor_logout", "Sign out"},
    {"supervisor_confirm_logout", "Sign out?"},
    {"supervisor_cancel", "Cancel"},
    {"supervisor_supervisor", "Supervisor"},
    // Home sync status
    {"home_merchant", "Merchant"},
    {"home_institution", "Institution"},
    {"home_sync", "Sync"},
    {"home_syncDone", "Synced"},
    {"home_syncFailed", "Sync failed"},
    {"home_neverSynced", "Never synced"},
    {"home_lastSync", "Last sync"},
    {"home_pendingUpload", "waiting to upload"},
    // Desktop navigation
    {"nav_home", "Home"},
    {"nav_close_all_tabs", "Close all tabs"},
    {"nav_section_main", "Main"},
    {"nav_section_finance", "Finance"},
    {"nav_section_documents", "Documents"},
    // Sync status: a push too large for the server
    {"sync_too_large_books", "Too large for the server to take: {books}. It stays on this device and is sent again with the next sync."},
    // Sync status: changes that wait for a big list pushed a moment ago
    {"sync_push_waits", "Changes are sent in {n} s"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::desktopEn = desktopEnTexts;
