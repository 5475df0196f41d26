// The onboarding screens (app/screens/onboarding), in French.
// onboarding_ar.cpp and onboarding_en.cpp hold the same keys in the same order: a new text goes in the three files.
#include "l10n/kavlo_texts.h"

namespace {

// clang-format off
const KavloTextEntry onboardingFrTexts[] = {
    // Onboarding: account type
    {"account_type_subtitle", "Choisissez le type qui correspond à votre activité"},
    {"account_type_personal_desc", "Vos dettes et dépenses personnelles"},
    {"account_type_merchant_desc", "Inventaire, factures et ventes"},
    {"account_type_institution_desc", "Employés, contrats et banques"},
    {"account_type_all_desc", "Toutes les sections dans un seul compte"},
    {"account_type_bundle_desc", "Commerce et institution réunis"},
    // Onboarding: currency
    {"onboarding_currency_title", "Choisissez votre devise"},
    {"onboarding_currency_subtitle", "Select your currency"},
    {"onboarding_currency_next", "Suivant"},
    {"onboarding_currency_note", "Choisissez la devise de votre commerce : tous vos montants s'afficheront avec elle"},
    // Onboarding: welcome
    {"onboarding_welcome_title", "Bienvenue sur Kavlo 👋"},
    {"onboarding_welcome_subtitle", "Tout ce dont vous avez besoin pour gérer votre argent au même endroit"},
    {"onboarding_welcome_footer", "Ajoutez vos vendeurs : ils se connectent avec votre code — sans votre e-mail."},
    {"onboarding_welcome_cta", "Commencer"},
    {"onboarding_welcome_sync", "Synchronisation multi-appareils"},
    {"onboarding_welcome_sync_sub", "Même compte sur téléphone et ordinateur — données synchronisées automatiquement."},
    {"onboarding_welcome_dashboard", "Deux espaces en une app"},
    {"onboarding_welcome_dashboard_sub", "Commerçant (stock & ventes) · Établissement"},
    {"onboarding_welcome_offline", "Fonctionne hors ligne"},
    {"onboarding_welcome_offline_sub", "Vos données restent sur l'appareil et fonctionnent sans connexion."},
    {"onboarding_welcome_padlock", "Privé et sécurisé"},
    {"onboarding_welcome_padlock_sub", "Vos données n'appartiennent qu'à vous et sont protégées."},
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
    {"onboarding_inst_commercial", "Commerciale"},
    {"onboarding_inst_commercial_sub", "Unité inventaire/produits + factures officielles (complet/partiel/différé)."},
    {"onboarding_inst_services", "BTP & services"},
    {"onboarding_inst_services_sub", "Devis + projets + échéancier par jalons — sans inventaire."},
    {"onboarding_inst_both", "Les deux"},
    {"onboarding_inst_both_sub", "Toutes les fonctionnalités (inventaire + projets & devis)."},
    {"onboarding_inst_title", "Type d'institution"},
    {"onboarding_inst_subtitle", "Fixe après création — modifiable via le support uniquement."},
    {"onboarding_inst_button", "Continuer"},
};
// clang-format on

}  // namespace

// French counterpart of onboardingEn, made from the array the same way, so its length follows the
// entries. Entries pair a key with its text and the key is what the tables share: when a wording
// changes, edit the second string and leave the first alone. The onboarding_language_ entries and
// the three language names match the English table word for word, so a change to one of them has
// to be repeated there. onboarding_currency_subtitle is not such a case: it reads "Select your
// currency" here and holds Arabic in the English table.
const KavloTextList kavlo::texts::onboardingFr = onboardingFrTexts;
