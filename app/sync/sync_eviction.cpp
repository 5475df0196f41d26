// An answer that says this device is no longer in its workspace (the owner removed it, or another
// device took its place): the pulls and pushes hand it to the handler at once; the device link
// reports it as its outcome instead (sync_device_link.cpp).

#include "sync/server_sync_parts.h"

#include "net/http_client.h"
#include "utils/log.h"

#include <QTimer>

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
