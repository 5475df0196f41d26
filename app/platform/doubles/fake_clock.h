#pragma once
// A clock that stands still until told to move, so tests move time without waiting.

#include "utils/clock.h"

class FakeClock final : public Clock {
public:
    explicit FakeClock(timetext::Instant start = timetext::Instant{1'700'000'000'000'000}) : now_(start) {}
    timetext::Instant now() const override { return now_; }
    void set(timetext::Instant t) { now_ = t; }
    void advanceMicros(qint64 micros) { now_.microsSinceEpoch += micros; }
    void advanceMs(qint64 ms) { advanceMicros(ms * 1000); }

private:
    timetext::Instant now_;
};
