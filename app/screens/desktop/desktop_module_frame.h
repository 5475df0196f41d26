#pragma once
// The workspace frame of a module root (the shop or the institution): a tab controller whose first
// tab is the fixed home tab, the module choice of the sidebar turned into opened tabs, the active
// tab published for the sidebar, and DesktopWorkspace inside WorkspaceShortcuts. The tabs' screens
// come from the builder; interimTabBuilder gives the shop's dashboard for "home" and a screen that
// only names the module for modules whose screens are not there yet.

#include "screens/desktop/desktop_workspace.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class Clock;
class ObservableText;

class LocalStore;
class NotificationUnreadCount;

class DesktopModuleFrame : public QWidget {
    Q_OBJECT
public:
    // `section`: "merchant" or "institution".
    // The home tab follows `store`'s remote changes.
    DesktopModuleFrame(AppState& state, LocalStore& store, const QString& section, WorkspaceTabContent::Builder builder,
                       QWidget* parent = nullptr);
    ~DesktopModuleFrame() override;

    QString section() const { return section_; }
    DesktopWorkspaceController* controller() const { return controller_; }
    DesktopWorkspace* workspace() const { return workspace_; }
    WorkspaceShortcuts* shortcuts() const { return shortcuts_; }

    // The section's selection value: desktopMerchantModule or desktopInstitutionModule.
    static ObservableText& selectionFor(const QString& section);

    // The cash-box balance of the shop, or nothing while it cannot be worked out (the cash figure
    // is then left off the dashboard rather than shown wrong).
    using CashBalance = std::function<std::optional<double>()>;
    // The side panels the dashboard's bell and gear open, given the widget they open from; none:
    // a panel that only names itself.
    struct Panels {
        std::function<void(QWidget* from)> notifications;
        std::function<void(QWidget* from)> settings;
    };
    // Screens for the tabs while the modules' own screens are not there: for "home" the shop's
    // dashboard (read from the main database at each build) or the institution's interim home (its
    // top bar over a note), otherwise a screen naming the module.
    // The books are read from `store`; the bell follows `unread`.
    static WorkspaceTabContent::Builder interimTabBuilder(AppState& state, LocalStore& store, NotificationUnreadCount& unread,
                                                          const QString& section, const Clock& clock,
                                                          CashBalance cashBalance = {}, Panels panels = {});

private:
    void onSelection(const QString& id);
    void publishActive();
    void syncTitles();

    AppState& state_;
    QString section_;
    QPointer<DesktopWorkspaceController> controller_;
    DesktopWorkspace* workspace_;
    WorkspaceShortcuts* shortcuts_;
};
