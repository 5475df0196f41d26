#include "net/sync_auth.h"

#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "net/http_client.h"
#include "utils/log.h"


namespace {
QString key() {
    return QString::fromLatin1(SyncAuth::storageKey);
}
}  // namespace

QCoro::Task<> SyncAuth::loadGrant(SecureStorage& secure, Preferences& preferences) {
    secure_ = &secure;
    preferences_ = &preferences;

    std::optional<QString> stored = co_await secure.read(key());
    if (stored && stored->isEmpty()) stored.reset();

    // A grant an older version left in the plain preferences: move it into the secure storage
    // and delete the plain copy. When the secure storage cannot take it, it is used for this run
    // and the move is tried again at the next start.
    const std::optional<QString> plain = preferences.getString(key());
    if (preferences.contains(key())) {
        if (stored) {
            preferences.remove(key());
        } else if (plain && !plain->isEmpty()) {
            if (co_await secure.write(key(), *plain)) {
                preferences.remove(key());
            } else {
                qCWarning(kavloAuth) << "the server grant could not be moved to the secure storage";
            }
            stored = plain;
        } else {
            preferences.remove(key());
        }
    }
    // The stores may have been swapped while this was waiting; the last load wins.
    if (secure_ == &secure) grant_ = stored;
}

QCoro::Task<> SyncAuth::saveGrant(std::optional<QString> grant) {
    if (grant && grant->isEmpty()) grant.reset();
    grant_ = grant;

    SecureStorage* secure = secure_;
    if (Preferences* plain = preferences_; plain && plain->contains(key())) plain->remove(key());
    if (!secure) co_return;
    const bool ok = grant ? co_await secure->write(key(), *grant) : co_await secure->remove(key());
    if (!ok) qCWarning(kavloAuth) << "the server grant could not be" << (grant ? "stored" : "removed");
}

void SyncAuth::attach(HttpClient& client) {
    client.addRequestInterceptor([this](HttpRequest& request) {
        const auto& grant = grant_;
        if (grant && !grant->isEmpty()) request.setHeader("Authorization", "Bearer " + grant->toUtf8());
    });
}

void SyncAuth::forget() {
    grant_.reset();
    secure_ = nullptr;
    preferences_ = nullptr;
}
