#include "services/sync_auth.h"

#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "services/http_client.h"
#include "utils/log.h"


namespace {
struct GrantState {
    std::optional<QString> grant;
    SecureStorage* secure = nullptr;
    Preferences* preferences = nullptr;
};

GrantState& state() {
    static GrantState s;
    return s;
}

QString key() {
    return QString::fromLatin1(SyncAuth::storageKey);
}
}  // namespace

QCoro::Task<> SyncAuth::loadGrant(SecureStorage& secure, Preferences& preferences) {
    state().secure = &secure;
    state().preferences = &preferences;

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
    if (state().secure == &secure) state().grant = stored;
}

QCoro::Task<> SyncAuth::saveGrant(std::optional<QString> grant) {
    if (grant && grant->isEmpty()) grant.reset();
    state().grant = grant;

    SecureStorage* secure = state().secure;
    if (Preferences* plain = state().preferences; plain && plain->contains(key())) plain->remove(key());
    if (!secure) co_return;
    const bool ok = grant ? co_await secure->write(key(), *grant) : co_await secure->remove(key());
    if (!ok) qCWarning(kavloAuth) << "the server grant could not be" << (grant ? "stored" : "removed");
}

std::optional<QString> SyncAuth::grant() {
    return state().grant;
}

void SyncAuth::attach(HttpClient& client) {
    client.addRequestInterceptor([](HttpRequest& request) {
        const auto& grant = state().grant;
        if (grant && !grant->isEmpty()) request.setHeader("Authorization", "Bearer " + grant->toUtf8());
    });
}

void SyncAuth::forget() {
    state() = GrantState{};
}
