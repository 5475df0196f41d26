#pragma once
// Who works on this device now, as the permission checks see it.

#include <QString>

enum class UserRole { owner, employee, supervisor };

// "owner", "employee", "supervisor": the form stored in the preference "userRole".
QString userRoleName(UserRole role);
// "employee" and "supervisor" read back as themselves; anything else is the owner.
UserRole userRoleFromName(const QString& name);
// "UserRole.owner" ...
QString userRoleText(UserRole role);

// The current user for one permission decision; made fresh from the app state each time.
class AppUser {
public:
    AppUser(UserRole role, bool cashBoxGranted) : role_(role), cashBoxGranted_(cashBoxGranted) {}

    UserRole role() const { return role_; }
    bool cashBoxGranted() const { return cashBoxGranted_; }

    // The owner always; a supervisor with the grant; a seller never, whatever the grant says.
    bool canSeeCashBox() const;
    bool canSeeOrgReports() const { return role_ == UserRole::owner; }
    // Buying costs (buy prices, a lot's unit cost, stock at cost, purchase totals): the owner and
    // the supervisor; the seller sees hiddenFigure() wherever a cost would stand.
    bool canSeeCost() const { return role_ != UserRole::employee; }

private:
    UserRole role_;
    bool cashBoxGranted_;
};

// What stands where a figure the current user may not see would be.
QString hiddenFigure();
