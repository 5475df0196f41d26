#include "screens/settings/settings_visibility.h"

#include "models/app_state.h"

namespace settings {

QString itemName(Item item) {
    switch (item) {
    case Item::language: return QStringLiteral("language");
    case Item::currency: return QStringLiteral("currency");
    case Item::darkMode: return QStringLiteral("darkMode");
    case Item::appLock: return QStringLiteral("appLock");
    case Item::pinAtStart: return QStringLiteral("pinAtStart");
    case Item::changePin: return QStringLiteral("changePin");
    case Item::autoLock: return QStringLiteral("autoLock");
    case Item::inventoryHeading: return QStringLiteral("inventoryHeading");
    case Item::inventorySwitch: return QStringLiteral("inventorySwitch");
    case Item::inventoryChangePassword: return QStringLiteral("inventoryChangePassword");
    case Item::inventoryChangePhone: return QStringLiteral("inventoryChangePhone");
    case Item::invoiceSettings: return QStringLiteral("invoiceSettings");
    case Item::payeStamp: return QStringLiteral("payeStamp");
    case Item::import: return QStringLiteral("import");
    case Item::myDevices: return QStringLiteral("myDevices");
    case Item::sellerManagement: return QStringLiteral("sellerManagement");
    case Item::switchUser: return QStringLiteral("switchUser");
    case Item::exportBackup: return QStringLiteral("exportBackup");
    case Item::about: return QStringLiteral("about");
    case Item::logout: return QStringLiteral("logout");
    case Item::deletion: return QStringLiteral("deletion");
    }
    return {};
}

QString sectionName(Section section) {
    switch (section) {
    case Section::general: return QStringLiteral("general");
    case Section::security: return QStringLiteral("security");
    case Section::store: return QStringLiteral("store");
    case Section::team: return QStringLiteral("team");
    case Section::about: return QStringLiteral("about");
    }
    return {};
}

Access Access::of(const AppState& state, const std::optional<QString>& section, bool inventoryPasswordOn) {
    Access a;
    a.role = state.role();
    a.accountTypes = state.accountTypes();
    a.institutionType = state.institutionType();
    a.effectiveSection = section ? section : state.activeSection();
    a.instHasInventory = state.instHasInventory();
    a.pinLockOnStart = state.pinLockOnStart();
    a.inventoryPasswordOn = inventoryPasswordOn;
    return a;
}

bool Access::inventoryAvailable() const {
    if (!effectiveSection) return true;
    if (*effectiveSection == QLatin1String("merchant")) return true;
    if (*effectiveSection == QLatin1String("institution")) return instHasInventory;
    return false;
}

bool Access::sellerSystemApplies() const {
    if (accountTypes.contains(QStringLiteral("merchant"))) return true;
    return institutionAccount() && institutionType == QStringLiteral("commercial");
}

QVector<Section> visibleSections(const Access& a) {
    QVector<Section> out{Section::general, Section::security};
    if (a.owner() || a.institutionAccount()) out << Section::store;
    out << Section::team << Section::about;
    return out;
}

QVector<Item> visibleItems(Section section, const Access& a) {
    QVector<Item> out;
    switch (section) {
    case Section::general:
        out << Item::language << Item::currency << Item::darkMode;
        break;
    case Section::security:
        out << Item::appLock;
        if (a.owner()) {
            out << Item::pinAtStart;
            if (a.pinLockOnStart) out << Item::changePin << Item::autoLock;
        }
        if (a.inventoryAvailable()) {
            out << Item::inventoryHeading << Item::inventorySwitch;
            if (a.inventoryPasswordOn) out << Item::inventoryChangePassword << Item::inventoryChangePhone;
        }
        break;
    case Section::store:
        if (a.institutionAccount()) out << Item::invoiceSettings;
        if (a.owner()) {
            out << Item::payeStamp;
            if (a.effectiveSection == QStringLiteral("merchant") || a.effectiveSection == QStringLiteral("institution"))
                out << Item::import;
        }
        break;
    case Section::team:
        out << Item::myDevices;
        if (a.owner() && a.sellerSystemApplies()) out << Item::sellerManagement << Item::switchUser;
        // The backup holds every book and the staff records, which other roles may not all see.
        if (a.owner()) out << Item::exportBackup;
        break;
    case Section::about:
        out << Item::about << Item::logout;
        if (a.owner()) out << Item::deletion;
        break;
    }
    return out;
}

}  // namespace settings
