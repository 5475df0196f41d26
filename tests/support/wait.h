#pragma once
// Letting queued work happen without guessing how long it takes.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace kavlo_test {

// Delivers what is already queued (posted events, deferred deletes, finished coroutines' next
// steps) for a few rounds, without waiting for timers or the network.
inline void settle(int rounds = 4) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // What the last round let go is gone before the test looks: a later nested event loop would
    // keep those deletions for its own end.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the event loop until `condition` holds, at most for `limit`; true when it held. The limit
// only ends a test that would otherwise hang: a passing test returns as soon as the condition holds.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const QDeadlineTimer deadline(limit);
    while (true) {
        settle(1);
        if (condition()) return true;
        if (deadline.hasExpired()) return false;
        // Sleep in the event loop until something happens (a timer, a socket) or a short turn passes.
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(2), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// The widget named `name` below `root` once it is shown (pages open with an animation), or null
// when none is shown within `limit`.
template <typename W = QWidget>
W* waitForShown(QWidget* root, const QString& name, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    W* found = nullptr;
    waitUntil(
        [&] {
            auto* w = root->findChild<W*>(name);
            found = w && w->isVisible() ? w : nullptr;
            return found != nullptr;
        },
        limit);
    return found;
}

}  // namespace kavlo_test
