#include "institution/ui/institution_screen.h"

#include "institution/core/inst_documents.h"
#include "institution/core/inst_format.h"
#include "institution/core/institution_profile.h"
#include "institution/core/institution_modules.h"
#include "institution/core/institution_state.h"
#include "institution/core/inst_dashboard.h"
#include "institution/ui/inst_dashboard_screen.h"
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
#include "utils/freed_memory.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "ui/kavlo_guard.h"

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
    // The documents (a busy year is 80 MB of text) are read on workers from the module's open, so the
    // invoices list and the first save do not start with that read.
    readDocumentsAhead(*services.books);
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
    auto* shown = qobject_cast<InstDashboardScreen*>(body_.data());
    if (!shown) {
        rebuild();
        return;
    }
    InstDashboardInputs in = homeInputs();
    if (in.name != shown->name() || in.logoPath != shown->logoPath()) {
        rebuild();
        return;
    }
    refigure();
}

QWidget* InstitutionScreen::home() {
    const QDateTime now = inputs_.services->clock->nowLocal();
    // A home built again (its tab activated, the module opened anew) shows the figures another home
    // of the module worked out from the same lists while they still hold, without working them out
    // again.
    const InstDashboardFigures* kept = state_ && !state_->loading() ? state_->homeFigures(now) : nullptr;
    if (kept && !figures_) figures_ = *kept;
    auto* shown = new InstDashboardScreen(homeInputs(), now);
    if (shown->hasFigures() || !isOwner()) tellFiguresShown();
    // The figures shown are the last worked out; the lists may have changed since.
    if (!kept) refigure();
    return shown;
}

bool InstitutionScreen::isOwner() const {
    const AppState* app = inputs_.services ? inputs_.services->state : nullptr;
    return !app || app->role() == UserRole::owner;
}

QCoro::Task<> InstitutionScreen::refigure() {
    if (!state_ || state_->loading() || !isOwner()) co_return;
    if (figuring_) {
        figureAgain_ = true;
        co_return;
    }
    figuring_ = true;
    do {
        figureAgain_ = false;
        // A copy for the worker: the lists stay the tabs' own to change meanwhile. A change during
        // the copy asks for the figures again; a reload that started waits for its own end.
        std::shared_ptr<const DashboardLists> lists = co_await kavlo::guarded(this, copyListsInSlices(this, state_));
        if (!lists) {
            figureAgain_ = state_ && !state_->loading();
            continue;
        }
        const quint64 version = state_->listsVersion();
        const QDateTime now = inputs_.services->clock->nowLocal();
        InstDashboardFigures figures = co_await kavlo::guarded(this, offthread::run([lists = std::move(lists), now]() mutable {
            InstDashboardFigures out = instDashboardFigures(*lists, now);
            lists.reset();  // the copy goes here, on the worker
            // The copy was made on the window, so its records were the window's pool's: a busy
            // year's staff, expenses and movements left about 40 MB free there, held by the
            // program for as long as it ran.
            memory::giveBackFreed();
            return out;
        }));
        if (figureAgain_) continue;
        if (state_) state_->keepHomeFigures(version, figures);
        figures_ = std::move(figures);
        if (auto* shown = qobject_cast<InstDashboardScreen*>(body_.data())) {
            shown->setFigures(*figures_);
            tellFiguresShown();
        }
    } while (figureAgain_);
    figuring_ = false;
}

void InstitutionScreen::tellFiguresShown() {
    if (figuresTold_ || !state_ || state_->loading()) return;
    figuresTold_ = true;
    // The real program's benchmark times the start-up and the home opened again to this line
    // (bench/program/institution.sh).
    qCDebug(kavloUi) << "institution home shown with its figures";
}

InstDashboardInputs InstitutionScreen::homeInputs() {
    const modules::ModuleServices& services = *inputs_.services;
    const AppState* app = services.state;
    InstDashboardInputs in;
    in.language = language();
    in.currency = currency();
    if (state_->loading()) {
        const InstitutionProfileHead head = loadInstitutionProfileHead(*services.books);
        in.name = head.name;
        in.logoPath = services.books->map(books::keys::orgInfo).trustedPath(head.logoPath);
    } else {
        in.name = state_->profile().valueOr(QStringLiteral("name"));
        in.logoPath = services.books->map(books::keys::orgInfo).trustedPath(state_->profile().valueOr(QStringLiteral("logo")));
    }
    in.isOwner = isOwner();
    in.hasInventory = app && app->instHasInventory();
    in.hasProjects = !app || app->instHasProjects();
    // The last figures worked out stand until the next are (a rebuild for a new name or language).
    if (in.isOwner && figures_) in.figures = figures_;
    modules::ModuleHost* host = inputs_.host;
    in.onOpen = [host](const QString& key) {
        if (host) host->openModule(modules::ModuleRequest{key});
    };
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
