// Windows Hello through the user-consent verifier; the whole file is Windows-only. The request is
// tied to the program's top-level window (the desktop form of the verifier) and completes on the
// UI thread. Without the C++/WinRT headers (some MinGW toolchains) the service reports "not
// available", like other systems.
#ifdef _WIN32

#include "platform/local_auth.h"
#include "utils/log.h"

#include <QCoro/QCoroFuture>
#include <QFutureInterface>
#include <memory>
#include <QGuiApplication>
#include <QWindow>

#if __has_include(<winrt/Windows.Security.Credentials.UI.h>) && __has_include(<UserConsentVerifierInterop.h>)
#define KAVLO_HAS_WINRT_HELLO 1
#include <windows.h>
#include <UserConsentVerifierInterop.h>
#include <winrt/Windows.Foundation.h>
#include <winrt/Windows.Security.Credentials.UI.h>
#endif

namespace {

#ifdef KAVLO_HAS_WINRT_HELLO
using winrt::Windows::Foundation::AsyncStatus;
using winrt::Windows::Foundation::IAsyncOperation;
using winrt::Windows::Security::Credentials::UI::UserConsentVerificationResult;
using winrt::Windows::Security::Credentials::UI::UserConsentVerifier;
using winrt::Windows::Security::Credentials::UI::UserConsentVerifierAvailability;

// A completion reported from the system's thread and awaited on the UI thread (a future is
// safe to fulfil from any thread; its watcher resumes the coroutine on the UI thread).
struct Completion {
    QFutureInterface<int> promise;
    Completion() { promise.reportStarted(); }
    void post(int value) {
        promise.reportResult(value);
        promise.reportFinished();
    }
    QFuture<int> future() { return promise.future(); }
};

HWND topWindow() {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible()) return reinterpret_cast<HWND>(w->winId());
    }
    return nullptr;
}

class WindowsHelloAuth final : public LocalAuth {
public:
    QCoro::Task<bool> canCheckBiometrics() override {
        const int availability = co_await availabilityCode();
        co_return availability == static_cast<int>(UserConsentVerifierAvailability::Available);
    }
    // Windows Hello covers the device PIN as well as biometrics, so one answer serves both.
    QCoro::Task<bool> isDeviceSupported() override { co_return co_await canCheckBiometrics(); }

    QCoro::Task<kavlo::Result<bool, LocalAuthError>> authenticate(QString reason, LocalAuthOptions) override {
        HWND window = topWindow();
        if (!window) co_return false;
        auto interop = winrt::get_activation_factory<UserConsentVerifier, IUserConsentVerifierInterop>();
        IAsyncOperation<UserConsentVerificationResult> operation{nullptr};
        const winrt::hstring message(reinterpret_cast<const wchar_t*>(reason.utf16()));
        winrt::check_hresult(interop->RequestVerificationForWindowAsync(
            window, reinterpret_cast<HSTRING>(winrt::get_abi(message)),
            winrt::guid_of<IAsyncOperation<UserConsentVerificationResult>>(), winrt::put_abi(operation)));
        auto completion = std::make_shared<Completion>();
        operation.Completed([completion](const IAsyncOperation<UserConsentVerificationResult>& op, AsyncStatus status) {
            const bool ok = status == AsyncStatus::Completed && op.GetResults() == UserConsentVerificationResult::Verified;
            completion->post(ok ? 1 : 0);
        });
        const int ok = co_await completion->future();
        co_return ok == 1;
    }

private:
    QCoro::Task<int> availabilityCode() {
        try {
            auto operation = UserConsentVerifier::CheckAvailabilityAsync();
            auto completion = std::make_shared<Completion>();
            operation.Completed([completion](const IAsyncOperation<UserConsentVerifierAvailability>& op, AsyncStatus status) {
                completion->post(status == AsyncStatus::Completed ? static_cast<int>(op.GetResults()) : -1);
            });
            co_return co_await completion->future();
        } catch (...) {
            qCWarning(kavloPlatform) << "asking whether Windows Hello is available failed";
            co_return -1;
        }
    }
};
#endif

}  // namespace

std::unique_ptr<LocalAuth> makeWindowsLocalAuth() {
#ifdef KAVLO_HAS_WINRT_HELLO
    return std::make_unique<WindowsHelloAuth>();
#else
    return std::make_unique<UnavailableLocalAuth>();
#endif
}

#endif  // _WIN32
