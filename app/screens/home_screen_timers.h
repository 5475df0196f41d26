#pragma once
// The timing of the homes' background work: the periodic timers (the owner's 180 s pull and 300 s
// probe, the supervisor's 120 s pull) and the 30 s rule between a home's own pulls. The homes take
// the timers through this small interface so that tests move time with a fake clock and fire every
// due tick at once, without waiting (FakeHomeTimers among the test doubles).

#include "utils/time_text.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The 30 s rule of a home's own pulls. The attempt is stamped when a pull starts, not when it ends,
// so a trigger that comes less than 30 s after another is skipped even while that pull still runs.
class OwnPullGate {
public:
    static constexpr qint64 minGapMicros = 30'000'000;

    // True, stamping `now`, when there was no attempt yet or the last lies 30 s or more back.
    bool tryStart(timetext::Instant now) {
        if (last_ && now.microsSinceEpoch - last_->microsSinceEpoch < minGapMicros) return false;
        last_ = now;
        return true;
    }
    std::optional<timetext::Instant> lastAttempt() const { return last_; }

private:
    std::optional<timetext::Instant> last_;
};

// Keeps a periodic timer running; destroying it cancels the timer.
class HomeTimer {
public:
    virtual ~HomeTimer() = default;
};

class HomeTimers {
public:
    virtual ~HomeTimers() = default;
    // Calls `tick` every `interval` from now on (the first call one interval from now) until the
    // returned handle is destroyed.
    virtual std::unique_ptr<HomeTimer> every(std::chrono::milliseconds interval, std::function<void()> tick) = 0;

    // Qt's timers on the event loop; one instance for the process.
    static HomeTimers& system();
};
