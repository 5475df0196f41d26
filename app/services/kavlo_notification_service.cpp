#include "services/kavlo_notification_service.h"

#include "app_context.h"
#include "books/list_repository.h"
#include "books/storage_keys.h"
#include "l10n/kavlo_localizations.h"
#include "platform/preferences.h"
#include "services/http_client.h"
#include "services/kavlo_api.h"
#include "services/local_db.h"
#include "services/sync_auth.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QSet>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <vector>

namespace nc = notification_checks;
namespace books = kavlo::books::keys;

namespace {

// A poll under way and the callers waiting for it to end.
struct PollFlight {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish() {
        done = true;
        auto waiting = std::move(waiters);
        waiters.clear();
        for (auto handle : waiting) handle.resume();
    }
};

struct PollWait {
    std::shared_ptr<PollFlight> flight;
    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
    void await_resume() const noexcept {}
};

struct ServiceState {
    KavloNotificationService::Environment env;
    bool initialised = false;
    std::unique_ptr<QTimer> timer;
    // Raised by stop() and by each start, so a first pass that ends after either arms no timer.
    quint64 monitorGeneration = 0;
    std::shared_ptr<PollFlight> poll;
    std::unique_ptr<HttpClient> client;
};

ServiceState& state() {
    static ServiceState s;
    return s;
}

const Clock& serviceClock() {
    static const SystemClock system;
    const Clock* c = state().env.clock;
    return c ? *c : system;
}

HttpClient& pollClient() {
    ServiceState& s = state();
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(KavloNotificationService::pollTimeout);
    if (!s.client) s.client = std::make_unique<HttpClient>(s.env.accountBase, HttpTimeouts{limit, limit, limit});
    else s.client->setBaseUrl(s.env.accountBase);
    return *s.client;
}

QString languageOf(const Preferences& prefs) {
    const std::optional<QString> language = prefs.getString(QLatin1String(KavloNotificationService::languageKey));
    return language ? *language : QStringLiteral("ar");
}

// A list read through its repository.
std::vector<Json> listOf(kavlo::books::StorageKey key) { return kavlo::books::ListRepository(key).list().rows; }

// The institution's employees; an installation that still keeps them in the main database under
// "inst_employees" is read there (moving them is the institution books' own business).
std::vector<Json> institutionEmployees() {
    std::vector<Json> employees = listOf(books::instEmployees);
    if (employees.empty()) employees = listOf(books::legacyInstEmployees);
    return employees;
}

// The expiry-alert periods of the settings; an absent or unreadable map gives the defaults.
std::vector<int> expiryThresholds(LocalDb& main) {
    QString days;
    try {
        days = main.loadMap(books::expiryAlerts.name()).valueOr(QStringLiteral("days"));
    } catch (const std::exception& e) {
        qCWarning(kavloNotify).noquote() << "reading the expiry alert periods failed:" << e.what();
        days.clear();
    }
    return nc::thresholdsFromText(days);
}

// The local checks of one pass, in their fixed order; the language they used. Throws on any error.
QString runLocalChecks() {
    const KavloNotificationService::Environment& env = state().env;
    if (!env.preferences) throw std::runtime_error("notification service not set up");
    const QString language = languageOf(*env.preferences);

    LocalDb& main = LocalDb::instance();
    LocalDb& institution = LocalDb::named(kavlo::books::institutionDatabase());
    const std::vector<Json> products = listOf(books::inventory);
    const std::vector<Json> customers = listOf(books::customers);
    const std::vector<Json> suppliers = listOf(books::suppliers);
    const std::vector<Json> shopEmployees = listOf(books::shopEmployees);
    const std::vector<Json> instEmployees = institutionEmployees();
    const std::vector<Json> contracts = listOf(books::contracts);
    const std::vector<Json> banks = listOf(books::banks);

    const nc::CheckTime time = nc::CheckTime::at(serviceClock().now(), language);
    const nc::Sink sink = [](const nc::Alert& alert) { KavloNotificationService::showIfNew(alert); };

    nc::lowStock(products, time, sink);
    // The lots are read afresh at every pass: sales change them between passes.
    nc::shopExpiry(products, listOf(books::stockBatches), expiryThresholds(main), time, sink);
    const nc::InstExpiryState instLots =
        nc::InstExpiryState::fromText(institution.getString(books::instExpiry.name()));
    if (!instLots.lots.empty()) {
        nc::institutionExpiry(instLots, listOf(books::instProducts), expiryThresholds(main),
                              time, sink);
    }
    nc::salaries(shopEmployees, nc::PayDateFields::shop(), QStringLiteral("merchant"), time, sink);
    nc::salaries(instEmployees, nc::PayDateFields::institution(), QStringLiteral("institution"), time, sink);
    nc::customerOverdue(customers, time, sink);
    nc::bookReminders(listOf(books::bookReminders), time, sink);
    nc::supplierOverdue(suppliers, time, sink);
    nc::contractsExpiring(contracts, time, sink);
    nc::negativeBalances(banks, time, sink);
    return language;
}

}  // namespace

// ---- Unread count -------------------------------------------------------------------------------

void NotificationUnreadCount::set(int value) {
    if (value == value_) return;
    value_ = value;
    emit changed(value_);
}

// ---- Set-up -------------------------------------------------------------------------------------

KavloNotificationService::Environment KavloNotificationService::Environment::of(const AppContext& context) {
    return Environment{context.platform.preferences.get(), context.clock.get(), context.config.accountBase()};
}

void KavloNotificationService::setUp(Environment env) {
    ServiceState& s = state();
    s.env = std::move(env);
    s.initialised = false;
    s.timer.reset();
    ++s.monitorGeneration;
    s.poll.reset();
    if (s.client) s.client->setBaseUrl(s.env.accountBase);
    unreadCount().set(0);
}

const KavloNotificationService::Environment& KavloNotificationService::environment() { return state().env; }

QCoro::Task<> KavloNotificationService::init() {
    state().initialised = true;
    co_return;
}

QCoro::Task<> KavloNotificationService::init(const AppContext& context) {
    setUp(Environment::of(context));
    co_await init();
}

bool KavloNotificationService::initialised() { return state().initialised; }

NotificationUnreadCount& KavloNotificationService::unreadCount() {
    static NotificationUnreadCount count;
    return count;
}

// ---- Monitoring ---------------------------------------------------------------------------------

QCoro::Task<> KavloNotificationService::startMonitoring() {
    co_await init();
    state().timer.reset();
    const quint64 generation = ++state().monitorGeneration;
    co_await runChecks();
    ServiceState& s = state();
    if (s.monitorGeneration != generation) co_return;  // stopped, or started again, meanwhile
    s.timer = std::make_unique<QTimer>();
    s.timer->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(checkInterval));
    QObject::connect(s.timer.get(), &QTimer::timeout, [] { runChecks(); });
    s.timer->start();
}

void KavloNotificationService::stop() {
    state().timer.reset();
    ++state().monitorGeneration;
}

bool KavloNotificationService::monitoring() { return state().timer != nullptr; }

QTimer* KavloNotificationService::monitoringTimer() { return state().timer.get(); }

QCoro::Task<> KavloNotificationService::runChecks() {
    QString language;
    try {
        language = runLocalChecks();
    } catch (const std::exception& e) {
        qCWarning(kavloNotify).noquote() << "the local checks failed:" << e.what();
        co_return;  // the pass ends here; the next one starts afresh
    } catch (...) {
        qCWarning(kavloNotify) << "the local checks failed";
        co_return;
    }
    co_await pollServerNotifications(language);
}

QCoro::Task<> KavloNotificationService::checkItemLowStock(const Json&) { co_return; }

// ---- Storing ------------------------------------------------------------------------------------

bool KavloNotificationService::show(const QString& title, const QString& body, const QString& category) {
    try {
        LocalDb::instance().saveNotification(title, body, category);
    } catch (const std::exception& e) {
        qCWarning(kavloNotify).noquote() << "storing a notification failed:" << e.what();
        return false;
    } catch (...) {
        qCWarning(kavloNotify) << "storing a notification failed";
        return false;
    }
    unreadCount().increment();
    return true;
}

bool KavloNotificationService::showIfNew(const nc::Alert& alert) {
    Preferences* prefs = state().env.preferences;
    if (!prefs) return false;
    const QString markKey = QLatin1String(markPrefix) + alert.key;
    const timetext::Instant now = serviceClock().now();
    if (const std::optional<QString> last = prefs->getString(markKey)) {
        if (const std::optional<timetext::Instant> at = timetext::parseIso(*last)) {
            const auto elapsed = std::chrono::microseconds(now.microsSinceEpoch - at->microsSinceEpoch);
            if (elapsed < repeatAfter) return false;
        }
    }
    const bool stored = show(alert.title, alert.body, alert.category);
    prefs->setString(markKey, timetext::localIso(now));
    return stored;
}

// ---- Server poll --------------------------------------------------------------------------------

QCoro::Task<> KavloNotificationService::pollServerNow() {
    if (!state().initialised) co_return;
    Preferences* prefs = state().env.preferences;
    if (!prefs) co_return;
    co_await pollServerNotifications(languageOf(*prefs));
}

QCoro::Task<> KavloNotificationService::pollServerNotifications(QString language) {
    if (std::shared_ptr<PollFlight> running = state().poll) {
        co_await PollWait{running};
        co_return;
    }
    auto flight = std::make_shared<PollFlight>();
    state().poll = flight;
    co_await pollOnce(std::move(language));
    if (state().poll == flight) state().poll.reset();
    flight->finish();
}

QCoro::Task<> KavloNotificationService::pollOnce(QString language) {
    Preferences* prefs = state().env.preferences;
    if (!prefs) co_return;
    const QString device = prefs->getString(QLatin1String(deviceIdKey)).value_or(QString());
    if (device.isEmpty()) co_return;
    const qint64 since = prefs->getInt(QLatin1String(lastServerIdKey)).value_or(0);

    HttpRequest request;
    request.method = "GET";
    request.path = QStringLiteral("/notifications");
    request.query = {{QStringLiteral("device_id"), device},
                     {QStringLiteral("since"), QString::number(since)},
                     {QStringLiteral("lang"), language}};
    if (const std::optional<QString> grant = SyncAuth::grant(); grant && !grant->isEmpty()) {
        request.setHeader("Authorization", "Bearer " + grant->toUtf8());
    }
    request.totalTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(pollTimeout);

    HttpResponse response;
    try {
        response = co_await pollClient().send(std::move(request));
    } catch (const std::exception& e) {
        qCWarning(kavloNotify).noquote() << "polling the server notifications failed:" << e.what();
        co_return;
    } catch (...) {
        qCWarning(kavloNotify) << "polling the server notifications failed";
        co_return;
    }
    if (response.status != 200 || !response.ok()) co_return;
    const std::optional<Json> reply = response.jsonObject();
    if (!KavloApi::isSuccess(reply)) co_return;

    // The environment may have been replaced while the request ran (a test's set-up, say).
    prefs = state().env.preferences;
    if (!prefs) co_return;
    const Json* items = json::field(*reply, "notifications");
    qint64 maxId = since;
    QSet<qint64> stored;
    if (items && items->is_array()) {
        for (const Json& item : *items) {
            if (!item.is_object()) continue;
            const qint64 id = json::integer(item, "id", 0);
            const QString message = json::text(item, "message").trimmed();
            const QString title = json::text(item, "title").trimmed();
            if (id <= 0 || message.isEmpty()) continue;
            // Already stored by an earlier poll, or listed twice in this answer.
            if (id <= since || stored.contains(id)) continue;
            stored.insert(id);
            show(title.isEmpty() ? KavloLocalizations::t(language, "notif_title_admin_broadcast") : title, message,
                 QStringLiteral("general"));
            maxId = std::max(maxId, id);
        }
    }
    if (maxId > since) prefs->setInt(QLatin1String(lastServerIdKey), maxId);
}
