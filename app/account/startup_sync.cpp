#include "account/startup_sync.h"

#include "models/app_state.h"
#include "sync/device_services.h"
#include "account/profile_picture.h"
#include "sync/server_sync_service.h"
#include "account/sync_session_guard.h"
#include "utils/log.h"

namespace startup_sync {

QCoro::Task<> firstPull(ServerSyncService& sync, kavlo::books::Books& books, AppState& state) {
    // Decided before anything is read: after a sign-in the first pull is the initial push's full
    // pull, so no whole-book text leaves before the server's copy was merged into it.
    if (sync.initialPushNeeded()) {
        co_await sync.initialPushWhenNeeded();
    } else {
        co_await sync.pullAndMerge();
    }
    // Whatever the pull's result: the profile picture follows what it brought.
    profile_picture::syncAvatarFromBlob(sync.store(), state);
    profile_picture::migrateAvatarToBlobIfNeeded(sync, books, state);
}

void start(DeviceServices& device, kavlo::books::Books& books, AppState& state, DriveSyncService* drive) {
    if (!state.isLoggedIn() || state.userHandle().isEmpty()) return;
    const bool remote = state.isRemoteStaffSession();
    if (!remote && drive) device.api.refreshGrantSilently(*drive, state.deviceId(), state.userHandle());
    device.api.registerHandle(state.deviceId(), state.userHandle());

    device.sync.setIdentity(state.userHandle(), state.deviceId());
    if (!remote) linkAtStartUp(device.sync, state);
    firstPull(device.sync, books, state);
}

}  // namespace startup_sync
