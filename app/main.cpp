// The application's entry point: prepares the process in a fixed order inside the runner's window,
// then returns; the runner runs the event loop. Steps that wait (the secure store) continue in
// `startUp` after the entry point has returned.

#include "app_context.h"
#include "kavlo_entry.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "modules/all/all_modules.h"
#include "screens/kavlo_app.h"
#include "platform/installer_launcher.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/sign_in_browser_page.h"
#include "screens/auth/switch_user_screen.h"
#include "screens/home_screen.h"
#include "screens/onboarding/select_account_type_screen.h"
#include "screens/onboarding/select_language_screen.h"
#include "screens/placeholder_screen.h"
#include "cashdesk/ui/seller_home_screen.h"
#include "cashdesk/ui/seller_login_screen.h"
#include "institution/core/inst_seller_data_source.h"
#include "account/staff_login_live.h"
#include "screens/desktop/module_services_of.h"
#include "screens/supervisor_home_screen.h"
#include "net/drive_sync_service.h"
#include "net/kavlo_api.h"
#include "security/inventory_password.h"
#include "services/kavlo_notification_service.h"
#include "sync/device_services.h"
#include "account/seller_service.h"
#include "security/machine_id.h"
#include "account/profile_picture.h"
#include "sync/server_sync_service.h"
#include "account/session_actor.h"
#include "account/session_end.h"
#include "account/startup_sync.h"
#include "account/sync_session_guard.h"
#include "services/update_service.h"
#include "net/sync_auth.h"
#include "ui/error_view.h"
#include "widgets/idle_user_lock.h"
#include "widgets/lock_gate.h"
#include "widgets/secure_store_notice.h"
#include "widgets/unreadable_notice.h"
#include "widgets/first_paint.h"
#include "widgets/window_place.h"
#include "widgets/update_dialog.h"
#include "ui/fonts.h"
#include "ui/kavlo_logo.h"
#include "utils/off_thread.h"
#include "utils/thread_warmup.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <SQLiteCpp/Database.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The one context of the process; it ends with the event loop, before Qt tears itself down.
std::unique_ptr<AppContext> theContext;
// The update check of the owner's home and what starts a verified installer.
std::unique_ptr<SystemInstallerLauncher> theInstaller;
std::unique_ptr<UpdateService> theUpdates;

// The embedded faces, registered on a worker from the entry point on: their first registration
// reads the system's whole font configuration (40 ms and more), and the window's first frame, which
// shows no text, does not wait for it. The root view and the error view are made once they are in.
QFuture<std::shared_ptr<QStringList>> theFaces;
// The window's icon drawn on a worker too, set once the window has painted.
QFuture<std::shared_ptr<QList<QImage>>> theIconImages;
// The two threads of that work, ended with the start's work (waitForStartWork). Not the books'
// work pool: made this early, that pool would outlive the statics its later work uses (a static
// lives until the end of the process in the reverse order of its making, and the pool waits for
// the work still running at the end).
std::unique_ptr<QThreadPool> theStartPool;

void initUiBindings() {
    QCoreApplication::setOrganizationName(QStringLiteral("Kavlo"));
    QCoreApplication::setApplicationName(QStringLiteral("kavlo"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kavlo"));
    theStartPool = std::make_unique<QThreadPool>();
    theStartPool->setMaxThreadCount(2);
    theFaces = offthread::start(theStartPool.get(), [] { return registerKavloFonts(); });
    theIconImages = offthread::start(theStartPool.get(), [] { return kavlo::logoIconImages(); });
}

// Waits for the start's work on its threads and ends them: Qt's font database goes with the
// application, so a registration still under way (a window closed at once) ends first.
void waitForStartWork() {
    if (!theStartPool) return;
    theStartPool->waitForDone();
    theStartPool.reset();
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

// Once the window can be shown: placed on its screen (the last size and place, or the first size
// fitted to the screen), shown and focused.
void scheduleWindowSetup(QWidget* window) {
    QTimer::singleShot(0, window, [window] {
        window_place::placeAndShow(window, theContext ? theContext->platform.preferences.get() : nullptr);
    });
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

// The cash desk's staff login with this device's login steps.
QWidget* staffLogin() {
    return new kavlo::cashdesk::SellerLoginScreen(moduleServicesOf(*theContext), [](auto confirmSwitch, auto shown) {
        return kavlo::staff::liveStaffLoginSteps(*theContext, std::move(confirmSwitch), std::move(shown));
    });
}

// The cashier's home with this device's pull, its sync grant and the user switch.
QWidget* sellerHome() {
    kavlo::cashdesk::SellerHomeInputs inputs;
    inputs.institutionSource = kavlo::institution::makeInstitutionSellerDataSource;
    inputs.pull = [] { return theContext->sync.pullAndMerge(); };
    inputs.openSwitchUser = [](QWidget* from) { SwitchUserScreen::open(from, *theContext); };
    inputs.dropGrant = [] { return theContext->syncAuth.saveGrant(std::nullopt); };
    return new kavlo::cashdesk::SellerHomeScreen(moduleServicesOf(*theContext), std::move(inputs));
}

// Where onboarding leads: the sign-in screen (the owner's home follows from the state by itself).
OnboardingRoutes onboardingRoutes() {
    OnboardingRoutes routes;
    routes.signIn = [] {
        LoginRoutes login;
        login.staffLogin = [] { return staffLogin(); };
        return new LoginScreen(*theContext, login);
    };
    return routes;
}

// The first screens; those of later parts of the program say what they are until they exist.
QWidget* firstScreen(AppState& state, FirstScreen screen) {
    const QString lang = state.locale();
    auto t = [&](const char* key) { return KavloLocalizations::t(lang, key); };
    switch (screen) {
    case FirstScreen::selectLanguage: return new SelectLanguageScreen(state, onboardingRoutes());
    case FirstScreen::switchUserLock: return new SwitchUserScreen(*theContext, true);
    case FirstScreen::supervisorHome: return new SupervisorHomeScreen(*theContext);
    case FirstScreen::sellerHome: return sellerHome();
    case FirstScreen::selectAccountType: return new SelectAccountTypeScreen(state, onboardingRoutes());
    case FirstScreen::ownerHome: {
        HomeScreenInputs inputs;
        inputs.checkForUpdate = [](QWidget* from) {
            if (theUpdates) checkAndShowUpdate(from, *theUpdates);
        };
        return new HomeScreen(*theContext, inputs);
    }
    }
    return new PlaceholderScreen(t("app_name"), QString());
}

void showFailure(QWidget* window, const QString& message) {
    std::fprintf(stderr, "kavlo: %s\n", qPrintable(message));
    setRootView(window, new ErrorView(message));
}

// How long the start-up waits for the window's first frame before it goes on without it (a window
// started minimised is not painted).
constexpr std::chrono::milliseconds kFirstFrameWait{1000};

// The program's faces made the application's font once the worker has registered them.
QCoro::Task<> facesInUse() {
    co_await theFaces;
    useKavloFonts();
}

// Steps 5 to 13 of the start-up; the ones that wait run after the entry point has returned.
QCoro::Task<> startUp(QPointer<QWidget> window) {
    AppContext& ctx = *theContext;
    std::optional<QString> failure;
    try {
        // The window's first frame first (widgets/first_paint.h); then, in a turn of its own, the
        // program's logo on every top-level window (the host window included).
        co_await first_paint::after(window, kFirstFrameWait);
        if (!window || !theContext) co_return;
        const QList<QImage> iconImages = co_await offthread::take(theIconImages);
        if (!window || !theContext) co_return;
        QGuiApplication::setWindowIcon(kavlo::logoIcon(iconImages));
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!window || !theContext) co_return;

        // 5. The server grant, then the authorisation hooks of the HTTP clients.
        ctx.machineId->configure(ctx.config);
        ctx.api.init(ctx.config);
        co_await ctx.syncAuth.loadGrant(*ctx.platform.secureStorage, *ctx.platform.preferences);
        if (!window || !theContext) co_return;
        ctx.api.initAuth();
        ctx.sync.init(ctx.config);
        ctx.sync.initAuth();
        ctx.drive = std::make_unique<DriveSyncService>(ctx.config, *ctx.platform.secureStorage, *ctx.platform.urlLauncher);
        ctx.drive->setBrowserPage(signInBrowserPages([&ctx] { return ctx.appState ? ctx.appState->locale() : QString(); }));

        // 6. The main database, opened and migrated (what a book of an earlier version lacks is
        // made on a worker first).
        ctx.store.setUp(LocalDb::Environment::of(ctx));
        co_await ctx.store.prepareFilesAsync();
        if (!window || !theContext) co_return;
        ctx.store.mainDb().initAndMigrate();

        // 7. The one app state, loaded from the preferences; it names the acting staff member.
        ctx.appState = std::make_unique<AppState>(*ctx.platform.preferences, ctx.config, *ctx.clock);
        AppState& state = *ctx.appState;
        state.setActorPublisher([actor = ctx.actor.get()](const QString& id, const QString& name) {
            actor->staffId = id;
            actor->staffName = name;
        });
        state.setPayeStampTarget(&ctx.payeStamp);
        state.setStaffAccountsReader(
            [sellers = ctx.sellers.get()]() -> std::optional<Json> { return sellers->storedRecords(); });
        state.loadPreferences();
        // From here on a book whose text cannot be read is named to the user (the checks that
        // start below already read the books).
        const QPointer<UnreadableNotice> unreadable = new UnreadableNotice(ctx.store, state, window);
        profile_picture::syncAvatarFromBlob(ctx.store, state);
        ctx.inventoryPassword->configure(ctx.platform.preferences.get(), ctx.platform.secureStorage.get());

        theInstaller = std::make_unique<SystemInstallerLauncher>();
        theUpdates = std::make_unique<UpdateService>(ctx.config.downloadBase(), *ctx.platform.folders, *ctx.clock,
                                                     *theInstaller);

        // 8. The notification service.
        co_await ctx.notifications->init(ctx);
        if (!window || !theContext) co_return;

        // 9 to 12. Background work of a signed-in workspace, not awaited, in a turn of its own (the
        // sync's own database opened, the first pull sent): the steps above (the store opened and
        // migrated, the preferences read), this one, the threads made below and the home's first
        // build each hold the window tens of milliseconds, and the window answers between them.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!window || !theContext) co_return;
        watchEviction(ctx.device->sync, state);
        startup_sync::start(*ctx.device, *ctx.books, state, ctx.drive.get());

        // 13. The root view.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!window || !theContext) co_return;
        // The home starts reading the books on workers: their threads, the threads Qt's painting
        // shares out its big fills to, and the stacks of the threads the network clients start at
        // their first request, are made before.
        threadwarmup::startPoolThreads(*offthread::workPool());
        threadwarmup::startPoolThreads(*QThreadPool::globalInstance());
        threadwarmup::keepSpareStacks(4);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!window || !theContext) co_return;
        co_await facesInUse();
        if (!window || !theContext) co_return;
        // Around every navigation stack, outermost first: the app lock gate, the idle lock.
        const Clock& clock = *ctx.clock;
        auto* gate = new LockGate(state, *ctx.platform.localAuth, ctx.api, window);
        // Made inside the window it fills: a root placed there after building its first screen had
        // that whole screen restyled once more under the style sheet.
        setRootView(window, new KavloApp(state, [&state](FirstScreen screen) { return firstScreen(state, screen); },
                                         [&state, &clock, gate](QWidget* content) {
                                             return gate->wrap(new IdleUserLock(content, state, clock));
                                         },
                                         window));
        // Above the root view: the notice when the secure store could not keep or give back the grant.
        new SecureStoreNotice(*ctx.platform.secureStorage, ctx.syncAuth, state, window);
        if (unreadable) unreadable->showFromNowOn();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure) {
        co_await facesInUse();
        if (window) showFailure(window, *failure);
    }
}

}  // namespace

// Whether the library was compiled with optimisation, for the check that reads it (CTest
// "app_optimised"): a build folder whose first configure failed kept empty flags and built the
// program 3-4 times slower with nothing to say so.
#if defined(__OPTIMIZE__)
extern "C" KAVLO_APP_EXPORT const char kavlo_app_built_optimised[] = "optimised";
#else
extern "C" KAVLO_APP_EXPORT const char kavlo_app_built_unoptimised[] = "unoptimised";
#endif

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
    if (!initSqliteBinding()) {
        // The runner ends the process without a loop.
        waitForStartWork();
        return 1;
    }
    // 4. The window, once it can be shown.
    scheduleWindowSetup(window);

    theContext = std::make_unique<AppContext>();
    // The feature modules the desktop frames open.
    kavlo::modules::registerBuiltInModules(theContext->modules);
    theContext->config = AppConfig::forProcess();
    theContext->platform = Platform::system();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        waitForStartWork();
        if (theContext) theContext->drive.reset();
        theUpdates.reset();
        theInstaller.reset();
        if (theContext) {
            // Changes that wait for a big list's interval go now, waited for a bounded time.
            session_end::pushWaitingBeforeQuit(theContext->sync, session_end::quitWaitLimit);
            // The clients go before the context: their requests end as dropped, and the work
            // waiting on them finds its objects gone and stops.
            theContext->notifications->stop();
            theContext->sync.shutdown();
            theContext->api.shutdown();
        }
        theContext.reset();
    });

    startUp(QPointer<QWidget>(window));
    return 0;
}
