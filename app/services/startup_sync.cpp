#include "services/startup_sync.h"

#include "models/app_state.h"
#include "services/kavlo_api.h"
#include "services/profile_picture.h"
#include "services/server_sync_service.h"
#include "services/sync_session_guard.h"
#include "utils/log.h"

namespace startup_sync {

QCoro::Task<> doInitialPush() {
    if (!ServerSyncService::isReady()) co_return;
    std::vector<SyncBlob> blobs;
    try {
        blobs = ServerSyncService::storeBlobsForPush();
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "reading the books for the initial push failed:" << e.what();
        co_return;  // a book that cannot be read is not pushed in part; the next start tries again
    }
    co_await ServerSyncService::initialPushIfNeeded(std::move(blobs));
}

QCoro::Task<> firstPull(AppState& state) {
    co_await ServerSyncService::pullAndMerge();
    // Whatever the pull's result: the profile picture follows what it brought.
    ProfilePicture::syncAvatarFromBlob(state);
    ProfilePicture::migrateAvatarToBlobIfNeeded(state);
}

void start(AppState& state, DriveSyncService* drive) {
    if (!state.isLoggedIn() || state.userHandle().isEmpty()) return;
    const bool remote = state.isRemoteStaffSession();
    if (!remote && drive) KavloApi::refreshGrantSilently(*drive, state.deviceId(), state.userHandle());
    KavloApi::registerHandle(state.deviceId(), state.userHandle());

    ServerSyncService::setIdentity(state.userHandle(), state.deviceId());
    if (!remote) linkAtStartUp(state);
    firstPull(state);
    doInitialPush();
}

}  // namespace startup_sync
