// The onboarding screens (app/screens/onboarding), in Arabic.
// onboarding_en.cpp and onboarding_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry onboardingArTexts[] = {
    // Onboarding: account type
    {"account_type_subtitle", "اختر نوعاً واحداً يناسب نشاطك"},
    {"account_type_personal_desc", "ديونك ومصاريفك الشخصية"},
    {"account_type_merchant_desc", "مخزون، فواتير، مبيعات"},
    {"account_type_institution_desc", "موظفون، عقود، بنوك"},
    {"account_type_all_desc", "كل الأقسام في حساب واحد"},
    {"account_type_bundle_desc", "المحل والمؤسسة معاً"},
    // Onboarding: currency
    {"onboarding_currency_title", "اختر عملتك"},
    {"onboarding_currency_subtitle", "Select your currency"},
    {"onboarding_currency_next", "التالي"},
    {"onboarding_currency_note", "اختر عملة تجارتك: ستظهر بها كل مبالغك"},
    // Onboarding: welcome
    {"onboarding_welcome_title", "مرحباً بك في Kavlo 👋"},
    {"onboarding_welcome_subtitle", "كل ما تحتاجه لإدارة أموالك في مكان واحد"},
    {"onboarding_welcome_footer", "أضف بائعيك: يدخلون بكود صاحب العمل — دون بريدك الإلكتروني."},
    {"onboarding_welcome_cta", "ابدأ الآن"},
    {"onboarding_welcome_sync", "المزامنة بين أجهزتك"},
    {"onboarding_welcome_sync_sub", "سجّل بنفس الحساب على هاتفك وحاسوبك، وبياناتك تتزامن تلقائياً في كل مكان."},
    {"onboarding_welcome_dashboard", "قسمان في تطبيق واحد"},
    {"onboarding_welcome_dashboard_sub", "تاجر (مخزون ومبيعات) · مؤسسة"},
    {"onboarding_welcome_offline", "يعمل دون إنترنت"},
    {"onboarding_welcome_offline_sub", "بياناتك محفوظة على جهازك وتعمل بالكامل بلا اتصال."},
    {"onboarding_welcome_padlock", "خصوصية وأمان"},
    {"onboarding_welcome_padlock_sub", "بياناتك خاصّة بك وحدك ومحمية."},
    // Onboarding: language (before a language is chosen: the same words in every language)
    {"language_name_ar", "العربية"},
    {"language_name_en", "English"},
    {"language_name_fr", "Français"},
    {"onboarding_language_welcome", "مرحباً بك في Kavlo"},
    {"onboarding_language_welcome_sub", "Welcome to Kavlo — Smart accounting"},
    {"onboarding_language_offline", "يعمل بالكامل دون إنترنت"},
    {"onboarding_language_offline_en", "Works fully offline"},
    {"onboarding_language_private", "بياناتك خاصة ومحمية"},
    {"onboarding_language_private_en", "Your data is private & secure"},
    {"onboarding_language_sections", "تاجر · مؤسسة · دفتر الحسابات"},
    {"onboarding_language_sections_en", "Merchant · Institution · Ledger"},
    {"onboarding_language_sync", "المزامنة بين الأجهزة"},
    {"onboarding_language_sync_sub", "سجّل بنفس الحساب على هاتفك وحاسوبك — تتزامن بياناتك تلقائياً في كل مكان"},
    {"onboarding_language_sync_en", "Same account on phone & desktop — your data syncs automatically"},
    {"onboarding_language_heading", "اختر لغتك / Select Language"},
    {"onboarding_language_next", "التالي / Next"},
    // Onboarding: institution type
    {"onboarding_inst_commercial", "مؤسسة تجارية"},
    {"onboarding_inst_commercial_sub", "وحدة مخزون/منتجات + فواتير رسمية (دفع كامل/جزئي/آجل)."},
    {"onboarding_inst_services", "مقاولات وخدمات عامة"},
    {"onboarding_inst_services_sub", "عروض أسعار (Devis) + مشاريع + جدول دفعات بالمراحل — بلا مخزون."},
    {"onboarding_inst_both", "الاثنان معاً"},
    {"onboarding_inst_both_sub", "كل ميزات النوعين مجتمعة (مخزون + مشاريع وعروض أسعار)."},
    {"onboarding_inst_title", "حدّد نوع مؤسستك"},
    {"onboarding_inst_subtitle", "ثابت بعد الإنشاء — يُغيَّر عبر الدعم الفني فقط."},
    {"onboarding_inst_button", "متابعة"},
};
// clang-format on

}  // namespace

// Supplies the Arabic wording for the first-run screens: account type, currency, welcome, language
// and institution type. The table is constant data that only this source can name, and the list
// defined here opens it to the rest of the program. Most texts are Arabic, but the language step
// also carries English and bilingual ones, since it is read before a language is known. For the
// same reason the three language names are each written in their own language, so that readers can
// recognise theirs whatever is on screen.
const KavloTextList kavlo::texts::onboardingAr = onboardingArTexts;
