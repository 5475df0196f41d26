// The sync client's ground: the client and its requests' identity, the sync identity, the server's
// time as this device knows it, and the wire form of blobs and replies. The sections of its work
// live in files of their own (see server_sync_parts.h).

#include "sync/server_sync_parts.h"

#include "net/http_client.h"
#include "net/sync_auth.h"
#include "platform/preferences.h"
#include "storage/local_store.h"
#include "store/memory_release.h"
#include "sync/sync_outbox.h"
#include "utils/app_config.h"
#include "utils/json_compact.h"
#include "utils/time_text.h"

#include <QDate>
#include <QTimer>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <cstdlib>

// ---- Wire form ------------------------------------------------------------------------------

QString linkOutcomeText(LinkOutcome outcome) {
    switch (outcome) {
    case LinkOutcome::ok: return QStringLiteral("LinkOutcome.ok");
    case LinkOutcome::evicted: return QStringLiteral("LinkOutcome.evicted");
    case LinkOutcome::failed: return QStringLiteral("LinkOutcome.failed");
    }
    return QStringLiteral("LinkOutcome.failed");
}

void SyncBlob::appendTo(QByteArray& out) const {
    // Written member by member, as the record type writes {"db_name", "key", "data", "updated_at"
    // [, "base_sha256"]}: the text goes straight from `data` into the body, never copied first.
    out.append("{\"db_name\":");
    json::appendCompactText(dbName.toStdString(), out);
    out.append(",\"key\":");
    json::appendCompactText(key.toStdString(), out);
    out.append(",\"data\":");
    json::appendCompactText(
        data.size(), [this](const std::function<void(std::string_view)>& part) { data.forEachPart(part); }, out);
    out.append(",\"updated_at\":");
    json::appendCompactText(updatedAt.toStdString(), out);
    if (baseDigest) {
        out.append(",\"base_sha256\":");
        json::appendCompactText(baseDigest->toStdString(), out);
    }
    out.append('}');
}

namespace {

// Each item of the reply's list "rejected": its "db_name/key" and its "reason".
template <typename Visit>
void forEachRejected(const Json& reply, Visit visit) {
    const Json* list = reply.is_object() ? json::field(reply, "rejected") : nullptr;
    if (!list || !list->is_array()) return;
    for (const Json& item : *list) {
        if (!item.is_object()) continue;
        visit(json::text(item, "db_name") + u'/' + json::text(item, "key"), json::text(item, "reason"));
    }
}

}  // namespace

QSet<QString> ServerSyncService::rejectedOf(const Json& reply) {
    QSet<QString> out;
    forEachRejected(reply, [&out](const QString& name, const QString&) { out.insert(name); });
    return out;
}

QSet<QString> ServerSyncService::staleOf(const Json& reply, bool ownBaseOnly) {
    QSet<QString> out;
    forEachRejected(reply, [&out, ownBaseOnly](const QString& name, const QString& reason) {
        if (reason == QLatin1String("base_changed") || (!ownBaseOnly && reason == QLatin1String("change_refused")))
            out.insert(name);
    });
    return out;
}

// Request bodies are built outside the coroutines (GCC 12 cannot keep brace-initialised JSON in a
// coroutine frame).
Json ServerSyncService::identityBody() const {
    Json body = Json::object();
    body["workspace_id"] = json::str(workspaceId().value_or(QString()));
    body["device_id"] = json::str(deviceId().value_or(QString()));
    return body;
}

QList<std::pair<QString, QString>> ServerSyncService::identityQuery() const {
    return {{QStringLiteral("workspace_id"), workspaceId().value_or(QString())},
            {QStringLiteral("device_id"), deviceId().value_or(QString())}};
}

// The key's base as a shared text (null: none), read on the outbox's worker.
QCoro::Task<SyncOutbox::SharedText> ServerSyncService::sharedBase(QString db, QString key) {
    auto read = outbox_.baseAsync(std::move(db), std::move(key));
    std::optional<std::string> base = co_await std::move(read);
    co_return base ? store::sharedText(std::move(*base)) : nullptr;
}

// ---- Client ---------------------------------------------------------------------------------

ServerSyncService::ServerSyncService(LocalStore& store, SyncOutbox& outbox, SyncAuth& auth)
    : store_(store), outbox_(outbox), auth_(auth) {
    writeListener_ = store_.addWriteListener([this](const LocalWrite& write) { onLocalWrite(write); });
    wipeListener_ = store_.addWipeListener([this] {
        outbox_.clear();
        unconfirmed_.clear();
        unsure_.clear();
        lastPushes_.clear();
    });
    setAsideListener_ = store_.addSetAsideListener([this](const SetAsideText& text) {
        if (text.source != QLatin1String("stored")) return;
        // The key was emptied: without a base, the next merge of it drops nothing of the server's.
        outbox_.clearBase(text.db, text.key);
        unconfirmed_.erase(text.db + u'/' + text.key);
        if (Preferences* p = prefs()) p->setString(QString::fromLatin1(fullPullKey), timetext::localIso(store_.now()));
    });
}

ServerSyncService::~ServerSyncService() {
    *alive_ = false;
    store_.removeListener(writeListener_);
    store_.removeListener(wipeListener_);
    store_.removeListener(setAsideListener_);
}

void ServerSyncService::onLocalWrite(const LocalWrite& write) {
    // The store wrote the key's pending mark with the change: a push that fails leaves the key
    // pending for a later flush.
    outbox_.refreshCount();
    pushBlobAsync(write.db, write.key);
}

Preferences* ServerSyncService::prefs() const { return store_.environment().preferences; }

void ServerSyncService::init(const QString& baseUrl) {
    auto& slot = client_;
    if (!slot) {
        slot = std::make_unique<HttpClient>(baseUrl, HttpTimeouts{connectTimeout, sendTimeout, receiveTimeout});
    } else {
        slot->setBaseUrl(baseUrl);
    }
}

void ServerSyncService::init(const AppConfig& config) { init(config.syncBase()); }

void ServerSyncService::initAuth() { auth_.attach(client()); }

HttpClient& ServerSyncService::client() {
    if (!client_) init(QString());
    return *client_;
}

void ServerSyncService::shutdown() {
    client_.reset();
    pull_.reset();
    flush_.reset();
}

// ---- Identity -------------------------------------------------------------------------------

void ServerSyncService::setIdentity(const QString& workspace, const QString& device) {
    identity_ = SyncIdentity{workspace, device, QStringLiteral("desktop")};
}

std::optional<QString> ServerSyncService::workspaceId() const {
    return identity_ ? std::optional<QString>(identity_->workspace) : std::nullopt;
}

std::optional<QString> ServerSyncService::deviceId() const {
    return identity_ ? std::optional<QString>(identity_->device) : std::nullopt;
}

std::optional<QString> ServerSyncService::platform() const {
    return identity_ ? std::optional<QString>(identity_->platform) : std::nullopt;
}

bool ServerSyncService::isReady() const {
    return identity_ && !identity_->workspace.isEmpty() && !identity_->device.isEmpty();
}

void ServerSyncService::resetForLogout() {
    ++generation_;
    pulledOnce_ = false;
    dropWaiting();
    pushingChanges_ = false;
    unsure_.clear();
    lastPushes_.clear();
    unconfirmed_.clear();
    staleBases_.clear();
    rejected_.clear();
    tooLarge_.clear();
    pushFailed_ = false;
    identity_.reset();
    if (Preferences* p = prefs()) {
        p->remove(QString::fromLatin1(lastSyncKey));
        p->remove(QString::fromLatin1(initialPushDoneKey));
        p->remove(QString::fromLatin1(memberKey));
        p->remove(QString::fromLatin1(fullPullKey));
    }
}

// ---- Server time ----------------------------------------------------------------------------

QByteArray sync_parts::dateHeader(const HttpResponse& response) {
    for (const auto& [name, value] : response.headers)
        if (name.compare("Date", Qt::CaseInsensitive) == 0) return value;
    return {};
}

std::optional<timetext::Instant> sync_parts::httpDate(const QByteArray& text) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*(?:[A-Za-z]{3},\\s*)?(\\d{1,2}) ([A-Za-z]{3}) (\\d{4}) (\\d{2}):(\\d{2}):(\\d{2}) (?:GMT|UTC|\\+0000)\\s*$"));
    const auto m = form.match(QString::fromLatin1(text));
    if (!m.hasMatch()) return std::nullopt;
    static const QStringList months{QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
                                    QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
                                    QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    const int month = static_cast<int>(months.indexOf(m.captured(2).toLower())) + 1;
    const QDate date(m.captured(3).toInt(), month, m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (month < 1 || !date.isValid() || !time.isValid()) return std::nullopt;
    return timetext::Instant{QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() * 1000};
}

void ServerSyncService::noteServerTime(const HttpResponse& response) {
    const auto server = sync_parts::httpDate(sync_parts::dateHeader(response));
    if (!server) return;
    // The header is cut to the second: the server's time lies somewhere in that second.
    const qint64 offset = server->microsSinceEpoch + 500000 - store_.now().microsSinceEpoch;
    const qint64 held = store_.serverOffset();
    if (store_.serverOffsetKnown() && std::abs(offset - held) <= 1500000) return;
    store_.setServerOffset(offset);
}

// ---- Whether the server holds this device's changes ----------------------------------------------

QCoro::Task<ServerSyncService::HeldCheck> ServerSyncService::pullAndCheckHeld() {
    HeldCheck out;
    if (!isReady()) co_return out;
    const std::shared_ptr<bool> alive = alive_;
    const quint64 generation = generation_;
    // A pull under way may have asked before our last push landed: ours asks after it.
    while (auto running = pull_) {
        co_await sync_parts::FlightWait{running};
        if (!*alive || generation != generation_) co_return out;
    }
    out.pulled = co_await pullFlight({}, {}, false);
    if (!*alive || generation != generation_) {
        out.pulled = false;
        co_return out;
    }
    for (const SyncOutbox::PendingKey& key : outbox_.pending()) out.pending << key.db + u'/' + key.key;
    out.pending.sort();
    out.rejected = QStringList(rejected_.begin(), rejected_.end());
    out.rejected.sort();
    co_return out;
}
