#include "models/seller_account.h"

#include "utils/time_text.h"

#include <QCryptographicHash>

namespace {
constexpr const char* kKnown[] = {"id", "name", "password", "createdAt", "role", "cashBox"};

using json::textForm;
}  // namespace

SellerAccount SellerAccount::fromJson(const Json& object, const QDateTime& now) {
    SellerAccount a;
    a.id = textForm(object, "id");
    a.name = textForm(object, "name");
    a.password = textForm(object, "password");
    const auto created = timetext::parseIso(textForm(object, "createdAt"));
    a.createdAt = created ? created->toLocal() : now;
    const Json* role = json::field(object, "role");
    a.role = role && !role->is_null() ? textForm(object, "role") : QStringLiteral("seller");
    const Json* box = json::field(object, "cashBox");
    a.cashBox = box && box->is_boolean() && box->get<bool>();
    if (object.is_object()) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool known = false;
            for (const char* k : kKnown) known = known || it.key() == k;
            if (!known) a.extra[it.key()] = it.value();
        }
    }
    return a;
}

Json SellerAccount::toJson() const {
    Json o = Json::object();
    o["id"] = id.toStdString();
    o["name"] = name.toStdString();
    o["password"] = password.toStdString();
    o["createdAt"] = timetext::localIso(createdAt).toStdString();
    o["role"] = role.toStdString();
    o["cashBox"] = cashBox;
    for (auto it = extra.begin(); it != extra.end(); ++it) o[it.key()] = it.value();
    return o;
}

QString SellerAccount::hashPassword(const QString& password) {
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}
