/*
 * Signs a device out of its workspace when the server reports an eviction, either through the
 * handler set on the sync client or from the link at start-up. Both paths end in the same wipe.
 * The app state is watched through a QPointer because it may be destroyed while an answer is
 * awaited; the sync client is held by plain reference and must outlive the work.
 */
#include "account/sync_session_guard.h"

#include "models/app_state.h"
#include "platform/preferences.h"
#include "storage/local_store.h"
#include "utils/log.h"

#include <QPointer>

bool forceLogoutEvicted(ServerSyncService& sync, AppState& appState) {
    return forceLogoutEvicted(sync, appState, sync.lastEvictionCause());
}

bool forceLogoutEvicted(ServerSyncService& sync, AppState& appState, EvictionCause cause) {
    if (!appState.isLoggedIn()) return false;
    sync.store().wipeAllDatabases();
    sync.resetForLogout();
    appState.clearForAccountSwitch();
    if (Preferences* prefs = sync.store().environment().preferences) {
        prefs->setBool(QString::fromLatin1(ServerSyncService::evictedNoticeKey), true);
        const QString removed = QString::fromLatin1(ServerSyncService::evictedRemovedKey);
        // The mark is removed for other causes, so one left by an earlier eviction does not colour
        // this notice.
        if (cause == EvictionCause::removed) prefs->setBool(removed, true);
        else prefs->remove(removed);
    }
    // Signing out comes last: if the wipe throws, the user is still signed in, and a later call
    // passes the check at the top and wipes again.
    appState.setLoggedIn(false);
    return true;
}

void watchEviction(ServerSyncService& sync, AppState& appState) {
    QPointer<AppState> state(&appState);
    sync.setEvictionHandler([&sync, state](EvictionCause cause) {
        if (!state) return;
        try {
            forceLogoutEvicted(sync, *state, cause);
        } catch (const std::exception& e) {
            qCWarning(kavloSync).noquote() << "signing out the removed device failed:" << e.what();
            // a wipe that stopped half-way is tried again at the next answer or start
        }
    });
}

QCoro::Task<LinkOutcome> linkAtStartUp(ServerSyncService& sync, AppState& appState) {
    QPointer<AppState> state(&appState);
    const LinkOutcome first = co_await sync.linkDevice(false);
    // The state may have gone during the wait, so it is checked again after each link.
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
