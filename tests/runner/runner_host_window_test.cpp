// The Linux main window: made at the scaled place with its title, started with the engine, hidden
// until the engine's first frame, and ending the event loop on close only when asked to.

#include "linux/host_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

runner::EngineProject testProject() {
    runner::EngineProject project = runner::engineProject("data", '/', "app.so");
    project.appLibraryPath = KAVLO_TEST_APP_LIBRARY_PATH;
    return project;
}

bool makeMainWindow(runner::HostWindow& host) {
    return host.createWindow(runner::kWindowTitle, runner::kWindowX, runner::kWindowY, runner::kWindowWidth,
                             runner::kWindowHeight);
}

// Runs an event loop until the host's close ends it (0) or the time is up (2).
int runLoopUntilQuitOr(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, [&loop] { loop.exit(2); });
    return loop.exec();
}

TEST(RunnerHostWindow, OpensTitledAtTheScaledPlaceAndShowsOnTheFirstFrame) {
    runner::HostWindow host(testProject());
    ASSERT_TRUE(makeMainWindow(host));
    QWidget* window = host.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kavlo"));
    QScreen* screen = QGuiApplication::primaryScreen();
    const runner::WindowRect expected =
        runner::scaledWindowRect(10, 10, 1280, 720, runner::engineMonitorDpi(screen));
    EXPECT_EQ(window->geometry(), QRect(expected.x, expected.y, expected.width, expected.height));
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("testRoot")), nullptr) << "the application started in it";
    EXPECT_FALSE(window->isVisible()) << "hidden until the engine's first frame";
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->isVisible(); }, 5000));
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(host.reveal()) << "it was visible already";
}

TEST(RunnerHostWindow, FailsWhenTheEngineDoesNotStart) {
    struct Case {
        const char* name;
        runner::EngineViewControllerFactory factory;
    };
    const Case cases[] = {
        {"no controller", [](int, int, const runner::EngineProject&) {
             return std::unique_ptr<runner::EngineViewController>();
         }},
        {"missing library", [](int w, int h, const runner::EngineProject& p) {
             runner::EngineProject missing = p;
             missing.appLibraryPath = "/nonexistent/data/app.so";
             return runner::createEngineViewController(w, h, missing);
         }},
    };
    for (const auto& c : cases) {
        runner::HostWindow host(testProject(), c.factory);
        EXPECT_FALSE(makeMainWindow(host)) << c.name;
        EXPECT_EQ(host.window(), nullptr) << c.name;
        EXPECT_FALSE(host.reveal()) << c.name;
    }
}

TEST(RunnerHostWindow, ClosingEndsTheLoopOnlyWithQuitWhenClosed) {
    // The case that ends the loop goes last: like the program's quit, it ends every event loop that
    // the process starts after it.
    for (const bool quitWhenClosed : {false, true}) {
        runner::HostWindow host(testProject());
        ASSERT_TRUE(makeMainWindow(host));
        QPointer<QWidget> window = host.window();
        ASSERT_TRUE(QTest::qWaitFor([&window] { return window->isVisible(); }, 5000));
        host.setQuitWhenClosed(quitWhenClosed);
        QTimer::singleShot(0, window, [window] { window->close(); });
        EXPECT_EQ(runLoopUntilQuitOr(quitWhenClosed ? 5000 : 300), quitWhenClosed ? 0 : 2) << quitWhenClosed;
        EXPECT_TRUE(window.isNull()) << "closing the window releases the engine and its view";
        EXPECT_EQ(host.window(), nullptr);
    }
}

TEST(RunnerHostWindow, ASecondCreateReplacesTheFirstWindow) {
    runner::HostWindow host(testProject());
    ASSERT_TRUE(makeMainWindow(host));
    QPointer<QWidget> first = host.window();
    ASSERT_TRUE(makeMainWindow(host));
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(host.window(), nullptr);
    EXPECT_EQ(host.window()->windowTitle(), QStringLiteral("Kavlo"));
}

}  // namespace
