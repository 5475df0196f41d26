#pragma once
// The background work a signed-in workspace starts when the program starts: grant refresh,
// handle registration, the sync identity, the device link, the first pull and the initial push.
// Nothing here is awaited by the start-up; each piece swallows its own failures.

#include <QCoro/QCoroTask>

class AppState;
class DriveSyncService;

namespace startup_sync {

// Sends every non-empty blob of the three books in one request, once per sign-in.
QCoro::Task<> doInitialPush();

// The first pull of the run, then the profile picture it brought (also after a failed pull).
QCoro::Task<> firstPull(AppState& state);

// Starts the work for a signed-in user with a workspace handle. A staff member on their own
// device refreshes no grant and does not link the device. Without `drive` no grant is refreshed.
void start(AppState& state, DriveSyncService* drive);

}  // namespace startup_sync
