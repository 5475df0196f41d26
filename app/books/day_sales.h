#pragma once
// "Today's sales" as every dashboard counts them: by the local calendar day. A stored date-time
// with a zone or an offset ("2024-03-05T23:30:00Z") is moved to local time first; one without is
// local time as written. So a sale made just after local midnight counts for the new day wherever
// the clock's zone lies, and one stored in UTC counts for the day it was made here.

#include "utils/json_util.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace kavlo::books {

// The local day of a stored date-time text; none when it cannot be read.
std::optional<QDate> localDayOf(const QString& text);

// The sum of "total" over the sales of the local `day` that are not in the trash; a sale whose date
// cannot be read, or whose total is not a finite number, is not counted.
double salesTotalOn(const std::vector<Json>& sales, const QDate& day);

}  // namespace kavlo::books
