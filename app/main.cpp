// The application's entry point: prepares the process in a fixed order inside the runner's window,
// then returns; the runner runs the event loop.

#include "app_context.h"
#include "kavlo_entry.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "screens/kavlo_app.h"
#include "screens/placeholder_screen.h"
#include "ui/error_view.h"
#include "ui/fonts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <SQLiteCpp/Database.h>

#include <cstdio>
#include <memory>

namespace {

// The one context of the process; it ends with the event loop, before Qt tears itself down.
std::unique_ptr<AppContext> theContext;

void initUiBindings() {
    QCoreApplication::setOrganizationName(QStringLiteral("Kavlo"));
    QCoreApplication::setApplicationName(QStringLiteral("kavlo"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kavlo"));
    loadKavloFonts();
}

// Loads the SQLite library once so the first real database open does not pay for it.
bool initSqliteBinding() {
    try {
        SQLite::Database probe(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kavlo: SQLite cannot be used: %s\n", e.what());
        return false;
    }
}

// Once the window can be shown: 1280 x 800, centred on its screen, shown and focused.
void scheduleWindowSetup(QWidget* window) {
    QTimer::singleShot(0, window, [window] {
        window->resize(1280, 800);
        if (QScreen* screen = window->screen()) {
            const QRect area = screen->availableGeometry();
            QRect frame = window->frameGeometry();
            frame.moveCenter(area.center());
            window->move(frame.topLeft());
        }
        window->show();
        window->raise();
        window->activateWindow();
    });
}

// The first screens; those of later parts of the program say what they are until they exist.
QWidget* firstScreen(AppState& state, FirstScreen screen) {
    const QString lang = state.locale();
    auto t = [&](const char* key) { return KavloLocalizations::t(lang, key); };
    switch (screen) {
    case FirstScreen::selectLanguage: return new PlaceholderScreen(t("select_language"), t("app_name"));
    case FirstScreen::switchUserLock: return new PlaceholderScreen(t("mu_locked_title"), t("mu_locked_hint"));
    case FirstScreen::supervisorHome: return new PlaceholderScreen(t("mu_role_supervisor"), state.currentUserName());
    case FirstScreen::sellerHome: return new PlaceholderScreen(t("mu_role_seller"), state.currentUserName());
    case FirstScreen::selectAccountType: return new PlaceholderScreen(t("select_account_type"), t("account_type_subtitle"));
    case FirstScreen::ownerHome: return new PlaceholderScreen(t("app_name"), state.userHandle());
    }
    return new PlaceholderScreen(t("app_name"), QString());
}

void setRootView(QWidget* window, QWidget* root) {
    QLayout* layout = window->layout();
    if (!layout) {
        layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(root);
}

}  // namespace

extern "C" KAVLO_APP_EXPORT int kavlo_app_main(const KavloHostInfo* host) {
    if (!host || host->abiVersion != KAVLO_HOST_ABI_VERSION || !host->window) {
        std::fprintf(stderr, "kavlo: the runner and the app library do not match\n");
        return 1;
    }
    auto* window = static_cast<QWidget*>(host->window);

    // 1. UI bindings.
    initUiBindings();
    // 2. The error view stands in for any part of a screen that fails to build (buildGuarded).
    // 3. The SQLite binding.
    if (!initSqliteBinding()) return 1;
    // 4. The window, once it can be shown.
    scheduleWindowSetup(window);

    theContext = std::make_unique<AppContext>();
    AppContext& ctx = *theContext;
    ctx.config = AppConfig::forProcess();
    ctx.platform = Platform::system();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { theContext.reset(); });

    // 7. The one app state, loaded from the preferences.
    ctx.appState = std::make_unique<AppState>(*ctx.platform.preferences, ctx.config, *ctx.clock);
    ctx.appState->loadPreferences();

    // 13. The root view.
    AppState& state = *ctx.appState;
    setRootView(window, new KavloApp(state, [&state](FirstScreen screen) { return firstScreen(state, screen); }));
    return 0;
}
