#include "services/seller_service.h"

#include "books/list_repository.h"
#include "books/records.h"
#include "services/local_store.h"
#include "utils/log.h"

namespace {
using kavlo::books::ListRepository;
using kavlo::books::StaffAccountRecord;
namespace keys = kavlo::books::keys;

QDateTime nowLocal(const LocalStore& store) { return store.now().toLocal(); }

std::vector<SellerAccount> accountsOf(const LocalStore& store, const RecordList& list) {
    std::vector<SellerAccount> out;
    out.reserve(list.size());
    const QDateTime now = nowLocal(store);
    for (const Json& record : list) out.push_back(SellerAccount::fromJson(record, now));
    return out;
}
}  // namespace

std::vector<SellerAccount> SellerService::all(LocalStore& store) {
    try {
        ListRepository accounts(keys::staffAccounts, store);
        return accountsOf(store, accounts.list());
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the seller accounts failed:" << e.what();
        return {};
    }
}

std::optional<Json> SellerService::storedRecords(LocalStore& store) {
    try {
        ListRepository accounts(keys::staffAccounts, store);
        Json list = Json::array();
        for (const Json& record : accounts.list()) list.push_back(record);
        return list;
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the staff list failed:" << e.what();
        return std::nullopt;
    }
}

kavlo::Result<SellerAccount, SellerError> SellerService::add(LocalStore& store, bool cashBox, const QString& name, const QString& password,
                                                             const QString& role) {
    ListRepository repository(keys::staffAccounts, store);
    RecordList list = repository.list();
    const std::vector<SellerAccount> accounts = accountsOf(store, list);
    const QString wanted = norm(name);
    for (const SellerAccount& a : accounts) {
        if (norm(a.name) == wanted) return kavlo::fail(SellerError::duplicateName);
    }
    const QString digest = SellerAccount::hashPassword(password);
    for (const SellerAccount& a : accounts) {
        if (a.password == digest) return kavlo::fail(SellerError::duplicatePassword);
    }
    // The creation time in microseconds names the account; one made within the same microsecond as
    // another (or under a clock set back) takes the next free number so ids stay unique.
    qint64 id = store.now().microsSinceEpoch;
    for (const SellerAccount& a : accounts) {
        bool ok = false;
        const qint64 taken = a.id.toLongLong(&ok);
        if (ok && taken >= id) id = taken + 1;
    }
    SellerAccount account;
    account.id = QString::number(id);
    account.name = name.trimmed();
    account.password = digest;
    account.createdAt = nowLocal(store);
    account.role = role;
    account.cashBox = role == QLatin1String("supervisor") && cashBox;
    list.rows.push_back(account.toJson());
    repository.save(list);
    return account;
}

kavlo::Result<void, SellerError> SellerService::update(LocalStore& store, const QString& id, std::optional<bool> cashBox,
                                                       const QString& name, std::optional<QString> password,
                                                       std::optional<QString> role) {
    ListRepository repository(keys::staffAccounts, store);
    RecordList list = repository.list();
    const std::vector<SellerAccount> accounts = accountsOf(store, list);
    auto it = std::find_if(accounts.begin(), accounts.end(), [&](const SellerAccount& a) { return a.id == id; });
    if (it == accounts.end()) return kavlo::success;
    const QString wanted = norm(name);
    for (const SellerAccount& a : accounts) {
        if (a.id != id && norm(a.name) == wanted) return kavlo::fail(SellerError::duplicateName);
    }
    QString digest = it->password;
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
    record.setCashBox(newRole == QLatin1String("supervisor") ? cashBox.value_or(it->cashBox) : false);
    repository.save(list);
    return kavlo::success;
}

void SellerService::remove(LocalStore& store, const QString& id) {
    ListRepository repository(keys::staffAccounts, store);
    RecordList list = repository.list();
    std::erase_if(list.rows, [&](Json& record) { return StaffAccountRecord(record).id() == id; });
    repository.save(list);
}

std::optional<SellerAccount> SellerService::verifyByPassword(LocalStore& store, const QString& password) {
    if (password.isEmpty()) return std::nullopt;
    const QString digest = SellerAccount::hashPassword(password);
    for (const SellerAccount& a : all(store)) {
        if (a.password == digest) return a;
    }
    return std::nullopt;
}
