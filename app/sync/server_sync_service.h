#pragma once
// The client of the sync server ("<origin>/api/sync"): the sync identity of this device, the pull
// and merge of changed blobs, the outbox flush, the single-blob push after each local write, the
// whole-book pushes, and the device link with its list and removal.
//
// Shape: one object per device over its own HttpClient (10 s connect, 30 s send, 30 s receive; a
// push waits for its answer longer as its body grows, `pushTimeouts`),
// given the device's store, outbox and grant; the application context owns it. It listens to the
// store: every local write marks the outbox and starts the push of that blob, and a wipe of the
// store clears the outbox. Start-up calls `init(config)`, then `initAuth()` once the grant is
// loaded; tests point their device's client at the in-process stand-in with `init(address)`.
//
// The unit of exchange is one blob: the whole text under one key of one database. Nothing talks
// to the server until the identity is set (`isReady`). Pushes wait for the first successful pull
// of the run by being skipped, never queued: the key stays pending in the outbox and leaves with
// the flush that follows every successful pull (oldest first, 40 blobs a request). The lists one
// local change wrote leave in one push, which the server stores whole. A change that wrote a big
// list (`bigListBytes`) gathers: its push goes `bigListInterval` after it was written, and never
// sooner than `bigListInterval` after the list's last push began; every change written meanwhile
// joins it. So a burst of sales sends the list once at its first 30 s and once per 30 s after, and
// a lone sale after a quiet spell leaves 30 s after it was saved (its key stays marked in the
// outbox meanwhile, so a crash or a restart loses nothing: the flush after the next start's first
// pull sends it). The manual sync, the logout's upload and the program's close send at once. A push
// whose answer never came is sent again only once a pull showed the server did not store it. A push carries
// the whole text and the server keeps the last one written, so every flush and single push first
// pulls what changed since the last pull and merges it into the pending keys; and a key whose
// pushed text another device's push may have replaced is merged from the base that push started
// from when the other text comes in, then pushed again.
//
// None of the operations fails towards its caller: failures become false, an empty list,
// `LinkOutcome::failed` or nothing. Pulls and flushes are single-flight: a caller that arrives
// while one runs waits for that one's result.

#include "sync/sync_outbox.h"
#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class AppConfig;
class HttpClient;
class QTimer;
struct HttpTimeouts;
class LocalStore;
class Preferences;
class SyncAuth;
class SyncOutbox;
struct HttpResponse;
struct LocalWrite;
namespace store {
struct ScannedRows;
}

// The result of a device link.
enum class LinkOutcome { ok, evicted, failed };
// "LinkOutcome.ok", "LinkOutcome.evicted", "LinkOutcome.failed".
QString linkOutcomeText(LinkOutcome outcome);

// Why the server no longer takes this device in its workspace: the owner removed it, or its place
// was taken (another device signed in, or it was never linked).
enum class EvictionCause { replaced, removed };

// This device towards the server: the workspace (account handle), the device id and the platform.
struct SyncIdentity {
    QString workspace;
    QString device;
    QString platform;
    bool operator==(const SyncIdentity&) const = default;
};

// One blob on the wire.
struct SyncBlob {
    QString dbName;      // "kavlo", "institution" or "personal"
    QString key;         // storage key in that database
    store::WholeText data;  // the whole stored text ("" allowed), a list as its rows
    QString updatedAt;   // the store row's updated_at text; empty: none known
    // The digest (SyncOutbox::digestOf) of the server's text this one was merged from (the key's
    // base), when there is one: a server that checks it refuses the blob while it holds another
    // text of the key.
    std::optional<QString> baseDigest;

    // Its wire form appended to a request body: {"db_name", "key", "data", "updated_at"[, "base_sha256"]}.
    void appendTo(QByteArray& out) const;
    QString name() const { return dbName + u'/' + key; }
};

class ServerSyncService {
public:
    // Listens to `store` from here on; every argument must outlive this object.
    ServerSyncService(LocalStore& store, SyncOutbox& outbox, SyncAuth& auth);
    ~ServerSyncService();
    ServerSyncService(const ServerSyncService&) = delete;
    ServerSyncService& operator=(const ServerSyncService&) = delete;

    static constexpr std::chrono::milliseconds connectTimeout{10000};
    static constexpr std::chrono::milliseconds sendTimeout{30000};
    static constexpr std::chrono::milliseconds receiveTimeout{30000};
    // The slowest uplink a push's answer is waited for: once Qt has handed the body over, a proxy
    // or the link itself may still be carrying it at that pace, and the server reads and stores
    // every byte before it answers. A push that outlasted a fixed 30 s wait (a busy shop's year of
    // sales, 450 MB) was counted as failed although the server stored it.
    static constexpr qint64 slowUplinkBytesPerSecond = 256 * 1024;
    // The phase limits of a push whose body is `bodyBytes` long: the client's, the wait for the
    // answer grown by the time the body takes at `slowUplinkBytesPerSecond` (30 s + 10 min for 150 MB).
    static HttpTimeouts pushTimeouts(const HttpTimeouts& base, qint64 bodyBytes);
    // A list whose last push carried at least this much text (or, before its first push of the
    // run, whose text the server last took from this device did) is pushed at most once every
    // `bigListInterval`, and a change of it waits that long for the changes after it: each push
    // sends its whole text (150 MB at a busy shop), so ten sales in 50 s leave in two pushes, the
    // first 30 s after the first sale, the second 30 s later with the rest.
    static constexpr std::size_t bigListBytes = std::size_t{4} << 20;
    static constexpr std::chrono::seconds bigListInterval{30};
    static constexpr int flushBatchSize = 40;
    // How many times one flush or push of changes sends a change again after the server refused
    // it for a base it no longer holds ("base_changed"); the next sync goes on from there.
    static constexpr int staleRetries = 4;
    // The next pull asks from the start of the last successful one less this margin, so blobs that
    // reached the server while a pull ran, or under a clock skew up to this size, are not skipped.
    static constexpr std::chrono::minutes pullSinceMargin{2};
    static constexpr auto firstSince = "2000-01-01T00:00:00.000Z";
    // A pulled text dated later than the server's time plus this is taken as dated now: a device
    // whose clock ran years ahead must not make its texts win every later comparison.
    static constexpr std::chrono::minutes futureMargin{2};

    // Preferences of the sync.
    static constexpr auto lastSyncKey = "lastServerSyncAt";
    // Set when a stored text could not be read and its key was emptied: the next pull asks for
    // everything, so the server's copy of that key comes back (merged, not overwritten, by a save
    // made meanwhile). Kept in the preferences so a restart before that pull still makes it.
    static constexpr auto fullPullKey = "kavlo_sync_full_pull";
    static constexpr auto initialPushDoneKey = "server_initial_push_done";
    static constexpr auto memberKey = "ws_member";
    static constexpr auto evictedNoticeKey = "evicted_notice";
    // Set with "evicted_notice" when the owner removed this device (the notice says so).
    static constexpr auto evictedRemovedKey = "evicted_removed";

    // ---- Client ------------------------------------------------------------------------------
    // Makes the client for `baseUrl`, the sync server's address ending in "/api/sync".
    void init(const QString& baseUrl);
    void init(const AppConfig& config);
    // Puts the bearer grant of `SyncAuth` on every request of the client.
    void initAuth();
    // The client (made on first use with an empty address when `init` was not called).
    HttpClient& client();
    // Drops the client; the next `init` makes a new one. Only when nothing is under way (`busy()`).
    void shutdown();

    // ---- Identity ----------------------------------------------------------------------------
    // This device's identity towards the server: the workspace (account handle), the device id
    // and the platform "desktop", always set as one value, only here (by the start-up and the
    // owner's sign-in and restore); cleared by `clearIdentity` and `resetForLogout`.
    void setIdentity(const QString& workspace, const QString& device);
    void clearIdentity() { identity_.reset(); }
    const std::optional<SyncIdentity>& identity() const { return identity_; }
    std::optional<QString> workspaceId() const;
    std::optional<QString> deviceId() const;
    std::optional<QString> platform() const;
    // The workspace and the device are both set and not empty.
    bool isReady() const;

    // True after the first successful pull since start or since `resetForLogout`. Pushes of single
    // writes wait for it; tests set it to keep writes in the outbox or to let them go at once.
    bool pulledOnce() const { return pulledOnce_; }
    // A pull is applying its blobs: the books may hold some of its keys and not yet others.
    bool pullUnderWay() const { return pull_ != nullptr; }
    void setPulledOnce(bool pulled) { pulledOnce_ = pulled; }

    // ---- Pull --------------------------------------------------------------------------------
    // Writes a pulled blob somewhere; the default writes it into the store without marking it
    // pending (the remote-change signal tells open screens).
    using ApplyBlob = std::function<void(const QString& db, const QString& key, const std::string& data,
                                         const QString& updatedAt)>;
    // The store row's updated_at text, or nothing when there is no row.
    using LocalTime = std::function<std::optional<QString>(const QString& db, const QString& key)>;
    void applyToStore(const QString& db, const QString& key, const std::string& data, const QString& updatedAt);
    std::optional<QString> localTimeInStore(const QString& db, const QString& key);

    // Asks for the blobs changed since the last successful pull and applies them: a key without a
    // pending change takes a newer remote text; a key with one is merged and stays pending unless
    // the result equals the remote text. Then starts the flush. False when not ready or on any
    // failure (blobs applied before it stay). A call while a pull runs waits for that pull.
    // Without `apply` or `localTime` the store's own are used. The flush holds back the changes
    // that wait for a big list (see `pushWaitLeft`).
    QCoro::Task<bool> pullAndMerge(ApplyBlob apply = {}, LocalTime localTime = {});
    // The manual sync: the same pull, then a flush that sends every pending key at once, the
    // changes that wait for a big list included; completes when that flush has ended.
    QCoro::Task<bool> pullAndPushNow();

    // Told of every list a pull applied (taken or merged), with the pulled text, after the
    // reply's last blob and before anything is pushed: the document numbering raises its counters
    // from it and renumbers a local record whose number a pulled one holds.
    // `ahead` is what the reader below answered for that text, when it was asked (else null).
    using PulledList = std::function<QCoro::Task<>(QString db, QString key, SyncOutbox::SharedText pulled,
                                                   std::shared_ptr<void> ahead)>;
    void setPulledListHook(PulledList hook) { pulledListHook_ = std::move(hook); }
    // Asked for each list the pull is about to store or merge, before it does: what the hook will
    // read of the pulled text alone can start on workers then, beside the merge.
    using PulledListAhead = std::function<std::shared_ptr<void>(const QString& db, const QString& key,
                                                                const SyncOutbox::SharedText& pulled)>;
    void setPulledListAhead(PulledListAhead ahead) { pulledListAhead_ = std::move(ahead); }

    // ---- Pushes ------------------------------------------------------------------------------
    // Pulls what changed since the last pull (merging it into the pending keys), then pushes every
    // pending blob, oldest first, `flushBatchSize` a request, the changes that wait for a big list
    // included (the logout's upload); completes when the flush ends. A failed pull sends nothing.
    // At once when not ready or before the first pull. A call while a flush runs joins it, unless
    // that one holds back waiting changes: this one then follows it.
    QCoro::Task<> flushPending();
    // Queues the push of one key (its text as stored when it goes) when ready and pulled once;
    // otherwise does nothing. Every key queued in one turn of the event loop (the lists of one
    // transaction, which the store announces one after the other) goes in one request. One push of
    // changes is under way at a time: keys written meanwhile are sent together after it, each with
    // its latest text (ten sales during one push send the list twice, not eleven times). When the
    // keys include a list of `bigListBytes` or more, the push waits until `bigListInterval` after
    // the first of the queued changes was written and after that list's last push began, and every
    // change written meanwhile joins it: the lists of one change always leave together.
    void pushBlobAsync(const QString& db, const QString& key);

    // ---- Changes that wait for a big list ----------------------------------------------------
    // How long the push of changes still waits, rounded up to whole seconds; nothing when none waits.
    std::optional<std::chrono::seconds> pushWaitLeft() const;
    // Told whenever a push of changes starts waiting, waits longer or stops waiting.
    int addWaitListener(std::function<void()> listener);
    void removeWaitListener(int id);
    // Starts the push that waits once its time has come by this device's clock (its timer calls
    // it; tests that move a fake clock call it too).
    void pushWhenDue();
    // The buffer of the last push of changes that carried a big list, kept for the next one while
    // changes keep coming (each such push sends the whole list again: a fresh 150 MB body costs a
    // tenth of a second of pages filled with zeros): kept only when that push waited for the list's
    // last push or a change waits to follow it, and let go `bigListInterval` and 5 s after it came
    // back unless a push took it. Its bytes (0: none held), and the drop once that time has
    // come by this device's clock (its timer calls it; tests that move a fake clock call it too).
    qsizetype spareBodyBytes() const { return spareBody_.capacity(); }
    void dropIdleSpareBody();
    // What waits goes now (the program's close): a flush at once, the pull first; completes when it
    // has ended, at once when nothing waits.
    QCoro::Task<> pushWaitingNow();
    // The profile picture ("kavlo/kavlo_profile_avatar"), sent now whether or not a pull succeeded:
    // no pull first, so it names no base; its answer is taken as every push's. True when the server
    // took it.
    QCoro::Task<bool> pushOneNow(std::string data, QString updatedAt);
    // ---- Whole-book pushes (after a sign-in, a link, before a logout) ---------------------------
    // A whole-book push never sends a text the server's copy was not merged into: every key of the
    // main, "personal" and "institution" databases holding a text other than "", "[]" or "{}" that
    // was never exchanged with the server (no base) is marked to push (listed on a worker), the
    // pull asks for everything ("kavlo_sync_full_pull"), so each pending key is merged with what the
    // server holds, and the flush sends what is still pending.
    // When the pull fails nothing is sent; the marks stay, so the next sync merges and sends them.
    // True when the server took everything: nothing pending, nothing rejected.
    QCoro::Task<bool> pushWholeBooks();
    // The same once per sign-in ("server_initial_push_done"): decided from the flag before anything
    // is read; the flag is set once the push succeeded (or there was nothing to send).
    QCoro::Task<> initialPushWhenNeeded();
    // Whether the initial push of this sign-in is still to be made.
    bool initialPushNeeded() const;

    // Clears the identity and the first-pull mark and removes "lastServerSyncAt",
    // "server_initial_push_done" and "ws_member". The outbox is the wipe's business.
    void resetForLogout();

    // ---- Whether the server holds this device's changes ----------------------------------------
    // A pull's merge keeps a key pending while the pulled text lacks a change of this device, so a
    // pull that leaves nothing pending shows the server holding every local change. This pull asks
    // after any pull under way has ended (so it starts after everything sent before the call), and
    // no flush follows it: what it leaves pending is what the server's texts were seen to lack,
    // not yet sent again. Used before the books are wiped.
    struct HeldCheck {
        bool pulled = false;   // the pull succeeded
        QStringList pending;   // "db/key" still pending after it, sorted
        QStringList rejected;  // "db/key" the server refused and has not taken since, sorted
        bool held() const { return pulled && pending.isEmpty() && rejected.isEmpty(); }
    };
    QCoro::Task<HeldCheck> pullAndCheckHeld();

    // ---- Device link -------------------------------------------------------------------------
    QCoro::Task<LinkOutcome> linkDevice(bool claim);
    // The computer's host name, trimmed; the platform (or "") for an empty name or "localhost".
    QString deviceLabel() const;
    // The preference "ws_member" (false when absent).
    bool wasWorkspaceMember() const;
    // {"devices": [LinkedDeviceRecord ...]}; an empty list on every failure.
    QCoro::Task<Json> fetchLinkedDevices();
    // True when the server answered the removal with a success status.
    QCoro::Task<bool> unlinkDevice(QString targetDeviceId);

    // ---- Eviction ----------------------------------------------------------------------------
    // Called, on a later turn of the event loop, when a pull's or a push's answer says this device
    // is no longer in its workspace: acted on at the first such answer, not at the next start or
    // return to the foreground. The device link reports it as `LinkOutcome::evicted` instead.
    using EvictionHandler = std::function<void(EvictionCause)>;
    void setEvictionHandler(EvictionHandler handler) { onEvicted_ = std::move(handler); }
    // The cause the last refusal of this device gave ("reason" "removed": the owner removed it).
    EvictionCause lastEvictionCause() const { return evictionCause_; }
    // The cause when the answer is an eviction (its body holds "evicted" true or "message"
    // "device_evicted"), otherwise nothing.
    static std::optional<EvictionCause> evictionOf(const HttpResponse& response);

    // The flush's requests over blobs whose pending times are `changeTimes` (oldest first): each
    // (first, count) holds whole changes (a run of equal times), at most `cap` blobs unless one
    // change alone holds more.
    static std::vector<std::pair<std::size_t, std::size_t>> changeBatches(const std::vector<QString>& changeTimes,
                                                                          std::size_t cap);

    // ---- Replies -----------------------------------------------------------------------------
    // db_name + "/" + key of every object in the reply's list "rejected"; empty otherwise.
    static QSet<QString> rejectedOf(const Json& reply);
    // The names the server refused because another device's text of the key reached it first
    // (reason "base_changed") or with such a blob of the same push ("change_refused"; left out
    // with `ownBaseOnly`): they go again once pulled and merged, and are not refusals to report.
    static QSet<QString> staleOf(const Json& reply, bool ownBaseOnly = false);

    // ---- What the last pushes left ---------------------------------------------------------------
    // The "db/key" names the server rejected in a push and has not taken since: a later push of
    // the key that the server takes clears it. Cleared by `resetForLogout`.
    const QSet<QString>& rejectedKeys() const { return rejected_; }
    // True when the last push (a flush, a push of changes, the profile picture's) did not get the
    // server's answer (a failed request or the pull before it failed); the next one that gets an
    // answer clears it.
    bool lastPushFailed() const { return pushFailed_; }
    // The "db/key" names of pushes the server refused for their size (HTTP 413) and has not taken
    // since; those keys stay pending.
    const QSet<QString>& tooLargeKeys() const { return tooLarge_; }
    // Completes when the flush under way (if any) has ended; at once when none runs.
    QCoro::Task<> flushUnderWay();

    // Requests and background pushes or flushes under way (tests wait for none before they stop).
    int busy() const { return busy_; }

    LocalStore& store() const { return store_; }
    SyncOutbox& outbox() const { return outbox_; }

    // A pull or a flush under way, and the callers waiting for its result.
    struct Flight;

private:
    struct BusyMark;

    // ---- Client, identity, server time (server_sync_service.cpp) ------------------------------
    // A local write of the store: the outbox mark, then the push of the blob.
    void onLocalWrite(const LocalWrite& write);
    Json identityBody() const;
    QList<std::pair<QString, QString>> identityQuery() const;
    Preferences* prefs() const;
    // The key's base as a shared text (null: none), read on the outbox's worker.
    QCoro::Task<SyncOutbox::SharedText> sharedBase(QString db, QString key);
    // The base a pulled text is merged from with the stored one: the key's base, or for a key whose
    // pushed text may have been raced, the text that push replaced (see `unconfirmed_`).
    QCoro::Task<SyncOutbox::SharedText> mergeBase(QString db, QString key, bool racing, SyncOutbox::SharedText racingBase,
                                                  SyncOutbox::SharedText pulled);
    // The server's time from an answer's Date header: this device's stamps follow it
    // (LocalStore::stampNow). A new offset is taken only when it moved by more than the header's
    // one-second grain.
    void noteServerTime(const HttpResponse& response);

    // ---- Pull (sync_pull.cpp) -----------------------------------------------------------------
    // The pull, single-flight; `thenFlush` starts the flush after a successful pull (the pulls
    // that a flush or a push makes first do not).
    QCoro::Task<bool> pullFlight(ApplyBlob apply, LocalTime localTime, bool thenFlush);
    QCoro::Task<bool> pullOnce(ApplyBlob apply, LocalTime localTime, bool thenFlush);
    QCoro::Task<bool> applyPulled(Json reply, const ApplyBlob& apply, const LocalTime& localTime);
    // The time a pulled text counts as dated: its own, or the server's time now when it lies
    // beyond the server's time plus `futureMargin`.
    timetext::Instant takenTime(timetext::Instant pulled) const;
    // True when a key without a local change already holds the pulled text: its stamp is the
    // pulled one and (for texts small enough to compare on the spot) its text too. Any other
    // pulled text is the server's newer one and is taken, whatever the clocks say.
    bool holdsPulled(const QString& db, const QString& key, const std::string& pulled, const QString& localTime,
                     timetext::Instant pulledTime) const;
    // Whether a pulled text fits what the key holds here (big texts are read on a worker, a list
    // split against the rows the store holds in memory). `rows`, when given, receives a big list's
    // split (the store's merge takes it instead of splitting the text again), or null.
    QCoro::Task<bool> fitsKey(const QString& db, const QString& key, const std::string& pulled,
                              std::shared_ptr<store::ScannedRows>* rows = nullptr);
    // True when the key holds a text other than `text`.
    QCoro::Task<bool> storedTextDiffers(QString db, QString key, SyncOutbox::SharedText text);
    // A blob that cannot be applied, kept in the table of unreadable texts of its database.
    void setAsideBlob(const Json& blob, const QString& db, const QString& key);
    void migrateOutboxOnce(const std::optional<QString>& lastSync);
    QCoro::Task<> tellPulledLists();

    // ---- Pushes (sync_push.cpp) ---------------------------------------------------------------
    // The identity of a text this device sent: a pulled text with that stamp and length, and for
    // texts below 1 MB those bytes (`text`; null above), is that text coming back.
    static bool sentBack(const QString& sentTime, std::size_t sentSize, const std::string* sentText,
                         const std::string& pulled, const std::string& pulledTime);
    // Every push of this device goes through one loop, `pushRounds`. A round pulls first (merging
    // what the server got since the last pull into the pending keys), takes this device's push
    // turn, reads its texts (naming the base each was merged from before reading it), sends them in
    // requests of whole changes and takes each answer; a round some of whose blobs the server
    // refused for their base goes again, up to `staleRetries` times. What differs between the
    // kinds of push is the plan each hands the loop:
    class PushPlan;
    class ChangesPlan;  // the keys one change wrote, one request, read again until none changed
    class PendingPlan;  // every pending key, oldest first, `flushBatchSize` blobs a request
    class GivenPlan;    // the profile picture: one given text, no pull first, so no base named
    struct PushRound;
    // False when this object went or its identity changed meanwhile (nothing more is to be done);
    // true when the loop ended, sent or not (a failure sets `lastPushFailed`).
    QCoro::Task<bool> pushRounds(PushPlan& plan);
    // One request of a round: round.blobs[from, from + count). Nothing when this object went or its
    // identity changed, false when the server did not take the push (everything stays pending),
    // true when its answer was taken.
    QCoro::Task<std::optional<bool>> sendPush(PushRound& round, std::size_t from, std::size_t count);
    // Before a push reads its texts: while a push whose answer never came is unsure, pulls (asking
    // for this device's own texts too) until a pull asked after it has shown what the server holds.
    // False when such a pull failed or this object went (nothing is to be sent then).
    QCoro::Task<bool> settleUnsure();
    // The push body of blobs[from, from + count), the texts copied on a worker, and what tells each
    // text apart when a pull brings it back (`ownTextOf`, made there too); `blobs` must outlive the
    // await.
    struct PushBody {
        QByteArray body;  // encoded; empty when a text could not be encoded (`error` says why)
        std::vector<std::optional<SyncOutbox::OwnText>> own;
        std::string error;
    };
    // `spare`: a buffer to write the body into (its pages reused), or none.
    QCoro::Task<PushBody> pushBodyAsync(const std::vector<SyncBlob>& blobs, std::size_t from, std::size_t count,
                                        QByteArray spare = {}) const;
    // Keeps a push body's buffer given back by the client for the next push (see `spareBodyBytes`).
    void keepSpareBody(QByteArray body, bool inBurst);
    // Queues one key for the push of changes; the outbox keeps the key on any failure.
    void pushSingle(const QString& db, const QString& key);
    void queueChange(const QString& db, const QString& key);
    // Starts the push of the queued keys (or its wait) on the next turn of the event loop, unless
    // one is under way or about to start.
    void scheduleChanges();
    // Pushes the queued keys now, or waits until the big lists among them may go.
    void startChanges();
    // Whether `name` ("db/key") is a big list: its last push of this run carried `bigListBytes` or
    // more, or, before any, the text of ours the server last took did.
    bool bigList(const QString& name);
    // When the push of `name` ("db/key") may go: 30 s after its last push began, for a big list
    // pushed less than that ago; nothing when it may go now.
    std::optional<timetext::Instant> dueOf(const QString& name);
    std::optional<timetext::Instant> dueOf(const std::vector<std::pair<QString, QString>>& keys);
    // When the queued changes have gathered long enough: 30 s after the first of them was written,
    // when they hold a big list; nothing when they may go now.
    std::optional<timetext::Instant> gatherDue();
    // When the queued push of changes may go: the later of `gatherDue` and `dueOf` its keys.
    std::optional<timetext::Instant> queueDue();
    // The pending marks (oldest first) a flush that holds back waiting changes sends: those before
    // the first change with a key that must wait; that change and every later one join the queued
    // push of changes (a later change may have rewritten a list of the one that waits).
    std::vector<SyncOutbox::PendingMark> marksToSendNow(std::vector<SyncOutbox::PendingMark> marks);
    void waitUntil(timetext::Instant due);
    void stopWaiting();
    // The queued changes are left to a flush at once, which sends every pending key.
    void dropWaiting();
    // Empties the queue of changes (they were taken for a push, or left to the outbox).
    void clearQueue();
    void tellWaitListeners();
    // Pushes the queued keys, all of them in one request, until none is queued.
    // `inBurst`: it gathered a list written again while it waited (changes keep coming).
    QCoro::Task<> pushChangesTask(bool inBurst = false);
    // The flush, single-flight; `afterPull`: a pull has just ended, so none is made first.
    // `atOnce`: the changes that wait for a big list go too.
    QCoro::Task<> flushFlight(bool afterPull, bool atOnce);
    QCoro::Task<> flushAfterPull();
    // One push request of this device is on its way at a time (every push takes its turn; the
    // texts are read once the turn is taken): two pushes of one key from here never race each
    // other at the server, and their answers set the key's base in the order the server took
    // them. False when this object went while waiting.
    QCoro::Task<bool> takePushTurn();
    struct PushTurn;
    // The texts of the push on its way, by "db/key", until its answer is handled: a pull that
    // brings one back (the same text and stamp) meets our own push, which the server took before
    // its answer reached us.
    struct Sending {
        std::optional<SyncOutbox::OwnText> text;  // nothing: its stamp does not read, never met
        bool landed = false;                      // a pull brought it back: the server took it
        bool superseded = false;                  // a later pull brought another text after it
    };
    // Registers blobs[from, from + count) as on their way; `own` as `pushBodyAsync` made it.
    void noteSending(const std::vector<SyncBlob>& blobs, std::size_t from, std::size_t count,
                     std::vector<std::optional<SyncOutbox::OwnText>> own);
    // What tells a pulled text to be this one, stamped `updatedAt` as pushed (its digest made here
    // for a small text); nothing when the stamp does not read.
    static std::optional<SyncOutbox::OwnText> ownTextOf(const store::WholeText& text, const QString& updatedAt);
    // The one rule of "this pulled text is ours": the pulled text, with its stamp as pulled, is the
    // text of ours `sent` tells apart (the same instant and length and, for a small text, the same
    // bytes), whether that push is on its way (`sending_`) or the server took it
    // (`SyncOutbox::ownBase`).
    static bool sentBack(const SyncOutbox::OwnText& sent, const std::string& pulled, const std::string& pulledTime);
    // A push whose answer never came (a time-out or a connection dropped after the whole request
    // went out): the server may have stored its texts. Met by a pull (`sentBack`), a text is taken
    // as the answer would have said; a pull asked after the loss that did not bring it shows the
    // server lacks it, and the key goes again as any pending key.
    struct Unsure {
        QString updatedAt;                  // the stamp it was pushed with
        SyncOutbox::OwnText text;           // what tells it apart when a pull brings it back
        quint64 pullsAsked = 0;             // the pulls asked before the loss
    };
    std::map<QString, Unsure> unsure_;
    quint64 pullsAsked_ = 0;
    std::size_t unsureMet_ = 0;  // met by the pull being applied
    // Notes the blobs of a request whose answer never came: those a pull met on the server meanwhile
    // are taken, the others unsure.
    void noteLost(std::vector<SyncBlob>& blobs, std::size_t from, std::size_t count, const std::map<QString, Sending>& sent,
                  const HttpResponse& response, timetext::Instant began);
    // Completes once no pull is under way (false when this object went meanwhile). A push's
    // answer is handled after the pull that may be applying its keys: the pull then still knows
    // the push is on its way (and meets its text as ours), and the base the answer records (the
    // text the server took, after what that pull read unless it met ours) is not overwritten by
    // the pull's own.
    QCoro::Task<bool> pullsApplied();
    // Handles a push's answer for round.blobs[from, from + count): a taken text becomes the key's
    // base (with the time the server holds it under) and is named in `round.taken`, a refused one
    // stays pending. True when some were refused for a base the server no longer holds (they are
    // to go again after a pull).
    bool takeAnswer(const Json& reply, PushRound& round, std::size_t from, std::size_t count,
                    std::vector<SyncOutbox::SharedText> sentFrom, const std::map<QString, Sending>& sent,
                    const HttpResponse& response, timetext::Instant began);
    // The last push of each key the server took (or that went out whole unanswered): when it
    // began and how much text it carried.
    struct LastPush {
        timetext::Instant began;
        std::size_t bytes = 0;
    };
    std::map<QString, LastPush> lastPushes_;
    // The base each key was last refused for ("base_changed") and how many times in a row.
    struct StaleBase {
        std::optional<QString> digest;
        int times = 0;
    };
    std::map<QString, StaleBase> staleBases_;
    // Names the blob's base from `digests` (by "db/key"), unless the key was refused for that base
    // too often (then it goes without, as to a server that does not check).
    void nameBase(SyncBlob& blob, const std::map<QString, QString>& digests) const;
    // Remembers the base a taken push started from (read when it was sent: a pull that meets our
    // own text on the way moves the key's base to it, and a racing push from an older text must
    // still be merged from the older base), until no racing push can arrive any more.
    void notePushed(const SyncBlob& blob, std::shared_ptr<const std::string> sentFrom, const HttpResponse& response);
    // Whether a pushed text is one a pull checks for racing pushes (`unconfirmed_`): any but a
    // list, which the store merges by what each row has seen.
    static bool racedText(std::string_view text);
    static bool racedText(const store::WholeText& text);
    // Notes which of blobs[from, from + count) the server rejected and which it took.
    void noteAnswer(const std::vector<SyncBlob>& blobs, std::size_t from, std::size_t count, const QSet<QString>& rejected);
    // Notes the keys of blobs[from, from + count) when the server refused their push for its size.
    void noteRefusal(const std::vector<SyncBlob>& blobs, std::size_t from, std::size_t count, const HttpResponse& response);

    // ---- Whole-book pushes (sync_whole_book.cpp) ----------------------------------------------
    // Marks every non-empty key of the three books without a base to push (listed on workers).
    QCoro::Task<bool> markWholeBooksPending();

    // ---- Eviction (sync_eviction.cpp) ---------------------------------------------------------
    // Notes an eviction answer of a pull or push and hands it to the handler.
    void noteEviction(const HttpResponse& response);

    LocalStore& store_;
    SyncOutbox& outbox_;
    SyncAuth& auth_;
    std::unique_ptr<HttpClient> client_;
    std::optional<SyncIdentity> identity_;
    bool pulledOnce_ = false;
    std::shared_ptr<Flight> pull_;
    // Keys whose pushed text the server took recently: the base that push started from and the
    // server's time of the push. Another device's push that was on the way at the same time may
    // still replace our text: a text other than a list is then ours again when the pulled one is
    // the text our push replaced (a list is merged by what each side has seen, store/row_sync.h).
    struct Unconfirmed {
        std::shared_ptr<const std::string> base;  // null: the key had none
        qint64 serverMicros = 0;
    };
    std::map<QString, Unconfirmed> unconfirmed_;
    std::shared_ptr<Flight> flush_;
    std::shared_ptr<Flight> pushTurn_;  // the push that holds the turn; waiters wait on it
    std::map<QString, Sending> sending_;
    PulledList pulledListHook_;
    PulledListAhead pulledListAhead_;
    // The lists the reply being applied brought, for the hook.
    struct AppliedList {
        QString db, key;
        SyncOutbox::SharedText text;
        std::shared_ptr<void> ahead;
    };
    std::vector<AppliedList> appliedLists_;
    QSet<QString> rejected_;
    // Keys written since the last push of changes began, in the order written, and whether that
    // push is under way or about to start.
    std::vector<std::pair<QString, QString>> changeKeys_;
    QSet<QString> changeNames_;
    // When the first of the queued changes was written (a key put back by a flush that holds it
    // counts from its last push only): a push holding a big list gathers from then.
    std::optional<timetext::Instant> queuedSince_;
    bool queueRewritten_ = false;
    bool pushingChanges_ = false;
    bool changeScheduled_ = false;
    // When the queued push of changes goes, while it waits for a big list; its timer.
    std::optional<timetext::Instant> waitUntil_;
    std::unique_ptr<QTimer> waitTimer_;
    // The last big push body's buffer, kept until `spareUntil_` (see `spareBodyBytes`); its timer.
    QByteArray spareBody_;
    timetext::Instant spareUntil_{};
    std::unique_ptr<QTimer> spareTimer_;
    std::map<int, std::function<void()>> waitListeners_;
    int nextWaitListener_ = 0;
    // The flush under way sends the changes that wait too.
    bool flushAtOnce_ = false;
    QSet<QString> tooLarge_;
    bool pushFailed_ = false;
    // Raised while a whole-book push marks its keys and pulls: a flush started by another pull
    // meanwhile would send a marked key before the full pull merged the server's copy into it.
    int holdFlushes_ = 0;
    EvictionHandler onEvicted_;
    EvictionCause evictionCause_ = EvictionCause::replaced;
    // Raised by resetForLogout: work that started under an earlier identity stops at its next step
    // instead of writing into books that were wiped meanwhile.
    quint64 generation_ = 0;
    int busy_ = 0;
    int writeListener_ = 0;
    int wipeListener_ = 0;
    int setAsideListener_ = 0;
    // Cleared when this object goes: a task resumed after that touches nothing of it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
