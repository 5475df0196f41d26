#pragma once
// The account's phone as this device captured it: kept in the preferences, sent to the account
// service, retried while the service was unreachable, and forgotten when the device changes
// accounts. The sends go through the account-service client it is handed.

#include "net/kavlo_api.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class Preferences;

namespace account_phone {

    inline constexpr auto phoneKey = "account_phone";
    inline constexpr auto capturedKey = "account_phone_captured";
    inline constexpr auto syncedKey = "account_phone_synced";
    inline constexpr auto tokenKey = "account_phone_fb_token";

    // Sends the phone; unless refused, stores it as captured (synced when accepted).
    QCoro::Task<kavlo::Result<void, PhoneSaveError>> save(KavloApi& api, Preferences& prefs, QString deviceId, std::optional<QString> token, QString phone,
                                     QString userHandle);
    // The owner chose "later".
    void skip(Preferences& prefs);
    bool isCaptured(const Preferences& prefs);
    // Sends a captured phone the service has not accepted yet.
    QCoro::Task<> syncPending(KavloApi& api, Preferences& prefs, QString deviceId, QString userHandle);
    void reset(Preferences& prefs);
}  // namespace account_phone
