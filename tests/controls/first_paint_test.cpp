// The start-up's work after the window's first frame: the wait ends on the turn after the window's
// first paint, not before it; without a paint (a hidden window) it ends at its limit, and at once
// without a window.

#include "widgets/first_paint.h"

#include "await.h"
#include "wait.h"

#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

// Counts the paints a widget gets.
class Paints : public QObject {
public:
    explicit Paints(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Starts the wait and says when it ended, and how many paints the window had by then.
struct Wait {
    bool done = false;
    int paintsAtEnd = -1;
};

QCoro::Task<> waitFor(QWidget* window, std::chrono::milliseconds limit, const Paints* paints, Wait* wait) {
    co_await first_paint::after(window, limit);
    wait->done = true;
    wait->paintsAtEnd = paints ? paints->count : 0;
}

TEST(FirstPaint, TheWaitEndsAfterTheWindowsFirstPaintNotBefore) {
    QWidget window;
    window.resize(320, 200);
    Paints paints(&window);
    Wait wait;
    waitFor(&window, 60s, &paints, &wait);
    kavlo_test::settle();
    EXPECT_FALSE(wait.done) << "a window not yet shown has not painted";

    window.show();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return wait.done; }));
    EXPECT_GE(wait.paintsAtEnd, 1);
}

TEST(FirstPaint, WithoutAPaintTheWaitEndsAtItsLimitAndWithoutAWindowAtOnce) {
    QWidget hidden;
    Paints paints(&hidden);
    EXPECT_TRUE(kavlo_test::awaitDone(first_paint::after(&hidden, 20ms)));
    EXPECT_EQ(paints.count, 0);

    Wait wait;
    waitFor(nullptr, 60s, nullptr, &wait);
    EXPECT_TRUE(wait.done);

    auto gone = std::make_unique<QWidget>();
    Wait afterGone;
    waitFor(gone.get(), 20ms, nullptr, &afterGone);
    gone.reset();
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return afterGone.done; }));
}

}  // namespace
