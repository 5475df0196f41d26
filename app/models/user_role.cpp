#include "models/user_role.h"

QString userRoleName(UserRole role) {
    switch (role) {
    case UserRole::employee: return QStringLiteral("employee");
    case UserRole::supervisor: return QStringLiteral("supervisor");
    case UserRole::owner: break;
    }
    return QStringLiteral("owner");
}

UserRole userRoleFromName(const QString& name) {
    if (name == QLatin1String("employee")) return UserRole::employee;
    if (name == QLatin1String("supervisor")) return UserRole::supervisor;
    return UserRole::owner;
}

QString userRoleText(UserRole role) { return QStringLiteral("UserRole.") + userRoleName(role); }

bool AppUser::canSeeCashBox() const {
    switch (role_) {
    case UserRole::owner: return true;
    case UserRole::supervisor: return cashBoxGranted_;
    case UserRole::employee: return false;
    }
    return false;
}

QString hiddenFigure() { return QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022 \U0001F512"); }
