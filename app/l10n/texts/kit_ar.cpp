// The UI kit and the shared controls (app/ui, app/widgets), in Arabic.
// kit_en.cpp and kit_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry kitArTexts[] = {
    // Program lock
    {"lock_title", "التطبيق مقفل"},
    {"lock_unlock", "فتح القفل"},
    // Stock count fields
    {"stock_full_packs", "عدد العبوات الكاملة ({unit})"},
    {"stock_loose_pieces", "القطع المفردة ({unit})"},
    {"stock_count_total", "إجمالي المخزون"},
    // Search bar and document numbers
    {"search_hint", "بحث"},
    {"search_clear", "مسح البحث"},
    {"doc_not_found", "لا يوجد سجل بهذا الرقم"},
    {"doc_copy_number", "نسخ الرقم"},
    {"doc_number_copied", "نُسخ الرقم"},
    // Barcode and scanner
    {"scan_barcode", "مسح باركود"},
    {"barcode", "الباركود"},
    {"barcode_hint", "امسح الباركود أو اكتبه"},
    {"enable_torch", "تشغيل الإضاءة"},
    {"switch_camera", "تبديل الكاميرا"},
    {"barcode_exists", "هذا الباركود مسجّل بالفعل: {name}"},
    {"camera_permission_required", "يتطلب السماح بالوصول إلى الكاميرا"},
    {"scanner_hid_title", "الماسح جاهز للاستقبال"},
    {"scanner_hid_hint", "وجّه الماسح نحو الباركود ثم اضغط Enter"},
    {"scanner_com_port", "منفذ COM"},
    {"scanner_select_port", "اختر المنفذ"},
    {"scanner_baud", "معدل الإرسال"},
    {"scanner_connect", "اتصال"},
    {"scanner_disconnect", "قطع الاتصال"},
    {"scanner_ready", "الماسح متصل وجاهز"},
    {"scanner_port_error", "فشل فتح المنفذ"},
    {"scanner_connecting", "جاري الاتصال…"},
    {"scanner_idle", "غير متصل"},
    // Secure store
    {"secure_store_unavailable", "مخزن الأسرار الآمن في النظام (سلسلة المفاتيح أو مدير بيانات الاعتماد) غير متاح، لذلك لا يستطيع Kavlo حفظ تسجيل دخولك: ستبقى مسجلاً في هذه الجلسة فقط وقد تُرفض المزامنة. تأكد من أن المخزن الآمن يعمل وغير مقفل، ثم أعد تشغيل Kavlo."},
    // Table pager (Arabic whatever the interface language)
    {"table_previous", "السابق"},
    {"table_next", "التالي"},
    {"table_rows", "صفوف"},
    // Update dialog
    {"update_title", "تحديث متاح"},
    {"update_body", "الإصدار {version} جاهز. سيُنزَّل ويُثبَّت ثم يُعاد فتح البرنامج تلقائياً."},
    {"update_downloading", "جارٍ تنزيل الإصدار {version}…"},
    {"update_later", "لاحقاً"},
    {"update_now", "تحديث الآن"},
    {"update_mismatch", "فشل التحقق من سلامة الملف"},
    {"update_unsupported", "تثبيت التحديثات غير مدعوم على هذا النظام."},
    {"update_failed", "تعذّر تنزيل التحديث"},
    // Cash box guard
    {"cashbox_restricted", "هذا القسم محجوب"},
    // Private amounts
    {"private_amount_show", "إظهار"},
    {"private_amount_hide", "إخفاء"},
    // Date and time pickers
    {"picker_title_date", "تحديد التاريخ"},
    {"picker_title_time", "تحديد الوقت"},
    {"picker_title_range", "تحديد الفترة"},
    // Books that could not be read
    {"book_unreadable_pulled", "أرسل الخادم نسخة من {book} تعذّرت قراءتها. بقي دفترك كما هو، ووُضعت النسخة جانبًا وستكون في تصدير النسخة الاحتياطية القادم."},
    {"book_unreadable_stored", "تعذّرت قراءة {book} على هذا الجهاز. وُضع النص جانبًا لتصدير النسخة الاحتياطية القادم، وأُفرغ الدفتر لتتابع العمل؛ وتعود نسخة الخادم في المزامنة القادمة."},
};
// clang-format on

}  // namespace

const KavloTextList kavlo::texts::kitAr = kitArTexts;
