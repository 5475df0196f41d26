#include "platform/local_auth.h"

#include <QCoro/QCoroSignal>

#include <stdexcept>

QCoro::Task<bool> LocalAuth::isAvailable() {
    const bool biometric = co_await canCheckBiometrics();
    if (biometric) co_return true;
    const bool supported = co_await isDeviceSupported();
    co_return supported;
}

std::unique_ptr<LocalAuth> LocalAuth::system() {
#ifdef _WIN32
    return makeWindowsLocalAuth();
#else
    return std::make_unique<UnavailableLocalAuth>();
#endif
}

QCoro::Task<bool> UnavailableLocalAuth::canCheckBiometrics() { co_return false; }
QCoro::Task<bool> UnavailableLocalAuth::isDeviceSupported() { co_return false; }
QCoro::Task<bool> UnavailableLocalAuth::authenticate(QString, LocalAuthOptions) { co_return false; }

QCoro::Task<bool> FakeLocalAuth::canCheckBiometrics() { co_return biometrics; }
QCoro::Task<bool> FakeLocalAuth::isDeviceSupported() { co_return deviceSupported; }

QCoro::Task<bool> FakeLocalAuth::authenticate(QString reason, LocalAuthOptions) {
    ++requests;
    lastReason = reason;
    if (throwOnRequest) throw std::runtime_error("local authentication failed");
    if (!holdRequests) co_return result;
    pending_ = true;
    const bool ok = co_await qCoro(this, &FakeLocalAuth::finished);
    co_return ok;
}

void FakeLocalAuth::finish(bool ok) {
    if (!pending_) return;
    pending_ = false;
    emit finished(ok);
}
