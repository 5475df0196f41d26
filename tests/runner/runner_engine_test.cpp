// The Qt engine in the test process, started with the tests' own application library.

#include "engine.h"
#include "plugin_registrant.h"

#include "wait.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

runner::EngineProject projectFor(const char* libraryPath, std::vector<std::string> arguments = {}) {
    runner::EngineProject project = runner::engineProject("data", '/', "app.so");
    project.appLibraryPath = libraryPath;
    project.entrypointArguments = std::move(arguments);
    return project;
}

QWidget* viewWidget(runner::EngineViewController& controller) {
    return static_cast<QWidget*>(controller.view()->nativeWindow());
}

TEST(RunnerQtEngine, StartsTheApplicationInAViewOfTheAskedSizeWithItsArguments) {
    auto controller =
        runner::createEngineViewController(640, 360, projectFor(KAVLO_TEST_APP_LIBRARY_PATH, {"hello", "مرحبا", ""}));
    ASSERT_NE(controller->engine(), nullptr);
    ASSERT_NE(controller->view(), nullptr);
    QWidget* view = viewWidget(*controller);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), QSize(640, 360));
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->property("entryArguments").toStringList(),
              (QStringList{QStringLiteral("hello"), QStringLiteral("مرحبا"), QString()}));
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("testRoot")), nullptr);
}

TEST(RunnerQtEngine, DoesNotStartWithoutTheLibraryOrWhenTheApplicationRefuses) {
    struct Case {
        const char* name;
        runner::EngineProject project;
    };
    const Case cases[] = {
        {"missing library", projectFor("/nonexistent/data/app.so")},
        {"not an app library", projectFor(KAVLO_RUNNER_PATH)},
        {"application refuses", projectFor(KAVLO_TEST_APP_LIBRARY_PATH, {"fail"})},
    };
    for (const auto& c : cases) {
        auto controller = runner::createEngineViewController(640, 360, c.project);
        ASSERT_NE(controller, nullptr) << c.name;
        EXPECT_EQ(controller->engine(), nullptr) << c.name;
        EXPECT_EQ(controller->view(), nullptr) << c.name;
        controller->forceRedraw();  // harmless without a view
    }
}

TEST(RunnerQtEngine, NextFrameCallbackRunsOnceAfterTheViewIsDrawn) {
    auto controller = runner::createEngineViewController(320, 200, projectFor(KAVLO_TEST_APP_LIBRARY_PATH));
    ASSERT_NE(controller->engine(), nullptr);
    int frames = 0;
    controller->engine()->setNextFrameCallback([&frames] { ++frames; });
    QCoreApplication::processEvents();
    EXPECT_EQ(frames, 0) << "no frame was asked for yet";

    controller->forceRedraw();
    controller->forceRedraw();  // one frame for both
    EXPECT_EQ(frames, 0) << "the frame is drawn from the event loop";
    ASSERT_TRUE(QTest::qWaitFor([&frames] { return frames == 1; }, 5000));

    controller->forceRedraw();
    kavlo_test::settle();  // the frame is drawn on the next turn of the event loop
    EXPECT_EQ(frames, 1) << "the callback is for one frame only";
}

TEST(RunnerQtEngine, NextFrameCallbackOfAShownViewRunsOnceAndKeepsItShown) {
    // The application may show the view itself before the engine's first frame (the program
    // places its window first): the frame is then the window's own.
    auto controller = runner::createEngineViewController(320, 200, projectFor(KAVLO_TEST_APP_LIBRARY_PATH));
    ASSERT_NE(controller->engine(), nullptr);
    QWidget* view = viewWidget(*controller);
    view->show();
    int frames = 0;
    controller->engine()->setNextFrameCallback([&frames] { ++frames; });
    controller->forceRedraw();
    ASSERT_TRUE(QTest::qWaitFor([&frames] { return frames == 1; }, 5000));
    controller->forceRedraw();
    kavlo_test::settle();
    EXPECT_EQ(frames, 1) << "the callback is for one frame only";
    EXPECT_TRUE(view->isVisible());
}

TEST(RunnerQtEngine, RegisteredPluginsArePublishedToTheApplicationInOrder) {
    auto controller = runner::createEngineViewController(320, 200, projectFor(KAVLO_TEST_APP_LIBRARY_PATH));
    ASSERT_NE(controller->engine(), nullptr);
    EXPECT_EQ(controller->engine()->registrarForPlugin(""), nullptr);
    runner::registerPlugins(*controller->engine());
    runner::registerPlugins(*controller->engine());  // a second registration adds nothing
    QStringList expected;
    for (const auto& plugin : runner::platformPlugins()) expected << QString::fromUtf8(plugin.registrationName);
    EXPECT_EQ(expected.size(), 9);
    EXPECT_EQ(qApp->property("kavloPlatformServices").toStringList(), expected);
}

TEST(RunnerQtEngine, MonitorDpiIsTheScreensLogicalDpiAnd96WithoutAScreen) {
    EXPECT_EQ(runner::engineMonitorDpi(nullptr), 96u);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(runner::engineMonitorDpi(screen), static_cast<unsigned>(screen->logicalDotsPerInch()));
}

}  // namespace
