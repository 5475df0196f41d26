#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class HttpClient;
class Preferences;
class SecureStorage;

// The bearer grant the account service hands out at an owner's sign-in, an account restore or a
// staff login, and the request hook that puts it on every request of the account-service client
// and the sync-server client.
//
// The grant is a credential, so it lives in the secure storage under "link_grant", never in the
// plain preferences and never in a log. Older installations kept it in the preferences under the
// same name: `loadGrant` moves such a copy into the secure storage once and deletes the plain one.
//
// Process-wide (static) on purpose: the start-up order loads it once and both HTTP clients read
// it at each request, so a grant saved later applies to every later request.
class SyncAuth {
public:
    SyncAuth() = delete;

    static constexpr auto storageKey = "link_grant";

    // Reads the grant from `secure` (and moves a plain copy found in `preferences` there). Remembers
    // both stores for later saves; they must outlive every later call (the platform layer does).
    static QCoro::Task<> loadGrant(SecureStorage& secure, Preferences& preferences);

    // A missing or empty grant removes it; otherwise holds it and writes it to the secure storage.
    // Completes once the store has answered. A store that fails keeps the grant for this run only.
    static QCoro::Task<> saveGrant(std::optional<QString> grant);

    // The held grant, or nothing.
    static std::optional<QString> grant();

    // Adds the request hook: "Authorization: Bearer <grant>" when a grant is held (replacing any
    // value the request had); without a grant the request goes out unchanged.
    static void attach(HttpClient& client);

    // Drops the held grant and the remembered stores without touching them (the end of a test, say).
    static void forget();
};
