#pragma once
// Which sections and items of the settings each user sees: by role, account types, institution
// type, the screen's section and the lock and inventory-password state. The screen builds only
// what these rules allow; the tests read the same rules.

#include "models/user_role.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class AppState;

namespace settings {

enum class Section { general, security, store, team, about };

enum class Item {
    language,
    currency,
    darkMode,
    appLock,
    pinAtStart,
    changePin,
    autoLock,
    inventoryHeading,
    inventorySwitch,
    inventoryChangePassword,
    inventoryChangePhone,
    invoiceSettings,
    payeStamp,
    import,
    myDevices,
    sellerManagement,
    switchUser,
    exportBackup,
    about,
    logout,
    deletion,
};

// Stable names for tests and object names ("language", "pinAtStart" ...).
QString itemName(Item item);
QString sectionName(Section section);

struct Access {
    UserRole role = UserRole::owner;
    QStringList accountTypes;
    std::optional<QString> institutionType;
    std::optional<QString> effectiveSection;  // the screen's section, else the active one
    bool instHasInventory = false;
    bool pinLockOnStart = false;  // the flag is on and an owner PIN is stored
    bool inventoryPasswordOn = false;

    static Access of(const AppState& state, const std::optional<QString>& section, bool inventoryPasswordOn);

    bool owner() const { return role == UserRole::owner; }
    bool institutionAccount() const { return accountTypes.contains(QStringLiteral("institution")); }
    // "merchant"; "institution" with an inventory; never "personal"; always without a section.
    bool inventoryAvailable() const;
    // Merchant accounts, and institutions of type "commercial".
    bool sellerSystemApplies() const;
};

QVector<Section> visibleSections(const Access& access);
QVector<Item> visibleItems(Section section, const Access& access);

}  // namespace settings
