#pragma once
// The client of the sync server. So far only the sync identity and the single-blob push that the
// local store starts after each write; the push itself (and pull, flush, link) come with the sync
// client, until then a ready push sends nothing and the key stays pending in the outbox.

#include <QString>

#include <optional>
#include <string>

class ServerSyncService {
public:
    static inline std::optional<QString> workspaceId;
    static inline std::optional<QString> deviceId;
    static inline std::optional<QString> platform;
    // True after the first successful pull of the run.
    static inline bool pulledOnce = false;

    // workspaceId and deviceId are both set and not empty.
    static bool isReady();

    // Starts the push of one blob when ready and pulled once; otherwise does nothing.
    static void pushBlobAsync(const QString& db, const QString& key, const std::string& data, const QString& updatedAt);

private:
    friend class LocalDb;
    static void pushSingle(const QString& db, const QString& key, const std::string& data, const QString& updatedAt);
};
