// The native program: makes the Qt application (the UI engine), opens the main window, loads the
// app library from data/ beside itself, hands it the arguments and runs the event loop.

#include "close_on_signal.h"
#include "kavlo_entry.h"
#include "runner_logic.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QScreen>
#include <QWidget>
#include <QEvent>
#include <QWindow>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> processArguments() {
    std::vector<std::u16string> out;
    for (const QString& a : QCoreApplication::arguments()) {
        out.emplace_back(reinterpret_cast<const char16_t*>(a.utf16()), static_cast<std::size_t>(a.size()));
    }
    return out;
}

unsigned dpiAt(const QPoint& origin) {
    QScreen* screen = QGuiApplication::screenAt(origin);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return 96;
    const double dpi = screen->logicalDotsPerInch();
    return dpi > 0 ? static_cast<unsigned>(dpi) : 96u;
}

// Says once, on standard output, that the window has reached the screen.
class FirstFrameWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            seen_ = true;
            std::printf("kavlo_app: window shown\n");
            std::fflush(stdout);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);

    const runner::EngineProject project = runner::engineProject("data", '/');
    const std::vector<std::string> args = runner::commandLineArgs(processArguments());

    QWidget window;
    window.setWindowTitle(QString::fromLatin1(runner::kWindowTitle));
    const runner::WindowRect rect =
        runner::scaledWindowRect(runner::kWindowX, runner::kWindowY, runner::kWindowWidth, runner::kWindowHeight,
                                 dpiAt(QPoint(runner::kWindowX, runner::kWindowY)));
    window.setGeometry(rect.x, rect.y, rect.width, rect.height);

    const QString libraryPath =
        QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromStdString(project.appLibraryPath));
    QLibrary library(libraryPath);
    auto entry = reinterpret_cast<KavloAppMainFn>(library.resolve(KAVLO_APP_MAIN_SYMBOL));
    if (!entry) {
        std::fprintf(stderr, "kavlo_app: cannot load the app library %s: %s\n", qPrintable(libraryPath),
                     qPrintable(library.errorString()));
        return 1;
    }

    std::vector<const char*> argPointers;
    for (const std::string& a : args) argPointers.push_back(a.c_str());
    KavloHostInfo host{KAVLO_HOST_ABI_VERSION, &window, static_cast<int>(argPointers.size()), argPointers.data()};
    if (entry(&host) != 0) {
        std::fprintf(stderr, "kavlo_app: the application could not start\n");
        return 1;
    }
    closeWindowOnTerminationSignals(&window);
    FirstFrameWatcher watcher;
    window.winId();  // makes the native window, so its first exposure can be watched
    window.windowHandle()->installEventFilter(&watcher);
    window.show();
    application.exec();
    return 0;
}
