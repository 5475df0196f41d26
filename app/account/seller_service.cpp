/*
 * Reads and edits one stored list of staff records. Reads reload the list through fresh() and
 * parse its records into SellerAccount values, except the asynchronous check, which only asks
 * whether the list is empty. Edits open a BooksChange, take the list from freshIn(), check for
 * refusals, alter the rows in place and end with commit(), so a refusal returns before anything is
 * committed. Signing in compares the digest of the typed password with the stored ones.
 */
#include "account/seller_service.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/records.h"
#include "storage/local_store.h"
#include "utils/log.h"

namespace {
using kavlo::books::BooksChange;
using kavlo::books::StaffAccountRecord;
namespace keys = kavlo::books::keys;

QDateTime nowLocal(const kavlo::books::Books& books) { return books.now().toLocal(); }

// Keeps the order and length of the list, one account for each record, so a position here is also
// the record's position in the list; update() depends on this to find the row it edits.
std::vector<SellerAccount> accountsOf(const kavlo::books::Books& books, const RecordList& list) {
    std::vector<SellerAccount> out;
    out.reserve(list.size());
    const QDateTime now = nowLocal(books);
    for (const Json& record : list) out.push_back(SellerAccount::fromJson(record, now));
    return out;
}
}  // namespace

SellerService::SellerService(kavlo::books::Books& books) : books_(books) {}

SellerService::~SellerService() = default;

const RecordList& SellerService::fresh() { return books_.list(keys::staffAccounts).reload(); }

RecordList& SellerService::freshIn(BooksChange& change) {
    fresh();
    change.mergeWithStored();
    return change.list(keys::staffAccounts);
}

bool SellerService::unreadableNow() { return books_.store().of(keys::staffAccounts).emptiedUnreadable(keys::staffAccounts.name()); }

// A failed read is logged and gives no accounts, so hasAny() then answers false and
// verifyByPassword() finds nobody.
std::vector<SellerAccount> SellerService::all() {
    try {
        return accountsOf(books_, fresh());
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the seller accounts failed:" << e.what();
        return {};
    }
}

QCoro::Task<bool> SellerService::hasAnyAsync() {
    try {
        const RecordList list = co_await books_.readAsync(keys::staffAccounts);
        co_return !list.empty();
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the seller accounts failed:" << e.what();
    }
    co_return false;
}

std::optional<Json> SellerService::storedRecords() {
    try {
        // The records are copied into a plain array, so later changes to the books' list do not
        // reach the caller's value.
        Json list = Json::array();
        for (const Json& record : fresh()) list.push_back(record);
        return list;
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the staff list failed:" << e.what();
        return std::nullopt;
    }
}

kavlo::Result<SellerAccount, SellerError> SellerService::add(bool cashBox, const QString& name, const QString& password,
                                                             const QString& role) {
    BooksChange change(books_);
    RecordList& list = freshIn(change);
    // Asked after freshIn(), because the answer concerns the text that the reload has just read.
    if (unreadableNow()) return kavlo::fail(SellerError::unreadableList);
    const std::vector<SellerAccount> accounts = accountsOf(books_, list);
    // Both sides go through norm(): with "Ana" stored, " ANA " becomes "ana" and is refused.
    const QString wanted = norm(name);
    for (const SellerAccount& a : accounts) {
        if (norm(a.name) == wanted) return kavlo::fail(SellerError::duplicateName);
    }
    // Comparing digests works only while hashPassword() gives the same digest for the same text;
    // verifyByPassword() depends on this too.
    const QString digest = SellerAccount::hashPassword(password);
    for (const SellerAccount& a : accounts) {
        if (a.password == digest) return kavlo::fail(SellerError::duplicatePassword);
    }
    // The creation time in microseconds names the account; one made within the same microsecond as
    // another (or under a clock set back) takes the next free number so ids stay unique.
    qint64 id = books_.now().microsSinceEpoch;
    // One pass is enough in any order, since id only grows and ends above every numeric id. With a
    // clock at 1000 and stored ids 1000 and 1001 it goes to 1001, then 1002. Ids that are not
    // numbers are passed over.
    for (const SellerAccount& a : accounts) {
        bool ok = false;
        const qint64 taken = a.id.toLongLong(&ok);
        if (ok && taken >= id) id = taken + 1;
    }
    SellerAccount account;
    account.id = QString::number(id);
    account.name = name.trimmed();
    account.password = digest;
    account.createdAt = nowLocal(books_);
    account.role = role;
    account.cashBox = role == QLatin1String("supervisor") && cashBox;
    list.rows.push_back(account.toJson());
    change.commit();
    return account;
}

kavlo::Result<void, SellerError> SellerService::update(const QString& id, std::optional<bool> cashBox,
                                                       const QString& name, std::optional<QString> password,
                                                       std::optional<QString> role) {
    BooksChange change(books_);
    RecordList& list = freshIn(change);
    if (unreadableNow()) return kavlo::fail(SellerError::unreadableList);
    // Parsed before the edit and separate from the records, so it->cashBox below still gives the
    // old grant after the role has been rewritten.
    const std::vector<SellerAccount> accounts = accountsOf(books_, list);
    auto it = std::find_if(accounts.begin(), accounts.end(), [&](const SellerAccount& a) { return a.id == id; });
    if (it == accounts.end()) return kavlo::success;
    const QString wanted = norm(name);
    for (const SellerAccount& a : accounts) {
        // The account itself is left out of the comparison, so it can keep its name or change only
        // the case, as from "ana" to "Ana".
        if (a.id != id && norm(a.name) == wanted) return kavlo::fail(SellerError::duplicateName);
    }
    QString digest = it->password;
    // Trimming only decides whether a password was given: three blanks keep the old digest, while
    // " abc " is hashed with its blanks.
    if (password && !password->trimmed().isEmpty()) {
        digest = SellerAccount::hashPassword(*password);
        for (const SellerAccount& a : accounts) {
            if (a.id != id && a.password == digest) return kavlo::fail(SellerError::duplicatePassword);
        }
    }
    const QString newRole = role.value_or(it->role);
    // Only the account edited changes, and only its own fields: the others keep their stored text,
    // so a concurrent change to another account merges without a conflict.
    StaffAccountRecord record(list[static_cast<std::size_t>(it - accounts.begin())]);
    record.setName(name.trimmed());
    record.setPassword(digest);
    record.setRole(newRole);
    // The new role is tested, not the old one, so moving a supervisor to another role drops the
    // grant in the same edit.
    record.setCashBox(newRole == QLatin1String("supervisor") ? cashBox.value_or(it->cashBox) : false);
    change.commit();
    return kavlo::success;
}

void SellerService::remove(const QString& id) {
    BooksChange change(books_);
    RecordList& list = freshIn(change);
    // Drops each record with this id; an unknown id leaves the rows as they are.
    list.rows.eraseIf([&](const Json& record) {
        Json row = record;  // the view reads through a changeable record; staff lists are short
        return StaffAccountRecord(row).id() == id;
    });
    change.commit();
}

std::optional<SellerAccount> SellerService::verifyByPassword(const QString& password) {
    if (password.isEmpty()) return std::nullopt;
    // Hashed untrimmed, as add() does, so blanks around the password count.
    const QString digest = SellerAccount::hashPassword(password);
    for (const SellerAccount& a : all()) {
        if (a.password == digest) return a;
    }
    return std::nullopt;
}
