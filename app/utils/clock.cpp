#include "utils/clock.h"

#include <chrono>

timetext::Instant SystemClock::now() const {
    using namespace std::chrono;
    return timetext::Instant{duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()};
}
