#pragma once
// The workspace frame of a module root (the shop or the institution): a tab controller whose first
// tab is the fixed home tab, the module choice of the sidebar turned into opened tabs, the active
// tab published for the sidebar, and DesktopWorkspace inside WorkspaceShortcuts. The tabs' screens
// come from the module registry (the section's root builders, given the request the tab was opened
// with), or from a builder of the caller's. Modules open each other through the frame
// (ModuleHost::openModule).

#include "modules/module_registry.h"
#include "screens/desktop/desktop_workspace.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;
class Clock;
class ObservableText;

class LocalStore;
class NotificationUnreadCount;

class DesktopModuleFrame : public QWidget, public kavlo::modules::ModuleHost {
    Q_OBJECT
public:
    // `section`: "merchant" or "institution". The tabs' roots, names and marks come from the
    // registry of `services` (which must be set).
    // The home tab follows `store`'s remote changes.
    // Tabs built by the section's registered modules with `services`; a bell or a gear the services
    // leave empty opens a panel that only names itself.
    DesktopModuleFrame(AppState& state, LocalStore& store, const QString& section,
                       kavlo::modules::ModuleServices services, QWidget* parent = nullptr);
    // Tabs built by `builder`, named and marked after `registry`'s entries.
    DesktopModuleFrame(const kavlo::modules::ModuleRegistry& registry, AppState& state, LocalStore& store,
                       const QString& section, WorkspaceTabContent::Builder builder, QWidget* parent = nullptr);
    ~DesktopModuleFrame() override;

    // "home" activates the home tab; any other id opens its tab (an open one is activated and built
    // again) with the request, which the tab's root builder is given.
    void openModule(const kavlo::modules::ModuleRequest& request) override;
    // The request the tab of `id` was last opened with; {id} before that.
    kavlo::modules::ModuleRequest requestOf(const QString& id) const;

    QString section() const { return section_; }
    DesktopWorkspaceController* controller() const { return controller_; }
    DesktopWorkspace* workspace() const { return workspace_; }
    WorkspaceShortcuts* shortcuts() const { return shortcuts_; }

    // The section's selection value: desktopMerchantModule or desktopInstitutionModule.
    static ObservableText& selectionFor(const QString& section);

    // The side panels the dashboard's bell and gear open, given the widget they open from; none:
    // a panel that only names itself.
    struct Panels {
        std::function<void(QWidget* from)> notifications;
        std::function<void(QWidget* from)> settings;
    };
    // What the module roots are given: the roots are `registry`'s, the books they read are `books`
    // (over the frame's store), the bell follows `unread`. Without the program's services (which
    // moduleServicesOf adds) the roots are those of a frame built alone.
    static kavlo::modules::ModuleServices services(const kavlo::modules::ModuleRegistry& registry, AppState& state,
                                                   kavlo::books::Books& books, NotificationUnreadCount& unread,
                                                   const Clock& clock, Panels panels = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setUp(LocalStore& store, WorkspaceTabContent::Builder builder);
    // A tab whose page holds unsaved work is asked before it closes, and the window before it does.
    bool mayCloseTab(const QString& id);
    QCoro::Task<bool> askTab(QString id);
    QCoro::Task<> askThenCloseTab(QString id);
    QCoro::Task<> askThenCloseWindow();
    QWidget* buildRegistered(const QString& id, QWidget* tabContext);
    void onSelection(const QString& id);
    void publishActive();
    void syncTitles();
    void followLook();

    const kavlo::modules::ModuleRegistry& registry_;
    AppState& state_;
    QString section_;
    kavlo::modules::ModuleServices services_;
    QHash<QString, kavlo::modules::ModuleRequest> requests_;
    QPointer<DesktopWorkspaceController> controller_;
    DesktopWorkspace* workspace_;
    WorkspaceShortcuts* shortcuts_;
    // The language and theme the tabs' pages were built in.
    QString builtLanguage_;
    bool builtDark_ = false;
    QPointer<QWidget> watchedWindow_;
    bool asking_ = false;
    bool windowMayClose_ = false;
};
