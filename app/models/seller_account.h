#pragma once
// A staff account (a seller at the cash desk or a supervisor in the owner's modules), as stored in
// the list "kavlo_app_users" of the main database and synced to every device of the workspace.
// The password is kept as the unsalted SHA-256 digest that every device of the workspace compares
// against, so the form cannot change here; it is never logged or shown.

#include "utils/json_util.h"

#include <QDateTime>
#include <QString>

struct SellerAccount {
    QString id;
    QString name;
    QString password;  // lower-case hexadecimal SHA-256 of the UTF-8 password
    QDateTime createdAt;
    QString role = QStringLiteral("seller");
    bool cashBox = false;
    Json extra = Json::object();  // fields this version does not know, kept as they were

    // "createdAt" missing or unreadable: `now`.
    static SellerAccount fromJson(const Json& object, const QDateTime& now);
    Json toJson() const;  // id, name, password, createdAt, role, cashBox, then the unknown fields

    static QString hashPassword(const QString& password);
    bool verify(const QString& password) const { return this->password == hashPassword(password); }
    bool isSupervisor() const { return role == QLatin1String("supervisor"); }
};
