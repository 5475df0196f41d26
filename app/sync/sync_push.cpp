// The pushes: one loop (`pushRounds`) sends every push of this device, and each kind of push hands
// it a plan of what differs: the push of changes (the keys one change wrote, read again until none
// changed meanwhile), the flush (every pending key, in requests of whole changes) and the profile
// picture's push (one given text, sent without a pull first). A change that wrote a big list
// gathers the changes after it for `bigListInterval`, and never leaves sooner than that after the
// list's last push began; a push whose answer never came is settled by a pull before anything is
// sent again.

#include "sync/server_sync_parts.h"

#include "net/http_client.h"
#include "platform/preferences.h"
#include "storage/local_store.h"
#include "storage/text_shape.h"
#include "store/list_store.h"
#include "store/memory_release.h"
#include "sync/sync_outbox.h"
#include "utils/freed_memory.h"
#include "utils/json_compact.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/time_text.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

using kavlo::books::isDatabaseName;

// The reply of a push: the decoded object, or nothing when the push failed. A success status whose
// body is not a JSON object, or whose "success" is not true, counts as a failure too (a proxy's
// page, a cut-off answer, a server that refused the request): a key is cleared from the outbox
// only on an answer in which the sync server says it took the push.
std::optional<Json> pushReply(const HttpResponse& response) {
    if (!response.ok()) return std::nullopt;
    auto reply = response.jsonObject();
    if (!sync_parts::isSuccess(reply)) {
        if (reply) qCWarning(kavloSync).noquote() << "the sync server did not take a push:" << QString::fromStdString(json::dump(*reply));
        return std::nullopt;
    }
    return reply;
}

}  // namespace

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

// ---- The push loop --------------------------------------------------------------------------

// What one round sends: its blobs, the requests they go in, and what the answers said.
struct ServerSyncService::PushRound {
    std::vector<SyncBlob> blobs;
    // Each request's blobs[first, first + count): whole changes, since the server stores each push
    // whole and no other device may pull a sale without its stock.
    std::vector<std::pair<std::size_t, std::size_t>> requests;
    QSet<QString> taken;          // the names the server took
    bool refusedForBase = false;  // some were refused for a base the server no longer holds
    // Its big body's buffer is offered back for the next push (`keepSpareBody`); `inBurst`: this
    // push gathered a list written again while it waited (changes keep coming).
    bool keepsBody = false;
    bool inBurst = false;
};

// What differs between the kinds of push; the loop does the rest the same way for each.
class ServerSyncService::PushPlan {
public:
    explicit PushPlan(ServerSyncService& service) : sync(service), alive(service.alive_), generation(service.generation_) {}
    virtual ~PushPlan() = default;
    PushPlan(const PushPlan&) = delete;
    PushPlan& operator=(const PushPlan&) = delete;

    // What the log names when the push fails.
    virtual const char* what() const = 0;
    // Before each round (counted from 0) and its pull: whether the round runs.
    virtual bool startRound(int round) = 0;
    // Whether the round first pulls what the server got since the last pull, merging it into the
    // pending keys: a push replaces the server's whole text.
    virtual bool pullsFirst(int round) const = 0;
    // The round's blobs and requests, read once this device's push turn is held. False when this
    // object went or the identity changed meanwhile.
    virtual QCoro::Task<bool> read(PushRound& round) = 0;
    // Every request of the round was answered; `again`: some blobs were refused for their base and
    // the retries (`staleRetries`) are not used up, so what they belong to goes again, merged by
    // the next round's pull.
    virtual void answered(const PushRound& round, bool again) = 0;
    // Whether a big body's buffer is kept for the next push: only where another push of the same
    // lists is likely soon (a change while sales keep coming), never for a one-off whole push.
    virtual bool keepsBody() const { return false; }
    virtual bool inBurst() const { return false; }

protected:
    bool gone() const { return !*alive || generation != sync.generation_; }

    ServerSyncService& sync;
    std::shared_ptr<bool> alive;
    quint64 generation;
};

QCoro::Task<bool> ServerSyncService::pushRounds(PushPlan& plan) {
    const std::shared_ptr<bool> alive = alive_;
    try {
        const quint64 generation = generation_;
        int refusedRounds = 0;
        for (int round = 0; plan.startRound(round); ++round) {
            if (plan.pullsFirst(round)) {
                const bool pulled = co_await pullFlight({}, {}, false);
                if (!*alive || generation != generation_) co_return false;
                if (!pulled) {
                    pushFailed_ = true;
                    co_return true;  // everything stays pending
                }
            }
            // The texts are read once no other push of ours is on its way, and once the server was
            // seen holding, or not, what a push whose answer never came sent.
            while (true) {
                const bool settled = co_await settleUnsure();
                if (!*alive || generation != generation_) co_return false;
                if (!settled) {
                    pushFailed_ = true;
                    co_return true;  // everything stays pending
                }
                const bool turn = co_await takePushTurn();
                if (!turn || !*alive || generation != generation_) co_return false;
                if (unsure_.empty()) break;
                PushTurn handBack(*this);  // a push lost while this one waited for its turn: settled first
            }
            PushTurn holding(*this);
            QElapsedTimer phase;  // the round's steps, for the debug log
            phase.start();
            PushRound sending;
            sending.keepsBody = plan.keepsBody();
            sending.inBurst = plan.inBurst();
            const bool read = co_await plan.read(sending);
            if (!read || !*alive || generation != generation_) co_return false;
            if (!sending.blobs.empty())
                qCDebug(kavloSync).noquote() << "push:" << sending.blobs.size() << "texts read in" << phase.elapsed() << "ms";
            for (const auto& [from, count] : sending.requests) {
                const std::optional<bool> answered = co_await sendPush(sending, from, count);
                if (!answered) co_return false;
                if (!*answered) co_return true;  // this request and every later one stay pending
            }
            pushFailed_ = false;
            plan.answered(sending, sending.refusedForBase && ++refusedRounds < staleRetries);
        }
        co_return true;
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << plan.what() << "failed:" << e.what();
        if (*alive) pushFailed_ = true;
        co_return true;
    }
}

QCoro::Task<std::optional<bool>> ServerSyncService::sendPush(PushRound& round, std::size_t from, std::size_t count) {
    const std::shared_ptr<bool> alive = alive_;
    const quint64 generation = generation_;
    std::vector<SyncBlob>& blobs = round.blobs;
    QElapsedTimer phase;  // the request's steps, for the debug log
    phase.start();
    // The bases the pushes of texts other than lists start from (see `notePushed`) are read on the
    // outbox's worker while the body is made on another. A list's is not: lists are merged by what
    // each row has seen, never raced, and a big shop's sales base is 150 MB.
    std::vector<std::optional<QCoro::Task<SyncOutbox::SharedText>>> bases;
    for (std::size_t i = from; i < from + count && i < blobs.size(); ++i) {
        if (racedText(blobs[i].data)) {
            bases.emplace_back(sharedBase(blobs[i].dbName, blobs[i].key));
        } else {
            bases.emplace_back(std::nullopt);
        }
    }
    if (spareTimer_) spareTimer_->stop();
    auto making = pushBodyAsync(blobs, from, count, std::exchange(spareBody_, {}));
    PushBody made = co_await std::move(making);
    std::vector<SyncOutbox::SharedText> sentFrom;
    for (auto& base : bases) sentFrom.push_back(base ? co_await std::move(*base) : nullptr);
    if (!*alive || generation != generation_) co_return std::nullopt;
    qCDebug(kavloSync).noquote() << "push: body and bases made in" << phase.restart() << "ms";
    if (!made.error.empty()) throw std::runtime_error(made.error);
    noteSending(blobs, from, count, std::move(made.own));
    const timetext::Instant began = store_.now();
    HttpRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/push");
    request.setHeader("Content-Type", "application/json");
    request.timeouts = pushTimeouts(client().timeouts(), made.body.size());
    request.body = std::move(made.body);
    if (round.keepsBody) {
        request.bodyBack = [this, alive, inBurst = round.inBurst](QByteArray body) {
            if (*alive) keepSpareBody(std::move(body), inBurst);
        };
    }
    const HttpResponse response = co_await client().send(std::move(request));
    if (!*alive || generation != generation_) co_return std::nullopt;
    qCDebug(kavloSync).noquote() << "push: encoded, sent and answered in" << phase.restart() << "ms";
    memory::giveBackFreedOnWorker();  // the body of whole lists and its encoding went
    const bool applied = co_await pullsApplied();
    if (!applied || generation != generation_) co_return std::nullopt;
    const std::map<QString, Sending> sent = std::exchange(sending_, {});
    const auto reply = pushReply(response);
    if (!reply) {
        pushFailed_ = true;
        noteEviction(response);
        noteRefusal(blobs, from, count, response);
        noteLost(blobs, from, count, sent, response, began);
        co_return false;
    }
    if (takeAnswer(*reply, round, from, count, std::move(sentFrom), sent, response, began)) round.refusedForBase = true;
    co_return true;
}

HttpTimeouts ServerSyncService::pushTimeouts(const HttpTimeouts& base, qint64 bodyBytes) {
    HttpTimeouts limits = base;
    limits.receive += std::chrono::milliseconds(std::max<qint64>(0, bodyBytes) * 1000 / slowUplinkBytesPerSecond);
    return limits;
}

QCoro::Task<ServerSyncService::PushBody> ServerSyncService::pushBodyAsync(const std::vector<SyncBlob>& blobs,
                                                                          std::size_t from, std::size_t count,
                                                                          QByteArray spare) const {
    const Json identity = identityBody();  // read here: the identity may change while the worker runs
    // The body is encoded on a worker, each text escaped straight into it (a big list is neither
    // copied into a record first nor escaped on the UI thread), and so are the digests of many
    // small texts.
    auto make = [identity, &blobs, from, count, spare = std::move(spare)]() mutable {
        PushBody made;
        // Emptied, its room kept: the body is written over the last one's pages.
        made.body = std::move(spare);
        made.body.resize(0);
        const std::size_t end = std::min(from + count, blobs.size());
        // About the encoded size, so a body of 150 MB is made in one buffer instead of growing and
        // copying: a text grows by its escapes (the quotes of the list it holds).
        std::size_t size = 256;
        for (std::size_t i = from; i < end; ++i) size += blobs[i].data.size() * 5 / 4 + 256;
        try {
            // A fresh buffer takes an eighth more room than this body needs (room never touched
            // costs no memory), so the next pushes of a growing list still fit in its pages.
            if (made.body.capacity() < static_cast<qsizetype>(size)) made.body.reserve(static_cast<qsizetype>(size + size / 8));
            // As the record type writes {workspace_id, device_id, "blobs": [...]}, compact.
            made.body.append('{');
            for (auto it = identity.begin(); it != identity.end(); ++it) {
                json::appendCompact(Json(it.key()), made.body);
                made.body.append(':');
                json::appendCompact(it.value(), made.body);
                made.body.append(',');
            }
            made.body.append("\"blobs\":[");
            for (std::size_t i = from; i < end; ++i) {
                if (i > from) made.body.append(',');
                blobs[i].appendTo(made.body);
                made.own.push_back(ownTextOf(blobs[i].data, blobs[i].updatedAt));
            }
            made.body.append("]}");
        } catch (const std::exception& e) {
            made.body.clear();
            made.error = e.what();
        }
        return made;
    };
    co_return co_await offthread::run(std::move(make));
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

// ---- One push request of a device at a time -------------------------------------------------

QCoro::Task<bool> ServerSyncService::takePushTurn() {
    const std::shared_ptr<bool> alive = alive_;
    while (auto running = pushTurn_) {
        co_await sync_parts::FlightWait{running};
        if (!*alive) co_return false;
    }
    pushTurn_ = std::make_shared<Flight>();
    co_return true;
}

void ServerSyncService::noteSending(const std::vector<SyncBlob>& blobs, std::size_t from, std::size_t count,
                                    std::vector<std::optional<SyncOutbox::OwnText>> own) {
    for (std::size_t i = from; i < from + count && i < blobs.size(); ++i)
        sending_[blobs[i].name()] = Sending{i - from < own.size() ? std::move(own[i - from]) : std::nullopt};
}

std::optional<SyncOutbox::OwnText> ServerSyncService::ownTextOf(const store::WholeText& text, const QString& updatedAt) {
    const auto stamp = timetext::parseIso(updatedAt);
    if (!stamp) return std::nullopt;
    SyncOutbox::OwnText own{stamp->microsSinceEpoch, text.size(), {}};
    if (text.size() < SyncOutbox::OwnText::digestBelow) own.digest = SyncOutbox::digestOf(text);
    return own;
}

bool ServerSyncService::sentBack(const SyncOutbox::OwnText& sent, const std::string& pulled, const std::string& pulledTime) {
    if (pulled.size() != sent.size) return false;
    // The same instant, whichever way the server writes it back.
    const auto back = timetext::parseIso(QString::fromStdString(pulledTime));
    if (!back || back->microsSinceEpoch != sent.stampMicros) return false;
    // A big text with our push's very stamp and length is that push (as for a key's own text): it
    // is not read. A small one is the same bytes.
    return pulled.size() >= SyncOutbox::OwnText::digestBelow || SyncOutbox::digestOf(pulled) == sent.digest;
}

// ---- A push whose answer never came -----------------------------------------------------------

void ServerSyncService::noteLost(std::vector<SyncBlob>& blobs, std::size_t from, std::size_t count,
                                 const std::map<QString, Sending>& sent, const HttpResponse& response,
                                 timetext::Instant began) {
    // Only a request that went out whole and got no answer at all may have been stored; a refusal,
    // an error page or a request cut short was not.
    if (response.status != 0 || !response.sent) return;
    for (std::size_t i = from; i < from + count && i < blobs.size(); ++i) {
        SyncBlob& blob = blobs[i];
        const QString name = blob.name();
        lastPushes_[name] = LastPush{began, blob.data.size()};
        const auto s = sent.find(name);
        if (s != sent.end() && s->second.landed) {
            // A pull met it on the server: taken, as the answer would have said (unless a later
            // text of another device followed it there, which that pull merged).
            rejected_.remove(name);
            tooLarge_.remove(name);
            if (!s->second.superseded && s->second.text) {
                const QString time = blob.updatedAt;
                outbox_.markTaken(blob.dbName, blob.key, std::move(blob.data), time, *s->second.text);
            }
            continue;
        }
        // A text whose stamp does not read cannot be told apart when it comes back: it goes again.
        if (s == sent.end() || !s->second.text) continue;
        unsure_[name] = Unsure{blob.updatedAt, *s->second.text, pullsAsked_};
        qCInfo(kavloSync).noquote() << "no answer came for the push of" << name
                                    << "; the next pull shows whether the server stored it";
    }
}

QCoro::Task<bool> ServerSyncService::settleUnsure() {
    const std::shared_ptr<bool> alive = alive_;
    const quint64 generation = generation_;
    // A pull that was under way already may have asked before the loss: then another one follows.
    while (!unsure_.empty()) {
        const bool pulled = co_await pullFlight({}, {}, false);
        if (!*alive || generation != generation_ || !pulled) co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ServerSyncService::pullsApplied() {
    const std::shared_ptr<bool> alive = alive_;
    while (auto running = pull_) {
        co_await sync_parts::FlightWait{running};
        if (!*alive) co_return false;
    }
    co_return true;
}

// ---- The answer of a push -------------------------------------------------------------------

void ServerSyncService::nameBase(SyncBlob& blob, const std::map<QString, QString>& digests) const {
    const QString name = blob.name();
    const auto digest = digests.find(name);
    if (digest == digests.end()) return;
    if (const auto stale = staleBases_.find(name);
        stale != staleBases_.end() && stale->second.times >= 3 && stale->second.digest == digest->second)
        return;
    blob.baseDigest = digest->second;
}

bool ServerSyncService::takeAnswer(const Json& reply, PushRound& round, std::size_t from, std::size_t count,
                                   std::vector<SyncOutbox::SharedText> sentFrom, const std::map<QString, Sending>& sent,
                                   const HttpResponse& response, timetext::Instant began) {
    std::vector<SyncBlob>& blobs = round.blobs;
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
        round.taken.insert(name);
        lastPushes_[name] = LastPush{began, blob.data.size()};
        // A server that checked the base took a text merged from its own copy: no push of another
        // device can replace it unmerged, so the key is not raced (see `unconfirmed_`). One that
        // named no base (the key was new here) may still be replaced by another device's first
        // write of the key, made apart.
        if (!(baseChecked && blob.baseDigest) && racedText(blob.data)) notePushed(blob, std::move(sentFrom[i - from]), response);
        else noteServerTime(response);
        // A pull met this text on the server and then a later one there: that one is the key's
        // base now (the pull merged it), not ours.
        const auto s = sent.find(name);
        if (s != sent.end() && s->second.superseded) continue;
        // The text becomes the base without a copy; the outbox's worker frees it. It is remembered
        // as ours: a pull that brings it back has nothing to merge.
        const QString time = blob.updatedAt;
        if (s != sent.end() && s->second.text) {
            outbox_.markTaken(blob.dbName, blob.key, std::move(blob.data), time, *s->second.text);
        } else {
            outbox_.markSynced(blob.dbName, blob.key, std::move(blob.data), time);
        }
    }
    return !stale.isEmpty();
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

bool ServerSyncService::racedText(std::string_view text) {
    return text_shape::looksLike(text) != text_shape::Shape::list;
}

bool ServerSyncService::racedText(const store::WholeText& text) {
    return !text.isRows() && racedText(text.string() ? std::string_view(*text.string()) : std::string_view());
}

void ServerSyncService::notePushed(const SyncBlob& blob, SyncOutbox::SharedText sentFrom,
                                   const HttpResponse& response) {
    noteServerTime(response);
    const QString name = blob.name();
    if (unconfirmed_.count(name)) return;  // the oldest base of an unsure key stays
    const auto serverTime = sync_parts::httpDate(sync_parts::dateHeader(response)).value_or(store_.serverNow());
    unconfirmed_[name] = Unconfirmed{std::move(sentFrom), serverTime.microsSinceEpoch};
}

// ---- The push of changes --------------------------------------------------------------------

// The keys written since the last push of changes, all in one request: the lists of one change
// (one transaction of the store) always leave together, and the server stores a push whole, so no
// other device ever pulls half a change. What is written while it is on its way goes in its next
// round, unless that has to wait for a big list (`heldBack`).
class ServerSyncService::ChangesPlan final : public PushPlan {
public:
    using PushPlan::PushPlan;

    const char* what() const override { return "pushing a change"; }

    bool startRound(int round) override {
        if (sync.changeKeys_.empty()) return false;
        // A change refused for its base goes again at once: the server did not take it.
        retrying_ = std::exchange(retry_, false);
        if (round > 0 && !retrying_ && sync.queueDue()) {
            heldBack_ = true;
            return false;
        }
        keys_ = std::move(sync.changeKeys_);
        sync.clearQueue();
        return true;
    }

    bool pullsFirst(int) const override { return true; }

    QCoro::Task<bool> read(PushRound& round) override {
        std::vector<SyncBlob>& blobs = round.blobs;
        // The texts are read one after the other; a save in between would send one list of a
        // change with the other of an older one. They are read again until nothing was written
        // while they were read.
        for (bool stable = false; !stable;) {
            joinOlderChanges();
            // A flush took one of these lists while this push waited for its turn, or a change
            // written meanwhile holds a big list that waits: they all wait for its interval now,
            // back in the queue (the round sends nothing, the next one stops there).
            if (!retrying_ && sync.dueOf(keys_)) {
                blobs.clear();
                for (const auto& [db, key] : keys_) sync.queueChange(db, key);
                co_return true;
            }
            blobs.clear();
            // The bases are named before the texts are read (a pull that merges in between leaves
            // a text newer than the base it names, which the server refuses, never one older).
            std::vector<SyncOutbox::PendingKey> named;
            for (const auto& [db, key] : keys_) named.push_back({db, key});
            auto readDigests = sync.outbox_.baseDigestsAsync(std::move(named));
            const std::map<QString, QString> baseDigests = co_await std::move(readDigests);
            if (gone()) co_return false;
            for (const auto& [db, key] : keys_) {
                if (!sync.outbox_.pendingTime(db, key)) continue;  // the server holds it already
                // The key's text as it is now, built off this thread (a big list's text is built
                // for the push only, not for every save).
                auto task = sync.store_.byName(db).lists().wholeTextAsync(key);
                std::optional<store::ListStore::PushWhole> text = co_await std::move(task);
                if (gone()) co_return false;
                if (!text) continue;  // the flush drops it
                SyncBlob blob{db, key, std::move(text->text), std::move(text->updatedAt), std::nullopt};
                sync.nameBase(blob, baseDigests);
                blobs.push_back(std::move(blob));
            }
            // A change written meanwhile may have reached a text read after it while its other
            // lists are not in this push: it joins, whether or not a text read here changed.
            stable = sync.changeKeys_.empty() && std::all_of(blobs.begin(), blobs.end(), [this](const SyncBlob& blob) {
                return sync.store_.byName(blob.dbName).lists().updatedAt(blob.key).value_or(QString()) == blob.updatedAt;
            });
            if (!stable) {
                for (auto& written : sync.changeKeys_)
                    if (std::find(keys_.begin(), keys_.end(), written) == keys_.end()) keys_.push_back(written);
                sync.clearQueue();
            }
        }
        if (!blobs.empty()) round.requests.emplace_back(0, blobs.size());
        co_return true;
    }

    void answered(const PushRound& round, bool again) override {
        if (!again) return;
        retry_ = true;
        // Another device's text reached the server first: this change goes again, merged with it
        // by the pull that starts the next round.
        for (const SyncBlob& blob : round.blobs) {
            std::pair<QString, QString> written{blob.dbName, blob.key};
            if (std::find(sync.changeKeys_.begin(), sync.changeKeys_.end(), written) == sync.changeKeys_.end()) {
                sync.changeNames_.insert(blob.name());
                sync.changeKeys_.push_back(std::move(written));
            }
        }
    }

    // The queue was left for later: it waits for a big list.
    bool heldBack() const { return heldBack_; }

    bool keepsBody() const override { return true; }
    bool inBurst() const override { return inBurst_; }
    void setInBurst(bool burst) { inBurst_ = burst; }

private:
    // A key's text carries every change made to it so far. The outbox may still hold other lists
    // of those older changes (a push that failed, a merge left for the flush): they leave with
    // this push, or another device would pull part of a change. The outbox's marks run oldest
    // first; every key marked no later than the newest of this push's keys goes, except one the
    // server refused for its size (it would take the whole request down with it).
    void joinOlderChanges() {
        std::optional<QString> newest;
        for (const auto& [db, key] : keys_) {
            const std::optional<QString> time = sync.outbox_.pendingTime(db, key);
            if (time && (!newest || *time > *newest)) newest = time;
        }
        if (!newest) return;
        for (const SyncOutbox::PendingMark& mark : sync.outbox_.pendingMarks()) {
            if (mark.time > *newest) break;
            if (!isDatabaseName(mark.key.db) || sync.tooLarge_.contains(mark.key.db + u'/' + mark.key.key)) continue;
            std::pair<QString, QString> older{mark.key.db, mark.key.key};
            if (std::find(keys_.begin(), keys_.end(), older) == keys_.end()) keys_.push_back(std::move(older));
        }
    }

    std::vector<std::pair<QString, QString>> keys_;
    bool inBurst_ = false;
    bool retry_ = false;
    bool retrying_ = false;
    bool heldBack_ = false;
};

void ServerSyncService::pushBlobAsync(const QString& db, const QString& key) {
    if (!isReady() || !pulledOnce_) return;
    pushSingle(db, key);
}

void ServerSyncService::pushSingle(const QString& db, const QString& key) {
    if (!isReady() || !isDatabaseName(db)) return;
    // A local write: a push holding a big list gathers from the first one queued. A list written
    // again while queued says changes keep coming.
    if (changeKeys_.empty()) queuedSince_ = store_.now();
    else if (changeNames_.contains(db + u'/' + key)) queueRewritten_ = true;
    queueChange(db, key);
    scheduleChanges();
}

void ServerSyncService::queueChange(const QString& db, const QString& key) {
    const QString name = db + u'/' + key;
    if (!changeNames_.contains(name)) {
        changeNames_.insert(name);
        changeKeys_.emplace_back(db, key);
    }
}

void ServerSyncService::scheduleChanges() {
    // One push of changes at a time: the one under way sends what was written meanwhile when it
    // ends. Otherwise the push starts (or its wait is set) on the next turn of the event loop, once
    // the store has announced every list of the transaction that wrote this one.
    if (pushingChanges_ || changeScheduled_) return;
    changeScheduled_ = true;
    ++busy_;  // counted from now: tests wait for the push that is about to start
    QTimer::singleShot(0, [this, alive = alive_] {
        if (!*alive) return;
        --busy_;
        changeScheduled_ = false;
        startChanges();
    });
}

void ServerSyncService::startChanges() {
    if (pushingChanges_) return;
    // A flush at once may have sent some of them meanwhile.
    std::erase_if(changeKeys_, [this](const std::pair<QString, QString>& key) {
        if (outbox_.pendingTime(key.first, key.second)) return false;
        changeNames_.remove(key.first + u'/' + key.second);
        return true;
    });
    if (changeKeys_.empty()) {
        clearQueue();
        stopWaiting();
        return;
    }
    if (const auto due = queueDue()) {
        waitUntil(*due);
        return;
    }
    // Its pages are kept for the next push only while changes keep coming (see `keepSpareBody`).
    const bool burst = waitUntil_.has_value() && queueRewritten_;
    stopWaiting();
    pushChangesTask(burst);  // runs on by itself
}

void ServerSyncService::clearQueue() {
    changeKeys_.clear();
    changeNames_.clear();
    queuedSince_.reset();
    queueRewritten_ = false;
}

bool ServerSyncService::bigList(const QString& name) {
    if (const auto last = lastPushes_.find(name); last != lastPushes_.end()) return last->second.bytes >= bigListBytes;
    // Before its first push of the run: the text of ours the server last took (kept in the outbox
    // across restarts), so the first sale after a start gathers as every later one does.
    const qsizetype slash = name.indexOf(u'/');
    if (slash < 0) return false;
    const auto own = outbox_.ownBase(name.left(slash), name.mid(slash + 1));
    return own && own->size >= bigListBytes;
}

std::optional<timetext::Instant> ServerSyncService::dueOf(const QString& name) {
    const auto last = lastPushes_.find(name);
    if (last == lastPushes_.end() || last->second.bytes < bigListBytes) return std::nullopt;
    const timetext::Instant now = store_.now();
    // A clock set back never makes a list wait longer than the interval from now.
    if (last->second.began.microsSinceEpoch > now.microsSinceEpoch) last->second.began = now;
    const qint64 interval = std::chrono::duration_cast<std::chrono::microseconds>(bigListInterval).count();
    const timetext::Instant due{last->second.began.microsSinceEpoch + interval};
    if (due.microsSinceEpoch <= now.microsSinceEpoch) return std::nullopt;
    return due;
}

std::optional<timetext::Instant> ServerSyncService::dueOf(const std::vector<std::pair<QString, QString>>& keys) {
    std::optional<timetext::Instant> latest;
    for (const auto& [db, key] : keys) {
        const auto due = dueOf(db + u'/' + key);
        if (due && (!latest || due->microsSinceEpoch > latest->microsSinceEpoch)) latest = due;
    }
    return latest;
}

std::optional<timetext::Instant> ServerSyncService::gatherDue() {
    if (!queuedSince_) return std::nullopt;
    if (std::none_of(changeKeys_.begin(), changeKeys_.end(),
                     [this](const std::pair<QString, QString>& k) { return bigList(k.first + u'/' + k.second); }))
        return std::nullopt;
    const timetext::Instant now = store_.now();
    // A clock set back never makes the changes gather longer than the interval from now.
    if (queuedSince_->microsSinceEpoch > now.microsSinceEpoch) queuedSince_ = now;
    const qint64 interval = std::chrono::duration_cast<std::chrono::microseconds>(bigListInterval).count();
    const timetext::Instant due{queuedSince_->microsSinceEpoch + interval};
    if (due.microsSinceEpoch <= now.microsSinceEpoch) return std::nullopt;
    return due;
}

std::optional<timetext::Instant> ServerSyncService::queueDue() {
    const auto gathered = gatherDue();
    const auto pushed = dueOf(changeKeys_);
    if (!gathered) return pushed;
    if (!pushed) return gathered;
    return gathered->microsSinceEpoch > pushed->microsSinceEpoch ? gathered : pushed;
}

std::vector<SyncOutbox::PendingMark> ServerSyncService::marksToSendNow(std::vector<SyncOutbox::PendingMark> marks) {
    // A key of the queued push of changes waits with it while that one gathers or waits.
    const bool queueWaits = queueDue().has_value();
    std::size_t cut = marks.size();
    for (std::size_t i = 0; i < marks.size() && cut == marks.size();) {
        std::size_t end = i + 1;  // the marks of one change share its time
        while (end < marks.size() && marks[end].time == marks[i].time) ++end;
        for (std::size_t j = i; j < end; ++j) {
            const QString name = marks[j].key.db + u'/' + marks[j].key.key;
            if (dueOf(name) || (queueWaits && changeNames_.contains(name))) cut = i;
        }
        i = end;
    }
    if (cut == marks.size()) return marks;
    for (std::size_t j = cut; j < marks.size(); ++j) queueChange(marks[j].key.db, marks[j].key.key);
    marks.resize(cut);
    scheduleChanges();
    return marks;
}

void ServerSyncService::waitUntil(timetext::Instant due) {
    if (!waitTimer_) {
        waitTimer_ = std::make_unique<QTimer>();
        waitTimer_->setSingleShot(true);
        waitTimer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(waitTimer_.get(), &QTimer::timeout, [this] { pushWhenDue(); });
    }
    const qint64 leftMs = (due.microsSinceEpoch - store_.now().microsSinceEpoch + 999) / 1000;
    const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(bigListInterval).count();
    waitTimer_->start(static_cast<int>(std::clamp<qint64>(leftMs, 0, interval)));
    const bool changed = waitUntil_ != due;
    waitUntil_ = due;
    if (changed) {
        qCDebug(kavloSync).noquote() << "push of changes waits" << leftMs << "ms: a big list is pushed at most every 30 s, with the changes after it";
        tellWaitListeners();
    }
}

void ServerSyncService::stopWaiting() {
    if (waitTimer_) waitTimer_->stop();
    if (!waitUntil_) return;
    waitUntil_.reset();
    tellWaitListeners();
}

void ServerSyncService::dropWaiting() {
    clearQueue();
    stopWaiting();
}

void ServerSyncService::tellWaitListeners() {
    // A listener may remove itself (or another) while it is told.
    const auto listeners = waitListeners_;
    for (const auto& [id, listener] : listeners)
        if (waitListeners_.count(id) && listener) listener();
}

std::optional<std::chrono::seconds> ServerSyncService::pushWaitLeft() const {
    if (!waitUntil_) return std::nullopt;
    const qint64 micros = std::max<qint64>(0, waitUntil_->microsSinceEpoch - store_.now().microsSinceEpoch);
    return std::chrono::seconds((micros + 999'999) / 1'000'000);
}

int ServerSyncService::addWaitListener(std::function<void()> listener) {
    const int id = ++nextWaitListener_;
    waitListeners_[id] = std::move(listener);
    return id;
}

void ServerSyncService::removeWaitListener(int id) { waitListeners_.erase(id); }

void ServerSyncService::pushWhenDue() {
    if (waitUntil_) startChanges();
}

void ServerSyncService::keepSpareBody(QByteArray body, bool inBurst) {
    spareBody_ = std::move(body);
    // Kept only while changes keep coming: this push gathered a list written more than once, or a
    // change already waits to follow it. A lone push (the start-up's, a sale after a quiet while)
    // keeps no 150 MB of pages for nothing.
    if (!inBurst && changeKeys_.empty() && !waitUntil_) {
        spareUntil_ = store_.now();
        dropIdleSpareBody();
        return;
    }
    const auto interval = std::chrono::duration_cast<std::chrono::microseconds>(bigListInterval + std::chrono::seconds(5));
    spareUntil_ = timetext::Instant{store_.now().microsSinceEpoch + interval.count()};
    if (!spareTimer_) {
        spareTimer_ = std::make_unique<QTimer>();
        spareTimer_->setSingleShot(true);
        QObject::connect(spareTimer_.get(), &QTimer::timeout, [this] { dropIdleSpareBody(); });
    }
    spareTimer_->start(std::chrono::duration_cast<std::chrono::milliseconds>(interval));
}

void ServerSyncService::dropIdleSpareBody() {
    if (spareBody_.isNull()) return;
    const qint64 left = spareUntil_.microsSinceEpoch - store_.now().microsSinceEpoch;
    if (left > 0) {
        spareTimer_->start(static_cast<int>((left + 999) / 1000));
        return;
    }
    // Its pages go back in steps on a worker (see store/memory_release.h): unmapping 150 MB at
    // once holds up the whole process for a while.
    QThreadPool::globalInstance()->start([body = std::exchange(spareBody_, {})]() mutable {
        if (body.isDetached()) store::releasePages(body.data(), static_cast<std::size_t>(body.size()));
        body.clear();
    });
}

QCoro::Task<> ServerSyncService::pushWaitingNow() {
    if (!waitUntil_) co_return;
    co_await flushFlight(false, true);
}

QCoro::Task<> ServerSyncService::pushChangesTask(bool inBurst) {
    const std::shared_ptr<bool> alive = alive_;
    BusyMark busy(*this);
    pushingChanges_ = true;
    ChangesPlan plan(*this);
    plan.setInBurst(inBurst);
    const bool ended = co_await pushRounds(plan);
    if (ended && *alive) {
        pushingChanges_ = false;
        if (plan.heldBack()) {
            startChanges();  // what was written meanwhile waits for its big lists
        } else {
            // After a failure the keys written meanwhile wait in the outbox for the flush.
            clearQueue();
        }
    }
}

// ---- The flush ------------------------------------------------------------------------------

// Every pending key, oldest first, in requests of whole changes of up to `flushBatchSize` blobs;
// all of them again (pulled and merged first) while some are refused for their base. Unless it goes
// at once, the changes from the first that waits for a big list on are left to the queued push of
// changes.
class ServerSyncService::PendingPlan final : public PushPlan {
public:
    PendingPlan(ServerSyncService& service, bool afterPull, bool atOnce)
        : PushPlan(service), afterPull_(afterPull), atOnce_(atOnce) {}

    const char* what() const override { return "flushing the outbox"; }

    bool startRound(int round) override { return round == 0 || std::exchange(again_, false); }

    // A flush that follows a pull sends at once; its later rounds pull first.
    bool pullsFirst(int round) const override { return !afterPull_ || round > 0; }

    QCoro::Task<bool> read(PushRound& round) override {
        // Decided before any text is read: a big list that waits is not built for nothing. A flush
        // at once sends what waited with every other pending key.
        if (atOnce_) sync.dropWaiting();
        const std::vector<SyncOutbox::PendingMark> marks =
            atOnce_ ? sync.outbox_.pendingMarks() : sync.marksToSendNow(sync.outbox_.pendingMarks());
        // The bases are named before the texts are read: a pull that merges in between leaves a
        // text newer than the base it names, which the server refuses (and the next round sends
        // again), never one older than it.
        std::vector<SyncOutbox::PendingKey> keys;
        for (const SyncOutbox::PendingMark& mark : marks) keys.push_back(mark.key);
        auto readDigests = sync.outbox_.baseDigestsAsync(std::move(keys));
        const std::map<QString, QString> baseDigests = co_await std::move(readDigests);
        if (gone()) co_return false;
        std::vector<QString> changeTimes;  // each blob's pending time: equal times are one change
        for (const SyncOutbox::PendingMark& mark : marks) {
            const SyncOutbox::PendingKey& pending = mark.key;
            if (!isDatabaseName(pending.db)) continue;
            std::optional<store::ListStore::PushWhole> text;
            bool readable = true;
            try {
                // Read off this thread: a big list is handed on as its rows, never joined.
                auto task = sync.store_.byName(pending.db).lists().wholeTextAsync(pending.key);
                text = co_await std::move(task);
            } catch (const std::exception& e) {
                qCWarning(kavloSync).noquote() << "reading a pending key for the flush failed:" << e.what();
                readable = false;  // unreadable now: the key stays pending for the next flush
            }
            if (gone()) co_return false;
            if (!readable) continue;
            if (!text) {
                sync.outbox_.markSynced(pending.db, pending.key, std::string());
                continue;
            }
            SyncBlob blob{pending.db, pending.key, std::move(text->text), std::move(text->updatedAt), std::nullopt};
            sync.nameBase(blob, baseDigests);
            round.blobs.push_back(std::move(blob));
            changeTimes.push_back(mark.time);
        }
        // A request ends only between two changes (a change above the cap goes alone, whole).
        round.requests = changeBatches(changeTimes, flushBatchSize);
        co_return true;
    }

    void answered(const PushRound&, bool again) override { again_ = again; }

private:
    bool afterPull_;
    bool atOnce_;
    bool again_ = false;
};

QCoro::Task<> ServerSyncService::flushPending() { return flushFlight(false, true); }

QCoro::Task<> ServerSyncService::flushAfterPull() { return flushFlight(true, false); }

QCoro::Task<> ServerSyncService::flushUnderWay() {
    if (auto running = flush_) co_await sync_parts::FlightWait{running};
}

QCoro::Task<> ServerSyncService::flushFlight(bool afterPull, bool atOnce) {
    if (!isReady() || !pulledOnce_ || holdFlushes_ > 0) co_return;
    const std::shared_ptr<bool> alive = alive_;
    while (auto running = flush_) {
        const bool joins = flushAtOnce_ || !atOnce;
        co_await sync_parts::FlightWait{running};
        // A flush that held back the waiting changes: this one sends them after it, pulling first.
        if (joins || !*alive) co_return;
        afterPull = false;
    }
    if (!isReady() || !pulledOnce_ || holdFlushes_ > 0) co_return;
    auto flight = std::make_shared<Flight>();
    flush_ = flight;
    flushAtOnce_ = atOnce;
    {
        BusyMark busy(*this);
        PendingPlan plan(*this, afterPull, atOnce);
        co_await pushRounds(plan);
    }
    if (*alive && flush_ == flight) flush_.reset();
    flight->finish(true);
}

// ---- The profile picture's push -------------------------------------------------------------

// One given text, sent without a pull first and so without naming a base (the server takes it as
// it takes any push); its answer is taken as every push's.
class ServerSyncService::GivenPlan final : public PushPlan {
public:
    GivenPlan(ServerSyncService& service, SyncBlob blob) : PushPlan(service), blob_(std::move(blob)), name_(blob_.name()) {}

    const char* what() const override { return "pushing one key now"; }
    bool startRound(int round) override { return round == 0; }
    bool pullsFirst(int) const override { return false; }

    QCoro::Task<bool> read(PushRound& round) override {
        round.blobs.push_back(std::move(blob_));
        round.requests.emplace_back(0, 1);
        co_return true;
    }

    void answered(const PushRound& round, bool) override { taken_ = round.taken.contains(name_); }

    bool taken() const { return taken_; }

private:
    SyncBlob blob_;
    QString name_;
    bool taken_ = false;
};

QCoro::Task<bool> ServerSyncService::pushOneNow(std::string data, QString updatedAt) {
    if (!isReady()) co_return false;
    const std::shared_ptr<bool> alive = alive_;
    BusyMark busy(*this);
    GivenPlan plan(*this, SyncBlob{kavlo::books::mainDatabase(), kavlo::books::keys::profileAvatar.name(), store::WholeText(std::move(data)),
                                   std::move(updatedAt), std::nullopt});
    const bool ended = co_await pushRounds(plan);
    co_return ended && *alive && plan.taken();
}
