#include "screens/desktop/desktop_module_frame.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_module.h"
#include "models/app_state.h"
#include "providers/desktop_selection.h"
#include "screens/desktop/desktop_layout.h"
#include "screens/desktop/institution_home.h"
#include "screens/desktop/shop_dashboard.h"
#include "screens/placeholder_screen.h"
#include "services/kavlo_notification_service.h"
#include "services/local_store.h"
#include "services/remote_change.h"
#include "utils/clock.h"

#include <QCoro/QCoroTask>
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

DesktopModuleFrame::DesktopModuleFrame(AppState& state, LocalStore& store, const QString& section, WorkspaceTabContent::Builder builder,
                                       QWidget* parent)
    : QWidget(parent), state_(state), section_(section) {
    setObjectName(QStringLiteral("desktopModuleFrame"));
    WorkspaceTab home;
    home.id = kHome;
    home.title = merchantHomeLabel(state.locale());
    home.icon = desktopModuleIcon(kHome);
    home.closable = false;
    controller_ = new DesktopWorkspaceController(home, this);
    workspace_ = new DesktopWorkspace(controller_, std::move(builder), workspaceCloseAllLabel(state.locale()));
    shortcuts_ = new WorkspaceShortcuts(controller_, workspace_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shortcuts_);

    connect(controller_, &DesktopWorkspaceController::changed, this, [this] { publishActive(); });
    connect(&selectionFor(section), &ObservableText::changed, this, [this](QString id) { onSelection(id); });
    connect(&state_, &AppState::changed, this, [this] { syncTitles(); });
    // Books pulled from another device: the home tab shows figures read from the store.
    connect(&store.remoteChange(), &RemoteChange::changed, this, [this] {
        if (controller_ && controller_->activeId() == kHome) controller_->refreshActive();
    });
    publishActive();
}

DesktopModuleFrame::~DesktopModuleFrame() {
    if (controller_) controller_->dispose();
}

void DesktopModuleFrame::onSelection(const QString& id) {
    if (!controller_) return;
    if (id == kHome) {
        controller_->activate(kHome);
        return;
    }
    // Back to "home" first, so choosing the same module again is a new choice.
    selectionFor(section_).setValue(kHome);
    controller_->open(id, desktopModuleIcon(id), KavloLocalizations::t(state_.locale(), id));
}

void DesktopModuleFrame::publishActive() {
    if (!controller_) return;
    const QString active = controller_->activeId();
    desktopActiveModule().setValue(active.isEmpty() ? kHome : active);
}

void DesktopModuleFrame::syncTitles() {
    if (!controller_) return;
    const QString language = state_.locale();
    controller_->syncTitles([language](const QString& id) { return desktopModuleName(id, language); });
    workspace_->tabBar()->setCloseAllLabel(workspaceCloseAllLabel(language));
}

WorkspaceTabContent::Builder DesktopModuleFrame::interimTabBuilder(AppState& state, LocalStore& store,
                                                                   NotificationUnreadCount& unread, const QString& section,
                                                                   const Clock& clock, CashBalance cashBalance,
                                                                   Panels panels) {
    AppState* statePtr = &state;
    LocalStore* storePtr = &store;
    NotificationUnreadCount* unreadPtr = &unread;
    const Clock* clockPtr = &clock;
    return [statePtr, storePtr, unreadPtr, section, clockPtr, cashBalance, panels](const QString& id,
                                                                                QWidget* tabContext) -> QWidget* {
        AppState& st = *statePtr;
        const QString lang = st.locale();
        if (id != kHome) return new PlaceholderScreen(desktopModuleName(id, lang), KavloLocalizations::t(lang, "coming_soon"));
        // The bell and the gear of the home tab's top bar: the given panels, else panels that only
        // name themselves.
        QPointer<QWidget> context(tabContext);
        auto onNotifications = [context, lang, open = panels.notifications] {
            if (!context) return;
            if (open) {
                open(context);
                return;
            }
            openPlaceholderPanel(context, KavloLocalizations::t(lang, "notifications"), KavloLocalizations::t(lang, "coming_soon"));
        };
        auto onSettings = [context, lang, open = panels.settings] {
            if (!context) return;
            if (open) {
                open(context);
                return;
            }
            openPlaceholderPanel(context, KavloLocalizations::t(lang, "settings"), KavloLocalizations::t(lang, "coming_soon"));
        };
        auto bindUnread = [unreadPtr](DesktopTopbar* bar) { followUnreadCount(bar, *unreadPtr); };
        if (section != QLatin1String("merchant")) {
            const InstitutionProfileHead head = loadInstitutionProfileHead(*storePtr);
            InstitutionHomeInputs in;
            in.language = lang;
            in.name = head.name;
            in.logoPath = head.logoPath;
            in.onNotifications = onNotifications;
            in.onSettings = onSettings;
            in.bindUnread = bindUnread;
            return new InstitutionHomeInterim(std::move(in), clockPtr->nowLocal());
        }
        const MerchantDashboardData data = loadMerchantDashboardData(*storePtr);
        MerchantDashboardInputs in;
        in.language = lang;
        in.currency = st.currency();
        in.shopName = data.shopName;
        in.logoPath = data.logoPath;
        in.products = data.products;
        in.sales = data.sales;
        const std::optional<double> cash = cashBalance ? cashBalance() : std::nullopt;
        in.cashBalance = cash.value_or(0);
        in.isOwner = st.role() == UserRole::owner;
        in.cashVisible = st.currentUser().canSeeCashBox() && cash.has_value();
        in.onModule = [](const QString& key) {
            if (key == QLatin1String("inventory:low")) {
                desktopInventoryLowStockOnly().setValue(true);
                desktopMerchantModule().setValue(QStringLiteral("inventory"));
                return;
            }
            desktopMerchantModule().setValue(key);
        };
        in.bindUnread = bindUnread;
        in.onNotifications = onNotifications;
        in.onSettings = onSettings;
        return new MerchantDashboardDesktop(std::move(in), clockPtr->nowLocal());
    };
}
