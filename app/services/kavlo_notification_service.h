#pragma once
// The local notifications: checks over the shop's and the institution's books, run while the
// owner's home is shown (at once, then every 900 s), and a poll of the account service for
// messages to this device after each pass and on each return to the foreground. Every alert is
// one row of the main database's notification table; `unreadCount` rises by one per stored row
// (the bell shows it; the notifications screen sets it from the database).
//
// A local alert is stored at most once in 24 hours per alert key. The local time each key was last
// stored is kept in one preference, "notif_marks" (a JSON object: alert key -> local time; marks
// older than 24 hours are dropped when it is written, once per pass). A busy shop has thousands of
// alerts: one preference per key ("notif_last_" + key, as earlier versions kept them) made the
// preferences file hundreds of kilobytes, rewritten at every mark. Those keys are read once into
// the one preference and removed. Server messages are stored once each: the highest
// stored id is kept in "last_server_notif_id", and polls are single-flight (a poll asked for while
// one runs waits for that one), so overlapping polls cannot store the same message twice.
//
// Shape: one object per device, given its store (the books it checks, the table it writes) and its
// grant (the poll's authorisation); the application context owns it. Start-up calls
// `init(context)`; the owner's home calls `startMonitoring()` when it is made, `stop()` when it
// goes and `pollServerNow()` when the app returns to the foreground. Nothing here throws: every
// failure ends the pass quietly.

#include "books/storage_keys.h"
#include "services/kavlo_notification_service_checks.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <vector>

class Clock;
class HttpClient;
class LocalStore;
class SyncAuth;
class Preferences;
class QTimer;
struct AppContext;

// The observable count of unread notifications.
class NotificationUnreadCount : public QObject {
    Q_OBJECT
public:
    int value() const { return value_; }
    // Emits `changed` when the value differs.
    void set(int value);
    void increment() { set(value_ + 1); }

signals:
    void changed(int value);

private:
    int value_ = 0;
};

class KavloNotificationService {
public:
    // `store` and `auth` must outlive this object.
    KavloNotificationService(LocalStore& store, SyncAuth& auth);
    ~KavloNotificationService();
    KavloNotificationService(const KavloNotificationService&) = delete;
    KavloNotificationService& operator=(const KavloNotificationService&) = delete;

    static constexpr std::chrono::seconds checkInterval{900};
    static constexpr std::chrono::seconds pollTimeout{12};
    static constexpr std::chrono::hours repeatAfter{24};

    // Preferences.
    static constexpr auto languageKey = "language";
    static constexpr auto marksKey = "notif_marks";
    static constexpr auto markPrefix = "notif_last_";  // earlier versions' marks, one per key
    static constexpr auto deviceIdKey = "deviceId";
    static constexpr auto lastServerIdKey = "last_server_notif_id";

    // What the service reads: the preferences, the clock and the account service's address
    // (".../api"). The database is the main one of the store, the grant that of the given auth.
    struct Environment {
        Preferences* preferences = nullptr;
        const Clock* clock = nullptr;
        QString accountBase;

        static Environment of(const AppContext& context);
    };

    // Sets the environment and returns to the state of a fresh process (not initialised, no timer,
    // count 0, no poll under way). Start-up once (through `init(context)`); tests per test.
    void setUp(Environment env);
    const Environment& environment();

    // Sets the initialised flag.
    QCoro::Task<> init();
    // `setUp(Environment::of(context))`, then `init()`: the start-up's step.
    QCoro::Task<> init(const AppContext& context);
    bool initialised();

    // One pass at once, then one every 900 s (the timer is armed once the first pass has ended,
    // and not at all when `stop` came meanwhile).
    QCoro::Task<> startMonitoring();
    // Cancels the timer; a first pass still under way arms none.
    void stop();
    bool monitoring();
    // The periodic timer while monitoring (tests fire it), else null.
    QTimer* monitoringTimer();

    // The server poll alone, in the language of the preferences; nothing before `init`.
    QCoro::Task<> pollServerNow();

    // Called by the sale editor for each stock line; the periodic checks cover low stock.
    QCoro::Task<> checkItemLowStock(const Json& product);

    NotificationUnreadCount& unreadCount() { return unread_; }

    // One pass: the lists loaded once each, the nine checks in order, then the server poll. An
    // error ends the pass where it happened.
    QCoro::Task<> runChecks();

    // Stores the alert unless the same key was stored less than 24 hours ago; the mark is written
    // even when storing failed. True when a row was stored.
    // Writes the marks into their one preference when one changed (once per pass).
    void writeMarks();
    bool showIfNew(const notification_checks::Alert& alert);
    // Stores the alert; false (and the count unchanged) when the database failed.
    bool show(const QString& title, const QString& body, const QString& category = QStringLiteral("general"));

private:
    struct State;

    QCoro::Task<> pollServerNotifications(QString language);
    QCoro::Task<> pollOnce(QString language);
    const Clock& clock() const;
    HttpClient& pollClient();
    // The local checks of one pass, in their fixed order; the language they used. Throws on any error.
    // The pass over the stored books: the lists read and parsed on workers, the checks worked out on
    // a worker, then the alerts not shown lately stored at once. Its language; nothing when the
    // service went away meanwhile. One pass at a time: a pass asked for meanwhile waits for it.
    QCoro::Task<std::optional<QString>> runLocalChecks();
    QCoro::Task<std::optional<QString>> runLocalPass();
    QCoro::Task<std::vector<Json>> listOf(kavlo::books::StorageKey key) const;
    // The same, each row holding only `members` (and cut further by `trim`).
    QCoro::Task<std::vector<Json>> membersOf(kavlo::books::StorageKey key, std::vector<std::string> members,
                                             std::function<void(Json&)> trim = {}) const;
    QCoro::Task<std::vector<Json>> institutionEmployees() const;
    // Stores the alerts not shown within `repeatAfter`, in one transaction; how many it stored.
    int showNew(const std::vector<notification_checks::Alert>& alerts);

    LocalStore& store_;
    SyncAuth& auth_;
    std::unique_ptr<State> state_;
    NotificationUnreadCount unread_;
    // Cleared when this object goes: a pass resumed after that touches nothing of it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
