#pragma once
// The logout as the settings run it: upload everything (a blocking progress dialog), and when the
// server did not take everything, ask whether to retry or to leave keeping the local books; then
// end the session (services/session_end.h) and close the settings panel. The flow belongs to the
// window, not to the settings screen: once started it runs to its end even when the panel closes.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class AppState;
class DriveSyncService;
class Preferences;

struct DeviceServices;

namespace settings {

struct LogoutResult {
    bool ended = false;  // the session was ended
    bool wiped = false;  // ... and the local books were wiped
    int uploads = 0;     // upload attempts made
};

// `panel` is any widget inside the settings panel (closed at the end when it still exists); the
// dialogs open over `window`. The upload and the wipe are `device`'s. Nothing happens when the
// window is gone.
QCoro::Task<LogoutResult> runLogout(QPointer<QWidget> window, DeviceServices& device, AppState& state, Preferences& preferences,
                                    DriveSyncService* drive, QString language, QPointer<QWidget> panel = {});

}  // namespace settings
