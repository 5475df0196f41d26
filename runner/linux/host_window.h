#pragma once
// The runner's one top-level window on Linux. Qt is the window system here, so the engine's view is
// the top-level window itself: this class starts the engine for the project with a view of the
// DPI-scaled size, registers the plugins, gives the view its title and place, keeps it hidden until
// the engine has drawn its first frame, and ends the event loop when the window is closed (when
// asked to). It is the counterpart of the Windows HostWindow over Win32Window.

#include "engine.h"
#include "runner_logic.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace runner {

using EngineViewControllerFactory =
    std::function<std::unique_ptr<EngineViewController>(int width, int height, const EngineProject& project)>;

class HostWindow : public QObject {
public:
    explicit HostWindow(EngineProject project, EngineViewControllerFactory factory = &createEngineViewController);
    ~HostWindow() override;

    // Makes the window for the title, origin and size in 96-DPI units (scaled by the DPI of the
    // screen nearest the origin) and starts the engine in it. False when the engine did not start.
    // A second call replaces the first window.
    bool createWindow(const std::string& title, int x, int y, int width, int height);
    // Shows the window in its normal state; true when it was visible before.
    bool reveal();
    // When set, the window being closed ends the event loop.
    void setQuitWhenClosed(bool quitWhenClosed);
    // Releases the engine and with it the window.
    void destroyWindow();

    // The top-level window (the engine's view) while it exists.
    QWidget* window() const { return window_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool onCreated(const std::string& title, const WindowRect& rect);
    void onClosed();

    EngineProject project_;
    EngineViewControllerFactory factory_;
    bool quitWhenClosed_ = false;
    QPointer<QWidget> window_;
    std::unique_ptr<EngineViewController> controller_;
};

}  // namespace runner
