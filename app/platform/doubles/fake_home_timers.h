#pragma once
// Homes' timers driven by a FakeClock: `advanceMs` moves the clock and runs every tick that falls
// due on the way, in time order, with the clock standing at each tick's time.

#include "platform/doubles/fake_clock.h"
#include "screens/home_screen_timers.h"

#include <chrono>
#include <functional>
#include <memory>

class FakeHomeTimers final : public HomeTimers {
public:
    explicit FakeHomeTimers(FakeClock& clock);
    ~FakeHomeTimers() override;

    std::unique_ptr<HomeTimer> every(std::chrono::milliseconds interval, std::function<void()> tick) override;
    void advanceMs(qint64 ms);
    // Timers not cancelled yet.
    int running() const;

private:
    struct Entry;
    struct State;
    class Handle;
    FakeClock& clock_;
    std::shared_ptr<State> state_;
};
