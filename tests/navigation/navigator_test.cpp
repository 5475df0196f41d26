/*
 * Exercises a stack of screens whose pushes can be awaited for a result. A push made through
 * askFor gives a task: popping that screen with a value finishes the task with the value, while
 * popToRoot, replace or deleting the navigator finishes it with nullopt. The first tests use plain
 * labels without a window, since they look only at the stack and the answers. The last one needs a
 * shown, active window because it reads the application's focus widget and types into it.
 */
#include "await.h"
#include "navigation/navigator.h"
#include "wait.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// QCoro tasks start running at the call, so the screen is already on the stack when askFor
// returns. After its co_await the coroutine must not touch nav, which may be gone by then.
QCoro::Task<std::optional<QString>> askFor(Navigator& nav, QWidget* screen) {
    co_return co_await nav.pushForResult<QString>(screen);
}

TEST(Navigator, PushPopAndResult) {
    Navigator nav;
    nav.push(new QLabel(QStringLiteral("root")));
    EXPECT_FALSE(nav.pop());  // the last screen stays
    auto* child = new QLabel(QStringLiteral("child"));
    auto task = askFor(nav, child);
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.top(), child);
    EXPECT_EQ(Navigator::of(child), &nav);
    EXPECT_TRUE(nav.pop(QStringLiteral("picked")));
    EXPECT_EQ(kavlo_test::await(std::move(task)).value(), QStringLiteral("picked"));
    EXPECT_EQ(nav.depth(), 1);
}

TEST(Navigator, RemovedScreensAnswerNothing) {
    Navigator nav;
    nav.push(new QLabel(QStringLiteral("root")));
    auto t1 = askFor(nav, new QLabel(QStringLiteral("a")));
    auto t2 = askFor(nav, new QLabel(QStringLiteral("b")));
    nav.popToRoot();
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(kavlo_test::await(std::move(t1)).value(), std::nullopt);
    EXPECT_EQ(kavlo_test::await(std::move(t2)).value(), std::nullopt);

    auto t3 = askFor(nav, new QLabel(QStringLiteral("c")));
    auto* d = new QLabel(QStringLiteral("d"));
    // The replaced screen counts as removed, so its waiter is answered; the root stays below and
    // the depth remains 2.
    nav.replace(d);
    EXPECT_EQ(nav.top(), d);
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_EQ(kavlo_test::await(std::move(t3)).value(), std::nullopt);
}

TEST(Navigator, PopUntilStopsAtTheKeptScreen) {
    Navigator nav;
    auto* root = new QLabel(QStringLiteral("root"));
    nav.push(root);
    auto* keep = new QLabel(QStringLiteral("keep"));
    nav.push(keep);
    nav.push(new QLabel(QStringLiteral("x")));
    nav.push(new QLabel(QStringLiteral("y")));
    // Four screens are down to two: y and x go, and the screen the predicate accepts is kept.
    nav.popUntil([&](QWidget* w) { return w == keep; });
    EXPECT_EQ(nav.top(), keep);
    EXPECT_EQ(nav.depth(), 2);
}

TEST(Navigator, WaitersLearnWhenTheNavigatorGoes) {
    // On the heap, so that it can be deleted while the task is still waiting.
    auto* nav = new Navigator;
    nav->push(new QLabel(QStringLiteral("root")));
    auto t = askFor(*nav, new QLabel(QStringLiteral("child")));
    delete nav;
    EXPECT_EQ(kavlo_test::await(std::move(t)).value(), std::nullopt);
}

// A screen on show takes the keyboard at its first field, so typed digits are not lost; a screen
// that chose its own field keeps it.
TEST(Navigator, AShownScreenTakesTheKeyboardAtItsFirstField) {
    struct Case {
        const char* what;
        bool screenChooses;
        const char* expected;
    };
    const Case cases[] = {{"the first field", false, "first"}, {"the field the screen chose", true, "second"}};
    for (const Case& c : cases) {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* nav = new Navigator(&window);
        column->addWidget(nav);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        nav->push(new QLabel(QStringLiteral("root")));
        kavlo_test::settle();

        auto* screen = new QWidget;
        auto* fields = new QVBoxLayout(screen);
        fields->addWidget(new QLabel(QStringLiteral("PIN")));
        auto* first = new QLineEdit;
        first->setObjectName(QStringLiteral("first"));
        auto* second = new QLineEdit;
        second->setObjectName(QStringLiteral("second"));
        fields->addWidget(first);
        fields->addWidget(second);
        nav->push(screen);
        // Set before the event loop runs, so focus the navigator gives later must not override it.
        if (c.screenChooses) second->setFocus();
        kavlo_test::settle();
        ASSERT_NE(QApplication::focusWidget(), nullptr) << c.what;
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(c.expected)) << c.what;
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1234"));
        EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text(), QStringLiteral("1234")) << c.what;
    }
}

}  // namespace
