/*
 * Reads the time from the given clock, or from the system clock when the pointer is null, as local
 * ISO text or as microseconds since the epoch. Each call reads the clock anew, so two calls can
 * give different moments.
 */
#include "stock/core/stock_time.h"

#include "utils/clock.h"
#include "utils/time_text.h"

namespace kavlo::stock {

namespace {
timetext::Instant now(const Clock* clock) {
    if (clock) return clock->now();
    return SystemClock().now();
}
}  // namespace

QString nowText(const Clock* clock) { return timetext::localIso(now(clock)); }

qint64 nowMicros(const Clock* clock) { return now(clock).microsSinceEpoch; }

}  // namespace kavlo::stock
