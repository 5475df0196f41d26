#pragma once
// The owner's desktop home: the sidebar at the start edge, a 1 px divider, and the module root of
// the selected section (the shop or the institution) in a navigation stack of its own.
//
// While shown it owns the owner's background sync: its own pulls on the first frame, on every
// return of the application to the foreground and every 180 s, at most one every 30 s (stamped
// when a pull starts); while changes wait for a big list, the sync tooltip counts the seconds down; a reachability probe of the account service every 300 s, limited to 5 s,
// which together with the own pulls drives the sidebar's offline mark; the eviction check and the
// server-notification poll on every return to the foreground; the manual sync (the sidebar's sync
// action and Ctrl+R) with its message; and the local notification checks from creation to
// disposal. Pulls go through the sync service, which runs one at a time: the home never serialises
// them itself. Ctrl (or Meta) with 1, 2 or 3 selects the first, second or third visible section.
//
// Everything the home calls that waits on something outside comes through HomeScreenInputs, each
// defaulting to the real service, so tests script outcomes and move time with FakeHomeTimers.

#include "navigation/navigator.h"
#include "screens/home_screen_timers.h"
#include "sync/server_sync_service.h"
#include "utils/json_util.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct AppContext;
class AppState;
class DesktopSidebar;
class QHBoxLayout;
struct SidebarSection;

struct HomeScreenInputs {
    // One pull and merge of the books (the sync service's, with the store's callbacks).
    std::function<QCoro::Task<bool>()> pull;
    // The manual sync's pull, after which every pending change is sent at once, the changes that
    // wait for a big list included (ServerSyncService::pullAndPushNow); none: `pull` when that is
    // given, else the sync service's.
    std::function<QCoro::Task<bool>()> pullNow;
    // The account service's version request, used as a reachability probe, bounded by `limit`.
    std::function<QCoro::Task<std::optional<Json>>(std::chrono::milliseconds limit)> probe;
    // The device link without a claim (the eviction check).
    std::function<QCoro::Task<LinkOutcome>()> checkLink;
    // Wipes and signs out an evicted device (forceLogoutEvicted).
    std::function<void(AppState&)> logoutEvicted;
    // The notification service: the local checks while the home is shown, and the server poll.
    std::function<void()> startNotifications;
    std::function<void()> stopNotifications;
    std::function<void()> pollServerNotifications;
    // The update offer on the first frame (checkAndShowUpdate with the program's UpdateService);
    // none: no check.
    std::function<void(QWidget* context)> checkForUpdate;
    // Sends a captured account phone the service has not taken yet (after a manual sync).
    std::function<void()> syncAccountPhone;
    // Applies the pulled profile picture (after every successful pull of the home).
    std::function<void()> syncAvatar;
    // The module root of a section ("merchant" or "institution"); none: the desktop module frame
    // with its interim tabs (the shop's dashboard, a named screen for the other modules).
    std::function<QWidget*(const QString& section)> moduleRoot;
    // The periodic timers; none: Qt's.
    HomeTimers* timers = nullptr;
};

class HomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds syncInterval{180};
    // The notification checks' first pass after the home is made.
    static constexpr std::chrono::seconds firstChecksAfter{8};
    static constexpr std::chrono::seconds probeInterval{300};
    static constexpr std::chrono::seconds probeLimit{5};
    static constexpr int messageMs = 2000;

    explicit HomeScreen(AppContext& context, HomeScreenInputs inputs = {}, QWidget* parent = nullptr);
    ~HomeScreen() override;

    // The sections shown: "merchant" then "institution", only the active section when one is set,
    // else those of the account types (both when there are none).
    static QList<SidebarSection> visibleSections(const AppState& state);

    DesktopSidebar* sidebar() const { return sidebar_; }
    // The content's navigation stack (made anew when the section changes).
    Navigator* content() const { return content_; }
    int selectedIndex() const { return selectedIndex_; }
    QList<SidebarSection> sections() const;
    bool online() const { return online_; }
    QColor syncColor() const;
    QString syncTooltip() const;
    std::optional<timetext::Instant> lastOwnPullAttempt() const { return gate_.lastAttempt(); }

    // The section switcher's choice: the module choices go back to "home", then the section shows.
    void selectSection(int position);
    // The application's lifecycle (QGuiApplication::applicationStateChanged): a change to active
    // from any other state is a return to the foreground.
    void applicationStateChanged(Qt::ApplicationState state);

    // The home's own pull under the 30 s rule.
    QCoro::Task<> silentSync();
    // The manual sync: a pull now, whatever the 30 s rule says, then its message.
    QCoro::Task<> doSync();
    // One reachability probe.
    QCoro::Task<> probeReachability();

signals:
    // The manual sync's message as it is shown (text and fill).
    void syncMessageShown(const QString& text, const QColor& fill);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void rebuild();
    void showSection(int index);
    void markOnline(bool value);
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    QCoro::Task<> checkEviction();
    void onResumed();
    // The sync tooltip follows the changes that wait, ticking every second while they do.
    void followPushWait();
    void firstFrame();
    QWidget* makeModuleRoot(const QString& section);

    AppContext& context_;
    AppState& state_;
    HomeScreenInputs inputs_;
    DesktopSidebar* sidebar_;
    QHBoxLayout* row_;
    QPointer<Navigator> content_;
    QString contentKey_;
    int selectedIndex_ = 0;
    bool online_ = true;
    OwnPullGate gate_;
    Qt::ApplicationState appState_;
    std::unique_ptr<HomeTimer> syncTimer_;
    std::unique_ptr<HomeTimer> probeTimer_;
    HomeTimers* timers_ = nullptr;
    std::unique_ptr<HomeTimer> waitTicker_;
    int waitListener_ = 0;
};
