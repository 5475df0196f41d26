/*
 * Hands out references to four text values that are allocated once and never deleted, so they
 * outlive static teardown; the reset writes three of them and leaves the open document number as
 * it was.
 */
#include "state/desktop_selection.h"

namespace {
const QString kHome = QStringLiteral("home");
}

ObservableText& desktopMerchantModule() {
    static auto* value = new ObservableText(kHome);
    return *value;
}

ObservableText& desktopInstitutionModule() {
    static auto* value = new ObservableText(kHome);
    return *value;
}

ObservableText& desktopActiveModule() {
    static auto* value = new ObservableText(kHome);
    return *value;
}

ObservableText& desktopOpenDocNo() {
    static auto* value = new ObservableText();
    return *value;
}

void resetDesktopModuleSelection() {
    desktopMerchantModule().setValue(kHome);
    desktopInstitutionModule().setValue(kHome);
    desktopActiveModule().setValue(kHome);
}
