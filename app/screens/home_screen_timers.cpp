/*
 * Runs the homes' repeating work on Qt's event loop, with one timer object for each request.
 */
#include "screens/home_screen_timers.h"

#include <QTimer>


namespace {

class QtHomeTimer final : public HomeTimer {
public:
    QtHomeTimer(std::chrono::milliseconds interval, std::function<void()> tick) {
        timer_.setTimerType(Qt::CoarseTimer);
        timer_.setInterval(interval);
        // The closure owns the tick and goes with timer_, so destroying the handle ends the calls;
        // an empty tick is skipped.
        QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(tick)] {
            if (tick) tick();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

class QtHomeTimers final : public HomeTimers {
public:
    std::unique_ptr<HomeTimer> every(std::chrono::milliseconds interval, std::function<void()> tick) override {
        return std::make_unique<QtHomeTimer>(interval, std::move(tick));
    }
};

}  // namespace

HomeTimers& HomeTimers::system() {
    static QtHomeTimers timers;
    return timers;
}
