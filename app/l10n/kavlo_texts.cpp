#include "l10n/kavlo_texts.h"

std::span<const KavloTextGroup> kavloTextGroups() {
    using namespace kavlo::texts;
    // Made on first call, so a lookup made while the program starts still finds every group.
    static const KavloTextGroup groups[] = {
        // Shared by the whole program, then the shared parts of the window.
        {"general", generalAr, generalEn, generalFr},
        {"kit", kitAr, kitEn, kitFr},
        {"desktop", desktopAr, desktopEn, desktopFr},
        {"onboarding", onboardingAr, onboardingEn, onboardingFr},
        {"auth", authAr, authEn, authFr},
        {"settings", settingsAr, settingsEn, settingsFr},
        // The modules (app/<module>).
        {"cashdesk", cashdeskAr, cashdeskEn, cashdeskFr},
        {"debt", debtAr, debtEn, debtFr},
        {"debtbook", debtbookAr, debtbookEn, debtbookFr},
        {"documents", documentsAr, documentsEn, documentsFr},
        {"import", importAr, importEn, importFr},
        {"institution", institutionAr, institutionEn, institutionFr},
        {"inst_docs", instDocsAr, instDocsEn, instDocsFr},
        {"inst_pdf", instPdfAr, instPdfEn, instPdfFr},
        {"inst_inventory", instInventoryAr, instInventoryEn, instInventoryFr},
        {"inst_contracts", instContractsAr, instContractsEn, instContractsFr},
        {"inst_staff", instStaffAr, instStaffEn, instStaffFr},
        {"inst_private", instPrivateAr, instPrivateEn, instPrivateFr},
        {"inst_stamp", instStampAr, instStampEn, instStampFr},
        {"inst_dash", instDashAr, instDashEn, instDashFr},
        {"inst_import", instImportAr, instImportEn, instImportFr},
        {"inventory", inventoryAr, inventoryEn, inventoryFr},
        {"parties", partiesAr, partiesEn, partiesFr},
        {"payments", paymentsAr, paymentsEn, paymentsFr},
        {"shop", shopAr, shopEn, shopFr},
        {"stock", stockAr, stockEn, stockFr},
        // The institution's document editor.
        {"inst_editor", instEditorAr, instEditorEn, instEditorFr},
    };
    return groups;
}
