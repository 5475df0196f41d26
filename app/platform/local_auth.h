#pragma once
// The operating system's local authentication (on Windows: Windows Hello with face, fingerprint
// or the device PIN or password). Elsewhere it reports "not available", so the app lock cannot be
// switched on. The app lock gate holds one and asks at most one request at a time.

#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

struct LocalAuthOptions {
    bool useErrorDialogs = true;  // the system shows its own error dialogs
    bool stickyAuth = true;       // the request survives the program going to the background
    bool sensitiveTransaction = true;
    bool biometricOnly = false;   // false: the device PIN or password is accepted too
};

// Why a request could not be put to the person: no lock method is set up on the device, too many
// failed tries locked it, or the system's service failed (a temporary error).
enum class LocalAuthError { notEnrolled, lockedOut, failed };

class LocalAuth {
public:
    virtual ~LocalAuth() = default;
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    // Biometrics or the device's own PIN or password can be asked.
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // True when the person authenticated; false when it failed or was cancelled; an error when the
    // request could not be put. May still throw when the system service breaks (callers catch it).
    virtual QCoro::Task<kavlo::Result<bool, LocalAuthError>> authenticate(QString reason, LocalAuthOptions options) = 0;

    // Either of the two checks holds.
    QCoro::Task<bool> isAvailable();

    // The system's service: Windows Hello on Windows, "not available" elsewhere.
    static std::unique_ptr<LocalAuth> system();
};

// The service of a system without local authentication.
class UnavailableLocalAuth final : public LocalAuth {
public:
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<kavlo::Result<bool, LocalAuthError>> authenticate(QString reason, LocalAuthOptions options) override;
};

#ifdef _WIN32
std::unique_ptr<LocalAuth> makeWindowsLocalAuth();
#endif
