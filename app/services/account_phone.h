#pragma once
// The account's phone as this device captured it: kept in the preferences, sent to the account
// service, retried while the service was unreachable, and forgotten when the device changes
// accounts. The sends go through the account-service client it is handed.

#include "services/kavlo_api.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class Preferences;

class AccountPhone {
public:
    AccountPhone() = delete;

    static constexpr auto phoneKey = "account_phone";
    static constexpr auto capturedKey = "account_phone_captured";
    static constexpr auto syncedKey = "account_phone_synced";
    static constexpr auto tokenKey = "account_phone_fb_token";

    // Sends the phone; unless refused, stores it as captured (synced when accepted).
    static QCoro::Task<kavlo::Result<void, PhoneSaveError>> save(KavloApi& api, Preferences& prefs, QString deviceId, std::optional<QString> token, QString phone,
                                     QString userHandle);
    // The owner chose "later".
    static void skip(Preferences& prefs);
    static bool isCaptured(const Preferences& prefs);
    // Sends a captured phone the service has not accepted yet.
    static QCoro::Task<> syncPending(KavloApi& api, Preferences& prefs, QString deviceId, QString userHandle);
    static void reset(Preferences& prefs);
};
