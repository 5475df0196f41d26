// The engine of the runner over Qt: "starting the engine" loads the application library, makes the
// view (the QWidget the application builds its root view in) and runs the application's entry
// point with the project's arguments. On Windows the view's native window is a child window that
// the host window embeds, with Qt's window inside it; on Linux Qt is the window system and the view
// is the top-level window itself.

#include "engine.h"
#include "kavlo_entry.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "win32/view_container.h"

#include <windows.h>
#include <shellscalingapi.h>
#endif

namespace runner {

namespace {

// The names of the platform services registered with the engine, in registration order, where the
// application can read them: qApp->property("kavloPlatformServices").toStringList().
constexpr const char* kPublishedServicesProperty = "kavloPlatformServices";

// Qt is made once per process. On Linux the program makes it before anything else; a host that has
// no Qt of its own (the Windows program) gets it with its first engine, and it stays for the
// process: the application library keeps Qt objects until the process ends.
void ensureQtApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char programName[] = "kavlo_app";
    static char* argv[] = {programName, nullptr};
    new QApplication(argc, argv);
}

class QtEngine;

// A shown top-level window, not one embedded in another program's window.
bool shownOnItsOwn(const QWidget& view) {
    return view.isVisible() && view.isWindow() && !(view.windowHandle() && view.windowHandle()->parent());
}

class QtPluginRegistrar final : public PluginRegistrar {
public:
    QtPluginRegistrar(QtEngine& engine, QString name) : engine_(engine), name_(std::move(name)) {}
    void publish() override;

private:
    QtEngine& engine_;
    QString name_;
};

class QtEngine final : public Engine {
public:
    explicit QtEngine(QWidget* view) : view_(view) {}

    PluginRegistrar* registrarForPlugin(const char* registrationName) override {
        if (!registrationName || !*registrationName) return nullptr;
        auto& slot = registrars_[registrationName];
        if (!slot) slot = std::make_unique<QtPluginRegistrar>(*this, QString::fromUtf8(registrationName));
        return slot.get();
    }

    void reloadSystemFonts() override {
#ifdef _WIN32
        // Qt's Windows platform layer re-reads its font database when one of its windows is told
        // that the fonts changed; the host window that got the broadcast is not one of Qt's.
        if (view_) SendMessageW(reinterpret_cast<HWND>(view_->winId()), WM_FONTCHANGE, 0, 0);
#endif
        // Elsewhere Qt's platform layer follows font changes by itself.
    }

    void setNextFrameCallback(std::function<void()> callback) override { nextFrame_ = std::move(callback); }

    void publish(const QString& name) {
        if (published_.contains(name)) return;
        published_.append(name);
        qApp->setProperty(kPublishedServicesProperty, published_);
    }

    // Draws the view once (offscreen, so a window that is not shown yet gets its frame too) and
    // then calls the next-frame callback, once. A view that is already a shown window of its own
    // (the application showed it) draws its frames on the screen: an offscreen copy would only
    // delay its first one (a window-sized image filled in fresh memory, 10-30 ms).
    void scheduleFrame() {
        if (!view_ || framePending_) return;
        framePending_ = true;
        QTimer::singleShot(0, view_, [this] {
            framePending_ = false;
            if (!view_) return;
            if (!shownOnItsOwn(*view_)) (void)view_->grab();
            if (auto callback = std::exchange(nextFrame_, {})) callback();
        });
    }

private:
    QPointer<QWidget> view_;
    std::map<std::string, std::unique_ptr<QtPluginRegistrar>> registrars_;
    QStringList published_;
    std::function<void()> nextFrame_;
    bool framePending_ = false;
};

void QtPluginRegistrar::publish() {
    engine_.publish(name_);
}

class QtEngineView final : public EngineView {
public:
    explicit QtEngineView(void* nativeWindow) : nativeWindow_(nativeWindow) {}
    void* nativeWindow() override { return nativeWindow_; }

private:
    void* nativeWindow_;
};

class QtEngineViewController final : public EngineViewController {
public:
    ~QtEngineViewController() override { releaseView(); }

    bool start(int width, int height, const EngineProject& project) {
        ensureQtApplication();
        const QString libraryPath =
            QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromStdString(project.appLibraryPath));
        library_.setFileName(libraryPath);
        auto entry = reinterpret_cast<KavloAppMainFn>(library_.resolve(KAVLO_APP_MAIN_SYMBOL));
        if (!entry) {
            std::fprintf(stderr, "kavlo_app: cannot load the app library %s: %s\n", qPrintable(libraryPath),
                         qPrintable(library_.errorString()));
            return false;
        }

        widget_ = new QWidget;
        widget_->resize(width, height);
#ifdef _WIN32
        // Qt's window lives inside a plain child window of the runner's (the view's native window),
        // which the host adopts; Qt reparents its own window into it, so it knows it is embedded.
        container_ = createViewContainer(width, height);
        if (!container_) {
            std::fprintf(stderr, "kavlo_app: cannot make the engine's view\n");
            releaseView();
            return false;
        }
        foreignContainer_ = QWindow::fromWinId(reinterpret_cast<WId>(container_));
        widget_->setWindowFlags(Qt::FramelessWindowHint);
        widget_->winId();
        widget_->windowHandle()->setParent(foreignContainer_);
        setViewContainerContent(container_, reinterpret_cast<HWND>(widget_->winId()));
        widget_->show();
        void* nativeWindow = container_;
#else
        void* nativeWindow = widget_;
#endif
        engine_ = std::make_unique<QtEngine>(widget_);
        view_ = std::make_unique<QtEngineView>(nativeWindow);

        arguments_ = project.entrypointArguments;
        for (const std::string& a : arguments_) argumentPointers_.push_back(a.c_str());
        host_ = KavloHostInfo{KAVLO_HOST_ABI_VERSION, widget_, static_cast<int>(argumentPointers_.size()),
                              argumentPointers_.data()};
        if (entry(&host_) != 0) {
            std::fprintf(stderr, "kavlo_app: the application could not start\n");
            releaseView();
            return false;
        }
        return true;
    }

    Engine* engine() override { return engine_.get(); }
    EngineView* view() override { return view_.get(); }

    std::optional<std::intptr_t> handleTopLevelWindowMessage(void* window, unsigned message, std::uintptr_t wparam,
                                                             std::intptr_t lparam) override {
#ifdef _WIN32
        // The application reaches the top-level window's messages through Qt's native event
        // filters; a filter that takes a message answers it.
        MSG msg{};
        msg.hwnd = static_cast<HWND>(window);
        msg.message = message;
        msg.wParam = static_cast<WPARAM>(wparam);
        msg.lParam = static_cast<LPARAM>(lparam);
        qintptr result = 0;
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (dispatcher && dispatcher->filterNativeEvent(QByteArrayLiteral("windows_generic_MSG"), &msg, &result)) {
            return static_cast<std::intptr_t>(result);
        }
#else
        // Only the Windows host has a native top-level window of its own to forward.
        (void)window;
        (void)message;
        (void)wparam;
        (void)lparam;
#endif
        return std::nullopt;
    }

    void forceRedraw() override {
        if (!widget_ || !engine_) return;
#ifdef _WIN32
        showViewContainerIfAdopted(container_);
#endif
        widget_->update();
        engine_->scheduleFrame();
    }

private:
    void releaseView() {
        view_.reset();
        engine_.reset();
        delete widget_;
        widget_ = nullptr;
#ifdef _WIN32
        delete foreignContainer_;
        foreignContainer_ = nullptr;
        destroyViewContainer(container_);
        container_ = nullptr;
#endif
    }

    QLibrary library_;
    QWidget* widget_ = nullptr;
    std::unique_ptr<QtEngine> engine_;
    std::unique_ptr<QtEngineView> view_;
    std::vector<std::string> arguments_;
    std::vector<const char*> argumentPointers_;
    KavloHostInfo host_{};
#ifdef _WIN32
    HWND container_ = nullptr;
    QWindow* foreignContainer_ = nullptr;
#endif
};

}  // namespace

std::unique_ptr<EngineViewController> createEngineViewController(int width, int height, const EngineProject& project) {
    auto controller = std::make_unique<QtEngineViewController>();
    controller->start(width, height, project);
    return controller;
}

unsigned engineMonitorDpi(void* monitor) {
#ifdef _WIN32
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (monitor && SUCCEEDED(GetDpiForMonitor(static_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) &&
        dpiX > 0) {
        return dpiX;
    }
    return 96;
#else
    const auto* screen = static_cast<const QScreen*>(monitor);
    if (!screen) return 96;
    const double dpi = screen->logicalDotsPerInch();
    return dpi >= 1.0 ? static_cast<unsigned>(dpi) : 96u;
#endif
}

void engineResyncOutputStreams() {
    // Writes that failed while there was no console leave the streams in an error state; clear it so
    // the reopened standard output and error are used from now on.
    std::clearerr(stdout);
    std::clearerr(stderr);
    std::cout.clear();
    std::cerr.clear();
    std::clog.clear();
}

}  // namespace runner
