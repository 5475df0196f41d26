#pragma once
// The modules the desktop frame opens, one entry per section and id: where it sits in the
// sidebar, its icon, title key and accent, who may see it and the function that builds its root
// screen. Each feature module adds its entries (app/<module>/ui/<module>_module.cpp). The registry
// belongs to the program's AppContext (`context.modules`), which the start-up fills with every
// built-in module (app/modules/all/all_modules.h); tests fill their own context's, or a registry of
// their own. The frame asks the registry for a tab's screen; an id without a root builder gets the
// placeholder screen.
//
// The registry itself runs without widgets: a root builder only hands a QWidget pointer back, and
// an accent is the name of a colour token of the kit (kavlo::tokenNamed).

#include "models/app_module.h"
#include "models/user_role.h"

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

namespace kavlo::books {
class Books;
}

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
class ModuleRegistry;

struct ModuleServices {
    // The registry the roots were found in: a root opening another module's screen in place (the
    // shop's mobile layout) builds it through the same entries.
    const ModuleRegistry* registry = nullptr;
    // The program's services (numbering, stock, sync); null where a caller builds roots without them.
    AppContext* app = nullptr;
    AppState* state = nullptr;
    LocalStore* store = nullptr;  // the frame's store (its remote changes); modules read through `books`
    kavlo::books::Books* books = nullptr;  // the books the roots read and write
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
    // The name of the kit's colour token of its tab (kavlo::tokenNamed: "moduleAccent"); empty: none.
    QString accent;
    // Who sees it in the sidebar.
    ModuleAccess access;
    // Who may open its screen and gets its tile, when fewer than those who see it in the sidebar.
    std::optional<ModuleAccess> screenAccess;
    ModuleNeeds needs = ModuleNeeds::nothing;
    // Its place among the tiles of the section's small-screen dashboard (0 first); -1: no tile.
    int tile = -1;
    // None: the frame shows the placeholder of a screen still to come.
    RootBuilder build;

    bool screenAllows(UserRole role, bool cashBoxGranted) const {
        return screenAccess.value_or(access).allows(role, cashBoxGranted);
    }
    bool tileAllows(UserRole role, bool cashBoxGranted) const { return tile >= 0 && screenAllows(role, cashBoxGranted); }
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
    // The entries of a section with a tile the role gets, in tile order.
    QList<const ModuleEntry*> tiles(const QString& section, UserRole role, bool cashBoxGranted) const;

    // What the frame shows of a module, read from its entry (the first with the id in any section):
    // the icon ("grid_view" for an id no module registered), the name in a language (the home
    // label for "home", else the text of its title key; the id's own text for an unknown id) and
    // the accent token's name (empty for "home" and unknown ids).
    QString iconOf(const QString& id) const;
    QString nameOf(const QString& id, const QString& language) const;
    QString accentOf(const QString& id) const;
    bool has(const QString& id) const { return findAny(id) != nullptr; }
    MerchantNavItem navItem(const QString& id) const { return MerchantNavItem{id, iconOf(id)}; }

private:
    QList<ModuleEntry> entries_;
};

// The accent token of every coloured module.
inline QString moduleAccent() { return QStringLiteral("moduleAccent"); }

}  // namespace kavlo::modules
