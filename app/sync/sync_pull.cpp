// The pull: the blobs changed since the last pull, each checked against what its key holds here,
// taken where the key has no local change and merged where it has one, the lists told to the
// pulled-list hook, and then the flush (sync_push.cpp).

#include "sync/server_sync_parts.h"

#include "net/http_client.h"
#include "platform/preferences.h"
#include "storage/local_store.h"
#include "storage/text_shape.h"
#include "store/list_store.h"
#include "store/memory_release.h"
#include "store/row_sync.h"
#include "store/row_text.h"
#include "store/store_error.h"
#include "sync/pulled_records_check.h"
#include "sync/sync_merge.h"
#include "sync/sync_outbox.h"
#include "utils/freed_memory.h"
#include "utils/json_read.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/time_text.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace {

// Whether two JSON texts hold the same values, the members of a map in any order.
bool sameValue(const Json& a, const Json& b) {
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto member = a.begin(); member != a.end(); ++member) {
            const auto other = b.find(member.key());
            if (other == b.end() || !sameValue(member.value(), *other)) return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

bool sameMembers(const std::string& a, const std::string& b) {
    const std::optional<Json> left = json::parse(a);
    const std::optional<Json> right = json::parse(b);
    return left && right && sameValue(*left, *right);
}

// A map (JSON object) text of a key whose members merge one by one without counters: taken whole,
// its members added on one side and missing on the other are kept by the merge.
bool membersMergeAlone(const std::string& key, const std::string& pulled) {
    if (text_shape::looksLike(pulled) != text_shape::Shape::map) return false;
    const store::FieldRules& rules = store::fieldRulesFor(key);
    return rules.counters.empty() && rules.counterMaps.empty() && rules.recordLists.empty() && rules.entryLists.empty();
}

using kavlo::books::isDatabaseName;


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

QCoro::Task<bool> ServerSyncService::pullAndPushNow() {
    if (!isReady()) co_return false;
    const std::shared_ptr<bool> alive = alive_;
    const bool pulled = co_await pullFlight({}, {}, false);
    if (!*alive) co_return false;
    if (!pulled) co_return false;
    co_await flushFlight(true, true);
    co_return *alive;
}

QCoro::Task<bool> ServerSyncService::pullFlight(ApplyBlob apply, LocalTime localTime, bool thenFlush) {
    if (!isReady()) co_return false;
    qCDebug(kavloSync).noquote() << (pull_ ? "pull asked; joins the one under way" : "pull asked");
    if (auto running = pull_) co_return co_await sync_parts::FlightWait{running};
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

        QList<std::pair<QString, QString>> query = identityQuery();
        query.append({QStringLiteral("since"), since});
        // A push of ours whose answer never came: the server is asked for this device's own texts
        // too (a server may leave them out otherwise), so that its text is met if it was stored.
        const quint64 asked = ++pullsAsked_;
        if (!unsure_.empty()) query.append({QStringLiteral("own"), QStringLiteral("1")});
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
        const QByteArray serverDate = sync_parts::dateHeader(response);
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
        if (!sync_parts::isSuccess(reply)) co_return false;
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
        const auto serverNow = sync_parts::httpDate(serverDate);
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
        // A lost push that this pull, asked after it, did not bring back never reached the server:
        // its keys, still pending, go again. When every one was met, the push was taken after all.
        const std::size_t unsureBefore = unsure_.size();
        const std::size_t notStored =
            std::erase_if(unsure_, [asked](const auto& entry) { return entry.second.pullsAsked < asked; });
        if (unsureMet_ > 0 && notStored == 0 && unsure_.empty()) pushFailed_ = false;
        if (unsureBefore > 0 || unsureMet_ > 0)
            qCInfo(kavloSync).noquote() << "a lost push settled:" << unsureMet_ << "texts found on the server," << notStored << "to send again";
        unsureMet_ = 0;
        pulledOnce_ = true;
        if (thenFlush) flushAfterPull();  // not awaited
        co_return true;
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "the pull failed:" << e.what();
        co_return false;
    }
}

// ---- Applying what a pull brought -----------------------------------------------------------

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
    // Lists of removed rows first: a list merged after them knows every removal they tell.
    std::stable_partition(blobs->begin(), blobs->end(), [](const Json& blob) {
        const std::string* key = blob.is_object() ? textMember(blob, "key") : nullptr;
        return key && store::isTombstoneKey(*key);
    });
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
        const QString name = db + u'/' + key;

        // A text of our own coming back brings nothing of another device's: it is told apart
        // (`sentBack`) before anything else is read of it. While its push is on its way, the server
        // took the text we sent, which is what the key here started from when the push left: it
        // becomes the key's base, and the push's answer clears the key. Once the server's answer
        // took it, it is the key's base already and the key's text here holds all it holds, even
        // when the key was changed again since: nothing is merged, stored or told (a busy shop's
        // sales list, pushed after every sale, would be merged into itself each time).
        if (const auto sending = sending_.find(name); sending != sending_.end()) {
            if (sending->second.text && sentBack(*sending->second.text, *data, *timeText)) {
                sending->second.landed = true;
                outbox_.setBase(db, key, data);
                continue;
            }
            // Another text after ours: the server holds that one now, merged below.
            if (sending->second.landed) sending->second.superseded = true;
        }
        // The text of a push of ours whose answer never came: the server took it, as the answer
        // would have said. It is the key's base (remembered as ours), the key is clear unless
        // written since, and it is not sent again. Another text there instead is merged below as
        // any other device's.
        if (const auto lost = unsure_.find(name); lost != unsure_.end()) {
            const Unsure sent = std::move(lost->second);
            unsure_.erase(lost);
            if (sentBack(sent.text, *data, *timeText)) {
                ++unsureMet_;
                rejected_.remove(name);
                tooLarge_.remove(name);
                outbox_.markTaken(db, key, data, sent.updatedAt, sent.text);
                continue;
            }
        }
        if (const auto own = outbox_.ownBase(db, key); own && sentBack(*own, *data, *timeText)) {
            qCDebug(kavloSync).noquote() << "pull:" << key << "is our own text the server took; nothing to merge";
            continue;
        }
        // A text that is not what the key holds (an object where a list belongs, a number out of
        // range, a text nested too deep) never replaces the local text: it is kept aside.
        QElapsedTimer step;  // this blob's steps, for the debug log
        step.start();
        // A list the store holds is merged row by row by the store whatever its marks say: the rows
        // carry what each side has seen (store/row_sync.h), so a change of ours the pulled text
        // lacks (another device's push that never saw ours replaced it on the server) is kept and
        // sent again. A key with a local change is merged from its base, read while the text is
        // checked; one without has its stored rows for base.
        const bool listText = text_shape::looksLike(*data) == text_shape::Shape::list;
        const bool pendingHere = outbox_.pendingTime(db, key).has_value();
        std::shared_ptr<SyncOutbox::BaseRead> earlyBase;
        if (toStore && listText && pendingHere) earlyBase = outbox_.startBaseRead(db, key);
        // What the list hook reads of the pulled text alone runs beside the store's write or merge;
        // for a list with a local change (merged below) it starts now, beside the check too (and is
        // dropped if the text does not fit).
        std::shared_ptr<void> ahead;
        const auto readAhead = [this, &ahead, listText](const QString& d, const QString& k, const SyncOutbox::SharedText& text) {
            if (pulledListHook_ && pulledListAhead_ && listText && !ahead) ahead = pulledListAhead_(d, k, text);
        };
        if (earlyBase) readAhead(db, key, data);
        // A big list is split once: by the check, and the store's merge below takes the split.
        std::shared_ptr<store::ScannedRows> pulledRows;
        bool fits = co_await fitsKey(db, key, *data, toStore && listText ? &pulledRows : nullptr);
        if (!*alive || generation != generation_) co_return false;
        // A list that empties records held here (a sale cut to its id) is kept aside in the same way.
        if (fits && listText) {
            auto emptying = pulled_check::emptiesLocalRecords(store_.byName(db).lists(), key, data, pulledRows);
            fits = !co_await std::move(emptying);
            if (!*alive || generation != generation_) co_return false;
        }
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
        // left its pull before ours arrived: until that cannot happen any more, a text other than a
        // list (which the store merges by what each side has seen) is ours again when the pulled
        // one is the very text our push replaced.
        const auto unsure = unconfirmed_.find(name);
        const bool racing = unsure != unconfirmed_.end() && racedText(*data);
        const SyncOutbox::SharedText racingBase = racing ? unsure->second.base : nullptr;

        LocalDb& store = store_.byName(db);
        if (toStore && listText) {
            const std::optional<std::string> start = store.lists().textStart(key);
            if (start && text_shape::looksLike(*start) == text_shape::Shape::list) {
                // The outbox is read for this key now, as the blob is applied: a local write made
                // while the pull was on the way is merged, never overwritten.
                const bool pending = outbox_.pendingTime(db, key).has_value();
                if (!pending) {
                    // The very text the key holds (our own, or one taken before) needs no merge.
                    if (const auto local = localTime(db, key); local && holdsPulled(db, key, *data, *local, *t)) continue;
                }
                // The merged text must stay newer than the server's copy on every device.
                const timetext::Instant stamp = store_.stampAfter(*t);
                store::ListStore::MergeStamps stamps{isoOfKind(stamp, utc && stamp.microsSinceEpoch == t->microsSinceEpoch + 1000), tText};
                readAhead(db, key, data);
                SyncOutbox::SharedText base;
                if (pending) {
                    auto read = earlyBase ? outbox_.takeBase(std::move(earlyBase)) : sharedBase(db, key);
                    base = co_await std::move(read);
                }
                if (!*alive || generation != generation_) co_return false;
                qCDebug(kavloSync).noquote() << "pull:" << key << "base read in" << step.restart() << "ms";
                std::optional<store::ListStore::MergeOutcome> outcome;
                try {
                    auto task = store.lists().mergePulled(key, std::move(base), data, std::move(stamps), std::move(pulledRows), !pending);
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
                        if (!pending) outbox_.refreshCount();  // the merge marked the key
                    } else {
                        outbox_.markSynced(db, key, data, tText);
                    }
                    if (outcome->written) store_.remoteChange().raise(key);
                    noteAppliedList(db, key, data);
                    continue;
                }
            }
        }

        // The outbox is read for this key now, as the blob is applied: a local write made while the
        // pull was on the way is merged, never overwritten.
        const bool pending = outbox_.pendingTime(db, key).has_value();
        if (!pending && racing) {
            auto differs = storedTextDiffers(db, key, data);
            const bool otherText = co_await std::move(differs);
            if (!*alive || generation != generation_) co_return false;
            const bool stale = racingBase ? *racingBase == *data : data->empty();
            // Another device's map pushed over ours may never have seen it (a first write of the
            // key made on each device, or a server that keeps the last write): its members are
            // merged with ours from the text our push replaced, so neither device's members are
            // lost. Only maps whose members merge as they stand: a counter both texts moved from
            // different bases would count a move twice.
            bool mergeMembers = false;
            if (!stale && membersMergeAlone(*keyText, *data)) {
                // Merged only when ours holds a member the pulled map lacks: a map that holds them
                // all (in another order) is taken as it is, so both devices end on one text.
                const std::optional<std::string> ours = store.lists().text(key);
                if (ours) {
                    const std::string merged = SyncMerge::merge(
                        *keyText, racingBase ? std::optional<std::string>(*racingBase) : std::nullopt, *ours, *data);
                    mergeMembers = !sameMembers(merged, *data);
                }
            }
            if (otherText && (stale || mergeMembers) && !outbox_.pendingTime(db, key))
                outbox_.markPending(db, key, localTime(db, key).value_or(tText));
        }
        // An object whose parts carry what they have seen (the dated lots) is merged like a list
        // whatever its marks say: a pulled text that lacks a change of ours (another device's push
        // that never saw it replaced ours on the server) keeps it, and the key goes out again.
        const bool byParts = toStore && SyncMerge::mergesByParts(*keyText, *data);
        // A serial counter never goes back: it is merged (to the higher) whatever its marks say.
        if (!outbox_.pendingTime(db, key) && !SyncMerge::isSerialCounter(*keyText)) {
            // Without a local change the server's text is the newer one (a push of ours it has not
            // answered yet keeps the key pending, and one it took is `racing` above): the local
            // text stays only when it is that very text, never because a clock says it is newer.
            if (const auto local = localTime(db, key); local && holdsPulled(db, key, *data, *local, *t)) continue;
        }
        if (!outbox_.pendingTime(db, key) && !SyncMerge::isSerialCounter(*keyText) && !byParts) {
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

        if (toStore) {
            // Merged with the text the key holds inside the write's own transaction: a local write
            // committed while the base was read (a sale's serial, on a worker) is merged, never
            // written over.
            auto reading = mergeBase(db, key, racing, racingBase, data);
            const SyncOutbox::SharedText base = co_await std::move(reading);
            if (!*alive || generation != generation_) co_return false;
            bool mergedWithOurs = false;
            // An object merged by parts (the dated lots: tens of thousands of lots) is merged on a
            // worker, from the text the key holds now; the write below takes that merge unless a
            // local write came in meanwhile.
            using Merged = std::shared_ptr<const std::pair<std::string, std::string>>;  // stored text, merge
            Merged ahead;
            if (byParts) {
                auto holding = store.lists().textAsync(key);
                std::optional<store::ListStore::PushText> held = co_await std::move(holding);
                if (!*alive || generation != generation_) co_return false;
                if (held && held->text != *data) {
                    auto work = [stored = std::move(held->text), k = *keyText, base, data]() mutable -> Merged {
                        std::string merged = SyncMerge::merge(k, base ? std::optional<std::string>(*base) : std::nullopt, stored, *data);
                        return std::make_shared<const std::pair<std::string, std::string>>(std::move(stored), std::move(merged));
                    };
                    ahead = co_await offthread::run(std::move(work));
                    if (!*alive || generation != generation_) co_return false;
                }
            }
            const auto merge = [&](const std::optional<std::string>& stored) -> store::ListStore::TextMerge {
                if (!stored || *stored == *data) return {*data, tText};
                mergedWithOurs = true;
                std::string merged =
                    ahead && ahead->first == *stored
                        ? ahead->second
                        : SyncMerge::merge(*keyText, base ? std::optional<std::string>(*base) : std::nullopt, *stored, *data);
                if (merged == *data) return {std::move(merged), tText};
                // The merged text must stay newer than the server's copy on every device.
                const timetext::Instant after = store_.stampAfter(*t);
                return {std::move(merged), isoOfKind(after, utc && after.microsSinceEpoch == t->microsSinceEpoch + 1000)};
            };
            const store::ListStore::MergeOutcome outcome = store.lists().mergeText(key, *data, merge);
            outbox_.setBase(db, key, data);
            if (mergedWithOurs) unconfirmed_.erase(name);
            outbox_.refreshCount();  // the merge set or cleared the key's mark
            if (outcome.written) store_.remoteChange().raise(key);
            noteAppliedList(db, key, data);
            continue;
        }
        // A caller's own apply: merged with the text read here.
        const auto local = store.lists().text(key);  // the stored text itself, bookkeeping and all
        if (!local) {
            write(db, key, *data, tText);
            outbox_.markSynced(db, key, data);
        } else if (*local == *data) {
            outbox_.markSynced(db, key, data);
        } else {
            auto reading = mergeBase(db, key, racing, racingBase, data);
            const SyncOutbox::SharedText base = co_await std::move(reading);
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

QCoro::Task<SyncOutbox::SharedText> ServerSyncService::mergeBase(QString db, QString key, bool racing,
                                                                 SyncOutbox::SharedText racingBase,
                                                                 SyncOutbox::SharedText pulled) {
    if (racing && racingBase) co_return racingBase;
    auto read = sharedBase(db, key);
    SyncOutbox::SharedText ours = co_await std::move(read);
    if (!racing) co_return ours;
    // Our push made the key, so it raced nothing of ours; the pulled text is merged from the text we
    // pushed when it grew from it (another device pulled ours, then wrote): from no base at all, the
    // uses both sides counted would not add up. One made apart is merged from no base.
    co_return ours && SyncMerge::holdsAllOf(*pulled, *ours) ? ours : nullptr;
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
    const auto text = store_.byName(db).lists().text(key);
    return text && *text == pulled;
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

// ---- The outbox of an earlier release ---------------------------------------------------------

// Installations that synced before the outbox existed: rows written after the last pull were
// never pushed, so they become pending once.
void ServerSyncService::migrateOutboxOnce(const std::optional<QString>& lastSync) {
    if (outbox_.meta()) return;
    if (lastSync) {
        if (const auto since = timetext::parseIso(*lastSync)) {
            for (const QString& name :
                 {kavlo::books::mainDatabase(), kavlo::books::institutionDatabase(), kavlo::books::personalDatabase()}) {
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
