/*
 * Asks the wait counter before the verify step and reports each result back to it, so a wrong
 * password can start a wait and a right one ends the count.
 */
#include "inventory/core/inventory_lock.h"

namespace kavlo::inventory {

InventoryLock::InventoryLock(Preferences& preferences, const Clock& clock, Steps steps)
    : attempts_(preferences, clock, triesKey, untilKey), steps_(std::move(steps)) {}

QCoro::Task<bool> InventoryLock::enabled() {
    if (!steps_.isEnabled) co_return false;
    co_return co_await steps_.isEnabled();
}

QCoro::Task<InventoryLock::Answer> InventoryLock::tryPassword(QString typed) {
    if (attempts_.waitMs() > 0) co_return Answer::waiting;
    // Without a verify step, whatever is typed counts as wrong.
    const bool right = steps_.verify && co_await steps_.verify(typed);
    if (right) {
        attempts_.clear();
        co_return Answer::granted;
    }
    attempts_.noteWrong();
    co_return Answer::wrong;
}

}  // namespace kavlo::inventory
