// The desktop frame (app/screens/desktop): home, side bar, sync status, supervisor home, and
// the notifications (app/screens/notifications_screen, app/services), in Arabic.
// desktop_en.cpp and desktop_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry desktopArTexts[] = {
    // Home screen and its bell
    {"notifications", "الإشعارات"},
    {"offline_banner", "لا يوجد اتصال — تُحفظ تغييراتك على الجهاز وتُرفع عند عودة الاتصال"},
    // Notifications and reminders
    {"expiry_expired", "منتهي الصلاحية"},
    {"expiry_expired_status", "منتهي الصلاحية"},
    {"expiry_today_status", "ينتهي اليوم"},
    {"book_reminder_due", "تحصيل من {name}"},
    {"notif_title_expiry", "تنبيه صلاحية المخزون"},
    {"notif_body_expiry", "المنتج «{name}» — {status}، الكمية المتبقية {qty}."},
    {"notif_title_contract_expiring", "عقد يقترب من نهايته"},
    {"notif_body_contract_expiring", "العقد {name} ينتهي خلال {days} يوم"},
    {"notif_title_negative_balance", "رصيد سالب"},
    {"notif_body_negative_balance", "الحساب {name} رصيده {amount}"},
    {"add_reminder", "إضافة تذكير"},
    {"reminder_title", "عنوان التذكير"},
    {"reminder_date", "تاريخ التذكير"},
    {"reminder_time", "وقت التذكير"},
    {"notif_channel_name", "تنبيهات Kavlo"},
    {"notif_channel_desc", "تنبيهات المخزون والرواتب والديون والتذكيرات"},
    {"notif_title_low_stock", "مخزون منخفض"},
    {"notif_body_low_stock", "{name} - متبقي {qty} فقط"},
    {"notif_title_salary_due", "راتب قادم"},
    {"notif_body_salary_due", "راتب {name} خلال {days} يوم"},
    {"notif_title_salary_today", "راتب مستحق اليوم"},
    {"notif_body_salary_today", "راتب {name} مستحق اليوم"},
    {"notif_title_customer_overdue", "دين متأخر"},
    {"notif_body_customer_overdue", "{name}: متأخر {days} يوم - {amount}"},
    {"notif_title_supplier_due", "دفعة مستحقة لمورد"},
    {"notif_body_supplier_due", "{name}: متأخر الدفع {days} يوم - {amount}"},
    {"notif_title_backup_reminder", "تذكير بالنسخ الاحتياطي"},
    {"notif_body_backup_reminder", "لم يتم النسخ الاحتياطي منذ {days} يوم. افتح الإعدادات للنسخ على Drive."},
    {"notif_title_admin_broadcast", "إشعار من Kavlo"},
    {"notif_title_book_reminder", "تذكير بالتحصيل"},
    {"count_days_left_one", "متبقٍ {n} يوم"},
    {"count_days_left_two", "متبقٍ {n} يومان"},
    {"count_days_left_few", "متبقٍ {n} أيام"},
    {"count_days_left_many", "متبقٍ {n} يومًا"},
    // Sync status of the home
    {"sync_push_failed", "فشل آخر رفع للتغييرات"},
    {"sync_rejected_books", "لم يقبلها الخادم: {books}"},
    // Notifications
    {"notifications_title", "الإشعارات"},
    {"notifications_empty", "لا توجد إشعارات"},
    {"notifications_emptyDesc", "ستظهر هنا إشعارات المخزون والمدفوعات وغيرها"},
    {"notifications_clearAll", "مسح الكل"},
    {"notifications_confirmClear", "مسح جميع الإشعارات؟"},
    {"notifications_yes", "مسح"},
    {"notifications_cancel", "إلغاء"},
    {"notifications_justNow", "الآن"},
    {"notifications_minutesAgo", "دقيقة"},
    {"notifications_hoursAgo", "ساعة"},
    {"notifications_daysAgo", "يوم"},
    // Supervisor home
    {"supervisor_logout", "تسجيل الخروج"},
    {"supervisor_confirm_logout", "تأكيد تسجيل الخروج؟"},
    {"supervisor_cancel", "إلغاء"},
    {"supervisor_supervisor", "مشرف"},
    // Home sync status
    {"home_merchant", "تاجر"},
    {"home_institution", "مؤسسة"},
    {"home_sync", "مزامنة"},
    {"home_syncDone", "تمت المزامنة"},
    {"home_syncFailed", "فشلت المزامنة"},
    {"home_neverSynced", "لم تتم المزامنة بعد"},
    {"home_lastSync", "آخر مزامنة"},
    {"home_pendingUpload", "بانتظار الرفع"},
    // Desktop navigation
    {"nav_home", "الرئيسية"},
    {"nav_close_all_tabs", "إغلاق كل التبويبات"},
    {"nav_section_main", "القائمة الرئيسية"},
    {"nav_section_finance", "المالية"},
    {"nav_section_documents", "المستندات"},
    // Sync status: a push too large for the server
    {"sync_too_large_books", "حجمها أكبر مما يقبله الخادم: {books}. تبقى على هذا الجهاز وتُرسل مجددًا مع المزامنة القادمة."},
    // Sync status: changes that wait for a big list pushed a moment ago
    {"sync_push_waits", "تُرسل التغييرات بعد {n} ثانية"},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::desktopAr = desktopArTexts;
