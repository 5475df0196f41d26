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
