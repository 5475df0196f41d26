#include "sync/server_sync_service.h"

#include "platform/preferences.h"
#include "net/http_client.h"
#include "storage/local_store.h"
#include "store/list_store.h"
#include "store/memory_release.h"
#include "store/row_text.h"
#include "store/store_error.h"
#include "net/sync_auth.h"
#include "sync/sync_merge.h"
#include "sync/sync_outbox.h"
#include "storage/text_shape.h"
#include "utils/app_config.h"
#include "utils/json_read.h"
#include "utils/freed_memory.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/time_text.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <cstdlib>
#include <memory>

namespace {

using Query = QList<std::pair<QString, QString>>;

const QString kMain = QStringLiteral("kavlo");
const QString kInstitution = QStringLiteral("institution");
const QString kPersonal = QStringLiteral("personal");

using kavlo::books::isDatabaseName;

}  // namespace

// A pull or a flush under way, and the callers waiting for its result.
struct ServerSyncService::Flight {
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

// Counts a request or background task for `busy()` while it lives; a task that outlives its
// service leaves the count alone.
struct ServerSyncService::BusyMark {
    explicit BusyMark(ServerSyncService& s) : service(s), alive(s.alive_) { ++service.busy_; }
    ~BusyMark() {
        if (*alive) --service.busy_;
    }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;
    ServerSyncService& service;
    std::shared_ptr<bool> alive;
};

// Holds this device's turn to push while it lives; handing it back clears the texts on their way
// and lets the next waiter take the turn.
struct ServerSyncService::PushTurn {
    PushTurn(ServerSyncService& s) : service(s), alive(s.alive_), flight(s.pushTurn_) {}
    ~PushTurn() {
        if (*alive) {
            service.sending_.clear();
            if (service.pushTurn_ == flight) service.pushTurn_.reset();
        }
        if (flight) flight->finish(true);
    }
    PushTurn(const PushTurn&) = delete;
    PushTurn& operator=(const PushTurn&) = delete;
    ServerSyncService& service;
    std::shared_ptr<bool> alive;
    std::shared_ptr<Flight> flight;
};

namespace {

struct FlightWait {
    std::shared_ptr<ServerSyncService::Flight> flight;
    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
    bool await_resume() const noexcept { return flight->result; }
};

bool isSuccess(const std::optional<Json>& reply) {
    if (!reply || !reply->is_object()) return false;
    const Json* success = json::field(*reply, "success");
    return success && success->is_boolean() && success->get<bool>();
}

// The reply of a push: the decoded object, or nothing when the push failed. A success status whose
// body is not a JSON object, or whose "success" is not true, counts as a failure too (a proxy's
// page, a cut-off answer, a server that refused the request): a key is cleared from the outbox
// only on an answer in which the sync server says it took the push.
std::optional<Json> pushReply(const HttpResponse& response) {
    if (!response.ok()) return std::nullopt;
    auto reply = response.jsonObject();
    if (!isSuccess(reply)) {
        if (reply) qCWarning(kavloSync).noquote() << "the sync server did not take a push:" << QString::fromStdString(json::dump(*reply));
        return std::nullopt;
    }
    return reply;
}

Json emptyDevices() {
    Json out = Json::object();
    out["devices"] = Json::array();
    return out;
}


// A time text with a zone ("Z" or an offset) is written back in UTC; one without stays local.
bool hasZone(const QString& text) {
    static const QRegularExpression zone(QStringLiteral("T.*(Z|z|[+-]\\d{2}(:?\\d{2})?)$"));
    return zone.match(text.trimmed()).hasMatch();
}

QString isoOfKind(timetext::Instant t, bool utc) { return utc ? timetext::utcIso(t) : timetext::localIso(t); }

// Length of the well-formed UTF-8 sequence at `i` (no overlong forms, no surrogates, nothing
// above U+10FFFF), or 0.
std::size_t utf8Sequence(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

std::optional<unsigned> hex4(std::string_view text, std::size_t i) {
    if (i + 4 > text.size()) return std::nullopt;
    unsigned v = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
        const char c = text[k];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
    }
    return v;
}

// The end (one past the closing quote) of the JSON string that opens at `i`, and whether it is a
// well-formed string: valid UTF-8, no raw control character, known escapes, surrogates in pairs.
std::pair<std::size_t, bool> scanString(std::string_view text, std::size_t i) {
    bool good = true;
    std::size_t k = i + 1;
    while (k < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (c == '"') return {k + 1, good};
        if (c == '\\') {
            if (k + 1 >= text.size()) return {text.size(), false};
            const char e = text[k + 1];
            if (e != 'u') {
                if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) good = false;
                k += 2;
                continue;
            }
            const auto unit = hex4(text, k + 2);
            if (!unit) {
                good = false;
                k += 2;
                continue;
            }
            k += 6;
            if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
                good = false;  // a low half without its high half
            } else if (*unit >= 0xD800 && *unit <= 0xDBFF) {
                const auto low = k + 1 < text.size() && text[k] == '\\' && text[k + 1] == 'u' ? hex4(text, k + 2) : std::nullopt;
                if (low && *low >= 0xDC00 && *low <= 0xDFFF) k += 6;
                else good = false;  // a high half without its low half
            }
            continue;
        }
        if (c < 0x20) {
            good = false;
            ++k;
            continue;
        }
        const std::size_t n = utf8Sequence(text, k);
        if (n == 0) {
            good = false;
            ++k;
        } else {
            k += n;
        }
    }
    return {text.size(), false};
}

// What a string that is not well formed becomes in a pull reply: this mark and its bytes in
// base64, so the blob that holds it is set aside with its bytes kept (the table of unreadable texts
// and the backup export hold only well-formed text).
constexpr std::string_view kUndecodable = "kavlo-undecodable-base64:";

bool undecodable(const std::string* text) { return text && std::string_view(*text).starts_with(kUndecodable); }

// The reply text with every string that is not well formed replaced by its encoded bytes (above),
// so that one bad text spoils only the blob that holds it instead of the whole reply. Everything
// outside strings is left as it is for the JSON reader to judge.
std::string withBadStringsAsNull(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '"') {
            out.push_back(text[i++]);
            continue;
        }
        const auto [end, good] = scanString(text, i);
        if (good) {
            out.append(text.substr(i, end - i));
        } else {
            const std::string_view inner = text.substr(i + 1, end > i + 1 && text[end - 1] == '"' ? end - i - 2 : end - i - 1);
            out.push_back('"');
            out.append(kUndecodable);
            out.append(QByteArray(inner.data(), static_cast<qsizetype>(inner.size())).toBase64().toStdString());
            out.push_back('"');
        }
        i = end;
    }
    return out;
}

// The decoded object of a pull reply, read so that a malformed text inside one blob does not
// make the whole reply unreadable.
std::optional<Json> pullReplyObject(const HttpResponse& response) {
    if (response.body.isEmpty()) return std::nullopt;
    // Read where it lies (a big shop's answer is 160 MB), as HttpResponse::jsonObject reads it, each
    // whole list unescaped once straight into its text.
    if (auto reply = json::parseWithLongTexts(std::string_view(response.body.constData(), static_cast<std::size_t>(response.body.size())));
        reply && reply->is_object())
        return reply;
    auto parsed = json::parse(withBadStringsAsNull(
        std::string_view(response.body.constData(), static_cast<std::size_t>(response.body.size()))));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

// The time of an HTTP "Date" header ("Sun, 06 Nov 1994 08:49:37 GMT"), or nothing.
std::optional<timetext::Instant> httpDate(const QByteArray& text) {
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

QByteArray dateHeader(const HttpResponse& response) {
    for (const auto& [name, value] : response.headers)
        if (name.compare("Date", Qt::CaseInsensitive) == 0) return value;
    return {};
}

QString blobLabel(const Json& blob) {
    const Json* db = json::field(blob, "db_name");
    const Json* key = json::field(blob, "key");
    const auto part = [](const Json* v) {
        return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QStringLiteral("?");
    };
    return part(db) + u'/' + part(key);
}

const std::string* textMember(const Json& blob, const char* name) {
    const Json* f = json::field(blob, name);
    return f && f->is_string() ? &f->get_ref<const std::string&>() : nullptr;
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
    if (baseDigest) blob["base_sha256"] = json::str(*baseDigest);
    return blob;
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

// ---- Client ---------------------------------------------------------------------------------

ServerSyncService::ServerSyncService(LocalStore& store, SyncOutbox& outbox, SyncAuth& auth)
    : store_(store), outbox_(outbox), auth_(auth) {
    writeListener_ = store_.addWriteListener([this](const LocalWrite& write) { onLocalWrite(write); });
    wipeListener_ = store_.addWipeListener([this] {
        outbox_.clear();
        unconfirmed_.clear();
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

// Request bodies are built outside the coroutines (GCC 12 cannot keep brace-initialised JSON in a
// coroutine frame).
Json ServerSyncService::identityBody() const {
    Json body = Json::object();
    body["workspace_id"] = json::str(workspaceId().value_or(QString()));
    body["device_id"] = json::str(deviceId().value_or(QString()));
    return body;
}

Json ServerSyncService::pushBody(const std::vector<SyncBlob>& blobs, std::size_t from, std::size_t count) const {
    Json body = identityBody();
    Json list = Json::array();
    for (std::size_t i = from; i < from + count && i < blobs.size(); ++i) list.push_back(blobs[i].toJson());
    body["blobs"] = std::move(list);
    return body;
}

QCoro::Task<Json> ServerSyncService::pushBodyAsync(const std::vector<SyncBlob>& blobs, std::size_t from,
                                                   std::size_t count) const {
    Json identity = identityBody();  // read here: the identity may change while the worker runs
    // The texts are copied into the body on a worker: a big list's copy would hold the UI thread.
    auto make = [identity = std::move(identity), &blobs, from, count]() mutable {
        Json list = Json::array();
        for (std::size_t i = from; i < from + count && i < blobs.size(); ++i) list.push_back(blobs[i].toJson());
        identity["blobs"] = std::move(list);
        return std::move(identity);
    };
    co_return co_await offthread::run(std::move(make));
}

QCoro::Task<SyncOutbox::SharedText> ServerSyncService::sharedBase(QString db, QString key) {
    auto read = outbox_.baseAsync(std::move(db), std::move(key));
    std::optional<std::string> base = co_await std::move(read);
    co_return base ? store::sharedText(std::move(*base)) : nullptr;
}

QList<std::pair<QString, QString>> ServerSyncService::identityQuery() const {
    return {{QStringLiteral("workspace_id"), workspaceId().value_or(QString())},
            {QStringLiteral("device_id"), deviceId().value_or(QString())}};
}

void ServerSyncService::noteAnswer(const std::vector<SyncBlob>& blobs, std::size_t from, std::size_t count,
                                   const QSet<QString>& rejected) {
    for (std::size_t i = from; i < from + count && i < blobs.size(); ++i) {
        const QString name = blobs[i].name();
        if (rejected.contains(name)) {
            rejected_.insert(name);
        } else {
            rejected_.remove(name);
        }
        tooLarge_.remove(name);
    }
}

void ServerSyncService::noteRefusal(const std::vector<SyncBlob>& blobs, std::size_t from, std::size_t count,
                                    const HttpResponse& response) {
    if (response.status != 413) return;
    for (std::size_t i = from; i < from + count && i < blobs.size(); ++i) tooLarge_.insert(blobs[i].name());
    qCWarning(kavloSync) << "the sync server refused a push for its size; its keys stay pending";
}

// Installations that synced before the outbox existed: rows written after the last pull were
// never pushed, so they become pending once.
void ServerSyncService::migrateOutboxOnce(const std::optional<QString>& lastSync) {
    if (outbox_.meta()) return;
    if (lastSync) {
        if (const auto since = timetext::parseIso(*lastSync)) {
            for (const QString& name : {kMain, kInstitution, kPersonal}) {
                try {
                    for (const Json& row : store_.byName(name).exportAllWithTimestamps()) {
                        const QString time = json::text(row, "updated_at");
                        const auto t = timetext::parseIso(time);
                        if (t && *t > *since) outbox_.markPending(name, json::text(row, "key"), time);
                    }
                } catch (const std::exception& e) {
                    qCWarning(kavloSync).noquote() << "marking changes since the last sync failed:" << e.what();
                    // this database ends here; the next one still runs
                }
            }
        }
    }
    outbox_.setMeta(timetext::localIso(store_.now()));
}

QCoro::Task<bool> ServerSyncService::fitsKey(const QString& db, const QString& key, const std::string& pulled,
                                             std::shared_ptr<store::ScannedRows>* rows) {
    const std::optional<std::string> start = store_.byName(db).lists().textStart(key);
    const std::optional<std::string_view> local = start ? std::optional<std::string_view>(*start) : std::nullopt;
    // Up to here a text is read in a few milliseconds; a bigger one is read off the UI thread.
    constexpr std::size_t kReadOffThreadFrom = 1 << 20;
    if (pulled.size() < kReadOffThreadFrom) co_return text_shape::fits(pulled, local);
    const std::optional<std::string> localStart = start;
    // A pulled list mostly holds the stored rows in their order: those are taken by their bytes.
    const store::ImagePtr like = text_shape::looksLike(pulled) == text_shape::Shape::list
                                     ? store_.byName(db).lists().rowsInMemory(key)
                                     : nullptr;
    const bool wantRows = rows != nullptr;
    auto check = [&pulled, localStart, like, wantRows]() -> std::pair<bool, std::shared_ptr<store::ScannedRows>> {
        std::vector<std::string_view> likeRows;
        if (like) likeRows = like->rows.flat();
        std::optional<store::ScannedRows> split;
        const bool fit = text_shape::fits(pulled, localStart ? std::optional<std::string_view>(*localStart) : std::nullopt,
                                          like ? &likeRows : nullptr, wantRows ? &split : nullptr);
        return {fit, split ? std::make_shared<store::ScannedRows>(std::move(*split)) : nullptr};
    };
    auto [fit, split] = co_await QtConcurrent::run(std::move(check));
    if (rows) *rows = std::move(split);
    co_return fit;
}

QCoro::Task<bool> ServerSyncService::storedTextDiffers(QString db, QString key, SyncOutbox::SharedText text) {
    // Read on a worker: on the UI thread reading a big list's text (150 MB) stops the window for
    // a second, and comparing it for a few tens of milliseconds more.
    auto read = store_.byName(db).lists().textAsync(std::move(key));
    std::optional<store::ListStore::PushText> local = co_await std::move(read);
    if (!local) co_return false;
    constexpr std::size_t kCompareOffThreadFrom = 1 << 20;
    if (local->text.size() < kCompareOffThreadFrom) co_return local->text != *text;
    auto compare = [held = std::move(local->text), text]() mutable {
        const bool differs = held != *text;
        store::releaseText(held);
        return differs;
    };
    co_return co_await offthread::run(std::move(compare));
}

void ServerSyncService::setAsideBlob(const Json& blob, const QString& db, const QString& key) {
    try {
        const std::string* data = textMember(blob, "data");
        store_.setAsidePulled(isDatabaseName(db) ? db : kavlo::books::mainDatabase(), key, data ? *data : json::dump(blob));
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "keeping a pulled text aside failed:" << e.what();
    }
}

// Applies the blobs of a successful pull reply in their order, skipping the ones that are not well
// formed or do not fit their key (kept aside). False only when "blobs" is not a list; store errors
// are thrown.
QCoro::Task<bool> ServerSyncService::applyPulled(Json reply, const ApplyBlob& apply, const LocalTime& localTime) {
    Json* blobs = reply.is_object() ? &reply["blobs"] : nullptr;
    if (!blobs || blobs->is_null()) co_return true;
    if (!blobs->is_array()) co_return false;
    const std::shared_ptr<bool> alive = alive_;
    // A sign-out while a text is read or merged ends the pull: nothing more is applied.
    const quint64 generation = generation_;
    // Without a caller's apply the pull writes to the store, which then merges lists itself.
    const bool toStore = !apply;
    const auto write = [this, &apply](const QString& db, const QString& key, const std::string& text, const QString& time) {
        if (apply) {
            apply(db, key, text, time);
        } else {
            applyToStore(db, key, text, time);
        }
    };
    for (Json& blob : *blobs) {
        // A malformed blob is skipped with a log line and kept aside; the other blobs of the reply
        // still apply, so one bad text on the server cannot stop this device's sync for good.
        const auto skip = [this, &blob](const char* why) {
            qCWarning(kavloSync).noquote() << "skipping a malformed pulled blob" << blobLabel(blob) << ":" << why;
            const std::string* db = textMember(blob, "db_name");
            const std::string* key = textMember(blob, "key");
            setAsideBlob(blob, db ? QString::fromStdString(*db) : QString(), key ? QString::fromStdString(*key) : QString());
        };
        if (!blob.is_object()) {
            skip("not an object");
            continue;
        }
        const std::string* dbText = textMember(blob, "db_name");
        const std::string* keyText = textMember(blob, "key");
        const std::string* dataText = textMember(blob, "data");
        const std::string* timeText = textMember(blob, "updated_at");
        if (!dbText || !keyText || !dataText || !timeText) {
            skip("a member is missing or not a well-formed text");
            continue;
        }
        if (undecodable(dbText) || undecodable(keyText) || undecodable(dataText) || undecodable(timeText)) {
            skip("a member holds bytes that are not well-formed text");
            continue;
        }
        if (keyText->empty()) {
            skip("empty key");
            continue;
        }
        QString remoteTime = QString::fromStdString(*timeText);
        auto t = timetext::parseIso(remoteTime);
        if (!t) {
            skip("unreadable updated_at");
            continue;
        }
        if (const timetext::Instant taken = takenTime(*t); taken.microsSinceEpoch != t->microsSinceEpoch) {
            qCInfo(kavloSync).noquote() << "a pulled text is dated beyond the server's time; taken as dated now:" << blobLabel(blob);
            t = taken;
            remoteTime = timetext::localIso(taken);
        }
        const QString db = QString::fromStdString(*dbText);
        if (!isDatabaseName(db)) continue;
        const QString key = QString::fromStdString(*keyText);
        // The text leaves the reply (which this pull owns) without a copy: a big list's text is
        // shared with the workers that check, merge and store it, and freed by the last of them.
        const SyncOutbox::SharedText data =
            store::sharedText(std::move(blob["data"].get_ref<std::string&>()));
        // A text that is not what the key holds (an object where a list belongs, a number out of
        // range, a text nested too deep) never replaces the local text: it is kept aside.
        QElapsedTimer step;  // this blob's steps, for the debug log
        step.start();
        // A list with a local change is merged from its base: the base is read while the text is
        // checked (taken only if the merge below comes to read it).
        const bool listText = text_shape::looksLike(*data) == text_shape::Shape::list;
        std::shared_ptr<SyncOutbox::BaseRead> earlyBase;
        if (toStore && listText && outbox_.pendingTime(db, key)) earlyBase = outbox_.startBaseRead(db, key);
        // What the list hook reads of the pulled text alone runs beside the store's write or merge;
        // for a list with a local change (merged below) it starts now, beside the check too (and is
        // dropped if the text does not fit). Not for our own push coming back: nothing is merged.
        std::shared_ptr<void> ahead;
        const auto readAhead = [this, &ahead, listText](const QString& d, const QString& k, const SyncOutbox::SharedText& text) {
            if (pulledListHook_ && pulledListAhead_ && listText && !ahead) ahead = pulledListAhead_(d, k, text);
        };
        if (earlyBase && !sending_.count(db + u'/' + key)) readAhead(db, key, data);
        // A big list is split once: by the check, and the store's merge below takes the split.
        std::shared_ptr<store::ScannedRows> pulledRows;
        const bool fits = co_await fitsKey(db, key, *data, toStore && listText ? &pulledRows : nullptr);
        if (!*alive || generation != generation_) co_return false;
        qCDebug(kavloSync).noquote() << "pull:" << key << "of" << data->size() << "bytes checked in" << step.restart() << "ms";
        if (!fits) {
            qCWarning(kavloSync).noquote() << "a pulled text does not fit its key; kept aside:" << blobLabel(blob);
            try {
                store_.setAsidePulled(db, key, *data);
            } catch (const std::exception& e) {
                qCWarning(kavloSync).noquote() << "keeping a pulled text aside failed:" << e.what();
            }
            continue;
        }
        const auto noteAppliedList = [this, &ahead](const QString& d, const QString& k, const SyncOutbox::SharedText& text) {
            if (pulledListHook_ && text_shape::looksLike(*text) == text_shape::Shape::list)
                appliedLists_.push_back({d, k, text, std::move(ahead)});
        };
        const bool utc = hasZone(remoteTime);
        const QString tText = isoOfKind(*t, utc);

        // A text of ours the server took may have been replaced by another device's push that
        // left its pull before ours arrived: until that cannot happen any more, a different text
        // of the key is merged from the base our push started from, so neither edit is lost.
        const QString name = db + u'/' + key;
        const auto unsure = unconfirmed_.find(name);
        const bool racing = unsure != unconfirmed_.end();
        const SyncOutbox::SharedText racingBase = racing ? unsure->second.base : nullptr;
        // The base the key's merge starts from: our push's when racing, else the outbox's.

        // Our own push coming back before its answer: the server took the text we sent, which is
        // what the key here started from when the push left. It brings nothing of another device's,
        // so nothing is merged (merged from the older base, every counter the push moved would
        // count twice); it is the key's base, and the push's answer clears the key.
        if (const auto sending = sending_.find(name); sending != sending_.end()) {
            if (sentBack(*sending->second.blob, *data, *timeText)) {
                sending->second.landed = true;
                outbox_.setBase(db, key, data);
                continue;
            }
            // Another text after ours: the server holds that one now, merged below.
            if (sending->second.landed) sending->second.superseded = true;
        }

        // The outbox is read for this key now, as the blob is applied: a local write made while the
        // pull was on the way is merged, never overwritten.
        const bool pending = outbox_.pendingTime(db, key).has_value();
        if (!pending && racing) {
            auto differs = storedTextDiffers(db, key, data);
            const bool otherText = co_await std::move(differs);
            if (!*alive || generation != generation_) co_return false;
            // A list is merged row by row from a base made for the race (listRacingBase). Any other
            // text is ours again only when the pulled one is the text our push replaced (a push that
            // never saw ours); otherwise it is the newer one and is taken below.
            const bool list = text_shape::looksLike(*data) == text_shape::Shape::list;
            const bool stale = racingBase ? *racingBase == *data : data->empty();
            if (otherText && (list || stale) && !outbox_.pendingTime(db, key))
                outbox_.markPending(db, key, localTime(db, key).value_or(tText));
        }
        if (!outbox_.pendingTime(db, key)) {
            // Without a local change the server's text is the newer one (a push of ours it has not
            // answered yet keeps the key pending, and one it took is `racing` above): the local
            // text stays only when it is that very text, never because a clock says it is newer.
            if (const auto local = localTime(db, key); local && holdsPulled(db, key, *data, *local, *t)) continue;
            if (!toStore) {
                write(db, key, *data, tText);
                outbox_.setBase(db, key, data);
                noteAppliedList(db, key, data);
                continue;
            }
            // Written on a worker, and only while the key has no local change: a save made while
            // the text is on its way marks the key, and the text is then merged below instead.
            readAhead(db, key, data);
            bool written = false;
            try {
                auto task = store_.byName(db).lists().putTextIfNotPending(key, data, tText);
                written = co_await std::move(task);
            } catch (const StoreError& e) {
                qCWarning(kavloSync).noquote() << "storing a pulled text failed:" << e.what();
                throw;
            }
            if (!*alive || generation != generation_) co_return false;
            if (written) {
                outbox_.setBase(db, key, data);
                store_.remoteChange().raise(key);
                noteAppliedList(db, key, data);
                continue;
            }
        }

        LocalDb& store = store_.byName(db);
        // A list with local changes is merged row by row by the store, off the UI thread; the
        // whole-text merge below stays for other texts and for a list the store cannot read.
        if (toStore && text_shape::looksLike(*data) == text_shape::Shape::list) {
            const std::optional<std::string> start = store.lists().textStart(key);
            if (start && text_shape::looksLike(*start) == text_shape::Shape::list) {
                // The merged text must stay newer than the server's copy on every device.
                const timetext::Instant stamp = store_.stampAfter(*t);
                store::ListStore::MergeStamps stamps{isoOfKind(stamp, utc && stamp.microsSinceEpoch == t->microsSinceEpoch + 1000), tText};
                readAhead(db, key, data);
                SyncOutbox::SharedText base = racingBase;
                auto read = earlyBase ? outbox_.takeBase(std::move(earlyBase)) : sharedBase(db, key);
                SyncOutbox::SharedText own = co_await std::move(read);
                if (racing) {
                    base = co_await listRacingBase(std::move(base), std::move(own), data);
                } else {
                    base = std::move(own);
                }
                if (!*alive || generation != generation_) co_return false;
                qCDebug(kavloSync).noquote() << "pull:" << key << "base read in" << step.restart() << "ms";
                std::optional<store::ListStore::MergeOutcome> outcome;
                try {
                    auto task = store.lists().mergePulled(key, std::move(base), data, std::move(stamps), std::move(pulledRows));
                    outcome = co_await std::move(task);
                } catch (const StoreError& e) {
                    qCWarning(kavloSync).noquote() << "merging a pulled list in the store failed:" << e.what();
                }
                if (!*alive || generation != generation_) co_return false;
                qCDebug(kavloSync).noquote() << "pull:" << key << "merged in the store in" << step.restart() << "ms";
                if (outcome) {
                    unconfirmed_.erase(name);
                    if (outcome->pending) {
                        outbox_.setBase(db, key, data);
                    } else {
                        outbox_.markSynced(db, key, data, tText);
                    }
                    if (outcome->written) store_.remoteChange().raise(key);
                    noteAppliedList(db, key, data);
                    continue;
                }
            }
        }
        const auto local = store.getString(key);
        if (!local) {
            write(db, key, *data, tText);
            outbox_.markSynced(db, key, data);
        } else if (*local == *data) {
            outbox_.markSynced(db, key, data);
        } else {
            SyncOutbox::SharedText base = racingBase;
            if (!racing) {
                auto read = sharedBase(db, key);
                base = co_await std::move(read);
            }
            if (!*alive || generation != generation_) co_return false;
            const std::string merged = SyncMerge::merge(
                *keyText, base ? std::optional<std::string>(*base) : std::nullopt, *local, *data);
            outbox_.setBase(db, key, data);
            unconfirmed_.erase(name);
            if (merged == *data) {
                write(db, key, *data, tText);
                outbox_.markSynced(db, key, data);
            } else {
                // The merged text must stay newer than the server's copy on every device.
                const timetext::Instant after = store_.stampAfter(*t);
                const QString stamp = isoOfKind(after, utc && after.microsSinceEpoch == t->microsSinceEpoch + 1000);
                write(db, key, merged, stamp);
                outbox_.markPending(db, key, localTime(db, key).value_or(stamp));
            }
        }
        noteAppliedList(db, key, data);
    }
    co_return true;
}

QCoro::Task<bool> ServerSyncService::pullOnce(ApplyBlob apply, LocalTime localTime, bool thenFlush) {
    try {
        const std::shared_ptr<bool> alive = alive_;
        const quint64 generation = generation_;
        Preferences* p = prefs();
        const std::optional<QString> lastSync =
            p ? p->getString(QString::fromLatin1(lastSyncKey)) : std::nullopt;
        migrateOutboxOnce(lastSync);
        const std::optional<QString> fullPull = p ? p->getString(QString::fromLatin1(fullPullKey)) : std::nullopt;
        const QString since = fullPull ? QString::fromLatin1(firstSince) : lastSync.value_or(QString::fromLatin1(firstSince));
        // Taken before the request: the next pull asks from here, less the margin, when the
        // server's answer does not say what time it is on the server.
        const timetext::Instant started = store_.now();

        Query query = identityQuery();
        query.append({QStringLiteral("since"), since});
        QElapsedTimer phase;  // the pull's steps, for the debug log
        phase.start();
        HttpRequest request;
        request.path = QStringLiteral("/pull");
        request.query = std::move(query);
        // The answer (a big shop's is 160 MB) is parsed where the network thread wrote it.
        request.bodyInPlace = true;
        HttpResponse response = co_await client().send(std::move(request));
        qCDebug(kavloSync).noquote() << "pull: answer of" << response.body.size() << "bytes in" << phase.restart() << "ms";
        if (!*alive || generation != generation_ || !isReady()) co_return false;
        if (!response.ok()) {
            noteEviction(response);
            co_return false;
        }
        noteServerTime(response);
        const QByteArray serverDate = dateHeader(response);
        // The reply carries whole lists (a big shop's sales are 150 MB): read off the UI thread,
        // and its text goes with the worker, which frees it.
        auto read = [answer = std::move(response)]() mutable {
            QElapsedTimer took;
            took.start();
            std::optional<Json> parsed = pullReplyObject(answer);
            const qint64 parsing = took.restart();
            // The answer's pages go back in steps (a free in one go holds up the UI thread too).
            if (answer.bodyBuffer) {
                const auto size = static_cast<std::size_t>(answer.body.size());
                answer.body.clear();  // a view of the buffer: it goes first
                store::releasePages(answer.bodyBuffer.data(), size);
                answer.bodyBuffer.reset();
            } else if (answer.body.isDetached()) {
                store::releasePages(const_cast<char*>(answer.body.constData()), static_cast<std::size_t>(answer.body.size()));
            }
            answer.body.clear();
            qCDebug(kavloSync).noquote() << "pull: answer parsed in" << parsing << "ms, its pages given back in" << took.elapsed() << "ms";
            return parsed;
        };
        std::optional<Json> reply = co_await offthread::run(std::move(read));
        if (!*alive || generation != generation_) co_return false;
        qCDebug(kavloSync).noquote() << "pull: answer read in" << phase.restart() << "ms";
        if (!isSuccess(reply)) co_return false;
        appliedLists_.clear();
        auto applying = applyPulled(std::move(*reply), apply, localTime);
        reply.reset();
        const bool applied = co_await std::move(applying);
        if (!*alive || generation != generation_) co_return false;
        qCDebug(kavloSync).noquote() << "pull: texts applied in" << phase.restart() << "ms";
        if (!applied) co_return false;
        co_await tellPulledLists();
        if (!*alive || generation != generation_) co_return false;
        qCDebug(kavloSync).noquote() << "pull: pulled lists settled in" << phase.restart() << "ms";

        // The server picks the blobs of a pull by its own clock, so the next `since` is read from
        // that clock (the answer's Date); a device clock that runs ahead would skip changes.
        const auto serverNow = httpDate(serverDate);
        if (!serverNow) qCInfo(kavloSync) << "the pull's answer carries no server time; the device clock is used";
        const auto margin = std::chrono::duration_cast<std::chrono::microseconds>(pullSinceMargin);
        const timetext::Instant next{serverNow.value_or(started).microsSinceEpoch - margin.count()};
        if (Preferences* now = prefs()) {
            now->setString(QString::fromLatin1(lastSyncKey), timetext::utcIso(next));
            // Asked again while this pull was on the way: the next pull asks for everything too.
            if (fullPull && now->getString(QString::fromLatin1(fullPullKey)) == fullPull)
                now->remove(QString::fromLatin1(fullPullKey));
        }
        // A push that raced one of ours has reached the server by now (a request gives up long
        // before the margin), and this pull or an earlier one brought it.
        std::erase_if(unconfirmed_, [&next](const auto& entry) { return entry.second.serverMicros < next.microsSinceEpoch; });
        pulledOnce_ = true;
        if (thenFlush) flushAfterPull();  // not awaited
        co_return true;
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "the pull failed:" << e.what();
        co_return false;
    }
}

std::vector<std::pair<std::size_t, std::size_t>> ServerSyncService::changeBatches(const std::vector<QString>& changeTimes,
                                                                                   std::size_t cap) {
    std::vector<std::pair<std::size_t, std::size_t>> batches;
    std::size_t from = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < changeTimes.size();) {
        std::size_t end = i + 1;
        while (end < changeTimes.size() && changeTimes[end] == changeTimes[i]) ++end;
        const std::size_t change = end - i;
        if (count > 0 && count + change > cap) {
            batches.emplace_back(from, count);
            from = i;
            count = 0;
        }
        count += change;
        i = end;
    }
    if (count > 0) batches.emplace_back(from, count);
    return batches;
}

QCoro::Task<> ServerSyncService::flushOnce(bool afterPull) {
    const std::shared_ptr<bool> alive = alive_;
    try {
        const quint64 generation = generation_;
        // A push the server refused because another device's text reached it first ("base_changed")
        // is pulled, merged and sent again, a few times; what is still refused waits for the next
        // sync.
        for (int round = 0;; ++round) {
            // A push replaces the server's whole text: what the server got since the last pull is
            // merged into the pending keys first (the pull's own rules), then the merged texts go.
            if (!afterPull || round > 0) {
                const bool pulled = co_await pullFlight({}, {}, false);
                if (!*alive || generation != generation_) co_return;
                if (!pulled) {
                    pushFailed_ = true;
                    co_return;  // everything stays pending
                }
            }
            // The texts are read once no other push of ours is on its way.
            const bool turn = co_await takePushTurn();
            if (!turn || !*alive || generation != generation_) co_return;
            PushTurn holding(*this);
            const std::vector<SyncOutbox::PendingMark> marks = outbox_.pendingMarks();
            // The bases are named before the texts are read: a pull that merges in between leaves a
            // text newer than the base it names, which the server refuses (and the next round sends
            // again), never one older than it.
            std::vector<SyncOutbox::PendingKey> keys;
            for (const SyncOutbox::PendingMark& mark : marks) keys.push_back(mark.key);
            auto readDigests = outbox_.baseDigestsAsync(std::move(keys));
            const std::map<QString, QString> baseDigests = co_await std::move(readDigests);
            if (!*alive || generation != generation_) co_return;
            std::vector<SyncBlob> blobs;
            std::vector<QString> changeTimes;  // each blob's pending time: equal times are one change
            for (const SyncOutbox::PendingMark& mark : marks) {
                const SyncOutbox::PendingKey& pending = mark.key;
                if (!isDatabaseName(pending.db)) continue;
                std::optional<store::ListStore::PushText> text;
                bool readable = true;
                try {
                    // Built off this thread: a big list's whole text is made only here.
                    auto task = store_.byName(pending.db).lists().textAsync(pending.key);
                    text = co_await std::move(task);
                } catch (const std::exception& e) {
                    qCWarning(kavloSync).noquote() << "reading a pending key for the flush failed:" << e.what();
                    readable = false;  // unreadable now: the key stays pending for the next flush
                }
                if (!*alive || generation != generation_) co_return;
                if (!readable) continue;
                if (!text) {
                    outbox_.markSynced(pending.db, pending.key, std::string());
                    continue;
                }
                SyncBlob blob{pending.db, pending.key, std::move(text->text), std::move(text->updatedAt), std::nullopt};
                nameBase(blob, baseDigests);
                blobs.push_back(std::move(blob));
                changeTimes.push_back(mark.time);
            }
            bool stale = false;
            // A batch ends only between two changes: the server stores each push whole, so no other
            // device pulls a sale without its stock (a change above the cap goes alone, whole).
            const std::vector<std::pair<std::size_t, std::size_t>> batches = changeBatches(changeTimes, flushBatchSize);
            for (const std::pair<std::size_t, std::size_t>& range : batches) {
                const std::size_t from = range.first;
                const std::size_t batch = range.second;
                // The bases the pushes start from are read on the outbox's worker while the body is
                // made on another.
                std::vector<QCoro::Task<SyncOutbox::SharedText>> bases;
                for (std::size_t i = from; i < from + batch && i < blobs.size(); ++i)
                    bases.push_back(sharedBase(blobs[i].dbName, blobs[i].key));
                auto making = pushBodyAsync(blobs, from, batch);
                Json body = co_await std::move(making);
                std::vector<SyncOutbox::SharedText> sentFrom;
                for (auto& base : bases) sentFrom.push_back(co_await std::move(base));
                if (!*alive || generation != generation_) co_return;
                noteSending(blobs, from, batch);
                const HttpResponse response = co_await client().postJson(QStringLiteral("/push"), std::move(body));
                if (!*alive || generation != generation_) co_return;
                const bool applied = co_await pullsApplied();
                if (!applied || generation != generation_) co_return;
                const std::map<QString, Sending> sent = std::exchange(sending_, {});
                const auto reply = pushReply(response);
                if (!reply) {
                    pushFailed_ = true;
                    noteEviction(response);
                    noteRefusal(blobs, from, batch, response);
                    co_return;  // this batch and every later one stay pending
                }
                if (takeAnswer(*reply, blobs, from, batch, std::move(sentFrom), sent, response)) stale = true;
            }
            pushFailed_ = false;
            if (!stale || round + 1 >= staleRetries) break;
        }
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "flushing the outbox failed:" << e.what();
        if (*alive) pushFailed_ = true;
    }
}

void ServerSyncService::nameBase(SyncBlob& blob, const std::map<QString, QString>& digests) const {
    const QString name = blob.name();
    const auto digest = digests.find(name);
    if (digest == digests.end()) return;
    if (const auto stale = staleBases_.find(name);
        stale != staleBases_.end() && stale->second.times >= 3 && stale->second.digest == digest->second)
        return;
    blob.baseDigest = digest->second;
}

bool ServerSyncService::takeAnswer(const Json& reply, std::vector<SyncBlob>& blobs, std::size_t from, std::size_t count,
                                   std::vector<SyncOutbox::SharedText> sentFrom, const std::map<QString, Sending>& sent,
                                   const HttpResponse& response) {
    const QSet<QString> rejected = rejectedOf(reply);
    const QSet<QString> stale = staleOf(reply);
    const QSet<QString> ownBaseChanged = staleOf(reply, true);
    const Json* checked = json::field(reply, "base_checked");
    const bool baseChecked = checked && checked->is_boolean() && checked->get<bool>();
    noteAnswer(blobs, from, count, rejected - stale);
    for (std::size_t i = from; i < from + count && i < blobs.size(); ++i) {
        SyncBlob& blob = blobs[i];
        const QString name = blob.name();
        if (stale.contains(name)) {
            if (!ownBaseChanged.contains(name)) continue;  // refused with another blob of its push
            // Refused again for the same base: the pulls since did not bring the server's text of
            // the key (it reached the server before the pulls' window), so the next pull asks for
            // everything; refused once more after that, the key's next push names no base (the
            // server then takes it as it takes any push), so no key is held back for good.
            StaleBase& again = staleBases_[name];
            again.times = again.digest == blob.baseDigest ? again.times + 1 : 1;
            again.digest = blob.baseDigest;
            if (again.times == 2) {
                if (Preferences* p = prefs()) p->setString(QString::fromLatin1(fullPullKey), timetext::localIso(store_.now()));
            }
            continue;
        }
        staleBases_.erase(name);
        if (rejected.contains(name)) continue;
        // A server that checked the base took a text merged from its own copy: no push of another
        // device can replace it unmerged, so the key is not raced (see `unconfirmed_`).
        if (!(baseChecked && blob.baseDigest)) notePushed(blob, std::move(sentFrom[i - from]), response);
        else noteServerTime(response);
        // A pull met this text on the server and then a later one there: that one is the key's
        // base now (the pull merged it), not ours.
        if (const auto s = sent.find(name); s != sent.end() && s->second.superseded) continue;
        // The text becomes the base without a copy; the outbox's worker frees it.
        const QString time = blob.updatedAt;
        outbox_.markSynced(blob.dbName, blob.key, store::sharedText(std::move(blob.data)), time);
    }
    return !stale.isEmpty();
}

QCoro::Task<> ServerSyncService::pushChangesTask() {
    const std::shared_ptr<bool> alive = alive_;
    BusyMark busy(*this);
    const quint64 generation = generation_;
    pushingChanges_ = true;
    int staleRounds = 0;
    try {
        while (!changeKeys_.empty()) {
            // Every key written since the last push goes in this one: the lists of one change
            // (one transaction of the store) always leave together, and the server stores a
            // push whole, so no other device ever pulls half a change.
            std::vector<std::pair<QString, QString>> keys = std::move(changeKeys_);
            changeKeys_.clear();
            changeNames_.clear();
            // As for the flush: the server's newer texts are merged in before ours replace them.
            const bool pulled = co_await pullFlight({}, {}, false);
            if (!*alive || generation != generation_) co_return;
            if (!pulled) {
                pushFailed_ = true;
                break;  // the keys stay pending for the flush
            }
            // The texts are read once no other push of ours (a flush) is on its way.
            const bool turn = co_await takePushTurn();
            if (!turn || !*alive || generation != generation_) co_return;
            PushTurn holding(*this);
            QElapsedTimer phase;  // the push's steps, for the debug log
            phase.start();
            std::vector<SyncBlob> blobs;
            // The texts are read one after the other; a save in between would send one list of a
            // change with the other of an older one. They are read again until none changed
            // while they were read.
            for (bool stable = false; !stable;) {
                blobs.clear();
                // The bases are named before the texts are read (as for the flush).
                std::vector<SyncOutbox::PendingKey> named;
                for (const auto& [db, key] : keys) named.push_back({db, key});
                auto readDigests = outbox_.baseDigestsAsync(std::move(named));
                const std::map<QString, QString> baseDigests = co_await std::move(readDigests);
                if (!*alive || generation != generation_) co_return;
                for (const auto& [db, key] : keys) {
                    if (!outbox_.pendingTime(db, key)) continue;  // the server holds it already
                    // The key's text as it is now, built off this thread (a big list's text is
                    // built for the push only, not for every save).
                    auto task = store_.byName(db).lists().textAsync(key);
                    std::optional<store::ListStore::PushText> text = co_await std::move(task);
                    if (!*alive || generation != generation_) co_return;
                    if (!text) continue;  // the flush drops it
                    SyncBlob blob{db, key, std::move(text->text), std::move(text->updatedAt), std::nullopt};
                    nameBase(blob, baseDigests);
                    blobs.push_back(std::move(blob));
                }
                stable = std::all_of(blobs.begin(), blobs.end(), [this](const SyncBlob& blob) {
                    return store_.byName(blob.dbName).lists().updatedAt(blob.key).value_or(QString()) == blob.updatedAt;
                });
                if (!stable) {
                    // What was written meanwhile joins this push.
                    for (auto& written : changeKeys_)
                        if (std::find(keys.begin(), keys.end(), written) == keys.end()) keys.push_back(written);
                    changeKeys_.clear();
                    changeNames_.clear();
                }
            }
            if (blobs.empty()) continue;
            qCDebug(kavloSync).noquote() << "push:" << blobs.size() << "texts read in" << phase.restart() << "ms";
            std::vector<QCoro::Task<SyncOutbox::SharedText>> bases;
            for (const SyncBlob& blob : blobs) bases.push_back(sharedBase(blob.dbName, blob.key));
            auto making = pushBodyAsync(blobs, 0, blobs.size());
            Json body = co_await std::move(making);
            std::vector<SyncOutbox::SharedText> sentFrom;
            for (auto& base : bases) sentFrom.push_back(co_await std::move(base));
            if (!*alive || generation != generation_) co_return;
            qCDebug(kavloSync).noquote() << "push: body and bases made in" << phase.restart() << "ms";
            noteSending(blobs, 0, blobs.size());
            const HttpResponse response = co_await client().postJson(QStringLiteral("/push"), std::move(body));
            if (!*alive || generation != generation_) co_return;
            qCDebug(kavloSync).noquote() << "push: encoded, sent and answered in" << phase.restart() << "ms";
            memory::giveBackFreedOnWorker();  // the body of a whole list and its encoding went
            const bool applied = co_await pullsApplied();
            if (!applied || generation != generation_) co_return;
            const std::map<QString, Sending> sent = std::exchange(sending_, {});
            const auto reply = pushReply(response);
            pushFailed_ = !reply;
            if (!reply) {
                noteEviction(response);
                noteRefusal(blobs, 0, blobs.size(), response);
                break;
            }
            std::vector<std::pair<QString, QString>> sentKeys;
            for (const SyncBlob& blob : blobs) sentKeys.emplace_back(blob.dbName, blob.key);
            if (takeAnswer(*reply, blobs, 0, blobs.size(), std::move(sentFrom), sent, response) && ++staleRounds < staleRetries) {
                // Another device's text reached the server first: this change goes again, merged
                // with it by the pull that starts the next turn of this loop.
                for (auto& written : sentKeys)
                    if (std::find(changeKeys_.begin(), changeKeys_.end(), written) == changeKeys_.end()) {
                        changeNames_.insert(written.first + u'/' + written.second);
                        changeKeys_.push_back(std::move(written));
                    }
            }
        }
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "pushing a change failed:" << e.what();
        if (*alive) pushFailed_ = true;
    }
    if (*alive) {
        pushingChanges_ = false;
        // After a failure the keys written meanwhile wait in the outbox for the flush.
        changeKeys_.clear();
        changeNames_.clear();
    }
}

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
    changeKeys_.clear();
    changeNames_.clear();
    pushingChanges_ = false;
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

// ---- Pull -----------------------------------------------------------------------------------

void ServerSyncService::applyToStore(const QString& db, const QString& key, const std::string& data,
                                     const QString& updatedAt) {
    store_.byName(db).setStringFromServer(key, data, updatedAt);
}

std::optional<QString> ServerSyncService::localTimeInStore(const QString& db, const QString& key) {
    return store_.byName(db).getUpdatedAt(key);
}

QCoro::Task<bool> ServerSyncService::pullAndMerge(ApplyBlob apply, LocalTime localTime) {
    return pullFlight(std::move(apply), std::move(localTime), true);
}

QCoro::Task<bool> ServerSyncService::pullFlight(ApplyBlob apply, LocalTime localTime, bool thenFlush) {
    if (!isReady()) co_return false;
    qCDebug(kavloSync).noquote() << (pull_ ? "pull asked; joins the one under way" : "pull asked");
    if (auto running = pull_) co_return co_await FlightWait{running};
    if (!localTime) localTime = [this](const QString& db, const QString& key) { return localTimeInStore(db, key); };
    const std::shared_ptr<bool> alive = alive_;
    auto flight = std::make_shared<Flight>();
    pull_ = flight;
    bool ok = false;
    {
        BusyMark busy(*this);
        ok = co_await pullOnce(std::move(apply), std::move(localTime), thenFlush);
    }
    qCDebug(kavloSync) << "pull ended, merged and applied:" << ok;
    memory::giveBackFreedOnWorker();  // the answer, its records and the merge's work went
    if (!*alive) {
        flight->finish(false);
        co_return false;
    }
    if (pull_ == flight) pull_.reset();
    flight->finish(ok);
    co_return ok;
}

QCoro::Task<SyncOutbox::SharedText> ServerSyncService::listRacingBase(SyncOutbox::SharedText before,
                                                                   SyncOutbox::SharedText pushed,
                                                                   SyncOutbox::SharedText pulled) {
    // Without the text our push sent (the outbox's base) the base it started from is all there is.
    if (!pushed) co_return before;
    auto make = [before, pushed, pulled]() -> SyncOutbox::SharedText {
        const std::string none = "[]";
        auto composed = SyncMerge::racingBase(before ? *before : none, *pushed, *pulled);
        if (!composed) return before;
        return store::sharedText(std::move(*composed));
    };
    co_return co_await offthread::run(std::move(make));
}

QCoro::Task<> ServerSyncService::tellPulledLists() {
    auto lists = std::move(appliedLists_);
    appliedLists_.clear();
    if (!pulledListHook_) co_return;
    const PulledList hook = pulledListHook_;
    for (AppliedList& list : lists) {
        try {
            co_await hook(list.db, list.key, std::move(list.text), std::move(list.ahead));
        } catch (const std::exception& e) {
            qCWarning(kavloSync).noquote() << "settling a pulled list failed:" << e.what();
        }
    }
}

void ServerSyncService::noteServerTime(const HttpResponse& response) {
    const auto server = httpDate(dateHeader(response));
    if (!server) return;
    // The header is cut to the second: the server's time lies somewhere in that second.
    const qint64 offset = server->microsSinceEpoch + 500000 - store_.now().microsSinceEpoch;
    const qint64 held = store_.serverOffset();
    if (store_.serverOffsetKnown() && std::abs(offset - held) <= 1500000) return;
    store_.setServerOffset(offset);
}

timetext::Instant ServerSyncService::takenTime(timetext::Instant pulled) const {
    const timetext::Instant now = store_.serverNow();
    const auto margin = std::chrono::duration_cast<std::chrono::microseconds>(futureMargin).count();
    return pulled.microsSinceEpoch > now.microsSinceEpoch + margin ? now : pulled;
}

bool ServerSyncService::holdsPulled(const QString& db, const QString& key, const std::string& pulled,
                                    const QString& localTime, timetext::Instant pulledTime) const {
    const auto local = timetext::parseIso(localTime);
    if (!local || local->microsSinceEpoch != pulledTime.microsSinceEpoch) return false;
    // A big text with our very stamp is our own push (or the text applied here) coming back.
    constexpr std::size_t kCompareUpTo = 1 << 20;
    if (pulled.size() >= kCompareUpTo) return true;
    const auto text = store_.byName(db).getString(key);
    return text && *text == pulled;
}

// ---- Pushes ---------------------------------------------------------------------------------

QCoro::Task<> ServerSyncService::flushPending() { return flushFlight(false); }

QCoro::Task<> ServerSyncService::flushAfterPull() { return flushFlight(true); }

QCoro::Task<> ServerSyncService::flushUnderWay() {
    if (auto running = flush_) co_await FlightWait{running};
}

void ServerSyncService::notePushed(const SyncBlob& blob, SyncOutbox::SharedText sentFrom,
                                   const HttpResponse& response) {
    noteServerTime(response);
    const QString name = blob.name();
    if (unconfirmed_.count(name)) return;  // the oldest base of an unsure key stays
    const auto serverTime = httpDate(dateHeader(response)).value_or(store_.serverNow());
    unconfirmed_[name] = Unconfirmed{std::move(sentFrom), serverTime.microsSinceEpoch};
}

QCoro::Task<bool> ServerSyncService::takePushTurn() {
    const std::shared_ptr<bool> alive = alive_;
    while (auto running = pushTurn_) {
        co_await FlightWait{running};
        if (!*alive) co_return false;
    }
    pushTurn_ = std::make_shared<Flight>();
    co_return true;
}

void ServerSyncService::noteSending(const std::vector<SyncBlob>& blobs, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count && i < blobs.size(); ++i) sending_[blobs[i].name()] = Sending{&blobs[i]};
}

bool ServerSyncService::sentBack(const SyncBlob& sent, const std::string& pulled, const std::string& pulledTime) {
    if (pulled.size() != sent.data.size()) return false;
    // The same instant, whichever way the server writes it back.
    const auto back = timetext::parseIso(QString::fromStdString(pulledTime));
    const auto ours = timetext::parseIso(sent.updatedAt);
    if (!back || !ours || back->microsSinceEpoch != ours->microsSinceEpoch) return false;
    // A big text with our push's very stamp and length is that push (as for a key's own text).
    constexpr std::size_t kCompareUpTo = 1 << 20;
    return pulled.size() >= kCompareUpTo || pulled == sent.data;
}

QCoro::Task<bool> ServerSyncService::pullsApplied() {
    const std::shared_ptr<bool> alive = alive_;
    while (auto running = pull_) {
        co_await FlightWait{running};
        if (!*alive) co_return false;
    }
    co_return true;
}

QCoro::Task<> ServerSyncService::flushFlight(bool afterPull) {
    if (!isReady() || !pulledOnce_ || holdFlushes_ > 0) co_return;
    if (auto running = flush_) {
        co_await FlightWait{running};
        co_return;
    }
    const std::shared_ptr<bool> alive = alive_;
    auto flight = std::make_shared<Flight>();
    flush_ = flight;
    {
        BusyMark busy(*this);
        co_await flushOnce(afterPull);
    }
    if (*alive && flush_ == flight) flush_.reset();
    flight->finish(true);
}

void ServerSyncService::pushBlobAsync(const QString& db, const QString& key) {
    if (!isReady() || !pulledOnce_) return;
    pushSingle(db, key);
}

void ServerSyncService::pushSingle(const QString& db, const QString& key) {
    if (!isReady() || !isDatabaseName(db)) return;
    const QString name = db + u'/' + key;
    if (!changeNames_.contains(name)) {
        changeNames_.insert(name);
        changeKeys_.emplace_back(db, key);
    }
    // One push of changes at a time: the one under way sends what was written meanwhile when it
    // ends. Otherwise the push starts on the next turn of the event loop, once the store has
    // announced every list of the transaction that wrote this one.
    if (pushingChanges_ || changeScheduled_) return;
    changeScheduled_ = true;
    ++busy_;  // counted from now: tests wait for the push that is about to start
    QTimer::singleShot(0, [this, alive = alive_] {
        if (!*alive) return;
        --busy_;
        changeScheduled_ = false;
        if (!pushingChanges_ && !changeKeys_.empty()) pushChangesTask();  // runs on by itself
    });
}

QCoro::Task<bool> ServerSyncService::pushOneNow(std::string data, QString updatedAt) {
    if (!isReady()) co_return false;
    const std::shared_ptr<bool> alive = alive_;
    BusyMark busy(*this);
    try {
        const quint64 generation = generation_;
        const SyncBlob blob{kMain, kavlo::books::keys::profileAvatar.name(), std::move(data), std::move(updatedAt), std::nullopt};
        Json body = pushBody({blob}, 0, 1);
        const HttpResponse response = co_await client().postJson(QStringLiteral("/push"), std::move(body));
        if (!*alive || generation != generation_) co_return false;
        const auto reply = pushReply(response);
        if (!reply) co_return false;
        const QSet<QString> rejected = rejectedOf(*reply);
        noteAnswer({blob}, 0, 1, rejected);
        if (rejected.contains(blob.name())) co_return false;
        outbox_.markSynced(blob.dbName, blob.key, blob.data, blob.updatedAt);
        co_return true;
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "pushing one key now failed:" << e.what();
        co_return false;
    }
}

bool ServerSyncService::initialPushNeeded() const {
    Preferences* p = prefs();
    return !(p && p->getBool(QString::fromLatin1(initialPushDoneKey)).value_or(false));
}

QCoro::Task<> ServerSyncService::initialPushWhenNeeded() {
    if (!isReady() || !initialPushNeeded()) co_return;
    const std::shared_ptr<bool> alive = alive_;
    const quint64 generation = generation_;
    const bool pushed = co_await pushWholeBooks();
    if (!*alive || generation != generation_) co_return;
    if (pushed) {
        if (Preferences* p = prefs()) p->setBool(QString::fromLatin1(initialPushDoneKey), true);
    }
}

QCoro::Task<bool> ServerSyncService::markWholeBooksPending() {
    const std::shared_ptr<bool> alive = alive_;
    const quint64 generation = generation_;
    using Listed = std::vector<store::ListStore::Pending>;
    for (const QString& name : {kMain, kPersonal, kInstitution}) {
        store::ListStore* lists = &store_.byName(name).lists();
        // The texts are built and dropped on a worker: a big shop's sales never reach this thread.
        auto listing = offthread::run([lists] {
            Listed keys;
            for (store::ListStore::Entry& entry : lists->exportAll()) {
                const std::string& text = entry.text;
                if (text.empty() || text == "[]" || text == "{}") continue;
                keys.push_back(store::ListStore::Pending{entry.key, entry.updatedAt});
                store::releaseText(entry.text);
            }
            return keys;
        });
        Listed keys = co_await std::move(listing);
        if (!*alive || generation != generation_) co_return false;
        for (const store::ListStore::Pending& key : keys) {
            if (outbox_.pendingTime(name, key.key)) continue;
            // A key with a base was exchanged with the server and not changed here since: the
            // server holds that text or a newer one, and nothing of ours is to send.
            auto read = outbox_.baseAsync(name, key.key);
            const bool exchanged = (co_await std::move(read)).has_value();
            if (!*alive || generation != generation_) co_return false;
            if (!exchanged && !outbox_.pendingTime(name, key.key)) outbox_.markPending(name, key.key, key.updatedAt);
        }
    }
    outbox_.refreshCount();
    co_return true;
}

QCoro::Task<bool> ServerSyncService::pushWholeBooks() {
    if (!isReady()) co_return false;
    const std::shared_ptr<bool> alive = alive_;
    BusyMark busy(*this);
    const quint64 generation = generation_;
    struct Hold {
        ServerSyncService& service;
        std::shared_ptr<bool> alive;
        bool held = true;
        void release() {
            if (held && *alive) --service.holdFlushes_;
            held = false;
        }
        ~Hold() { release(); }
    } hold{*this, alive};
    ++holdFlushes_;
    try {
        auto marking = markWholeBooksPending();
        if (!co_await std::move(marking)) co_return false;
        // The server's copy of every key comes back and is merged into ours, whenever it changed.
        if (Preferences* p = prefs()) p->setString(QString::fromLatin1(fullPullKey), timetext::localIso(store_.now()));
        // A pull already on its way asked before the marks and without the full pull: ours follows it.
        if (auto running = pull_) co_await FlightWait{running};
        if (!*alive || generation != generation_) co_return false;
        const bool pulled = co_await pullFlight({}, {}, false);
        if (!*alive || generation != generation_) co_return false;
        if (!pulled) {
            pushFailed_ = true;
            co_return false;  // nothing is sent over a copy we have not seen
        }
        hold.release();
        // A flush that was under way read its keys before the marks: a second one sends the rest.
        for (int round = 0; round < 2; ++round) {
            co_await flushFlight(true);
            if (!*alive || generation != generation_) co_return false;
            if (pushFailed_ || outbox_.pending().empty()) break;
        }
        co_return !pushFailed_ && rejected_.isEmpty() && outbox_.pending().empty();
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "pushing the whole books failed:" << e.what();
        co_return false;
    }
}

// ---- Eviction -------------------------------------------------------------------------------

std::optional<EvictionCause> ServerSyncService::evictionOf(const HttpResponse& response) {
    if (response.ok() || response.status == 0) return std::nullopt;
    const auto refusal = response.jsonObject();
    if (!refusal) return std::nullopt;
    if (!json::boolean(*refusal, "evicted") && json::text(*refusal, "message") != QLatin1String("device_evicted"))
        return std::nullopt;
    return json::text(*refusal, "reason") == QLatin1String("removed") ? EvictionCause::removed : EvictionCause::replaced;
}

void ServerSyncService::noteEviction(const HttpResponse& response) {
    const auto cause = evictionOf(response);
    if (!cause) return;
    evictionCause_ = *cause;
    qCInfo(kavloSync) << "the sync server says this device is no longer in its workspace";
    if (!onEvicted_) return;
    // Not from inside the pull or push that met it: the handler wipes the books they work on.
    QTimer::singleShot(0, [this, alive = alive_, cause = *cause] {
        if (*alive && onEvicted_) onEvicted_(cause);
    });
}

// ---- Device link ----------------------------------------------------------------------------

QString ServerSyncService::deviceLabel() const {
    const QString host = QSysInfo::machineHostName().trimmed();
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return platform().value_or(QString());
    return host;
}

bool ServerSyncService::wasWorkspaceMember() const {
    Preferences* p = prefs();
    return p && p->getBool(QString::fromLatin1(memberKey)).value_or(false);
}

QCoro::Task<LinkOutcome> ServerSyncService::linkDevice(bool claim) {
    if (!isReady()) co_return LinkOutcome::failed;
    const std::shared_ptr<bool> alive = alive_;
    BusyMark busy(*this);
    const quint64 generation = generation_;
    Json body = identityBody();
    body["platform"] = json::str(platform().value_or(QString()));
    body["os"] = "windows";
    body["claim"] = claim;
    body["device_name"] = json::str(deviceLabel());
    const HttpResponse response = co_await client().postJson(QStringLiteral("/link"), std::move(body));
    if (!*alive || generation != generation_) co_return LinkOutcome::failed;
    if (response.ok()) {
        if (!isSuccess(response.jsonObject())) co_return LinkOutcome::failed;
        if (Preferences* p = prefs()) p->setBool(QString::fromLatin1(memberKey), true);
        co_return LinkOutcome::ok;
    }
    if (response.status != 0) {
        if (const auto refusal = response.jsonObject()) {
            if (const auto cause = evictionOf(response)) {
                evictionCause_ = *cause;
                co_return LinkOutcome::evicted;
            }
        }
    }
    co_return LinkOutcome::failed;
}

QCoro::Task<Json> ServerSyncService::fetchLinkedDevices() {
    if (!isReady()) co_return emptyDevices();
    BusyMark busy(*this);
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
    BusyMark busy(*this);
    Json body = identityBody();
    body["target_device_id"] = json::str(targetDeviceId);
    HttpRequest request;
    request.method = "DELETE";
    request.path = QStringLiteral("/unlink");
    request.setHeader("Content-Type", "application/json");
    request.body = QByteArray::fromStdString(body.dump());
    const HttpResponse response = co_await client().send(std::move(request));
    co_return response.ok();
}
