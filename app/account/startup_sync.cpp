#include "account/startup_sync.h"

#include "models/app_state.h"
#include "sync/device_services.h"
#include "account/profile_picture.h"
#include "sync/server_sync_service.h"
#include "account/sync_session_guard.h"
#include "utils/log.h"

namespace startup_sync {

QCoro::Task<> doInitialPush(ServerSyncService& sync) {
    if (!sync.isReady()) co_return;
    std::vector<SyncBlob> blobs;
    try {
        blobs = sync.storeBlobsForPush();
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "reading the books for the initial push failed:" << e.what();
        co_return;  // a book that cannot be read is not pushed in part; the next start tries again
    }
    co_await sync.initialPushIfNeeded(std::move(blobs));
}

QCoro::Task<> firstPull(ServerSyncService& sync, AppState& state) {
    co_await sync.pullAndMerge();
    // Whatever the pull's result: the profile picture follows what it brought.
    profile_picture::syncAvatarFromBlob(sync.store(), state);
    profile_picture::migrateAvatarToBlobIfNeeded(sync, state);
}

void start(DeviceServices& device, AppState& state, DriveSyncService* drive) {
    if (!state.isLoggedIn() || state.userHandle().isEmpty()) return;
    const bool remote = state.isRemoteStaffSession();
    if (!remote && drive) device.api.refreshGrantSilently(*drive, state.deviceId(), state.userHandle());
    device.api.registerHandle(state.deviceId(), state.userHandle());

    device.sync.setIdentity(state.userHandle(), state.deviceId());
    if (!remote) linkAtStartUp(device.sync, state);
    firstPull(device.sync, state);
    doInitialPush(device.sync);
}

}  // namespace startup_sync
