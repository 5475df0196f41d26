// The device link (a device joins its workspace, or claims its place), the linked devices and the
// removal of one of them.

#include "sync/server_sync_parts.h"

#include "net/http_client.h"
#include "platform/preferences.h"

#include <QSysInfo>

namespace {

// Talks to the sync server about which devices belong to the workspace. Each request first needs
// isReady() and holds a BusyMark while it waits for the answer. Linking records membership in the
// preferences, which wasWorkspaceMember() reads back later, or stores the eviction cause for its
// caller. Listing falls back to an empty "devices" array, so callers get the same shape on
// failure.
Json noDevices() {
    Json out = Json::object();
    out["devices"] = Json::array();
    return out;
}

}  // namespace

QString ServerSyncService::deviceLabel() const {
    const QString host = QSysInfo::machineHostName().trimmed();
    // A host named "localhost" tells devices apart no better than an empty one, so both give the
    // platform name, or an empty string without one.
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
    // The wait may outlive the service, so the copied flag is tested before generation_, which is
    // a member. A changed generation drops the answer before it can write the member flag.
    if (!*alive || generation != generation_) co_return LinkOutcome::failed;
    if (response.ok()) {
        // An ok status alone is not enough: the body must report success too.
        if (!sync_parts::isSuccess(response.jsonObject())) co_return LinkOutcome::failed;
        if (Preferences* p = prefs()) p->setBool(QString::fromLatin1(memberKey), true);
        co_return LinkOutcome::ok;
    }
    if (response.status != 0) {
        if (const auto refusal = response.jsonObject()) {
            // The cause is stored before the outcome returns; onEvicted_ is not called on this
            // path.
            if (const auto cause = evictionOf(response)) {
                evictionCause_ = *cause;
                co_return LinkOutcome::evicted;
            }
        }
    }
    co_return LinkOutcome::failed;
}

QCoro::Task<Json> ServerSyncService::fetchLinkedDevices() {
    if (!isReady()) co_return noDevices();
    BusyMark busy(*this);
    const HttpResponse response = co_await client().get(QStringLiteral("/devices"), identityQuery());
    const auto reply = response.ok() ? response.jsonObject() : std::nullopt;
    Json out = noDevices();
    if (!sync_parts::isSuccess(reply)) co_return out;
    if (const Json* devices = json::field(*reply, "devices"); devices && devices->is_array()) {
        // Entries that are not objects are skipped, the rest kept in order.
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
    // Only the status decides here; the reply body is not read.
    co_return response.ok();
}
