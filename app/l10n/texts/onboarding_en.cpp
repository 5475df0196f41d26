// The onboarding screens (app/screens/onboarding), in English.
// onboarding_ar.cpp and onboarding_fr.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry onboardingEnTexts[] = {
    // Onboarding: account type
    {"account_type_subtitle", "Choose the one type that fits your activity"},
    {"account_type_personal_desc", "Your personal debts and expenses"},
    {"account_type_merchant_desc", "Inventory, invoices & sales"},
    {"account_type_institution_desc", "Employees, contracts & banks"},
    {"account_type_all_desc", "All sections in one account"},
    {"account_type_bundle_desc", "Shop and institution together"},
    // Onboarding: currency
    {"onboarding_currency_title", "Select your currency"},
    {"onboarding_currency_subtitle", "اختر عملتك"},
    {"onboarding_currency_next", "Next"},
    {"onboarding_currency_note", "Choose your business currency: all your amounts will be shown in it"},
    // Onboarding: welcome
    {"onboarding_welcome_title", "Welcome to Kavlo 👋"},
    {"onboarding_welcome_subtitle", "Everything you need to manage your money in one place"},
    {"onboarding_welcome_footer", "Add your sellers: they sign in with your owner code — without your email."},
    {"onboarding_welcome_cta", "Get Started"},
    {"onboarding_welcome_sync", "Sync across your devices"},
    {"onboarding_welcome_sync_sub", "Same account on phone & desktop — your data syncs automatically everywhere."},
    {"onboarding_welcome_dashboard", "Two sections in one app"},
    {"onboarding_welcome_dashboard_sub", "Merchant (inventory & sales) · Institution"},
    {"onboarding_welcome_offline", "Works offline"},
    {"onboarding_welcome_offline_sub", "Your data lives on your device and works fully without a connection."},
    {"onboarding_welcome_padlock", "Private & secure"},
    {"onboarding_welcome_padlock_sub", "Your data is yours alone and protected."},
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
    {"onboarding_inst_commercial", "Commercial"},
    {"onboarding_inst_commercial_sub", "Inventory/products unit + official invoices (full/partial/deferred)."},
    {"onboarding_inst_services", "Contracting & services"},
    {"onboarding_inst_services_sub", "Quotes (Devis) + projects + milestone payment schedule — no inventory."},
    {"onboarding_inst_both", "Both"},
    {"onboarding_inst_both_sub", "All features combined (inventory + projects & quotes)."},
    {"onboarding_inst_title", "Choose your institution type"},
    {"onboarding_inst_subtitle", "Fixed after creation — changed via support only."},
    {"onboarding_inst_button", "Continue"},
};
// clang-format on

}  // namespace

// The array above sits in an unnamed namespace, so other files cannot name it; this list is how
// the English onboarding texts leave the file. The qualified name defines something already
// declared inside kavlo::texts, which the included header brings in, so renaming it here alone
// does not compile. The list is made from the array itself with no count written beside it: a new
// entry needs no second edit in this file. Under onboarding_currency_subtitle the words are Arabic
// although the title is English, so a search by language will not find every text of the screen
// here.
const KavloTextList kavlo::texts::onboardingEn = onboardingEnTexts;
