#include "screens/desktop/desktop_module_frame.h"

#include "books/books.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_module.h"
#include "models/app_state.h"
#include "navigation/leave_guard.h"
#include "state/desktop_selection.h"
#include "screens/desktop/desktop_layout.h"
#include "screens/desktop/module_placeholder.h"
#include "screens/placeholder_screen.h"
#include "storage/local_store.h"
#include "storage/remote_change.h"

#include <QCoro/QCoroTask>
#include <QCloseEvent>
#include <QVBoxLayout>

namespace {
const QString kHome = QStringLiteral("home");

QCoro::Task<> openPlaceholderPanel(QPointer<QWidget> context, QString title, QString subtitle) {
    if (!context) co_return;
    co_await DesktopLayout::showSidePanel(context, new PlaceholderScreen(title, subtitle));
}
}  // namespace

ObservableText& DesktopModuleFrame::selectionFor(const QString& section) {
    return section == QLatin1String("institution") ? desktopInstitutionModule() : desktopMerchantModule();
}

DesktopModuleFrame::DesktopModuleFrame(AppState& state, LocalStore& store, const QString& section,
                                       kavlo::modules::ModuleServices services, QWidget* parent)
    : QWidget(parent), registry_(*services.registry), state_(state), section_(section), services_(std::move(services)) {
    // The bell and the gear always open something: a panel naming itself when none was given.
    AppState* statePtr = &state_;
    auto placeholderPanel = [statePtr](const char* key) {
        return [statePtr, key](QWidget* from) {
            const QString lang = statePtr->locale();
            openPlaceholderPanel(from, KavloLocalizations::t(lang, key), KavloLocalizations::t(lang, "coming_soon"));
        };
    };
    if (!services_.openNotifications) services_.openNotifications = placeholderPanel("notifications");
    if (!services_.openSettings) services_.openSettings = placeholderPanel("settings");
    setUp(store, [this](const QString& id, QWidget* tabContext) { return buildRegistered(id, tabContext); });
}

DesktopModuleFrame::DesktopModuleFrame(const kavlo::modules::ModuleRegistry& registry, AppState& state,
                                       LocalStore& store, const QString& section, WorkspaceTabContent::Builder builder,
                                       QWidget* parent)
    : QWidget(parent), registry_(registry), state_(state), section_(section) {
    services_.registry = &registry_;
    setUp(store, std::move(builder));
}

void DesktopModuleFrame::setUp(LocalStore& store, WorkspaceTabContent::Builder builder) {
    setObjectName(QStringLiteral("desktopModuleFrame"));
    WorkspaceTab home;
    home.id = kHome;
    home.title = merchantHomeLabel(state_.locale());
    home.icon = registry_.iconOf(kHome);
    home.closable = false;
    controller_ = new DesktopWorkspaceController(home, this);
    workspace_ = new DesktopWorkspace(controller_, std::move(builder), workspaceCloseAllLabel(state_.locale()));
    shortcuts_ = new WorkspaceShortcuts(controller_, workspace_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shortcuts_);

    connect(controller_, &DesktopWorkspaceController::changed, this, [this] { publishActive(); });
    controller_->setCloseGuard([this](const QString& id) { return mayCloseTab(id); });
    connect(&selectionFor(section_), &ObservableText::changed, this, [this](QString id) { onSelection(id); });
    builtLanguage_ = state_.locale();
    builtDark_ = state_.darkMode();
    connect(&state_, &AppState::changed, this, [this] {
        syncTitles();
        followLook();
    });
    // Books pulled from another device: a home tab showing figures read once from the store (a frame
    // without the program's services) is built again. The shop's home follows its books itself (its
    // state reloads and redraws), and a second rebuild here would recompute its figures over every
    // sale for nothing, before the state had even read the pull.
    const bool homeFollowsBooks = services_.program && section_ == QLatin1String("merchant");
    if (!homeFollowsBooks) {
        connect(&store.remoteChange(), &RemoteChange::changed, this, [this] {
            if (controller_ && controller_->activeId() == kHome) controller_->refreshActive();
        });
    }
    publishActive();
}

DesktopModuleFrame::~DesktopModuleFrame() {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    if (controller_) controller_->dispose();
}

void DesktopModuleFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (window() == watchedWindow_ || window() == this) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window();
    watchedWindow_->installEventFilter(this);
}

bool DesktopModuleFrame::eventFilter(QObject* watched, QEvent* event) {
    // Closing the window with unsaved work in a tab asks first, as closing that tab does. While the
    // frame is out of sight (under the lock) nobody could answer: the window closes as before.
    if (watched == watchedWindow_ && event->type() == QEvent::Close && !windowMayClose_ && isVisible() &&
        !LeaveGuard::unsavedIn(workspace_).isEmpty()) {
        event->ignore();
        askThenCloseWindow();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool DesktopModuleFrame::mayCloseTab(const QString& id) {
    if (LeaveGuard::unsavedIn(workspace_->contentOf(id)).isEmpty()) return true;
    askThenCloseTab(id);
    return false;
}

QCoro::Task<bool> DesktopModuleFrame::askTab(QString id) {
    // The tab comes forward so the question is asked over the work it is about.
    QPointer<DesktopModuleFrame> self(this);
    if (controller_->activeId() != id) controller_->activate(id);
    const QList<LeaveGuard*> guards = LeaveGuard::unsavedIn(workspace_->contentOf(id));
    for (LeaveGuard* guard : guards) {
        // A page may have gone while the one before asked: only those still there are asked.
        if (!LeaveGuard::unsavedIn(workspace_->contentOf(id)).contains(guard)) continue;
        const bool leave = co_await guard->confirmLeave();
        if (!self || !leave) co_return false;
    }
    co_return true;
}

QCoro::Task<> DesktopModuleFrame::askThenCloseTab(QString id) {
    if (asking_) co_return;
    asking_ = true;
    QPointer<DesktopModuleFrame> self(this);
    const bool leave = co_await askTab(id);
    if (!self) co_return;
    asking_ = false;
    if (leave && controller_) controller_->closeNow(id);
}

QCoro::Task<> DesktopModuleFrame::askThenCloseWindow() {
    if (asking_) co_return;
    asking_ = true;
    QPointer<DesktopModuleFrame> self(this);
    for (const WorkspaceTab& tab : controller_->tabs()) {
        if (LeaveGuard::unsavedIn(workspace_->contentOf(tab.id)).isEmpty()) continue;
        const bool leave = co_await askTab(tab.id);
        if (!self) co_return;
        if (!leave) {
            asking_ = false;
            co_return;
        }
    }
    asking_ = false;
    if (!watchedWindow_) co_return;
    windowMayClose_ = true;
    watchedWindow_->close();
    if (self) windowMayClose_ = false;
}

void DesktopModuleFrame::onSelection(const QString& id) {
    if (!controller_) return;
    if (id == kHome) {
        controller_->activate(kHome);
        return;
    }
    // Back to "home" first, so choosing the same module again is a new choice.
    selectionFor(section_).setValue(kHome);
    openModule(kavlo::modules::ModuleRequest{id});
}

void DesktopModuleFrame::openModule(const kavlo::modules::ModuleRequest& request) {
    if (!controller_) return;
    if (request.id == kHome) {
        controller_->activate(kHome);
        return;
    }
    requests_.insert(request.id, request);
    controller_->open(request.id, registry_.iconOf(request.id), registry_.nameOf(request.id, state_.locale()),
                      registry_.accentOf(request.id));
}

kavlo::modules::ModuleRequest DesktopModuleFrame::requestOf(const QString& id) const {
    return requests_.value(id, kavlo::modules::ModuleRequest{id});
}

QWidget* DesktopModuleFrame::buildRegistered(const QString& id, QWidget* tabContext) {
    const kavlo::modules::ModuleRootContext context{services_, section_, requestOf(id), tabContext, this};
    // A new product's sheet is opened by the build it was asked for, not by a later one.
    if (requests_.contains(id)) requests_[id].newProduct = false;
    const kavlo::modules::ModuleEntry* entry = registry_.find(section_, id);
    if (entry && entry->build) return entry->build(context);
    return buildPlaceholderRoot(context);
}

void DesktopModuleFrame::publishActive() {
    if (!controller_) return;
    const QString active = controller_->activeId();
    desktopActiveModule().setValue(active.isEmpty() ? kHome : active);
}

void DesktopModuleFrame::syncTitles() {
    if (!controller_) return;
    const QString language = state_.locale();
    const kavlo::modules::ModuleRegistry* registry = &registry_;
    controller_->syncTitles([registry, language](const QString& id) { return registry->nameOf(id, language); });
    workspace_->tabBar()->setCloseAllLabel(workspaceCloseAllLabel(language));
}

void DesktopModuleFrame::followLook() {
    // Pages word their texts and pick their colours when they are built: a new language or theme
    // builds every tab's first page again, so nothing stays in the old language or laid out in
    // the other direction until a refresh.
    if (!controller_) return;
    if (state_.locale() == builtLanguage_ && state_.darkMode() == builtDark_) return;
    builtLanguage_ = state_.locale();
    builtDark_ = state_.darkMode();
    controller_->refreshAll();
}

kavlo::modules::ModuleServices DesktopModuleFrame::services(const kavlo::modules::ModuleRegistry& registry,
                                                            AppState& state, kavlo::books::Books& books,
                                                            NotificationUnreadCount& unread, const Clock& clock,
                                                            Panels panels) {
    kavlo::modules::ModuleServices services;
    services.registry = &registry;
    services.state = &state;
    services.books = &books;
    services.unread = &unread;
    services.clock = &clock;
    services.openNotifications = std::move(panels.notifications);
    services.openSettings = std::move(panels.settings);
    return services;
}
