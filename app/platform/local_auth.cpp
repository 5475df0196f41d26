#include "platform/local_auth.h"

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
QCoro::Task<kavlo::Result<bool, LocalAuthError>> UnavailableLocalAuth::authenticate(QString, LocalAuthOptions) {
    co_return false;
}
