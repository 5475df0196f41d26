#pragma once
// What a device does when the sync server says it was removed from its workspace: wipe its books
// and sign out. And the start-up's link, which tells such a device from one that is new to the
// workspace.

#include "sync/server_sync_service.h"

#include <QCoro/QCoroTask>

class AppState;

// Both are handed the device's sync client (and through it its store and outbox).

// Wipes the three databases and the outbox, resets the sync, drops the account's settings, sets
// "evicted_notice" (and "evicted_removed" when the owner removed this device, so the notice says
// so) and signs the user out. False, changing nothing, when no one is signed in.
// Errors of its steps are not caught: they stop it at that step and reach the caller.
bool forceLogoutEvicted(ServerSyncService& sync, AppState& appState);
bool forceLogoutEvicted(ServerSyncService& sync, AppState& appState, EvictionCause cause);

// From here on, a pull or push answered with an eviction signs the device out at once
// (`forceLogoutEvicted`). `appState` may go first: the handler then does nothing.
void watchEviction(ServerSyncService& sync, AppState& appState);

// The start-up's link (not for a staff member's own device): a link without a claim; on
// `evicted`, a device that had been a member is wiped and signed out, and one that never was links
// again with a claim and, when that succeeds, runs the initial push of every stored blob. Gives the
// outcome of the first link; never fails towards its caller.
QCoro::Task<LinkOutcome> linkAtStartUp(ServerSyncService& sync, AppState& appState);
