#pragma once
// The time texts the stock services stamp on records ("createdAt", "modifiedAt", "lastUsed"):
// local ISO-8601 from the given clock, the system's when none is given.

#include <QString>

class Clock;

namespace kavlo::stock {

QString nowText(const Clock* clock);
qint64 nowMicros(const Clock* clock);

}  // namespace kavlo::stock
