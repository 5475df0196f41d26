#include "services/server_sync_service.h"

bool ServerSyncService::isReady() {
    return workspaceId && !workspaceId->isEmpty() && deviceId && !deviceId->isEmpty();
}

void ServerSyncService::pushBlobAsync(const QString& db, const QString& key, const std::string& data,
                                      const QString& updatedAt) {
    if (!isReady() || !pulledOnce) return;
    pushSingle(db, key, data, updatedAt);
}

void ServerSyncService::pushSingle(const QString&, const QString&, const std::string&, const QString&) {
    // The sync client sends the blob here; until it exists the outbox keeps the key pending.
}
