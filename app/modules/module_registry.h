#pragma once
// The modules the desktop frame opens, one entry per section and id: where it sits in the
// sidebar, its icon, title key and accent, who may see it and the function that builds its root
// screen. Each feature module adds its entries (app/<module>/ui/<module>_module.cpp); the program
// and the tests add every built-in module once at start (app/modules/all/all_modules.h). The frame
// asks the registry for a tab's screen; an id it does not know gets the placeholder screen.
//
// The registry itself runs without widgets: a root builder only hands a QWidget pointer back.

#include "models/app_module.h"
#include "models/user_role.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AppState;
struct AppContext;
class Clock;
class LocalStore;
class NotificationUnreadCount;
class QWidget;

namespace kavlo::modules {

// Who sees a module in the sidebar.
struct ModuleAccess {
    bool owner = true;
    bool employee = true;
    bool supervisor = true;
    // A supervisor sees it only while the owner has granted the cash box.
    bool supervisorNeedsCashBox = false;

    bool allows(UserRole role, bool cashBoxGranted) const;

    static ModuleAccess everyone() { return {}; }
    static ModuleAccess ownerOnly() { return {true, false, false, false}; }
    // The owner, and a supervisor with the cash-box grant.
    static ModuleAccess cashBox() { return {true, false, true, true}; }
};

// An institution flag a module needs to be listed.
enum class ModuleNeeds { nothing, inventory, projects };

// The viewer the sidebar lists modules for.
struct ModuleViewer {
    UserRole role = UserRole::owner;
    bool cashBoxGranted = false;
    bool hasInventory = false;
    bool hasProjects = false;
};

// What a module is opened for. A module reads the fields it knows; the frame passes the request
// to the root builder of the tab it opens.
struct ModuleRequest {
    QString id;
    // The product list starts on its low-stock filter.
    bool lowStockOnly = false;

    bool operator==(const ModuleRequest&) const = default;
};

// The frame that shows module roots: modules open each other through it.
class ModuleHost {
public:
    virtual ~ModuleHost() = default;
    // Opens (or activates and refreshes) the tab of `request.id`; "home" activates the home tab.
    virtual void openModule(const ModuleRequest& request) = 0;
};

// What the program hands every module root.
struct ModuleServices {
    // The program's services (numbering, stock, sync); null where a caller builds roots without them.
    AppContext* app = nullptr;
    AppState* state = nullptr;
    LocalStore* store = nullptr;
    NotificationUnreadCount* unread = nullptr;
    const Clock* clock = nullptr;
    // The shop's cash-box balance, nothing while it cannot be worked out.
    std::function<std::optional<double>()> cashBalance;
    // The side panels of the bell and the gear, given the widget they open from.
    std::function<void(QWidget* from)> openNotifications;
    std::function<void(QWidget* from)> openSettings;
};

struct ModuleRootContext {
    const ModuleServices& services;
    QString section;
    ModuleRequest request;
    // The tab's own widget: panels and dialogs opened from the root find their window through it.
    QWidget* tabContext = nullptr;
    ModuleHost* host = nullptr;
};

using RootBuilder = std::function<QWidget*(const ModuleRootContext&)>;

struct ModuleEntry {
    QString id;
    QString section;  // "merchant" or "institution"
    // The sidebar group (0 first); -1: not listed, opened from another module.
    int group = -1;
    QString icon;      // a name of the icon catalogue (kavlo::iconNamed)
    QString titleKey;  // a key of the text table; "home" is named by the home label
    std::optional<QColor> accent;
    ModuleAccess access;
    ModuleNeeds needs = ModuleNeeds::nothing;
    RootBuilder build;
};

class ModuleRegistry {
public:
    // Adds the entry; one with the same section and id is replaced in place.
    void add(ModuleEntry entry);
    void clear() { entries_.clear(); }

    const QList<ModuleEntry>& entries() const { return entries_; }
    const ModuleEntry* find(const QString& section, const QString& id) const;
    // The first entry with the id in any section.
    const ModuleEntry* findAny(const QString& id) const;

    // The sidebar groups of a section for the viewer, entries in the order they were added. Every
    // group of the section is there, empty when the viewer may see none of its entries.
    NavSections navSections(const QString& section, const ModuleViewer& viewer) const;

private:
    QList<ModuleEntry> entries_;
};

// The registry of the process.
ModuleRegistry& moduleRegistry();

// The accent of every coloured module.
inline QColor moduleTeal() { return QColor::fromRgba(kModuleTeal); }

}  // namespace kavlo::modules
