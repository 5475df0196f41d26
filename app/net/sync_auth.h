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
// One object per device, owned with its store and clients: the start-up order loads it once and
// both HTTP clients of the device read it at each request, so a grant saved later applies to
// every later request.
class SyncAuth {
public:
    SyncAuth() = default;
    SyncAuth(const SyncAuth&) = delete;
    SyncAuth& operator=(const SyncAuth&) = delete;

    static constexpr auto storageKey = "link_grant";

    // Reads the grant from `secure` (and moves a plain copy found in `preferences` there). Remembers
    // both stores for later saves; they must outlive every later call (the platform layer does).
    QCoro::Task<> loadGrant(SecureStorage& secure, Preferences& preferences);

    // A missing or empty grant removes it; otherwise holds it and writes it to the secure storage.
    // Completes once the store has answered. A store that fails keeps the grant for this run only.
    QCoro::Task<> saveGrant(std::optional<QString> grant);

    // The held grant, or nothing.
    std::optional<QString> grant() const { return grant_; }

    // Adds the request hook: "Authorization: Bearer <grant>" when a grant is held (replacing any
    // value the request had); without a grant the request goes out unchanged. The client must not
    // outlive this object.
    void attach(HttpClient& client);

    // Drops the held grant and the remembered stores without touching them (the end of a test, say).
    void forget();

private:
    std::optional<QString> grant_;
    SecureStorage* secure_ = nullptr;
    Preferences* preferences_ = nullptr;
};
