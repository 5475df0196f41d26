/*
 * Keeps the account's phone in the preferences and sends it to the account service. save sends
 * first and then stores the number with a synced flag; while that flag is false, syncPending sends
 * the stored number and token again.
 */
#include "account/account_phone.h"

#include "platform/preferences.h"
#include "net/kavlo_api.h"

namespace {
QString key(const char* k) { return QString::fromLatin1(k); }
}  // namespace

QCoro::Task<kavlo::Result<void, PhoneSaveError>> account_phone::save(KavloApi& api, Preferences& prefs, QString deviceId, std::optional<QString> token, QString phone,
                                        QString userHandle) {
    const kavlo::Result<void, PhoneSaveError> result = co_await api.saveAccountPhone(deviceId, token, phone, userHandle);
    // A refused number returns before any write, so a phone stored earlier stays as it was.
    if (result.errorIfAny() == PhoneSaveError::rejected) co_return result;
    const bool ok = result.ok();
    prefs.setString(key(phoneKey), phone);
    prefs.setBool(key(capturedKey), true);
    prefs.setBool(key(syncedKey), ok);
    if (ok) {
        prefs.remove(key(tokenKey));
    } else if (token && !token->isEmpty()) {
        // Kept for the retry in syncPending; an accepted send removes it.
        prefs.setString(key(tokenKey), *token);
    }
    co_return result;
}

// Sets the captured flag alone. With no phone stored, syncPending then returns without sending.
void account_phone::skip(Preferences& prefs) { prefs.setBool(key(capturedKey), true); }

bool account_phone::isCaptured(const Preferences& prefs) { return prefs.getBool(key(capturedKey)).value_or(false); }

QCoro::Task<> account_phone::syncPending(KavloApi& api, Preferences& prefs, QString deviceId, QString userHandle) {
    if (deviceId.trimmed().isEmpty() || userHandle.trimmed().isEmpty()) co_return;
    const QString phone = prefs.getString(key(phoneKey)).value_or(QString());
    if (phone.trimmed().isEmpty() || prefs.getBool(key(syncedKey)).value_or(false)) co_return;
    std::optional<QString> token = prefs.getString(key(tokenKey));
    if (token && token->isEmpty()) token.reset();
    const kavlo::Result<void, PhoneSaveError> result = co_await api.saveAccountPhone(deviceId, token, phone, userHandle);
    if (result) {
        prefs.setBool(key(syncedKey), true);
        prefs.remove(key(tokenKey));
    } else if (result.error() == PhoneSaveError::rejected) {
        // A refusal would repeat on each retry, so all four keys go and isCaptured turns false.
        // Other errors leave them for a later call.
        reset(prefs);
    }
}

void account_phone::reset(Preferences& prefs) {
    for (const char* k : {phoneKey, syncedKey, capturedKey, tokenKey}) prefs.remove(key(k));
}
