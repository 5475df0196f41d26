#pragma once
// The staff accounts of the workspace: one JSON list under "kavlo_app_users" in the main database,
// read afresh by every operation and written through the books (a change of the list alone): an
// edit changes only the account it is about, in place, and merges with what another writer stored
// meanwhile. No two accounts
// share a name (ignoring case and surrounding blanks) or a password, since staff sign in with the
// account handle and the password alone.
//
// Local store calls are synchronous. A duplicate gives SellerError::duplicateName or
// SellerError::duplicatePassword and stores nothing; store errors reach the caller. A stored text
// that is not a list of records is kept aside by the store and reads as no account; while nothing
// else was stored under the key since (the server's copy comes back with the next pull), adding or
// editing an account gives SellerError::unreadableList and stores nothing: a list of the one
// account written then would replace every other account on every device at the next sync.

#include "books/storage_keys.h"
#include "models/seller_account.h"
#include "storage/record_list.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kavlo::books {
class Books;
class BooksChange;
}

// Why an account was refused. The name is checked first.
enum class SellerError {
    duplicateName,
    duplicatePassword,
    unreadableList,  // the stored list could not be read and was kept aside: nothing is written over it
};


// The application context owns the one object of a run (`AppContext::sellers`), over the context's
// books; a screen that only reads the accounts may read them through one of its own over the same
// books (the object keeps nothing).
class SellerService {
public:
    // `books` must outlive this object.
    explicit SellerService(kavlo::books::Books& books);
    ~SellerService();
    SellerService(const SellerService&) = delete;
    SellerService& operator=(const SellerService&) = delete;

    static constexpr auto storageKey = kavlo::books::keys::staffAccounts.key;
    // The shortest new password the owner's screens take (stored ones are never checked again).
    static constexpr int kMinPasswordLength = 6;

    // In stored order; empty when the text is missing, empty or unreadable.
    std::vector<SellerAccount> all();
    bool hasAny() { return !all().empty(); }
    // The same read and parsed on workers (a screen's button asks at every redraw); a store failure
    // is logged and gives false.
    QCoro::Task<bool> hasAnyAsync();
    // The records as stored (an unreadable text gives an empty list); nothing when the store
    // cannot be read.
    std::optional<Json> storedRecords();
    // The password is hashed exactly as given; the grant survives only for "supervisor".
    kavlo::Result<SellerAccount, SellerError> add(bool cashBox, const QString& name, const QString& password,
                                                  const QString& role);
    // An unknown id changes nothing. A blank password keeps the stored digest; no role keeps the
    // role; no grant keeps the grant (only for "supervisor").
    kavlo::Result<void, SellerError> update(const QString& id, std::optional<bool> cashBox, const QString& name,
                                            std::optional<QString> password, std::optional<QString> role);
    void remove(const QString& id);
    // The first account whose digest matches; nothing for an empty password.
    std::optional<SellerAccount> verifyByPassword(const QString& password);

    static QString norm(const QString& name) { return name.trimmed().toLower(); }

private:
    // The list as stored now: every operation starts from what another screen or device wrote.
    const RecordList& fresh();
    // The same list taken into `change`, to edit in place and commit (a change of this list alone,
    // merged with what another writer stored meanwhile, as a lone save is).
    RecordList& freshIn(kavlo::books::BooksChange& change);
    // The list read empty because its stored text could not be read, and nothing stored since.
    bool unreadableNow();

    kavlo::books::Books& books_;
};
