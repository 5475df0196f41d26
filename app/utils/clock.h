#pragma once
// The one clock the program reads time from, so tests can move time without waiting.

#include "utils/time_text.h"

#include <QDateTime>

class Clock {
public:
    virtual ~Clock() = default;
    virtual timetext::Instant now() const = 0;
    QDateTime nowLocal() const { return now().toLocal(); }
};

class SystemClock final : public Clock {
public:
    timetext::Instant now() const override;
};

// Stands still until told to move.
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
