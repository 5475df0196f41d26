// A bare Qt window of the program's size and place, for the real program's benchmark to measure
// beside it: its first frame, its answers to pings and its memory are what Qt and the machine cost
// on their own. Says on standard output when its first frame is shown, as the runner does.
//
//   kavlo_bare_window [--hold-ms N --hold-at-ms T] [--quit-after-ms Q]
//
// --hold-ms holds the UI thread for N ms, T ms after the first frame: the probe must see it (the
// check that a ping measures the UI thread, not the X server).
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

class FirstFrame : public QObject {
public:
    int holdMs = 0;
    int holdAtMs = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWindow*>(watched);
        if (!seen_ && event->type() == QEvent::Expose && window->isExposed()) {
            seen_ = true;
            std::printf("kavlo_app: window shown: %s\n", qPrintable(window->title()));
            std::fflush(stdout);
            if (holdMs > 0) {
                QTimer::singleShot(holdAtMs, [ms = holdMs] {
                    std::printf("bare window: holding the UI thread for %d ms\n", ms);
                    std::fflush(stdout);
                    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstFrame watcher;
    int quitAfter = 0;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--hold-ms")) watcher.holdMs = args[i + 1].toInt();
        if (args[i] == QLatin1String("--hold-at-ms")) watcher.holdAtMs = args[i + 1].toInt();
        if (args[i] == QLatin1String("--quit-after-ms")) quitAfter = args[i + 1].toInt();
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setGeometry(10, 10, 1280, 720);
    window.winId();
    window.windowHandle()->installEventFilter(&watcher);
    window.show();
    if (quitAfter > 0) QTimer::singleShot(quitAfter, &app, &QApplication::quit);
    return app.exec();
}
