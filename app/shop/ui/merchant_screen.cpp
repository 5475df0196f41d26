#include "shop/ui/merchant_screen.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "navigation/navigator.h"
#include "screens/desktop/desktop_blocks.h"
#include "screens/desktop/desktop_workspace.h"
#include "screens/desktop/module_placeholder.h"
#include "screens/desktop/pushed_page.h"
#include "services/kavlo_notification_service.h"
#include "shop/core/merchant_state.h"
#include "shop/core/merchant_tiles.h"
#include "shop/ui/merchant_dashboard_mobile.h"
#include "shop/ui/shop_dashboard.h"
#include "ui/error_view.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_spinner.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QLabel>
#include <QResizeEvent>
#include <QStackedLayout>

using namespace kavlo;

namespace kavlo::shop {

namespace {

const QString kHome = QStringLiteral("home");
const QString kSaleEditor = QStringLiteral("sales");

AppState* appStateOf(const MerchantScreenInputs& in) { return in.services ? in.services->state : nullptr; }

QString languageOf(const MerchantScreenInputs& in) {
    const AppState* s = appStateOf(in);
    return s ? s->locale() : QStringLiteral("ar");
}


// Today's sales and the 8 newest outside the trash are all the desktop dashboard reads of the
// sales; the rest is left out so a redraw never copies a whole year of them. Kept in list order.
std::vector<Json> dashboardSales(const std::vector<Json>& sales, const QDateTime& now) {
    std::vector<bool> keep(sales.size(), false);
    for (std::size_t i : MerchantDashboardDesktop::recentIndexes(sales, 8)) keep[i] = true;
    const QDate today = now.date();
    for (std::size_t i = 0; i < sales.size(); ++i) {
        if (keep[i]) continue;
        const auto date = MerchantDashboardDesktop::writtenDate(json::text(sales[i], "date"));
        keep[i] = date && *date == today;
    }
    std::vector<Json> out;
    for (std::size_t i = 0; i < sales.size(); ++i) {
        if (keep[i]) out.push_back(sales[i]);
    }
    return out;
}

}  // namespace

MerchantScreen::MerchantScreen(MerchantScreenInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), shop_(inputs_.shop) {
    setObjectName(QStringLiteral("merchantScreen_") + inputs_.request.id);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    if (shop_) {
        connect(shop_, &MerchantShopState::loadStateChanged, this, [this] {
            if (!homeShowsCurrentFigures()) rebuild();
        });
        // The home tab shows figures: it follows every change. Module screens keep their own widgets.
        if (key() == kHome) {
            connect(shop_, &MerchantShopState::changed, this, [this] {
                if (!homeShowsCurrentFigures()) homeRedraw_.request();
            });
            connect(shop_, &MerchantShopState::figuresChanged, this, [this] { homeRedraw_.request(); });
        }
        connect(shop_, &MerchantShopState::saveFailed, this, [this] { onSaveFailed(); });
        connect(shop_, &MerchantShopState::walkReady, this, [this] {
            if (key() != kHome && body_ && body_->objectName() == QLatin1String("merchantLoading")) rebuild();
        });
        QPointer<MerchantScreen> self(this);
        onTopCheck_ = shop_->addOnTopCheck([self] { return self && self->isOnTop(); });
        shop_->start();
    }
    if (AppState* state = appStateOf(inputs_)) {
        connect(state, &AppState::changed, this, [this] {
            // The home is a dashboard of tens of widgets: built again only when it would look
            // different (the start-up sync's stamp came right after its first build).
            if (key() == kHome && body_ && homeStateLook() == builtStateLook_) return;
            rebuild();
        });
    }
    rebuild();
}

MerchantScreen::~MerchantScreen() {
    if (shop_) shop_->removeOnTopCheck(onTopCheck_);
}

bool MerchantScreen::isOnTop() const {
    if (!isVisible()) return false;
    // A page, dialog or side panel open over the window covers the module.
    for (const KavloModalHost* page : window()->findChildren<KavloModalHost*>()) {
        if (page->isVisible() && !page->finished()) return false;
    }
    return true;
}

void MerchantScreen::rebuild() {
    homeRedraw_.cancel();
    // The kept sale editor went to the page that replaces this one: nothing to show here any more.
    if (body_ && !isAncestorOf(body_)) return;
    builtStateLook_ = homeStateLook();
    QWidget* next = makeBody();
    if (next == body_) {
        stack_->setCurrentWidget(body_);  // the kept sale editor, as it was
        return;
    }
    if (body_) {
        stack_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    body_ = next;
    stack_->addWidget(body_);
    stack_->setCurrentWidget(body_);
}

QWidget* MerchantScreen::waitView() {
    auto* wait = new QWidget;
    wait->setObjectName(QStringLiteral("merchantLoading"));
    auto* spinner = new KavloSpinner(36, 3, kavlo::color(Token::accent));
    using namespace kavlo::layout;
    Column{Stretch{}, aligned(spinner, Qt::AlignCenter), Stretch{}}.attach(wait);
    return wait;
}

QWidget* MerchantScreen::makeBody() {
    const QString language = languageOf(inputs_);
    // The desktop dashboard shows as soon as its figures are worked out, the lists still loading.
    if (key() == kHome && shop_ && shop_->figures() && width() > kWideAbove && !shop_->loadFailed()) {
        builtWide_ = true;
        return homeDesktop();
    }
    if (!shop_ || (shop_->loading() && !shop_->loadFailed())) {
        // Made narrow or before the figures: a home that widens with figures in hand shows them.
        if (key() == kHome) builtWide_ = false;
        return waitView();
    }
    if (shop_->loading()) {
        auto* error = new ErrorView(KavloLocalizations::t(language, "merchant_load_failed"));
        error->setObjectName(QStringLiteral("merchantLoadError"));
        QPointer<MerchantShopState> shop = shop_;
        error->setRetry(KavloLocalizations::t(language, "retry"), [shop] {
            if (shop) shop->retryLoad();
        });
        return error;
    }
    if (key() == kHome) {
        builtWide_ = width() > kWideAbove;
        return builtWide_ ? homeDesktop() : homeMobile();
    }
    // The kept sale editor walks the customers only for its payment dialog, which waits for them.
    if (key() != kSaleEditor && !shop_->walkable(inputs_.walksEverySale)) {
        // The lists parsed when reached are parsed on workers first (seconds of work on the window
        // for 100,000 sales, a tenth of a second for 5,000 customers).
        qCDebug(kavloUi).noquote() << "a screen waits for the lists it walks:" << key();
        shop_->prepareWalk(inputs_.walksEverySale);
        return waitView();
    }
    return moduleScreen();
}

MerchantShopState* MerchantScreen::shop() const { return shop_; }

QString MerchantScreen::language() const { return languageOf(inputs_); }

QString MerchantScreen::currency() const {
    const AppState* state = appStateOf(inputs_);
    return state ? state->currency() : QString();
}

QWidget* MerchantScreen::moduleScreen() {
    const AppState* state = appStateOf(inputs_);
    const UserRole role = state ? state->role() : UserRole::owner;
    const bool granted = state && state->cashBoxGranted();
    // Without the entries to ask, nothing is shown.
    const modules::ModuleRegistry* registry = inputs_.services ? inputs_.services->registry : nullptr;
    if (!registry || !merchantScreenAllowed(*registry, key(), role, granted)) return buildRestrictedRoot(language());
    if (inputs_.body) return inputs_.body(*this);
    const modules::ModuleRootContext context{*inputs_.services, inputs_.section, inputs_.request, inputs_.tabContext,
                                             inputs_.host};
    return buildPlaceholderRoot(context);
}

void MerchantScreen::openModule(const modules::ModuleRequest& request) {
    const QString& id = request.id;
    if (body_ && qobject_cast<MerchantDashboardMobile*>(body_)) {
        // The mobile layout shows the module as a page over the dashboard, on the tab's own stack.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* tab = qobject_cast<WorkspaceTabContent*>(w)) {
                const modules::ModuleRootContext context{*inputs_.services, inputs_.section, request,
                                                         inputs_.tabContext, inputs_.host};
                const modules::ModuleRegistry* registry = inputs_.services->registry;
                const modules::ModuleEntry* entry = registry ? registry->find(inputs_.section, id) : nullptr;
                QWidget* page = entry && entry->build ? entry->build(context) : buildPlaceholderRoot(context);
                // The sale editor has its own way back in its header; other pages get the bar.
                const bool ownWayBack = id == QLatin1String("sales");
                tab->navigator()->push(ownWayBack ? page : withWayBack(page, tab->navigator(), languageOf(inputs_)));
                return;
            }
        }
    }
    if (inputs_.host) inputs_.host->openModule(request);
}

bool MerchantScreen::pushPage(QWidget* page) {
    if (!page) return false;
    return kavlo::pushOverTab(parentWidget(), page, languageOf(inputs_));
}

namespace {
// What the desktop home shows of the shop besides its figures.
QString shopLook(const MerchantShopState& shop) {
    return shop.shopInfo.valueOr(QStringLiteral("name")) + u'\n' + shop.shopInfo.valueOr(QStringLiteral("logo"));
}
}  // namespace

QString MerchantScreen::homeStateLook() const {
    const AppState* state = appStateOf(inputs_);
    if (!state) return {};
    return QStringList{state->locale(), state->currency(), QString::number(static_cast<int>(state->role())),
                       state->cashBoxGranted() ? QStringLiteral("1") : QStringLiteral("0"),
                       state->darkMode() ? QStringLiteral("1") : QStringLiteral("0")}
        .join(QChar(0x1f));
}

bool MerchantScreen::homeShowsCurrentFigures() const {
    // The desktop home built from the figures shows nothing a load or a redraw of the lists changes:
    // it is made again when the figures change (or the shop's name or logo), so the end of the first
    // load does not pull the dashboard from under a click.
    return key() == kHome && shop_ && builtFigures_ && shop_->figures() && *shop_->figures() == *builtFigures_ &&
           !shop_->loadFailed() && width() > kWideAbove && builtLook_ == shopLook(*shop_) && body_ &&
           qobject_cast<MerchantDashboardDesktop*>(body_);
}

QWidget* MerchantScreen::homeDesktop() {
    const AppState* state = appStateOf(inputs_);
    const QDateTime now = inputs_.services && inputs_.services->clock ? inputs_.services->clock->nowLocal()
                                                                      : QDateTime::currentDateTime();
    MerchantDashboardInputs in;
    in.language = languageOf(inputs_);
    in.currency = state ? state->currency() : QString();
    in.shopName = shop_->shopInfo.valueOr(QStringLiteral("name"));
    in.logoPath = shop_->trustedLogoPath(shop_->shopInfo.valueOr(QStringLiteral("logo")));
    builtFigures_ = shop_->figures();
    builtLook_ = shopLook(*shop_);
    if (const std::optional<DashboardFigures>& figures = shop_->figures()) {
        // Worked out on workers; a new day works them out again.
        if (figures->day != now.date() && !shop_->figuresPending()) shop_->refreshFigures();
        in.figures = figures;
        in.cashBalance = figures->cashBalance;
    } else {
        in.products = &shop_->products().rows.view();
        in.sales = dashboardSales(shop_->sales().rows, now);
        in.cashBalance = shop_->cashBalance();
    }
    in.isOwner = !state || state->role() == UserRole::owner;
    in.cashVisible = !state || state->currentUser().canSeeCashBox();
    QPointer<MerchantScreen> self(this);
    in.onModule = [self](ShopDestination destination) {
        if (!self) return;
        self->openModule(requestFor(destination));
    };
    if (inputs_.services) {
        NotificationUnreadCount* unread = inputs_.services->unread;
        in.bindUnread = [unread](DesktopTopbar* bar) {
            if (unread) followUnreadCount(bar, *unread);
        };
        QPointer<QWidget> from(inputs_.tabContext ? inputs_.tabContext : this);
        in.onNotifications = [from, open = inputs_.services->openNotifications] {
            if (from && open) open(from);
        };
        in.onSettings = [from, open = inputs_.services->openSettings] {
            if (from && open) open(from);
        };
    }
    auto* dashboard = new MerchantDashboardDesktop(std::move(in), now);
    // The real program's benchmark times the start-up to this line (bench/program/run.sh).
    qCDebug(kavloUi) << "shop home shown with its figures";
    return dashboard;
}

QWidget* MerchantScreen::homeMobile() {
    const AppState* state = appStateOf(inputs_);
    const QString language = languageOf(inputs_);
    MerchantDashboardMobileInputs in;
    in.language = language;
    in.currency = state ? state->currency() : QString();
    in.shopName = shop_->shopInfo.valueOr(QStringLiteral("name"));
    in.logoPath = shop_->trustedLogoPath(shop_->shopInfo.valueOr(QStringLiteral("logo")));
    in.products = &shop_->products().rows.view();
    in.sales = &shop_->sales().rows.view();
    // The tiles count the lists their entries name, as the shop's state holds them.
    MerchantShopState* shop = shop_;
    const modules::TileLists lists = [shop](const books::StorageKey& key) -> const std::vector<Json>& {
        return shop->listOf(key).rows.view();
    };
    if (inputs_.services && inputs_.services->registry) {
        in.tiles = merchantTiles(*inputs_.services->registry, language, lists,
                                 state ? state->role() : UserRole::owner, state && state->cashBoxGranted());
    }
    in.cashBalance = hasTile(in.tiles, QStringLiteral("cashbox")) ? shop_->cashBalance() : 0.0;
    in.preferences = program().preferences;
    in.now = inputs_.services && inputs_.services->clock ? inputs_.services->clock->nowLocal() : QDateTime::currentDateTime();
    QPointer<MerchantScreen> self(this);
    in.open = [self](const modules::ModuleRequest& request) {
        if (self) self->openModule(request);
    };
    return new MerchantDashboardMobile(std::move(in));
}

void MerchantScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (key() == kHome && shop_ && (!shop_->loading() || shop_->figures()) && (width() > kWideAbove) != builtWide_) rebuild();
}

void MerchantScreen::onSaveFailed() {
    // Every tab hears the failure; the one in view speaks. The change is still on screen: saving it
    // again writes it.
    if (!isVisible() || !shop_) return;
    const QString language = languageOf(inputs_);
    KavloSnack snack;
    snack.text = KavloLocalizations::t(language, "save_failed_retry");
    snack.fill = QColor::fromRgba(kSnackFailureFill);
    showAppSnack(this, snack);
}

}  // namespace kavlo::shop
