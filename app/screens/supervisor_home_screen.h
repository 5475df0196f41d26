#pragma once
// The home of a staff member with the supervisor role: a white title bar (the shop's or the
// institution's name with the role word, and one action) over the module root of the staff
// member's section; no sidebar. While shown it pulls the owner's books every 120 s and on every
// return of the application to the foreground (at most one every 30 s, stamped when a pull starts;
// the result is not used), and it refreshes the supervisor's cash-box grant on its first frame.
//
// The module root's home tab carries the dashboard's bell and gear, which open the notifications
// and the settings of the staff section, as on the owner's home.
//
// The action signs out, or, for a staff member switched in on the owner's device, opens the user
// switch. Signing out asks first, then drops only the server grant and signs the user out: it
// pushes nothing and wipes nothing, so the books, the outbox and the sync identity stay. The root
// view then shows the language choice on a fresh navigation stack.

#include "screens/home_screen_timers.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

struct AppContext;
class AppState;
class QLabel;
class QVBoxLayout;

struct SupervisorHomeInputs {
    // One pull and merge of the books; none: the sync service's, with the store's callbacks.
    std::function<QCoro::Task<bool>()> pull;
    // The shop's or the institution's name ("" when it cannot be read); none: read from the
    // shop information ("kavlo_shopinfo") or the organisation profile ("org_info").
    std::function<QCoro::Task<QString>(bool merchant)> loadBrand;
    // The module root of a section; none: the desktop module frame with its interim tabs.
    std::function<QWidget*(const QString& section)> moduleRoot;
    // Opens the user switch and completes when it closes; none: SwitchUserScreen::open.
    std::function<QCoro::Task<>(QWidget* from)> openSwitchUser;
    // Forgets the server grant; none: the context's syncAuth.saveGrant(nothing).
    std::function<QCoro::Task<>()> dropGrant;
    // The periodic timers; none: Qt's.
    HomeTimers* timers = nullptr;
};

class SupervisorHomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds pullInterval{120};

    explicit SupervisorHomeScreen(AppContext& context, SupervisorHomeInputs inputs = {}, QWidget* parent = nullptr);
    ~SupervisorHomeScreen() override;

    // The staff section is the shop's: "merchant"; not for "institution"; otherwise when the
    // stored account types are empty or name the shop.
    static bool sectionIsMerchant(const AppState& state);
    // The screen's words ("logout", "confirm_logout", "cancel", "supervisor"); Arabic by default.
    static QString text(const QString& language, const QString& key);

    QString brandName() const { return brand_; }
    QString titleText() const;
    // The title bar's action: its icon name ("switch_account" or "logout") and tooltip.
    QWidget* action() const { return action_; }
    QString actionIcon() const;
    QString actionTooltip() const;
    QWidget* content() const { return content_; }
    QString section() const { return section_; }
    std::optional<timetext::Instant> lastOwnPullAttempt() const { return gate_.lastAttempt(); }

    // The action's tap: sign out after a confirmation, or the user switch.
    QCoro::Task<> logout();
    // The own pull under the 30 s rule.
    QCoro::Task<> silentSync();
    // A change to active from any other state is a return to the foreground.
    void applicationStateChanged(Qt::ApplicationState state);

private:
    void rebuild();
    QCoro::Task<> loadBrand();
    QCoro::Task<std::optional<bool>> confirmLogout(QString language);
    bool signsOut() const;

    AppContext& context_;
    AppState& state_;
    SupervisorHomeInputs inputs_;
    QString brand_;
    QVBoxLayout* column_;
    QWidget* titleBar_ = nullptr;
    QWidget* action_ = nullptr;
    QPointer<QWidget> content_;
    QString section_;
    OwnPullGate gate_;
    Qt::ApplicationState appState_;
    std::unique_ptr<HomeTimer> pullTimer_;
};
