#include "services/seller_service.h"

#include "services/local_db.h"
#include "utils/log.h"

namespace {
QString key() { return QString::fromLatin1(SellerService::storageKey); }
QDateTime nowLocal() { return LocalDb::now().toLocal(); }
}  // namespace

std::vector<SellerAccount> SellerService::all() {
    try {
        const auto text = LocalDb::instance().getString(key());
        if (!text || text->empty()) return {};
        const auto parsed = json::parse(*text);
        if (!parsed || !parsed->is_array()) return {};
        std::vector<SellerAccount> out;
        const QDateTime now = nowLocal();
        for (const Json& element : *parsed) {
            if (!element.is_object()) return {};
            out.push_back(SellerAccount::fromJson(element, now));
        }
        return out;
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the seller accounts failed:" << e.what();
        return {};
    }
}

kavlo::Result<SellerAccount, SellerError> SellerService::add(bool cashBox, const QString& name, const QString& password,
                                                             const QString& role) {
    std::vector<SellerAccount> accounts = all();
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
    qint64 id = LocalDb::now().microsSinceEpoch;
    for (const SellerAccount& a : accounts) {
        bool ok = false;
        const qint64 taken = a.id.toLongLong(&ok);
        if (ok && taken >= id) id = taken + 1;
    }
    SellerAccount account;
    account.id = QString::number(id);
    account.name = name.trimmed();
    account.password = digest;
    account.createdAt = nowLocal();
    account.role = role;
    account.cashBox = role == QLatin1String("supervisor") && cashBox;
    accounts.push_back(account);
    save(accounts);
    return account;
}

kavlo::Result<void, SellerError> SellerService::update(const QString& id, std::optional<bool> cashBox,
                                                       const QString& name, std::optional<QString> password,
                                                       std::optional<QString> role) {
    std::vector<SellerAccount> accounts = all();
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
    it->name = name.trimmed();
    it->password = digest;
    it->role = newRole;
    it->cashBox = newRole == QLatin1String("supervisor") ? cashBox.value_or(it->cashBox) : false;
    save(accounts);
    return kavlo::success;
}

void SellerService::remove(const QString& id) {
    std::vector<SellerAccount> accounts = all();
    std::erase_if(accounts, [&](const SellerAccount& a) { return a.id == id; });
    save(accounts);
}

std::optional<SellerAccount> SellerService::verifyByPassword(const QString& password) {
    if (password.isEmpty()) return std::nullopt;
    const QString digest = SellerAccount::hashPassword(password);
    for (const SellerAccount& a : all()) {
        if (a.password == digest) return a;
    }
    return std::nullopt;
}

void SellerService::save(const std::vector<SellerAccount>& accounts) {
    Json list = Json::array();
    for (const SellerAccount& a : accounts) list.push_back(a.toJson());
    LocalDb::instance().setString(key(), json::dump(list));
}
