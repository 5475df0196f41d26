#pragma once
// The longest stall of the UI thread while work runs on its event loop: a 10 ms timer ticks
// meanwhile, and the longest gap between the start, the ticks and the end is the stall.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include "stall_stacks.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace bench {

class StallMeter {
public:
    StallMeter() {
        ticker_.setInterval(10);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(); });
        last_ = Clock::now();
        ticker_.start();
    }
    // The longest gap so far, in milliseconds, the time up to now included. Where stall stacks
    // are sampled, their sampling ends here, so later set-up work does not count.
    double longestMs() {
        tick();
        stacks_.finish();
        return longest_;
    }

private:
    using Clock = std::chrono::steady_clock;
    void tick() {
        stacks_.beat();
        const auto now = Clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }
    StallStacks stacks_;
    QTimer ticker_;
    Clock::time_point last_;
    double longest_ = 0;
};

// Runs the task on this thread's event loop to its end: its result and the longest stall.
template <typename T>
std::pair<T, double> awaitMeasured(QCoro::Task<T> task) {
    std::optional<T> result;
    QEventLoop loop;
    auto body = [](QCoro::Task<T> t, std::optional<T>& out, QEventLoop& l) -> QCoro::Task<> {
        out.emplace(co_await std::move(t));
        l.quit();
    };
    StallMeter meter;
    auto running = body(std::move(task), result, loop);
    if (!result) loop.exec();
    return {std::move(*result), meter.longestMs()};
}

}  // namespace bench
