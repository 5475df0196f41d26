#include "services/sync_session_guard.h"

#include "models/app_state.h"
#include "platform/preferences.h"
#include "services/local_store.h"
#include "utils/log.h"

#include <QPointer>

bool forceLogoutEvicted(ServerSyncService& sync, AppState& appState) {
    if (!appState.isLoggedIn()) return false;
    sync.store().wipeAllDatabases();
    sync.resetForLogout();
    appState.clearForAccountSwitch();
    if (Preferences* prefs = sync.store().environment().preferences)
        prefs->setBool(QString::fromLatin1(ServerSyncService::evictedNoticeKey), true);
    appState.setLoggedIn(false);
    return true;
}

QCoro::Task<LinkOutcome> linkAtStartUp(ServerSyncService& sync, AppState& appState) {
    QPointer<AppState> state(&appState);
    const LinkOutcome first = co_await sync.linkDevice(false);
    if (first != LinkOutcome::evicted || !state) co_return first;
    try {
        if (sync.wasWorkspaceMember()) {
            forceLogoutEvicted(sync, *state);
            co_return first;
        }
        const LinkOutcome claimed = co_await sync.linkDevice(true);
        if (claimed == LinkOutcome::ok && state) co_await sync.initialPushWhenNeeded();
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "claiming the device after an eviction failed:" << e.what();
        // background work of the start-up: the next start tries again
    }
    co_return first;
}
