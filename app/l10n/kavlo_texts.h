#pragma once
// The literal texts of the one table, in groups: the words shared by the whole program
// ("general"), those of each shared part of the window (the UI kit, the desktop frame,
// onboarding, sign-in, settings) and those of each module. A group is three files in texts/, one
// per language (shop_ar.cpp, shop_en.cpp, shop_fr.cpp), holding the same keys in the same order;
// a key is in one group only. kavlo_texts.cpp lists the groups; kavlo_localizations.cpp reads
// them all into the one table once.
// A new text goes in the three files of the group whose screens show it (a module's own group, or
// "general" when several modules show it), at the same place in each, and in the key list of
// tests/l10n/kavlo_localizations_test.cpp. A module's first text makes its group: the three
// files, their lists declared below and a line in kavlo_texts.cpp.

#include <span>

struct KavloTextEntry {
    const char* key;
    const char* text;  // UTF-8
};

using KavloTextList = std::span<const KavloTextEntry>;

struct KavloTextGroup {
    const char* name;  // the files' stem in texts/: "shop" -> shop_ar.cpp, shop_en.cpp, shop_fr.cpp
    KavloTextList ar;
    KavloTextList en;
    KavloTextList fr;
};

// Every group, in table order.
std::span<const KavloTextGroup> kavloTextGroups();

// Each group's list in each language, defined in the group's file of that language.
namespace kavlo::texts {
extern const KavloTextList generalAr, generalEn, generalFr;
extern const KavloTextList kitAr, kitEn, kitFr;
extern const KavloTextList desktopAr, desktopEn, desktopFr;
extern const KavloTextList onboardingAr, onboardingEn, onboardingFr;
extern const KavloTextList authAr, authEn, authFr;
extern const KavloTextList settingsAr, settingsEn, settingsFr;
extern const KavloTextList cashdeskAr, cashdeskEn, cashdeskFr;
extern const KavloTextList debtAr, debtEn, debtFr;
extern const KavloTextList debtbookAr, debtbookEn, debtbookFr;
extern const KavloTextList documentsAr, documentsEn, documentsFr;
extern const KavloTextList importAr, importEn, importFr;
extern const KavloTextList institutionAr, institutionEn, institutionFr;
extern const KavloTextList instDocsAr, instDocsEn, instDocsFr;
extern const KavloTextList instPdfAr, instPdfEn, instPdfFr;
extern const KavloTextList instInventoryAr, instInventoryEn, instInventoryFr;
extern const KavloTextList instContractsAr, instContractsEn, instContractsFr;
extern const KavloTextList instStaffAr, instStaffEn, instStaffFr;
extern const KavloTextList instPrivateAr, instPrivateEn, instPrivateFr;
extern const KavloTextList instStampAr, instStampEn, instStampFr;
extern const KavloTextList instDashAr, instDashEn, instDashFr;
extern const KavloTextList instImportAr, instImportEn, instImportFr;
extern const KavloTextList inventoryAr, inventoryEn, inventoryFr;
extern const KavloTextList partiesAr, partiesEn, partiesFr;
extern const KavloTextList paymentsAr, paymentsEn, paymentsFr;
extern const KavloTextList shopAr, shopEn, shopFr;
extern const KavloTextList stockAr, stockEn, stockFr;
// The institution's document editor.
extern const KavloTextList instEditorAr, instEditorEn, instEditorFr;
}  // namespace kavlo::texts
