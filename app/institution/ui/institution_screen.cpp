#include "institution/ui/institution_screen.h"

#include "institution/core/inst_format.h"
#include "institution/core/institution_profile.h"
#include "institution/core/institution_modules.h"
#include "institution/core/institution_state.h"
#include "institution/ui/institution_home.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "screens/desktop/desktop_blocks.h"
#include "screens/desktop/module_placeholder.h"
#include "services/kavlo_notification_service.h"
#include "ui/error_view.h"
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
#include <QStackedLayout>

namespace kavlo::institution {

namespace {

const QString kHome = QStringLiteral("home");
const char* const kStateName = "institutionState";


}  // namespace

InstitutionState* institutionStateFor(const modules::ModuleRootContext& context) {
    const modules::ModuleServices& services = context.services;
    if (!services.program || !services.books) return nullptr;
    // One state per module frame: every tab of the frame finds the same state among its children.
    QObject* owner = dynamic_cast<QObject*>(context.host);
    if (!owner) owner = context.tabContext;
    if (!owner) return nullptr;
    if (auto* found = owner->findChild<InstitutionState*>(QString::fromLatin1(kStateName), Qt::FindDirectChildrenOnly))
        return found;
    InstitutionState::Options options;
    options.appState = services.state;
    auto* state = new InstitutionState(*services.books, options, owner);
    state->setObjectName(QString::fromLatin1(kStateName));
    return state;
}

InstitutionScreen::InstitutionScreen(InstitutionScreenInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), state_(inputs_.state) {
    setObjectName(QStringLiteral("institutionScreen"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    if (state_) {
        connect(state_, &InstitutionState::loadStateChanged, this, [this] {
            if (key() == kHome && !state_->loadFailed()) followLists();
            else rebuild();
        });
        connect(state_, &InstitutionState::changed, this, [this] {
            // A module screen redraws itself from the lists it holds.
            if (key() == kHome) followLists();
        });
        connect(state_, &InstitutionState::saveFailed, this, [this] { onSaveFailed(); });
        QPointer<InstitutionScreen> self(this);
        onTopCheck_ = state_->addOnTopCheck([self] { return self && self->isOnTop(); });
        state_->start();
    }
    rebuild();
}

InstitutionScreen::~InstitutionScreen() {
    if (state_) state_->removeOnTopCheck(onTopCheck_);
}

InstitutionState* InstitutionScreen::state() const { return state_; }

QString InstitutionScreen::language() const {
    const AppState* s = inputs_.services ? inputs_.services->state : nullptr;
    return s ? s->locale() : QStringLiteral("ar");
}

QString InstitutionScreen::currency() const {
    const AppState* s = inputs_.services ? inputs_.services->state : nullptr;
    return s ? s->currency() : QString();
}

bool InstitutionScreen::isOnTop() const {
    if (!isVisible()) return false;
    // A page, dialog or side panel open over the window covers the module.
    for (const KavloModalHost* page : window()->findChildren<KavloModalHost*>())
        if (page->isVisible() && !page->finished()) return false;
    return true;
}

void InstitutionScreen::rebuild() {
    QWidget* next = makeBody();
    if (body_) {
        stack_->removeWidget(body_);
        body_->deleteLater();
    }
    body_ = next;
    stack_->addWidget(body_);
    stack_->setCurrentWidget(body_);
}

QWidget* InstitutionScreen::makeBody() {
    const QString lang = language();
    // The home shows its top bar at once (the settings and the notifications stay in reach); its
    // figures follow the first load.
    if (key() == kHome && state_ && !state_->loadFailed()) return home();
    if (!state_ || (state_->loading() && !state_->loadFailed())) {
        auto* wait = new QWidget;
        wait->setObjectName(QStringLiteral("institutionLoading"));
        auto* spinner = new KavloSpinner(36, 3, kavlo::color(Token::accent));
        using namespace kavlo::layout;
        Column{Stretch{}, aligned(spinner, Qt::AlignCenter), Stretch{}}.attach(wait);
        return wait;
    }
    if (state_->loading()) {
        auto* error = new ErrorView(KavloLocalizations::t(lang, "merchant_load_failed"));
        error->setObjectName(QStringLiteral("institutionLoadError"));
        QPointer<InstitutionState> state = state_;
        error->setRetry(KavloLocalizations::t(lang, "retry"), [state] {
            if (state) state->loadAll();
        });
        return error;
    }
    if (key() == kHome) return home();
    return moduleScreen();
}

void InstitutionScreen::followLists() {
    auto* shown = qobject_cast<InstitutionHomeInterim*>(body_.data());
    if (!shown) {
        rebuild();
        return;
    }
    InstitutionHomeInputs in = homeInputs();
    if (in.name != shown->name() || in.logoPath != shown->logoPath()) {
        rebuild();
        return;
    }
    shown->setFigures(in.figures);
    tellFiguresShown();
}

QWidget* InstitutionScreen::home() {
    InstitutionHomeInputs in = homeInputs();
    auto* shown = new InstitutionHomeInterim(std::move(in), inputs_.services->clock->nowLocal());
    tellFiguresShown();
    return shown;
}

void InstitutionScreen::tellFiguresShown() {
    if (figuresTold_ || !state_ || state_->loading()) return;
    figuresTold_ = true;
    // The real program's benchmark times the start-up to this line (bench/program/institution.sh).
    qCDebug(kavloUi) << "institution home shown with its figures";
}

InstitutionHomeInputs InstitutionScreen::homeInputs() {
    const modules::ModuleServices& services = *inputs_.services;
    const QString lang = language();
    InstitutionHomeInputs in;
    in.language = lang;
    const QDateTime now = services.clock->nowLocal();
    if (state_->loading()) {
        const InstitutionProfileHead head = loadInstitutionProfileHead(*services.books);
        in.name = head.name;
        in.logoPath = services.books->map(books::keys::orgInfo).trustedPath(head.logoPath);
    } else {
        in.name = state_->profile().valueOr(QStringLiteral("name"));
        in.logoPath = services.books->map(books::keys::orgInfo).trustedPath(state_->profile().valueOr(QStringLiteral("logo")));
    }
    double balance = 0;
    for (const Json& bank : state_->banks().rows.view()) balance += bankBalance(bank);
    if (!state_->loading()) {
        in.figures = {
            {KavloLocalizations::t(lang, "employees"), QString::number(state_->employees().rows.size()), QStringLiteral("badge"), {}, {}},
            {KavloLocalizations::t(lang, "contracts"), QString::number(state_->contracts().rows.size()), QStringLiteral("description"), {}, {}},
        };
        // The accounts' money is shown to whom the accounts are open: the owner, a supervisor with the grant.
        const AppState* app = services.state;
        if (!app || app->currentUser().canSeeCashBox())
            in.figures.append({KavloLocalizations::t(lang, "total_cash"), instMoney(currency(), balance),
                               QStringLiteral("account_balance"), {}, QStringLiteral("inst_total_cash")});
        in.figures.append({KavloLocalizations::t(lang, "assets"), QString::number(state_->assets().rows.size()),
                           QStringLiteral("business_center"), {}, {}});
    }
    QPointer<QWidget> from(inputs_.tabContext);
    in.onNotifications = [from, open = services.openNotifications] {
        if (from && open) open(from);
    };
    in.onSettings = [from, open = services.openSettings] {
        if (from && open) open(from);
    };
    NotificationUnreadCount* unread = services.unread;
    in.bindUnread = [unread](DesktopTopbar* bar) {
        if (unread) followUnreadCount(bar, *unread);
    };
    return in;
}

QWidget* InstitutionScreen::moduleScreen() {
    const AppState* state = inputs_.services ? inputs_.services->state : nullptr;
    modules::ModuleViewer viewer;
    viewer.role = state ? state->role() : UserRole::owner;
    viewer.cashBoxGranted = state && state->cashBoxGranted();
    viewer.hasInventory = state && state->instHasInventory();
    viewer.hasProjects = !state || state->instHasProjects();
    // Without the entries to ask, nothing is shown.
    const modules::ModuleRegistry* registry = inputs_.services ? inputs_.services->registry : nullptr;
    if (!registry || !institutionScreenAllowed(*registry, key(), viewer)) return buildRestrictedRoot(language());
    if (inputs_.body) return inputs_.body(*this);
    const modules::ModuleRootContext context{*inputs_.services, inputs_.section, inputs_.request, inputs_.tabContext,
                                             inputs_.host};
    return buildPlaceholderRoot(context);
}

void InstitutionScreen::onSaveFailed() {
    // Every tab hears the failure; the one in view speaks. The lists keep the change: the retry
    // saves them again.
    if (!isVisible() || !state_) return;
    KavloSnack snack;
    snack.text = KavloLocalizations::t(language(), "save_failed_retry");
    snack.fill = QColor::fromRgba(kSnackFailureFill);
    snack.actionLabel = KavloLocalizations::t(language(), "retry");
    QPointer<InstitutionState> state = state_;
    snack.onAction = [state] {
        if (state) state->refresh();
    };
    showAppSnack(this, snack);
}

}  // namespace kavlo::institution
