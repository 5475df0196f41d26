#pragma once
// The inventory password before a protected action (adding, editing, scanning, deleting
// products): on when the shared lock record says so; a typed password is compared with the stored
// digest (whose format every device compares against). Wrong passwords follow the owner PIN's
// rule: after the third wrong one in a row a wait of 30 s, doubling with each further one, at
// most 15 minutes, kept in this device's preferences so that closing the program does not end it.
// While a wait runs nothing typed is compared.

#include "security/owner_pin.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class Clock;
class Preferences;

namespace kavlo::inventory {

class InventoryLock {
public:
    static constexpr auto triesKey = "invPwdFailedTries";
    static constexpr auto untilKey = "invPwdRetryAt";

    struct Steps {
        std::function<QCoro::Task<bool>()> isEnabled;
        std::function<QCoro::Task<bool>(QString typed)> verify;
    };
    InventoryLock(Preferences& preferences, const Clock& clock, Steps steps);

    QCoro::Task<bool> enabled();
    // Milliseconds until a password is taken again (0: now).
    qint64 waitMs() { return attempts_.waitMs(); }

    enum class Answer { granted, wrong, waiting };
    // Compares the typed password unless a wait runs; a right one ends the count.
    QCoro::Task<Answer> tryPassword(QString typed);

private:
    owner_pin::Attempts attempts_;
    Steps steps_;
};

}  // namespace kavlo::inventory
