#include "services/server_sync_service.h"

#include "platform/preferences.h"
#include "services/http_client.h"
#include "services/local_db.h"
#include "services/sync_auth.h"
#include "services/sync_merge.h"
#include "services/sync_outbox.h"
#include "utils/app_config.h"
#include "utils/log.h"
#include "utils/time_text.h"

#include <QRegularExpression>
#include <QSysInfo>

#include <coroutine>
#include <memory>

namespace {

using Query = QList<std::pair<QString, QString>>;

const QString kMain = QStringLiteral("kavlo");
const QString kInstitution = QStringLiteral("institution");
const QString kPersonal = QStringLiteral("personal");

bool isDbName(const QString& name) { return name == kMain || name == kInstitution || name == kPersonal; }

// A pull or a flush under way, and the callers waiting for its result.
struct Flight {
    bool done = false;
    bool result = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish(bool value) {
        done = true;
        result = value;
        auto waiting = std::move(waiters);
        waiters.clear();
        for (auto handle : waiting) handle.resume();
    }
};

struct FlightWait {
    std::shared_ptr<Flight> flight;
    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
    bool await_resume() const noexcept { return flight->result; }
};

struct SyncState {
    std::unique_ptr<HttpClient> client;
    std::shared_ptr<Flight> pull;
    std::shared_ptr<Flight> flush;
    // Raised by resetForLogout: work that started under an earlier identity stops at its next step
    // instead of writing into books that were wiped meanwhile.
    quint64 generation = 0;
    int busy = 0;
};

SyncState& state() {
    static SyncState s;
    return s;
}

// Counts a request or background task for `busy()` while it lives.
struct BusyMark {
    BusyMark() { ++state().busy; }
    ~BusyMark() { --state().busy; }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;
};

Preferences* prefs() { return LocalDb::environment().preferences; }

bool isSuccess(const std::optional<Json>& reply) {
    if (!reply || !reply->is_object()) return false;
    const Json* success = json::field(*reply, "success");
    return success && success->is_boolean() && success->get<bool>();
}

// The reply of a push: the decoded object, or nothing when the push failed. A success status whose
// body is not a JSON object counts as a failure too (a proxy's page, a cut-off answer): a key is
// cleared from the outbox only on an answer the sync server really gave.
std::optional<Json> pushReply(const HttpResponse& response) {
    if (!response.ok()) return std::nullopt;
    return response.jsonObject();
}

// Request bodies are built outside the coroutines (GCC 12 cannot keep brace-initialised JSON in a
// coroutine frame).
Json identityBody() {
    Json body = Json::object();
    body["workspace_id"] = json::str(ServerSyncService::workspaceId.value_or(QString()));
    body["device_id"] = json::str(ServerSyncService::deviceId.value_or(QString()));
    return body;
}

Json pushBody(const std::vector<SyncBlob>& blobs, std::size_t from, std::size_t count) {
    Json body = identityBody();
    Json list = Json::array();
    for (std::size_t i = from; i < from + count && i < blobs.size(); ++i) list.push_back(blobs[i].toJson());
    body["blobs"] = std::move(list);
    return body;
}

Json linkBody(bool claim) {
    Json body = identityBody();
    body["platform"] = json::str(ServerSyncService::platform.value_or(QString()));
    body["os"] = "windows";
    body["claim"] = claim;
    body["device_name"] = json::str(ServerSyncService::deviceLabel());
    return body;
}

Json unlinkBody(const QString& target) {
    Json body = identityBody();
    body["target_device_id"] = json::str(target);
    return body;
}

Json emptyDevices() {
    Json out = Json::object();
    out["devices"] = Json::array();
    return out;
}

Query identityQuery() {
    return Query{{QStringLiteral("workspace_id"), ServerSyncService::workspaceId.value_or(QString())},
                 {QStringLiteral("device_id"), ServerSyncService::deviceId.value_or(QString())}};
}

// A time text with a zone ("Z" or an offset) is written back in UTC; one without stays local.
bool hasZone(const QString& text) {
    static const QRegularExpression zone(QStringLiteral("T.*(Z|z|[+-]\\d{2}(:?\\d{2})?)$"));
    return zone.match(text.trimmed()).hasMatch();
}

QString isoOfKind(timetext::Instant t, bool utc) { return utc ? timetext::utcIso(t) : timetext::localIso(t); }

void markAllSynced(const std::vector<SyncBlob>& blobs, const QSet<QString>& rejected) {
    for (const SyncBlob& blob : blobs) {
        if (blob.dbName.isEmpty() || blob.key.isEmpty() || rejected.contains(blob.name())) continue;
        SyncOutbox::markSynced(blob.dbName, blob.key, blob.data,
                               blob.updatedAt.isEmpty() ? std::nullopt : std::optional<QString>(blob.updatedAt));
    }
}

// Installations that synced before the outbox existed: rows written after the last pull were
// never pushed, so they become pending once.
void migrateOutboxOnce(const std::optional<QString>& lastSync) {
    if (SyncOutbox::meta()) return;
    if (lastSync) {
        if (const auto since = timetext::parseIso(*lastSync)) {
            for (const QString& name : {kMain, kInstitution, kPersonal}) {
                try {
                    for (const Json& row : LocalDb::byName(name).exportAllWithTimestamps()) {
                        const QString time = json::text(row, "updated_at");
                        const auto t = timetext::parseIso(time);
                        if (t && *t > *since) SyncOutbox::markPending(name, json::text(row, "key"), time);
                    }
                } catch (const std::exception& e) {
                    qCWarning(kavloSync).noquote() << "marking changes since the last sync failed:" << e.what();
                    // this database ends here; the next one still runs
                }
            }
        }
    }
    SyncOutbox::setMeta(timetext::localIso(LocalDb::now()));
}

const std::string* textMember(const Json& blob, const char* name) {
    const Json* f = json::field(blob, name);
    return f && f->is_string() ? &f->get_ref<const std::string&>() : nullptr;
}

// Applies the blobs of a successful pull reply in their order. False at the first blob that is not
// well formed (blobs before it stay applied); store errors are thrown.
bool applyPulled(const Json& reply, const ServerSyncService::ApplyBlob& apply,
                 const ServerSyncService::LocalTime& localTime) {
    const Json* blobs = json::field(reply, "blobs");
    if (!blobs || blobs->is_null()) return true;
    if (!blobs->is_array()) return false;
    for (const Json& blob : *blobs) {
        if (!blob.is_object()) return false;
        const std::string* dbText = textMember(blob, "db_name");
        const std::string* keyText = textMember(blob, "key");
        const std::string* data = textMember(blob, "data");
        const std::string* timeText = textMember(blob, "updated_at");
        if (!dbText || !keyText || !data || !timeText) return false;
        const QString remoteTime = QString::fromStdString(*timeText);
        const auto t = timetext::parseIso(remoteTime);
        if (!t) return false;
        const QString db = QString::fromStdString(*dbText);
        if (!isDbName(db)) continue;
        const QString key = QString::fromStdString(*keyText);
        const bool utc = hasZone(remoteTime);
        const QString tText = isoOfKind(*t, utc);

        // The outbox is read for this key now, as the blob is applied: a local write made while the
        // pull was on the way is merged, never overwritten.
        if (!SyncOutbox::pendingTime(db, key)) {
            if (const auto local = localTime(db, key)) {
                const auto l = timetext::parseIso(*local);
                if (l && *l >= *t) continue;  // the local text is as new or newer
            }
            apply(db, key, *data, tText);
            SyncOutbox::setBase(db, key, *data);
            continue;
        }

        LocalDb& store = LocalDb::byName(db);
        const auto local = store.getString(key);
        if (!local) {
            apply(db, key, *data, tText);
            SyncOutbox::markSynced(db, key, *data);
        } else if (*local == *data) {
            SyncOutbox::markSynced(db, key, *data);
        } else {
            const std::string merged = SyncMerge::merge(*keyText, SyncOutbox::base(db, key), *local, *data);
            SyncOutbox::setBase(db, key, *data);
            if (merged == *data) {
                apply(db, key, *data, tText);
                SyncOutbox::markSynced(db, key, *data);
            } else {
                // The merged text must stay newer than the server's copy on every device.
                const timetext::Instant now = LocalDb::now();
                QString stamp = timetext::localIso(now);
                if (*t >= now) stamp = isoOfKind(timetext::Instant{t->microsSinceEpoch + 1000}, utc);
                apply(db, key, merged, stamp);
                SyncOutbox::markPending(db, key, localTime(db, key).value_or(stamp));
            }
        }
    }
    return true;
}

QCoro::Task<bool> pullOnce(ServerSyncService::ApplyBlob apply, ServerSyncService::LocalTime localTime) {
    try {
        const quint64 generation = state().generation;
        Preferences* p = prefs();
        const std::optional<QString> lastSync =
            p ? p->getString(QString::fromLatin1(ServerSyncService::lastSyncKey)) : std::nullopt;
        migrateOutboxOnce(lastSync);
        const QString since = lastSync.value_or(QString::fromLatin1(ServerSyncService::firstSince));
        // Taken before the request: the next pull asks from here, less the margin.
        const timetext::Instant started = LocalDb::now();

        Query query = identityQuery();
        query.append({QStringLiteral("since"), since});
        const HttpResponse response = co_await ServerSyncService::client().get(QStringLiteral("/pull"), std::move(query));
        if (generation != state().generation || !ServerSyncService::isReady()) co_return false;
        if (!response.ok()) co_return false;
        const auto reply = response.jsonObject();
        if (!isSuccess(reply)) co_return false;
        if (!applyPulled(*reply, apply, localTime)) co_return false;

        const auto margin = std::chrono::duration_cast<std::chrono::microseconds>(ServerSyncService::pullSinceMargin);
        const timetext::Instant next{started.microsSinceEpoch - margin.count()};
        if (Preferences* now = prefs()) now->setString(QString::fromLatin1(ServerSyncService::lastSyncKey), timetext::utcIso(next));
        ServerSyncService::pulledOnce = true;
        ServerSyncService::flushPending();  // not awaited
        co_return true;
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "the pull failed:" << e.what();
        co_return false;
    }
}

QCoro::Task<> flushOnce() {
    try {
        const quint64 generation = state().generation;
        std::vector<SyncBlob> blobs;
        for (const SyncOutbox::PendingKey& pending : SyncOutbox::pending()) {
            if (!isDbName(pending.db)) continue;
            try {
                LocalDb& store = LocalDb::byName(pending.db);
                auto data = store.getString(pending.key);
                auto time = store.getUpdatedAt(pending.key);
                if (!data || !time) {
                    SyncOutbox::markSynced(pending.db, pending.key, std::string());
                    continue;
                }
                blobs.push_back(SyncBlob{pending.db, pending.key, std::move(*data), std::move(*time)});
            } catch (const std::exception& e) {
                qCWarning(kavloSync).noquote() << "reading a pending key for the flush failed:" << e.what();
                // unreadable now: the key stays pending for the next flush
            }
        }
        const std::size_t batch = ServerSyncService::flushBatchSize;
        for (std::size_t from = 0; from < blobs.size(); from += batch) {
            Json body = pushBody(blobs, from, batch);
            const HttpResponse response = co_await ServerSyncService::client().postJson(QStringLiteral("/push"), std::move(body));
            if (generation != state().generation) co_return;
            const auto reply = pushReply(response);
            if (!reply) co_return;  // this batch and every later one stay pending
            const QSet<QString> rejected = ServerSyncService::rejectedOf(*reply);
            for (std::size_t i = from; i < from + batch && i < blobs.size(); ++i) {
                const SyncBlob& blob = blobs[i];
                if (!rejected.contains(blob.name())) SyncOutbox::markSynced(blob.dbName, blob.key, blob.data, blob.updatedAt);
            }
        }
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "flushing the outbox failed:" << e.what();
    }
}

QCoro::Task<> pushSingleTask(SyncBlob blob) {
    BusyMark busy;
    try {
        const quint64 generation = state().generation;
        Json body = pushBody({blob}, 0, 1);
        const HttpResponse response = co_await ServerSyncService::client().postJson(QStringLiteral("/push"), std::move(body));
        if (generation != state().generation) co_return;
        const auto reply = pushReply(response);
        if (!reply || ServerSyncService::rejectedOf(*reply).contains(blob.name())) co_return;
        SyncOutbox::markSynced(blob.dbName, blob.key, blob.data, blob.updatedAt);
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "pushing a key failed:" << e.what();
    }
}

}  // namespace

// ---- Wire form ------------------------------------------------------------------------------

QString linkOutcomeText(LinkOutcome outcome) {
    switch (outcome) {
    case LinkOutcome::ok: return QStringLiteral("LinkOutcome.ok");
    case LinkOutcome::evicted: return QStringLiteral("LinkOutcome.evicted");
    case LinkOutcome::failed: return QStringLiteral("LinkOutcome.failed");
    }
    return QStringLiteral("LinkOutcome.failed");
}

Json SyncBlob::toJson() const {
    Json blob = Json::object();
    blob["db_name"] = json::str(dbName);
    blob["key"] = json::str(key);
    blob["data"] = data;
    blob["updated_at"] = json::str(updatedAt);
    return blob;
}

QSet<QString> ServerSyncService::rejectedOf(const Json& reply) {
    QSet<QString> out;
    const Json* list = reply.is_object() ? json::field(reply, "rejected") : nullptr;
    if (!list || !list->is_array()) return out;
    for (const Json& item : *list) {
        if (!item.is_object()) continue;
        out.insert(json::text(item, "db_name") + u'/' + json::text(item, "key"));
    }
    return out;
}

// ---- Client ---------------------------------------------------------------------------------

void ServerSyncService::init(const QString& baseUrl) {
    auto& slot = state().client;
    if (!slot) {
        slot = std::make_unique<HttpClient>(baseUrl, HttpTimeouts{connectTimeout, sendTimeout, receiveTimeout});
    } else {
        slot->setBaseUrl(baseUrl);
    }
}

void ServerSyncService::init(const AppConfig& config) { init(config.syncBase()); }

void ServerSyncService::initAuth() { SyncAuth::attach(client()); }

HttpClient& ServerSyncService::client() {
    if (!state().client) init(QString());
    return *state().client;
}

void ServerSyncService::shutdown() {
    auto& s = state();
    s.client.reset();
    s.pull.reset();
    s.flush.reset();
}

int ServerSyncService::busy() { return state().busy; }

// ---- Identity -------------------------------------------------------------------------------

void ServerSyncService::setIdentity(const QString& workspace, const QString& device) {
    workspaceId = workspace;
    deviceId = device;
    platform = QStringLiteral("desktop");
}

bool ServerSyncService::isReady() {
    return workspaceId && !workspaceId->isEmpty() && deviceId && !deviceId->isEmpty();
}

void ServerSyncService::resetForLogout() {
    auto& s = state();
    ++s.generation;
    pulledOnce = false;
    workspaceId.reset();
    deviceId.reset();
    platform.reset();
    if (Preferences* p = prefs()) {
        p->remove(QString::fromLatin1(lastSyncKey));
        p->remove(QString::fromLatin1(initialPushDoneKey));
        p->remove(QString::fromLatin1(memberKey));
    }
}

// ---- Pull -----------------------------------------------------------------------------------

void ServerSyncService::applyToStore(const QString& db, const QString& key, const std::string& data,
                                     const QString& updatedAt) {
    LocalDb::byName(db).setStringFromServer(key, data, updatedAt);
}

std::optional<QString> ServerSyncService::localTimeInStore(const QString& db, const QString& key) {
    return LocalDb::byName(db).getUpdatedAt(key);
}

QCoro::Task<bool> ServerSyncService::pullAndMerge(ApplyBlob apply, LocalTime localTime) {
    if (!isReady()) co_return false;
    if (auto running = state().pull) co_return co_await FlightWait{running};
    auto flight = std::make_shared<Flight>();
    state().pull = flight;
    bool ok = false;
    {
        BusyMark busy;
        ok = co_await pullOnce(std::move(apply), std::move(localTime));
    }
    if (state().pull == flight) state().pull.reset();
    flight->finish(ok);
    co_return ok;
}

// ---- Pushes ---------------------------------------------------------------------------------

QCoro::Task<> ServerSyncService::flushPending() {
    if (!isReady() || !pulledOnce) co_return;
    if (auto running = state().flush) {
        co_await FlightWait{running};
        co_return;
    }
    auto flight = std::make_shared<Flight>();
    state().flush = flight;
    {
        BusyMark busy;
        co_await flushOnce();
    }
    if (state().flush == flight) state().flush.reset();
    flight->finish(true);
}

void ServerSyncService::pushBlobAsync(const QString& db, const QString& key, const std::string& data,
                                      const QString& updatedAt) {
    if (!isReady() || !pulledOnce) return;
    pushSingle(db, key, data, updatedAt);
}

void ServerSyncService::pushSingle(const QString& db, const QString& key, const std::string& data,
                                   const QString& updatedAt) {
    if (!isReady()) return;
    pushSingleTask(SyncBlob{db, key, data, updatedAt});  // runs on by itself
}

QCoro::Task<bool> ServerSyncService::pushOneNow(std::string data, QString updatedAt) {
    if (!isReady()) co_return false;
    BusyMark busy;
    try {
        const quint64 generation = state().generation;
        const SyncBlob blob{kMain, QStringLiteral("kavlo_profile_avatar"), std::move(data), std::move(updatedAt)};
        Json body = pushBody({blob}, 0, 1);
        const HttpResponse response = co_await client().postJson(QStringLiteral("/push"), std::move(body));
        if (generation != state().generation) co_return false;
        const auto reply = pushReply(response);
        if (!reply || rejectedOf(*reply).contains(blob.name())) co_return false;
        SyncOutbox::markSynced(blob.dbName, blob.key, blob.data, blob.updatedAt);
        co_return true;
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "pushing one key now failed:" << e.what();
        co_return false;
    }
}

QCoro::Task<> ServerSyncService::initialPushIfNeeded(std::vector<SyncBlob> blobs) {
    if (!isReady()) co_return;
    const QString flag = QString::fromLatin1(initialPushDoneKey);
    if (Preferences* p = prefs(); p && p->getBool(flag).value_or(false)) co_return;
    if (blobs.empty()) {
        if (Preferences* p = prefs()) p->setBool(flag, true);
        co_return;
    }
    BusyMark busy;
    try {
        const quint64 generation = state().generation;
        Json body = pushBody(blobs, 0, blobs.size());
        const HttpResponse response = co_await client().postJson(QStringLiteral("/push"), std::move(body));
        if (generation != state().generation) co_return;
        const auto reply = pushReply(response);
        if (!reply) co_return;  // repeated at the next start
        markAllSynced(blobs, rejectedOf(*reply));
        if (Preferences* p = prefs()) p->setBool(flag, true);
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "the initial push failed:" << e.what();
    }
}

QCoro::Task<bool> ServerSyncService::pushAllToServer(std::vector<SyncBlob> blobs, QStringList* rejected) {
    if (!isReady()) co_return false;
    if (blobs.empty()) co_return true;
    BusyMark busy;
    try {
        const quint64 generation = state().generation;
        Json body = pushBody(blobs, 0, blobs.size());
        const HttpResponse response = co_await client().postJson(QStringLiteral("/push"), std::move(body));
        if (generation != state().generation) co_return false;
        const auto reply = pushReply(response);
        if (!reply) co_return false;
        const QSet<QString> refused = rejectedOf(*reply);
        markAllSynced(blobs, refused);
        if (!refused.isEmpty()) {
            if (rejected) {
                for (const SyncBlob& blob : blobs)
                    if (refused.contains(blob.name())) rejected->append(blob.name());
            }
            co_return false;
        }
        if (Preferences* p = prefs()) p->remove(QString::fromLatin1(lastSyncKey));
        co_return true;
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "pushing every book failed:" << e.what();
        co_return false;
    }
}

std::vector<SyncBlob> ServerSyncService::storeBlobsForPush() {
    std::vector<SyncBlob> out;
    for (const QString& name : {kMain, kPersonal, kInstitution}) {
        for (Json& row : LocalDb::byName(name).exportAllWithTimestamps()) {
            std::string data = row["data"].get<std::string>();
            if (data.empty() || data == "[]" || data == "{}") continue;
            out.push_back(SyncBlob{name, json::text(row, "key"), std::move(data), json::text(row, "updated_at")});
        }
    }
    return out;
}

// ---- Device link ----------------------------------------------------------------------------

QString ServerSyncService::deviceLabel() {
    const QString host = QSysInfo::machineHostName().trimmed();
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return platform.value_or(QString());
    return host;
}

bool ServerSyncService::wasWorkspaceMember() {
    Preferences* p = prefs();
    return p && p->getBool(QString::fromLatin1(memberKey)).value_or(false);
}

QCoro::Task<LinkOutcome> ServerSyncService::linkDevice(bool claim) {
    if (!isReady()) co_return LinkOutcome::failed;
    BusyMark busy;
    const quint64 generation = state().generation;
    Json body = linkBody(claim);
    const HttpResponse response = co_await client().postJson(QStringLiteral("/link"), std::move(body));
    if (generation != state().generation) co_return LinkOutcome::failed;
    if (response.ok()) {
        if (!isSuccess(response.jsonObject())) co_return LinkOutcome::failed;
        if (Preferences* p = prefs()) p->setBool(QString::fromLatin1(memberKey), true);
        co_return LinkOutcome::ok;
    }
    if (response.status != 0) {
        if (const auto refusal = response.jsonObject()) {
            if (json::boolean(*refusal, "evicted") || json::text(*refusal, "message") == QLatin1String("device_evicted"))
                co_return LinkOutcome::evicted;
        }
    }
    co_return LinkOutcome::failed;
}

QCoro::Task<Json> ServerSyncService::fetchLinkedDevices() {
    if (!isReady()) co_return emptyDevices();
    BusyMark busy;
    const HttpResponse response = co_await client().get(QStringLiteral("/devices"), identityQuery());
    const auto reply = response.ok() ? response.jsonObject() : std::nullopt;
    Json out = emptyDevices();
    if (!isSuccess(reply)) co_return out;
    if (const Json* devices = json::field(*reply, "devices"); devices && devices->is_array()) {
        for (const Json& device : *devices)
            if (device.is_object()) out["devices"].push_back(device);
    }
    co_return out;
}

QCoro::Task<bool> ServerSyncService::unlinkDevice(QString targetDeviceId) {
    if (!isReady()) co_return false;
    BusyMark busy;
    HttpRequest request;
    request.method = "DELETE";
    request.path = QStringLiteral("/unlink");
    request.setHeader("Content-Type", "application/json");
    request.body = QByteArray::fromStdString(unlinkBody(targetDeviceId).dump());
    const HttpResponse response = co_await client().send(std::move(request));
    co_return response.ok();
}
