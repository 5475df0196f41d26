// A guarded wait lets a coroutine go on only while its object lives; when the object died during
// the wait, nothing after the wait runs, in the coroutine or in the ones awaiting it.

#include "await.h"
#include "ui/kavlo_guard.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Ends its wait when told to.
class Gate : public QObject {
    Q_OBJECT
public:
    QCoro::Task<int> wait() {
        co_await qCoro(this, &Gate::opened);
        co_return 7;
    }
    void open() { emit opened(); }
signals:
    void opened();
};

// Counts its destruction: the coroutine's locals are destroyed when it unwinds.
struct Local {
    int* destroyed;
    ~Local() { ++*destroyed; }
};

struct Trace {
    int reachedAfterWait = 0;
    int reachedAfterInner = 0;
    int localsDestroyed = 0;
    int caughtAsStdException = 0;
    int value = 0;
    bool stopped = false;  // the outermost coroutine saw the guarded object gone
    bool ended = false;
};

// A screen's flow: waits on the gate through the guard, inside a catch of std::exception.
QCoro::Task<> inner(QObject* screen, Gate* gate, Trace* trace) {
    Local local{&trace->localsDestroyed};
    try {
        auto waited = gate->wait();
        trace->value = co_await kavlo::guarded(screen, std::move(waited));
        ++trace->reachedAfterWait;
    } catch (const std::exception&) {
        ++trace->caughtAsStdException;
    }
}

// Another flow of the same screen awaiting the first one.
QCoro::Task<> outer(QObject* screen, Gate* gate, Trace* trace) {
    co_await inner(screen, gate, trace);
    ++trace->reachedAfterInner;
}

// What started the flow and let it go (a tap), seen from outside: it only learns the flow ended.
QCoro::Task<> starter(QObject* screen, Gate* gate, Trace* trace) {
    try {
        co_await outer(screen, gate, trace);
    } catch (const kavlo::ObjectGone&) {
        trace->stopped = true;
    }
    trace->ended = true;
}

}  // namespace

TEST(GuardedWait, GoesOnWhileTheObjectLives) {
    auto screen = std::make_unique<QObject>();
    Gate gate;
    Trace trace;
    starter(screen.get(), &gate, &trace);
    QTimer::singleShot(5ms, &gate, &Gate::open);
    kavlo_test::waitUntil([&] { return trace.ended; });
    ASSERT_TRUE(trace.ended);
    EXPECT_EQ(trace.value, 7);
    EXPECT_EQ(trace.reachedAfterWait, 1);
    EXPECT_EQ(trace.reachedAfterInner, 1);
    EXPECT_FALSE(trace.stopped);
    EXPECT_EQ(trace.localsDestroyed, 1);
}

TEST(GuardedWait, NothingRunsAfterTheWaitOnceTheObjectDiedDuringIt) {
    auto screen = std::make_unique<QObject>();
    Gate gate;
    Trace trace;
    starter(screen.get(), &gate, &trace);
    kavlo_test::processEventsFor(5ms);
    EXPECT_FALSE(trace.ended);
    screen.reset();  // the screen goes while its flow waits
    gate.open();
    kavlo_test::waitUntil([&] { return trace.ended; });
    ASSERT_TRUE(trace.ended);
    EXPECT_TRUE(trace.stopped);
    EXPECT_EQ(trace.value, 0);
    EXPECT_EQ(trace.reachedAfterWait, 0);
    EXPECT_EQ(trace.reachedAfterInner, 0) << "the flow awaiting the stopped one stops too";
    EXPECT_EQ(trace.caughtAsStdException, 0) << "a catch of std::exception does not swallow it";
    EXPECT_EQ(trace.localsDestroyed, 1) << "the frame unwinds: its locals are destroyed once";
}

// The flow stops as soon as the object dies, without waiting for the end of what it awaited;
// that task runs on by itself and its result goes nowhere.
TEST(GuardedWait, StopsAtOnceWhenTheObjectDiesNotWhenTheWaitEnds) {
    auto screen = std::make_unique<QObject>();
    Gate gate;
    Trace trace;
    starter(screen.get(), &gate, &trace);
    kavlo_test::processEventsFor(5ms);
    EXPECT_FALSE(trace.ended);
    screen.reset();
    kavlo_test::waitUntil([&] { return trace.ended; });
    ASSERT_TRUE(trace.ended) << "the gate is still closed, the flow stopped all the same";
    EXPECT_TRUE(trace.stopped);
    EXPECT_EQ(trace.localsDestroyed, 1);
    gate.open();  // the awaited task ends later on its own
    kavlo_test::processEventsFor(10ms);
    EXPECT_EQ(trace.value, 0);
    EXPECT_EQ(trace.reachedAfterWait, 0);
    EXPECT_EQ(trace.reachedAfterInner, 0);
}

// An error of the awaited task reaches the flow as usual while the object lives.
TEST(GuardedWait, PassesTheAwaitedTasksErrorOn) {
    QObject screen;
    bool caught = false;
    [](QObject* screen, bool* caught) -> QCoro::Task<> {
        auto failing = []() -> QCoro::Task<int> {
            throw std::runtime_error("no network");
            co_return 0;
        }();
        try {
            co_await kavlo::guarded(screen, std::move(failing));
        } catch (const std::runtime_error&) {
            *caught = true;
        }
    }(&screen, &caught);
    kavlo_test::processEventsFor(5ms);
    EXPECT_TRUE(caught);
}

TEST(GuardedWait, ALetGoFlowWhoseObjectDiedEndsQuietly) {
    auto screen = std::make_unique<QObject>();
    Gate gate;
    Trace trace;
    outer(screen.get(), &gate, &trace);  // started and let go, as a tap does
    screen.reset();
    gate.open();
    kavlo_test::processEventsFor(20ms);
    EXPECT_EQ(trace.reachedAfterWait, 0);
    EXPECT_EQ(trace.reachedAfterInner, 0);
    EXPECT_EQ(trace.localsDestroyed, 1);
}

#include "guard_test.moc"
