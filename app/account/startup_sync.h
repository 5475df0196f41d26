#pragma once
// The background work a signed-in workspace starts when the program starts: grant refresh,
// handle registration, the sync identity, the device link, the first pull and the initial push.
// Nothing here is awaited by the start-up; each piece swallows its own failures.

#include <QCoro/QCoroTask>

class AppState;
class DriveSyncService;
class ServerSyncService;
struct DeviceServices;
namespace kavlo::books {
class Books;
}

namespace startup_sync {

// The first pull of the run (the initial push's full pull and merge when this sign-in has not
// made it yet), then the profile picture it brought (also after a failed pull).
// `books` are those of the sync's store.
QCoro::Task<> firstPull(ServerSyncService& sync, kavlo::books::Books& books, AppState& state);

// Starts the work for a signed-in user with a workspace handle. A staff member on their own
// device refreshes no grant and does not link the device. Without `drive` no grant is refreshed.
// Everything goes through `device`'s clients and store and `books` (those of the device's store),
// which must outlive the work.
void start(DeviceServices& device, kavlo::books::Books& books, AppState& state, DriveSyncService* drive);

}  // namespace startup_sync
