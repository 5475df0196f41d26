#pragma once
// The longest stall of the UI thread while work runs on its event loop: a 10 ms timer ticks
// meanwhile, and the longest gap between the start, the ticks and the end is the stall.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include "stall_stacks.h"

#include <time.h>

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
        lastCpu_ = threadCpuMs();
        ticker_.start();
    }
    // The longest gap so far, in milliseconds, the time up to now included. Where stall stacks
    // are sampled, their sampling ends here, so later set-up work does not count.
    double longestMs() {
        tick();
        stacks_.finish();
        return longest_;
    }
    // The most CPU time the UI thread spent between two ticks, in milliseconds: the program's
    // own share of a stall. On a loaded machine a gap also holds the time the thread waited for a
    // core, which this leaves out (call after longestMs).
    double longestBusyMs() const { return longestBusy_; }

private:
    using Clock = std::chrono::steady_clock;
    void tick() {
        stacks_.beat();
        const auto now = Clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
        const double cpu = threadCpuMs();
        longestBusy_ = std::max(longestBusy_, cpu - lastCpu_);
        lastCpu_ = cpu;
    }
    static double threadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }
    StallStacks stacks_;
    QTimer ticker_;
    Clock::time_point last_;
    double longest_ = 0;
    double lastCpu_ = 0;
    double longestBusy_ = 0;
};

// The busiest gap (StallMeter::longestBusyMs) of the last awaitMeasured on this thread.
inline double& lastBusyMs() {
    thread_local double busy = 0;
    return busy;
}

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
    const double longest = meter.longestMs();
    lastBusyMs() = meter.longestBusyMs();
    return {std::move(*result), longest};
}

}  // namespace bench
