#include "services/sync_session_guard.h"

#include "models/app_state.h"
#include "platform/preferences.h"
#include "services/local_db.h"
#include "utils/log.h"

#include <QPointer>

bool forceLogoutEvicted(AppState& appState) {
    if (!appState.isLoggedIn()) return false;
    LocalDb::wipeAllDatabases();
    ServerSyncService::resetForLogout();
    appState.clearForAccountSwitch();
    if (Preferences* prefs = LocalDb::environment().preferences)
        prefs->setBool(QString::fromLatin1(ServerSyncService::evictedNoticeKey), true);
    appState.setLoggedIn(false);
    return true;
}

QCoro::Task<LinkOutcome> linkAtStartUp(AppState& appState) {
    QPointer<AppState> state(&appState);
    const LinkOutcome first = co_await ServerSyncService::linkDevice(false);
    if (first != LinkOutcome::evicted || !state) co_return first;
    try {
        if (ServerSyncService::wasWorkspaceMember()) {
            forceLogoutEvicted(*state);
            co_return first;
        }
        const LinkOutcome claimed = co_await ServerSyncService::linkDevice(true);
        if (claimed == LinkOutcome::ok && state) co_await ServerSyncService::initialPushIfNeeded(ServerSyncService::storeBlobsForPush());
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "claiming the device after an eviction failed:" << e.what();
        // background work of the start-up: the next start tries again
    }
    co_return first;
}
