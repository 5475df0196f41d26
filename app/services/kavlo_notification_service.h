#pragma once
// The local notifications: checks over the shop's and the institution's books, run while the
// owner's home is shown (at once, then every 900 s), and a poll of the account service for
// messages to this device after each pass and on each return to the foreground. Every alert is
// one row of the main database's notification table; `unreadCount` rises by one per stored row
// (the bell shows it; the notifications screen sets it from the database).
//
// A local alert is stored at most once in 24 hours per alert key (the preference "notif_last_" +
// key holds the local time it was last stored). Server messages are stored once each: the highest
// stored id is kept in "last_server_notif_id", and polls are single-flight (a poll asked for while
// one runs waits for that one), so overlapping polls cannot store the same message twice.
//
// Shape: static members only (one set per process). Start-up calls `init(context)`; the owner's
// home calls `startMonitoring()` when it is made, `stop()` when it goes and `pollServerNow()` when
// the app returns to the foreground. Nothing here throws: every failure ends the pass quietly.

#include "services/kavlo_notification_service_checks.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>

class Clock;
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
    KavloNotificationService() = delete;

    static constexpr std::chrono::seconds checkInterval{900};
    static constexpr std::chrono::seconds pollTimeout{12};
    static constexpr std::chrono::hours repeatAfter{24};

    // Preferences.
    static constexpr auto languageKey = "language";
    static constexpr auto markPrefix = "notif_last_";
    static constexpr auto deviceIdKey = "deviceId";
    static constexpr auto lastServerIdKey = "last_server_notif_id";

    // What the service reads: the preferences, the clock and the account service's address
    // (".../api"). The database is `LocalDb::instance()`, the grant `SyncAuth::grant()`.
    struct Environment {
        Preferences* preferences = nullptr;
        const Clock* clock = nullptr;
        QString accountBase;

        static Environment of(const AppContext& context);
    };

    // Sets the environment and returns to the state of a fresh process (not initialised, no timer,
    // count 0, no poll under way). Start-up once (through `init(context)`); tests per test.
    static void setUp(Environment env);
    static const Environment& environment();

    // Sets the initialised flag.
    static QCoro::Task<> init();
    // `setUp(Environment::of(context))`, then `init()`: the start-up's step.
    static QCoro::Task<> init(const AppContext& context);
    static bool initialised();

    // One pass at once, then one every 900 s (the timer is armed once the first pass has ended,
    // and not at all when `stop` came meanwhile).
    static QCoro::Task<> startMonitoring();
    // Cancels the timer; a first pass still under way arms none.
    static void stop();
    static bool monitoring();
    // The periodic timer while monitoring (tests fire it), else null.
    static QTimer* monitoringTimer();

    // The server poll alone, in the language of the preferences; nothing before `init`.
    static QCoro::Task<> pollServerNow();

    // Called by the sale editor for each stock line; the periodic checks cover low stock.
    static QCoro::Task<> checkItemLowStock(const Json& product);

    static NotificationUnreadCount& unreadCount();

    // One pass: the lists loaded once each, the nine checks in order, then the server poll. An
    // error ends the pass where it happened.
    static QCoro::Task<> runChecks();

    // Stores the alert unless the same key was stored less than 24 hours ago; the mark is written
    // even when storing failed. True when a row was stored.
    static bool showIfNew(const notification_checks::Alert& alert);
    // Stores the alert; false (and the count unchanged) when the database failed.
    static bool show(const QString& title, const QString& body, const QString& category = QStringLiteral("general"));

private:
    static QCoro::Task<> pollServerNotifications(QString language);
    static QCoro::Task<> pollOnce(QString language);
};
