#include "services/kavlo_notification_service.h"

#include "app_context.h"
#include "books/list_repository.h"
#include "books/projected_read.h"
#include "books/storage_keys.h"
#include "l10n/kavlo_localizations.h"
#include "platform/preferences.h"
#include "net/http_client.h"
#include "net/kavlo_api.h"
#include "storage/local_store.h"
#include "store/store_error.h"
#include "net/sync_auth.h"
#include "utils/clock.h"
#include "utils/freed_memory.h"
#include "utils/json_util.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/time_text.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <optional>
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

}  // namespace

struct KavloNotificationService::State {
    KavloNotificationService::Environment env;
    bool initialised = false;
    std::unique_ptr<QTimer> timer;
    // Raised by stop() and by each start, so a first pass that ends after either arms no timer.
    quint64 monitorGeneration = 0;
    std::shared_ptr<PollFlight> poll;
    std::shared_ptr<PollFlight> localPass;  // the local checks' pass under way
    std::unique_ptr<HttpClient> client;
    // The marks of the alerts (alert key -> local time last stored), read once from the
    // preferences; written back once per pass when a mark changed.
    std::optional<QHash<QString, QString>> marks;
    bool marksChanged = false;
};

namespace {

// The marks from the one preference, with any earlier version's per-key marks moved into it.
QHash<QString, QString> loadMarks(Preferences& prefs) {
    QHash<QString, QString> marks;
    if (const std::optional<QString> text = prefs.getString(QLatin1String(KavloNotificationService::marksKey))) {
        const std::optional<Json> object = json::parse(*text);
        if (object && object->is_object()) {
            for (const auto& [key, value] : object->items()) {
                if (value.is_string()) marks.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
            }
        } else {
            qCWarning(kavloNotify) << "the notification marks could not be read; they start afresh";
        }
    }
    const QString prefix = QLatin1String(KavloNotificationService::markPrefix);
    bool moved = false;
    for (const QString& key : prefs.keys()) {
        if (!key.startsWith(prefix)) continue;
        if (const std::optional<QString> time = prefs.getString(key)) {
            const QString alert = key.mid(prefix.size());
            if (!marks.contains(alert)) marks.insert(alert, *time);
        }
        moved = true;
    }
    if (moved) {
        // The one preference is written before the old keys go, so a stop in between loses none.
        Json object = Json::object();
        for (auto it = marks.cbegin(); it != marks.cend(); ++it) object[it.key().toStdString()] = it.value().toStdString();
        prefs.setString(QLatin1String(KavloNotificationService::marksKey), QString::fromStdString(json::dump(object)));
        for (const QString& key : prefs.keys()) {
            if (key.startsWith(prefix)) prefs.remove(key);
        }
    }
    return marks;
}

// The alerts to store now: those whose key was not stored within `repeatAfter`, each marked with
// `now` in `marks` (the mark is kept even when storing fails, as for a single alert).
struct MarkedAlerts {
    std::vector<LocalDb::NewNotification> fresh;
    bool marksChanged = false;
};
MarkedAlerts markAlerts(const std::vector<nc::Alert>& alerts, QHash<QString, QString>& marks, timetext::Instant now) {
    MarkedAlerts out;
    const QString nowText = timetext::localIso(now);
    for (const nc::Alert& alert : alerts) {
        const auto last = marks.constFind(alert.key);
        if (last != marks.cend()) {
            if (const std::optional<timetext::Instant> at = timetext::parseIso(*last)) {
                const auto elapsed = std::chrono::microseconds(now.microsSinceEpoch - at->microsSinceEpoch);
                if (elapsed < KavloNotificationService::repeatAfter) continue;
            }
        }
        out.fresh.push_back({alert.title, alert.body, alert.category});
        marks.insert(alert.key, nowText);
        out.marksChanged = true;
    }
    return out;
}

// The marks as their one preference holds them, those older than `repeatAfter` dropped (from
// `marks` too).
QString marksText(QHash<QString, QString>& marks, timetext::Instant now) {
    Json object = Json::object();
    for (auto it = marks.begin(); it != marks.end();) {
        const std::optional<timetext::Instant> at = timetext::parseIso(it.value());
        const bool stale =
            !at || std::chrono::microseconds(now.microsSinceEpoch - at->microsSinceEpoch) >= KavloNotificationService::repeatAfter;
        if (stale) {
            it = marks.erase(it);
            continue;
        }
        object[it.key().toStdString()] = it.value().toStdString();
        ++it;
    }
    return QString::fromStdString(json::dump(object));
}

// The rows a pass stores: the table keeps its newest kNotificationLimit rows, so of a first pass's
// thousands only the last ones would stay; the others are not written at all.
std::vector<LocalDb::NewNotification> keptOf(std::vector<LocalDb::NewNotification> fresh) {
    const std::size_t limit = static_cast<std::size_t>(LocalDb::kNotificationLimit);
    if (fresh.size() > limit) fresh.erase(fresh.begin(), fresh.end() - static_cast<std::ptrdiff_t>(limit));
    return fresh;
}

}  // namespace

const Clock& KavloNotificationService::clock() const {
    static const SystemClock system;
    const Clock* c = state_->env.clock;
    return c ? *c : system;
}

HttpClient& KavloNotificationService::pollClient() {
    State& s = *state_;
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(KavloNotificationService::pollTimeout);
    if (!s.client) s.client = std::make_unique<HttpClient>(s.env.accountBase, HttpTimeouts{limit, limit, limit});
    else s.client->setBaseUrl(s.env.accountBase);
    return *s.client;
}

namespace {

QString languageOf(const Preferences& prefs) {
    const std::optional<QString> language = prefs.getString(QLatin1String(KavloNotificationService::languageKey));
    return language ? *language : QStringLiteral("ar");
}

}  // namespace

// A list as stored now, read and parsed on workers.
QCoro::Task<std::vector<Json>> KavloNotificationService::listOf(kavlo::books::StorageKey key) const {
    auto reading = store_.of(key).loadListAsync(key.name());
    RecordList list = co_await reading;
    co_return list.rows.take();
}

QCoro::Task<std::vector<Json>> KavloNotificationService::membersOf(kavlo::books::StorageKey key,
                                                                   std::vector<std::string> members,
                                                                   std::function<void(Json&)> trim) const {
    std::optional<std::vector<Json>> rows;
    try {
        rows = co_await kavlo::books::readProjectedAsync(store_, key, std::move(members), std::move(trim));
    } catch (const StoreError&) {
        // Not a list the store can read: the list's own read sets it aside and reads it empty.
    }
    if (rows) co_return std::move(*rows);
    co_return co_await listOf(key);
}

// The institution's employees; an installation that still keeps them in the main database under
// "inst_employees" is read there (moving them is the institution books' own business).
QCoro::Task<std::vector<Json>> KavloNotificationService::institutionEmployees() const {
    const std::shared_ptr<bool> alive = alive_;
    std::vector<Json> employees = co_await listOf(books::instEmployees);
    if (*alive && employees.empty()) employees = co_await listOf(books::legacyInstEmployees);
    co_return employees;
}

namespace {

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

// What one pass reads: each list the pass's own copy, so the checks can run on a worker.
struct CheckInputs {
    nc::CheckTime time;
    std::vector<int> thresholds;
    nc::InstExpiryState instLots;
    std::vector<Json> products, lots, instProducts, customers, suppliers, shopEmployees, instEmployees, contracts,
        banks, reminders;
};

// The alerts of the checks in order; a check that throws ends the pass there, the alerts found
// before it kept (they are stored, then the error is told).
struct FoundAlerts {
    std::vector<nc::Alert> alerts;
    std::optional<std::string> error;
};

// A party's account entries cut to what the overdue check reads of them, as each party is read.
void keepEntryAmountsAndDates(Json& party) {
    if (!party.is_object()) return;
    const auto entries = party.find("transactions");
    if (entries == party.end() || !entries->is_array()) return;
    for (Json& entry : *entries) {
        if (!entry.is_object()) continue;  // the check tells of it as before
        Json kept = Json::object();
        for (const char* field : {"amount", "date"}) {
            if (const auto it = entry.find(field); it != entry.end()) kept[field] = std::move(*it);
        }
        entry = std::move(kept);
    }
}

void runEveryCheck(const CheckInputs& in, const nc::Sink& sink) {
    const nc::CheckTime& time = in.time;
    nc::lowStock(in.products, time, sink);
    nc::shopExpiry(in.products, in.lots, in.thresholds, time, sink);
    if (!in.instLots.lots.empty()) nc::institutionExpiry(in.instLots, in.instProducts, in.thresholds, time, sink);
    nc::salaries(in.shopEmployees, nc::PayDateFields::shop(), QStringLiteral("merchant"), time, sink);
    nc::salaries(in.instEmployees, nc::PayDateFields::institution(), QStringLiteral("institution"), time, sink);
    nc::customerOverdue(in.customers, time, sink);
    nc::bookReminders(in.reminders, time, sink);
    nc::supplierOverdue(in.suppliers, time, sink);
    nc::contractsExpiring(in.contracts, time, sink);
    nc::negativeBalances(in.banks, time, sink);
}

FoundAlerts alertsOf(const CheckInputs& in) {
    FoundAlerts found;
    try {
        runEveryCheck(in, [&found](const nc::Alert& alert) { found.alerts.push_back(alert); });
    } catch (const std::exception& e) {
        found.error = e.what();
    } catch (...) {
        found.error = "a check failed";
    }
    return found;
}

}  // namespace

QCoro::Task<std::optional<QString>> KavloNotificationService::runLocalChecks() {
    const std::shared_ptr<bool> alive = alive_;
    // One pass at a time: a pass marks its alerts from the marks as they were when it began, so two
    // at once (a timer's tick during a long first pass) would both store an alert new to each.
    while (std::shared_ptr<PollFlight> running = state_->localPass) {
        co_await PollWait{running};
        if (!*alive) co_return std::nullopt;
    }
    auto flight = std::make_shared<PollFlight>();
    state_->localPass = flight;
    std::optional<QString> language;
    std::exception_ptr failed;
    try {
        language = co_await runLocalPass();
    } catch (...) {
        failed = std::current_exception();
    }
    if (*alive && state_->localPass == flight) state_->localPass.reset();
    flight->finish();
    if (failed) std::rethrow_exception(failed);
    co_return language;
}

QCoro::Task<std::optional<QString>> KavloNotificationService::runLocalPass() {
    const Environment& env = state_->env;
    if (!env.preferences) throw std::runtime_error("notification service not set up");
    const std::shared_ptr<bool> alive = alive_;
    const QString language = languageOf(*env.preferences);

    auto in = std::make_shared<CheckInputs>();
    in->thresholds = expiryThresholds(store_.mainDb());
    // A busy institution's lots (50,000) took 1.5 s to parse and 100 ms to read: both away from the window.
    auto readingLots = store_.named(kavlo::books::institutionDatabase()).getStringAsync(books::instExpiry.name());
    std::optional<std::string> lotsText = co_await std::move(readingLots);
    if (!*alive) co_return std::nullopt;
    in->instLots = co_await offthread::run([text = std::move(lotsText)] { return nc::InstExpiryState::fromText(text); });
    if (!*alive) co_return std::nullopt;
    // The lots are read afresh at every pass: sales change them between passes. The service may go
    // while a list is read (the program closing): nothing of it is touched after that.
    // Of the big lists only the members the checks read: a busy shop's products, lots and customers
    // parsed whole for a pass were 80-100 MB held for a second, and left the allocator's pools
    // scattered with the gaps they left.
    struct Read {
        const kavlo::books::StorageKey* key;
        std::vector<Json>* into;
        std::vector<std::string> members;  // none: the whole rows
        kavlo::books::RowTrim trim;
    };
    const Read lists[] = {
        {&books::inventory, &in->products, {"name", "quantity", "sold", "lowStockThreshold", "trackExpiry"}, {}},
        {&books::stockBatches, &in->lots, {"item", "qty", "consumed", "expiry", "id"}, {}},
        {&books::customers, &in->customers, {"name", "balance", "transactions"}, keepEntryAmountsAndDates},
        {&books::suppliers, &in->suppliers, {"name", "debt", "transactions"}, keepEntryAmountsAndDates},
        {&books::shopEmployees, &in->shopEmployees, {}, {}},
        {&books::contracts, &in->contracts, {}, {}},
        {&books::banks, &in->banks, {}, {}},
        {&books::bookReminders, &in->reminders, {}, {}},
    };
    for (const Read& read : lists) {
        *read.into = read.members.empty() ? co_await listOf(*read.key) : co_await membersOf(*read.key, read.members, read.trim);
        if (!*alive) co_return std::nullopt;
    }
    if (!in->instLots.lots.empty()) in->instProducts = co_await listOf(books::instProducts);
    if (!*alive) co_return std::nullopt;
    in->instEmployees = co_await institutionEmployees();
    if (!*alive) co_return std::nullopt;
    in->time = nc::CheckTime::at(clock().now(), language);

    // A first pass over a busy shop finds thousands of alerts: worked out away from the window with
    // their marks (each mark's time read, the old ones dropped, the preference's text made), then
    // stored in one transaction, not one sync to disk each.
    State& s = *state_;
    // Set down while the lists were read (the account closing): nothing is stored for it.
    if (!env.preferences) co_return std::nullopt;
    if (!s.marks) s.marks = loadMarks(*env.preferences);
    struct Pass {
        FoundAlerts found;
        MarkedAlerts marked;
        QHash<QString, QString> marks;
        QString marksText;
        std::size_t freshCount = 0;  // before the rows the table keeps were taken
    };
    const timetext::Instant now = clock().now();
    const bool marksChanged = s.marksChanged;
    // The worker holds the only reference to the lists read and lets them go itself: freed on the
    // window, a busy shop's products, lots and customers held it about 60 ms.
    Pass pass = co_await offthread::run([in = std::move(in), marks = *s.marks, now, marksChanged]() mutable {
        Pass out;
        out.found = alertsOf(*in);
        in.reset();
        memory::giveBackFreed();
        out.marked = markAlerts(out.found.alerts, marks, now);
        std::vector<nc::Alert>().swap(out.found.alerts);  // only the marked ones go on from here
        out.freshCount = out.marked.fresh.size();
        out.marked.fresh = keptOf(std::move(out.marked.fresh));
        if (out.marked.marksChanged || marksChanged) out.marksText = marksText(marks, now);
        out.marks = std::move(marks);
        return out;
    });
    if (!*alive) co_return std::nullopt;
    State& after = *state_;
    // A single alert shown while the pass ran marked its key here: that mark stays (and is written
    // at the next writeMarks, the pass's text being made without it).
    bool keptMeanwhile = false;
    if (after.marks) {
        for (auto it = after.marks->cbegin(); it != after.marks->cend(); ++it) {
            if (pass.marks.contains(it.key())) continue;
            const std::optional<timetext::Instant> at = timetext::parseIso(it.value());
            if (at && at->microsSinceEpoch >= now.microsSinceEpoch) {
                pass.marks.insert(it.key(), it.value());
                keptMeanwhile = true;
            }
        }
    }
    after.marks = std::move(pass.marks);
    if (pass.freshCount > 0) {
        try {
            store_.mainDb().saveNotifications(pass.marked.fresh);
            // One change of the count: each step of it redrew the bell's badge.
            unreadCount().set(unreadCount().value() + static_cast<int>(pass.freshCount));
        } catch (const std::exception& e) {
            qCWarning(kavloNotify).noquote() << "storing the notifications failed:" << e.what();
        }
    }
    if (!pass.marksText.isNull() && env.preferences) {
        env.preferences->setString(QLatin1String(marksKey), pass.marksText);
        after.marksChanged = false;
    }
    if (keptMeanwhile) after.marksChanged = true;
    if (pass.found.error) throw std::runtime_error(*pass.found.error);
    co_return language;
}

// ---- Unread count -------------------------------------------------------------------------------

void NotificationUnreadCount::set(int value) {
    if (value == value_) return;
    value_ = value;
    emit changed(value_);
}

// ---- Set-up -------------------------------------------------------------------------------------

KavloNotificationService::KavloNotificationService(LocalStore& store, SyncAuth& auth)
    : store_(store), auth_(auth), state_(std::make_unique<State>()) {}

KavloNotificationService::~KavloNotificationService() { *alive_ = false; }

KavloNotificationService::Environment KavloNotificationService::Environment::of(const AppContext& context) {
    return Environment{context.platform.preferences.get(), context.clock.get(), context.config.accountBase()};
}

void KavloNotificationService::setUp(Environment env) {
    State& s = *state_;
    s.env = std::move(env);
    s.initialised = false;
    s.timer.reset();
    ++s.monitorGeneration;
    s.poll.reset();
    if (s.client) s.client->setBaseUrl(s.env.accountBase);
    unreadCount().set(0);
    s.marks.reset();
    s.marksChanged = false;
}

const KavloNotificationService::Environment& KavloNotificationService::environment() { return state_->env; }

QCoro::Task<> KavloNotificationService::init() {
    state_->initialised = true;
    co_return;
}

QCoro::Task<> KavloNotificationService::init(const AppContext& context) {
    setUp(Environment::of(context));
    co_await init();
}

bool KavloNotificationService::initialised() { return state_->initialised; }

// ---- Monitoring ---------------------------------------------------------------------------------

QCoro::Task<> KavloNotificationService::startMonitoring() {
    const std::shared_ptr<bool> alive = alive_;
    co_await init();
    state_->timer.reset();
    const quint64 generation = ++state_->monitorGeneration;
    co_await runChecks();
    if (!*alive) co_return;
    State& s = *state_;
    if (s.monitorGeneration != generation) co_return;  // stopped, or started again, meanwhile
    s.timer = std::make_unique<QTimer>();
    s.timer->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(checkInterval));
    QObject::connect(s.timer.get(), &QTimer::timeout, [this] { runChecks(); });
    s.timer->start();
}

void KavloNotificationService::stop() {
    state_->timer.reset();
    ++state_->monitorGeneration;
}

bool KavloNotificationService::monitoring() { return state_->timer != nullptr; }

QTimer* KavloNotificationService::monitoringTimer() { return state_->timer.get(); }

QCoro::Task<> KavloNotificationService::runChecks() {
    std::optional<QString> language;
    const std::shared_ptr<bool> alive = alive_;
    try {
        language = co_await runLocalChecks();
    } catch (const std::exception& e) {
        qCWarning(kavloNotify).noquote() << "the local checks failed:" << e.what();
        co_return;  // the pass ends here; the next one starts afresh
    } catch (...) {
        qCWarning(kavloNotify) << "the local checks failed";
        co_return;
    }
    if (!*alive || !language) co_return;
    co_await pollServerNotifications(*language);
}

QCoro::Task<> KavloNotificationService::checkItemLowStock(const Json&) { co_return; }

// ---- Storing ------------------------------------------------------------------------------------

bool KavloNotificationService::show(const QString& title, const QString& body, const QString& category) {
    try {
        store_.mainDb().saveNotification(title, body, category);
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

bool KavloNotificationService::showIfNew(const nc::Alert& alert) { return showNew({alert}) > 0; }

int KavloNotificationService::showNew(const std::vector<nc::Alert>& alerts) {
    State& s = *state_;
    Preferences* prefs = s.env.preferences;
    if (!prefs || alerts.empty()) return 0;
    if (!s.marks) s.marks = loadMarks(*prefs);
    const MarkedAlerts marked = markAlerts(alerts, *s.marks, clock().now());
    if (marked.marksChanged) s.marksChanged = true;
    if (marked.fresh.empty()) return 0;
    try {
        store_.mainDb().saveNotifications(keptOf(marked.fresh));
    } catch (const std::exception& e) {
        qCWarning(kavloNotify).noquote() << "storing the notifications failed:" << e.what();
        return 0;
    }
    for (std::size_t i = 0; i < marked.fresh.size(); ++i) unreadCount().increment();
    return int(marked.fresh.size());
}

void KavloNotificationService::writeMarks() {
    State& s = *state_;
    if (!s.marks || !s.marksChanged || !s.env.preferences) return;
    s.env.preferences->setString(QLatin1String(marksKey), marksText(*s.marks, clock().now()));
    s.marksChanged = false;
}

// ---- Server poll --------------------------------------------------------------------------------

QCoro::Task<> KavloNotificationService::pollServerNow() {
    if (!state_->initialised) co_return;
    Preferences* prefs = state_->env.preferences;
    if (!prefs) co_return;
    co_await pollServerNotifications(languageOf(*prefs));
}

QCoro::Task<> KavloNotificationService::pollServerNotifications(QString language) {
    if (std::shared_ptr<PollFlight> running = state_->poll) {
        co_await PollWait{running};
        co_return;
    }
    const std::shared_ptr<bool> alive = alive_;
    auto flight = std::make_shared<PollFlight>();
    state_->poll = flight;
    co_await pollOnce(std::move(language));
    if (*alive && state_->poll == flight) state_->poll.reset();
    flight->finish();
}

QCoro::Task<> KavloNotificationService::pollOnce(QString language) {
    Preferences* prefs = state_->env.preferences;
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
    if (const std::optional<QString> grant = auth_.grant(); grant && !grant->isEmpty()) {
        request.setHeader("Authorization", "Bearer " + grant->toUtf8());
    }
    request.totalTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(pollTimeout);

    const std::shared_ptr<bool> alive = alive_;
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

    if (!*alive) co_return;
    // The environment may have been replaced while the request ran (a test's set-up, say).
    prefs = state_->env.preferences;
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
