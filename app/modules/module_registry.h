#pragma once
// The modules the desktop frame opens, one entry per section and id: where it sits in the
// sidebar, its icon, title key and accent, who may see it, its tile and the count the tile shows,
// the root its screen is shown inside and the function that builds its root screen. Each feature
// module adds its own entries (their metadata in app/<module>/core/<module>_modules.cpp, their root
// builders in app/<module>/ui/<module>_module.cpp); no module registers another's. The registry
// belongs to the program's AppContext (`context.modules`), which the start-up fills with every
// built-in module (app/modules/all/all_modules.h); tests fill their own context's, or a registry of
// their own. The frame asks the registry for a tab's screen; an id without a root builder gets the
// placeholder screen.
//
// The registry itself runs without widgets: a root builder only hands a QWidget pointer back, and
// an accent is the name of a colour token of the kit (kavlo::tokenNamed).

#include "books/storage_keys.h"
#include "models/app_module.h"
#include "models/user_role.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppConfig;
class AppFolders;
class AppState;
class Clock;
class DocumentPrinter;
class PdfRasterizer;
class FileDialogs;
class InventoryPasswordService;
class KavloApi;
class NotificationUnreadCount;
class PayeStamp;
class Preferences;
class QWidget;
class ServerSyncService;
class SessionActor;
class ShareSheet;
class StockSlot;
class UrlLauncher;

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
    // The product list opens with the sheet of a new product, once: the frame keeps the request
    // without it after the tab is built, so a rebuild (a new theme) does not open it again.
    bool newProduct = false;

    bool operator==(const ModuleRequest&) const = default;
};

// The frame that shows module roots: modules open each other through it.
class ModuleHost {
public:
    virtual ~ModuleHost() = default;
    // Opens (or activates and refreshes) the tab of `request.id`; "home" activates the home tab.
    virtual void openModule(const ModuleRequest& request) = 0;
};

// The program's services the modules' screens are built over, besides the books and the app
// state: each one a module reads, and nothing more. The program makes them from its context
// (screens/desktop/module_services_of.h); a module never sees that context.
struct ProgramServices {
    // The system's services (platform/).
    AppFolders* folders = nullptr;
    Preferences* preferences = nullptr;
    FileDialogs* fileDialogs = nullptr;
    UrlLauncher* urlLauncher = nullptr;
    ShareSheet* shareSheet = nullptr;
    DocumentPrinter* printer = nullptr;
    PdfRasterizer* rasterizer = nullptr;  // the pages of a PDF as pictures, on a worker
    const PayeStamp* payeStamp = nullptr;  // the paid stamp the documents carry
    const AppConfig* config = nullptr;     // the support's contacts
    SessionActor* actor = nullptr;         // who acts in this run: the stamp of every write
    // The run's stock state, made by the stock module at its first use (kavlo::stock::servicesOf).
    std::unique_ptr<StockSlot>* stock = nullptr;
    // The sync, asked whether a pull is under way (the shop's lots wait for its end).
    const ServerSyncService* sync = nullptr;
    // The inventory's lock: its password, the server's word on a reset by the support, and the
    // recovery by a one-time code (a screen of the program, pushed over `from`: true once a new
    // password is set).
    InventoryPasswordService* inventoryPassword = nullptr;
    KavloApi* api = nullptr;
    std::function<QCoro::Task<bool>(QWidget* from, QString accountHandle)> recoverInventoryPassword;
};

// What the program hands every module root: the services of the program its modules use, never
// the program's context. What a module takes from another module (the debt book's backup import,
// run by the import) or needs only in a frame built alone (the shop's cash figure) comes with its
// own registration.
class ModuleRegistry;

struct ModuleServices {
    // The registry the roots were found in: a root opening another module's screen in place (the
    // shop's mobile layout) builds it through the same entries; the placeholder names its module.
    const ModuleRegistry* registry = nullptr;
    AppState* state = nullptr;
    kavlo::books::Books* books = nullptr;  // the books the homes read and write
    NotificationUnreadCount* unread = nullptr;
    const Clock* clock = nullptr;
    // The side panels of the bell and the gear, given the widget they open from.
    std::function<void(QWidget* from)> openNotifications;
    std::function<void(QWidget* from)> openSettings;
    // The program's services; none where a caller builds roots without the program (a test of the
    // frame alone): those roots show their placeholder, and the homes read the books once.
    std::optional<ProgramServices> program;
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

// The books' lists a tile's count reads, by storage key (an empty list for one the caller does
// not hold).
using TileLists = std::function<const std::vector<Json>&(const books::StorageKey& key)>;
// The count a tile shows under its title, in a language; empty: none.
using TileCount = std::function<QString(const TileLists& lists, const QString& language)>;
// A tile that counts the rows of one list, deleted ones included.
TileCount rowCount(books::StorageKey key);

// The module roots that show screens of other modules inside their tabs (ModuleEntry::hostedBy).
// The shop's root holds the shop's lists for every tab of its frame, loads them first and checks
// the role before it shows the screen.
inline QString shopRoot() { return QStringLiteral("shop"); }

struct ModuleEntry {
    QString id;
    QString section;  // "merchant" or "institution"
    // The sidebar group (0 first); -1: not listed, opened from another module.
    int group = -1;
    // Its place in its sidebar group (0 first); entries of one place keep the order they were added in.
    int place = 0;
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
    // What its tile counts; none: the tile shows no count.
    TileCount tileCount;
    // The root its screen is shown inside (shopRoot(): the shop's tab, whichever module the screen
    // belongs to); empty: `build` makes the whole tab on its own.
    QString hostedBy;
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

    // The sidebar groups of a section for the viewer, each in its entries' places (then in the order
    // they were added). Every group of the section is there, empty when the viewer may see none of
    // its entries.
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
