#pragma once
// The client of the sync server ("<origin>/api/sync"): the sync identity of this device, the pull
// and merge of changed blobs, the outbox flush, the single-blob push after each local write, the
// whole-book pushes, and the device link with its list and removal.
//
// Shape: static members over one process-wide HttpClient (10 s connect, 30 s send, 30 s receive),
// like the account-service client. Start-up calls `init(config)`, then `initAuth()` once the grant
// is loaded; tests point it at the in-process stand-in with `init(address)` and end with
// `shutdown()`.
//
// The unit of exchange is one blob: the whole text under one key of one database. Nothing talks
// to the server until the identity is set (`isReady`). Pushes wait for the first successful pull
// of the run by being skipped, never queued: the key stays pending in the outbox and leaves with
// the flush that follows every successful pull (oldest first, 40 blobs a request).
//
// None of the operations fails towards its caller: failures become false, an empty list,
// `LinkOutcome::failed` or nothing. Pulls and flushes are single-flight: a caller that arrives
// while one runs waits for that one's result.

#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class AppConfig;
class HttpClient;
struct HttpResponse;

// The result of a device link.
enum class LinkOutcome { ok, evicted, failed };
// "LinkOutcome.ok", "LinkOutcome.evicted", "LinkOutcome.failed".
QString linkOutcomeText(LinkOutcome outcome);

// One blob on the wire.
struct SyncBlob {
    QString dbName;      // "kavlo", "institution" or "personal"
    QString key;         // storage key in that database
    std::string data;    // the whole stored text ("" allowed)
    QString updatedAt;   // the store row's updated_at text; empty: none known

    Json toJson() const;  // {"db_name", "key", "data", "updated_at"}
    QString name() const { return dbName + u'/' + key; }
};

class ServerSyncService {
public:
    ServerSyncService() = delete;

    static constexpr std::chrono::milliseconds connectTimeout{10000};
    static constexpr std::chrono::milliseconds sendTimeout{30000};
    static constexpr std::chrono::milliseconds receiveTimeout{30000};
    static constexpr int flushBatchSize = 40;
    // The next pull asks from the start of the last successful one less this margin, so blobs that
    // reached the server while a pull ran, or under a clock skew up to this size, are not skipped.
    static constexpr std::chrono::minutes pullSinceMargin{2};
    static constexpr auto firstSince = "2000-01-01T00:00:00.000Z";

    // Preferences of the sync.
    static constexpr auto lastSyncKey = "lastServerSyncAt";
    static constexpr auto initialPushDoneKey = "server_initial_push_done";
    static constexpr auto memberKey = "ws_member";
    static constexpr auto evictedNoticeKey = "evicted_notice";

    // ---- Client ------------------------------------------------------------------------------
    // Makes the process-wide client for `baseUrl`, the sync server's address ending in "/api/sync".
    static void init(const QString& baseUrl);
    static void init(const AppConfig& config);
    // Puts the bearer grant of `SyncAuth` on every request of the client.
    static void initAuth();
    // The client (made on first use with an empty address when `init` was not called).
    static HttpClient& client();
    // Drops the client; the next `init` makes a new one. Only when nothing is under way (`busy()`).
    static void shutdown();

    // ---- Identity ----------------------------------------------------------------------------
    // Assigned together, only through `setIdentity` (by the start-up and the owner's sign-in and
    // restore); cleared by `resetForLogout`.
    static inline std::optional<QString> workspaceId;
    static inline std::optional<QString> deviceId;
    static inline std::optional<QString> platform;
    // True after the first successful pull since start or since `resetForLogout`.
    static inline bool pulledOnce = false;

    // This device's identity towards the server: the workspace (account handle), the device id
    // and the platform "desktop", always set as one value.
    static void setIdentity(const QString& workspace, const QString& device);
    // workspaceId and deviceId are both set and not empty.
    static bool isReady();

    // ---- Pull --------------------------------------------------------------------------------
    // Writes a pulled blob into the store without marking it pending (the remote-change signal
    // tells open screens).
    using ApplyBlob = std::function<void(const QString& db, const QString& key, const std::string& data,
                                         const QString& updatedAt)>;
    // The store row's updated_at text, or nothing when there is no row.
    using LocalTime = std::function<std::optional<QString>(const QString& db, const QString& key)>;
    static void applyToStore(const QString& db, const QString& key, const std::string& data, const QString& updatedAt);
    static std::optional<QString> localTimeInStore(const QString& db, const QString& key);

    // Asks for the blobs changed since the last successful pull and applies them: a key without a
    // pending change takes a newer remote text; a key with one is merged and stays pending unless
    // the result equals the remote text. Then starts the flush. False when not ready or on any
    // failure (blobs applied before it stay). A call while a pull runs waits for that pull.
    static QCoro::Task<bool> pullAndMerge(ApplyBlob apply = applyToStore, LocalTime localTime = localTimeInStore);

    // ---- Pushes ------------------------------------------------------------------------------
    // Pushes every pending blob, oldest first, `flushBatchSize` a request; completes when the flush
    // ends. At once when not ready or before the first pull. A call while a flush runs joins it.
    static QCoro::Task<> flushPending();
    // Starts the push of one blob when ready and pulled once; otherwise does nothing.
    static void pushBlobAsync(const QString& db, const QString& key, const std::string& data, const QString& updatedAt);
    // The profile picture ("kavlo/kavlo_profile_avatar"), sent now whether or not a pull succeeded.
    static QCoro::Task<bool> pushOneNow(std::string data, QString updatedAt);
    // Every blob in one request, once per sign-in ("server_initial_push_done").
    static QCoro::Task<> initialPushIfNeeded(std::vector<SyncBlob> blobs);
    // Every blob in one request before a logout. True only when the server took every blob: a
    // rejected blob makes it false (its name is in `rejected` when given), so no caller wipes books
    // the server did not take.
    static QCoro::Task<bool> pushAllToServer(std::vector<SyncBlob> blobs, QStringList* rejected = nullptr);
    // The rows of the main, "personal" and "institution" databases, in this order, whose data is
    // not "", "[]" or "{}": what the initial and the full push send.
    static std::vector<SyncBlob> storeBlobsForPush();

    // Clears the identity and the first-pull mark and removes "lastServerSyncAt",
    // "server_initial_push_done" and "ws_member". The outbox is the wipe's business.
    static void resetForLogout();

    // ---- Device link -------------------------------------------------------------------------
    static QCoro::Task<LinkOutcome> linkDevice(bool claim);
    // The computer's host name, trimmed; the platform (or "") for an empty name or "localhost".
    static QString deviceLabel();
    // The preference "ws_member" (false when absent).
    static bool wasWorkspaceMember();
    // {"devices": [LinkedDeviceRecord ...]}; an empty list on every failure.
    static QCoro::Task<Json> fetchLinkedDevices();
    // True when the server answered the removal with a success status.
    static QCoro::Task<bool> unlinkDevice(QString targetDeviceId);

    // ---- Replies -----------------------------------------------------------------------------
    // db_name + "/" + key of every object in the reply's list "rejected"; empty otherwise.
    static QSet<QString> rejectedOf(const Json& reply);

    // Requests and background pushes or flushes under way (tests wait for none before they stop).
    static int busy();

private:
    friend class LocalDb;
    // Starts the push of one blob in the background; the outbox keeps the key on any failure.
    static void pushSingle(const QString& db, const QString& key, const std::string& data, const QString& updatedAt);
};
