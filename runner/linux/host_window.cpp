#include "linux/host_window.h"

#include "plugin_registrant.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <utility>

namespace runner {

HostWindow::HostWindow(EngineProject project, EngineViewControllerFactory factory)
    : project_(std::move(project)), factory_(std::move(factory)) {}

HostWindow::~HostWindow() {
    destroyWindow();
}

bool HostWindow::createWindow(const std::string& title, int x, int y, int width, int height) {
    destroyWindow();
    QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen) screen = QGuiApplication::primaryScreen();
    const WindowRect rect = scaledWindowRect(x, y, width, height, engineMonitorDpi(screen));
    return onCreated(title, rect);
}

bool HostWindow::onCreated(const std::string& title, const WindowRect& rect) {
    controller_ = factory_(rect.width, rect.height, project_);
    if (!controller_ || !controller_->engine() || !controller_->view()) return false;
    registerPlugins(*controller_->engine());

    window_ = static_cast<QWidget*>(controller_->view()->nativeWindow());
    if (!window_) return false;
    window_->setWindowTitle(QString::fromStdString(title));
    window_->setGeometry(rect.x, rect.y, rect.width, rect.height);
    window_->installEventFilter(this);

    QPointer<HostWindow> self(this);
    controller_->engine()->setNextFrameCallback([self] {
        if (self) self->reveal();
    });
    controller_->forceRedraw();
    return true;
}

bool HostWindow::reveal() {
    if (!window_) return false;
    const bool wasVisible = window_->isVisible();
    window_->showNormal();
    return wasVisible;
}

void HostWindow::setQuitWhenClosed(bool quitWhenClosed) {
    quitWhenClosed_ = quitWhenClosed;
}

void HostWindow::destroyWindow() {
    if (window_) window_->removeEventFilter(this);
    window_ = nullptr;
    // The field is cleared before the engine goes, so nothing reaches a half-released controller.
    auto controller = std::exchange(controller_, nullptr);
    controller.reset();
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close) {
        // The window handles the close itself (the application may keep it open); once the event
        // is through and the window is gone from the screen, it counts as destroyed.
        QPointer<QWidget> closing = window_;
        QTimer::singleShot(0, this, [this, closing] {
            if (closing && closing == window_ && !closing->isVisible()) onClosed();
        });
    }
    return QObject::eventFilter(watched, event);
}

void HostWindow::onClosed() {
    destroyWindow();
    // Like the quit message on Windows: the event loop ends, whatever loop is running it.
    if (quitWhenClosed_) QCoreApplication::exit(0);
}

}  // namespace runner
