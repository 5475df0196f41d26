#pragma once
// The operating system's local authentication (on Windows: Windows Hello with face, fingerprint
// or the device PIN or password). Elsewhere it reports "not available", so the app lock cannot be
// switched on. The app lock gate holds one and asks at most one request at a time.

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

class LocalAuth {
public:
    virtual ~LocalAuth() = default;
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    // Biometrics or the device's own PIN or password can be asked.
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // True when the person authenticated; false when it failed or was cancelled. May throw when the
    // system service breaks (the gate catches it).
    virtual QCoro::Task<bool> authenticate(QString reason, LocalAuthOptions options) = 0;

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
    QCoro::Task<bool> authenticate(QString reason, LocalAuthOptions options) override;
};

// The test double: answers as scripted; a request stays open until `finish` when `holdRequests`.
class FakeLocalAuth final : public QObject, public LocalAuth {
    Q_OBJECT
public:
    bool biometrics = true;
    bool deviceSupported = true;
    bool result = true;          // the answer of a request
    bool throwOnRequest = false; // the request breaks
    bool holdRequests = false;   // requests wait for finish()
    int requests = 0;
    QString lastReason;

    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> authenticate(QString reason, LocalAuthOptions options) override;
    // Ends the held request with `ok`.
    void finish(bool ok);
    bool pending() const { return pending_; }

signals:
    void finished(bool ok);

private:
    bool pending_ = false;
};

#ifdef _WIN32
std::unique_ptr<LocalAuth> makeWindowsLocalAuth();
#endif
