/*
 * Shows the owner's home: a sidebar beside a navigation stack for the chosen section, with the
 * sync with the server running behind it. Timers, a return to the foreground, the sidebar and keys
 * start coroutines that pull, probe the server or check the device link. What they find ends up in
 * the app state, the sync service or online_, and rebuild() makes the sidebar's inputs anew from
 * these. The services come in as replaceable functions in inputs_, and the constructor fills the
 * empty ones from the context. As the screen may go while a coroutine waits, what is needed
 * afterwards is copied before the wait or checked through a QPointer.
 */
#include "screens/home_screen.h"

#include "app_context.h"
#include "sync/device_services.h"
#include "search/doc_locator.h"
#include "services/kavlo_notification_service.h"
#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "state/desktop_selection.h"
#include "screens/auth/switch_user_screen.h"
#include "screens/desktop/desktop_blocks.h"
#include "screens/desktop/desktop_module_frame.h"
#include "screens/desktop/desktop_sidebar.h"
#include "screens/desktop/home_panels.h"
#include "screens/desktop/module_services_of.h"
#include "screens/desktop/sync_status.h"
#include "account/account_phone.h"
#include "net/kavlo_api.h"
#include "services/kavlo_notification_service.h"
#include "account/profile_picture.h"
#include "account/seller_service.h"
#include "sync/sync_outbox.h"
#include "account/sync_session_guard.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_tokens.h"
#include "utils/log.h"
#include "widgets/doc_lookup_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kMerchant = QStringLiteral("merchant");
const QString kInstitution = QStringLiteral("institution");

// A pull whose failure of any kind counts as false.
QCoro::Task<bool> runPull(std::function<QCoro::Task<bool>()> pull) {
    // Calling an empty std::function would throw; it counts as a failed pull.
    if (!pull) co_return false;
    try {
        const bool ok = co_await pull();
        co_return ok;
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "the pull failed:" << e.what();
        co_return false;
    } catch (...) {
        qCWarning(kavloSync) << "the pull failed";
        co_return false;
    }
}

// The empty state of a home whose stored account types name neither section.
QWidget* noSectionView(const QString& language) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("homeNoSection"));
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(new DesktopEmptyHint(KavloLocalizations::t(language, "select_account_type"), page));
    column->addStretch(1);
    return page;
}

}  // namespace

QList<SidebarSection> HomeScreen::visibleSections(const AppState& state) {
    const QString lang = state.locale();
    const QList<SidebarSection> all{
        SidebarSection{kMerchant, QStringLiteral("store"), sync_status::homeText(lang, kMerchant)},
        SidebarSection{kInstitution, QStringLiteral("apartment"), sync_status::homeText(lang, kInstitution)},
    };
    // A stored active section decides alone, but only when it names a known section. Any other
    // value falls through to the account types.
    if (const auto active = state.activeSection()) {
        QList<SidebarSection> kept;
        for (const SidebarSection& s : all) {
            if (s.id == *active) kept.append(s);
        }
        if (kept.size() == 1) return kept;
    }
    const QStringList types = state.accountTypes();
    // No stored types means no restriction: both sections are shown.
    if (types.isEmpty()) return all;
    QList<SidebarSection> kept;
    for (const SidebarSection& s : all) {
        if (types.contains(s.id)) kept.append(s);
    }
    return kept;
}

HomeScreen::HomeScreen(AppContext& context, HomeScreenInputs inputs, QWidget* parent)
    : QWidget(parent),
      context_(context),
      state_(*context.appState),
      inputs_(std::move(inputs)),
      appState_(QGuiApplication::applicationState()) {
    setObjectName(QStringLiteral("homeScreen"));
    // The key handler of the whole screen: it hears the keys the focused control leaves. A click
    // on an empty part gives it the focus; Tab passes it by, as it has nothing to show.
    setFocusPolicy(Qt::ClickFocus);

    AppState* state = &state_;
    Preferences* prefs = context.platform.preferences.get();
    // Must come before the default for `pull` is set. A given pull also serves the manual sync;
    // once the default had filled `pull`, a home without inputs would take it here as well and
    // only merge, without pullAndPushNow.
    if (!inputs_.pullNow) {
        if (inputs_.pull) {
            inputs_.pullNow = inputs_.pull;
        } else {
            inputs_.pullNow = [ctx = &context_] { return ctx->sync.pullAndPushNow(); };
        }
    }
    if (!inputs_.pull) {
        inputs_.pull = [ctx = &context_] {
            return ctx->sync.pullAndMerge();
        };
    }
    // These defaults capture the context and not the screen, so a copy still running in a
    // coroutine does not touch a screen that has gone.
    if (!inputs_.probe) inputs_.probe = [ctx = &context_](std::chrono::milliseconds limit) { return ctx->api.checkForUpdate(limit); };
    if (!inputs_.checkLink) inputs_.checkLink = [ctx = &context_] { return ctx->sync.linkDevice(false); };
    if (!inputs_.logoutEvicted) inputs_.logoutEvicted = [ctx = &context_](AppState& s) { forceLogoutEvicted(ctx->sync, s); };
    if (!inputs_.startNotifications) {
        // The first pass reads and parses the books on workers; at start-up they read them for the
        // home first, so the pass waits a little (a home that goes meanwhile starts none).
        inputs_.startNotifications = [this, ctx = &context_] {
            QTimer::singleShot(firstChecksAfter, this, [ctx] { ctx->notifications->startMonitoring(); });
        };
    }
    if (!inputs_.stopNotifications) inputs_.stopNotifications = [ctx = &context_] { ctx->notifications->stop(); };
    if (!inputs_.pollServerNotifications) inputs_.pollServerNotifications = [ctx = &context_] { ctx->notifications->pollServerNow(); };
    if (!inputs_.syncAccountPhone) {
        inputs_.syncAccountPhone = [state, prefs, ctx = &context_] {
            if (prefs) account_phone::syncPending(ctx->api, *prefs, state->deviceId(), state->userHandle());
        };
    }
    if (!inputs_.syncAvatar) inputs_.syncAvatar = [state, ctx = &context_] { profile_picture::syncAvatarFromBlob(ctx->store, *state); };

    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    sidebar_ = new DesktopSidebar(context.modules, state_, *context.platform.preferences, this);
    row_->addWidget(sidebar_);
    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("homeDivider"));
    divider->setFixedWidth(1);
    divider->setAttribute(Qt::WA_StyledBackground, true);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(kavlo::color(kavlo::Token::hairline).name()));
    row_->addWidget(divider);

    // Creation, in this order: the lifecycle, the pending count, the notification checks, the
    // sync timer, the first frame, the probe timer.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &HomeScreen::applicationStateChanged);
    }
    // The dot's colour and the tooltip depend on the pending count and the app state, so a change
    // of either redraws the sidebar.
    connect(&context_.outbox.pendingCount(), &PendingCount::changed, this, [this] { rebuild(); });
    connect(&state_, &AppState::changed, this, [this] { rebuild(); });
    inputs_.startNotifications();
    HomeTimers& timers = inputs_.timers ? *inputs_.timers : HomeTimers::system();
    // Kept for followPushWait, which makes its ticker later; timers handed in must therefore
    // outlive the screen. It is set before the wait listener below is added, since that listener
    // leads to the ticker.
    timers_ = &timers;
    QPointer<HomeScreen> self(this);
    // The sync service holds this listener and may outlive the screen: the id is kept so that the
    // destructor can remove it.
    waitListener_ = context_.sync.addWaitListener([self] {
        if (self) self->followPushWait();
    });
    syncTimer_ = timers.every(syncInterval, [self] {
        if (self) self->silentSync();
    });
    // Runs from the event loop, after the constructor has finished and the content exists.
    QTimer::singleShot(0, this, [this] { firstFrame(); });
    probeTimer_ = timers.every(probeInterval, [self] {
        if (self) self->probeReachability();
    });

    // Comes last, as it needs the row and the sidebar made above; it also creates the first
    // content.
    rebuild();
}

HomeScreen::~HomeScreen() {
    // Removed before the ticker is reset, so that no further notice can start the ticker again.
    context_.sync.removeWaitListener(waitListener_);
    waitTicker_.reset();
    syncTimer_.reset();
    probeTimer_.reset();
    if (inputs_.stopNotifications) inputs_.stopNotifications();
}

QList<SidebarSection> HomeScreen::sections() const { return visibleSections(state_); }

QColor HomeScreen::syncColor() const {
    return sync_status::color(state_.lastSyncAt(), context_.clock->nowLocal(), sync_status::pendingUploads(context_.sync),
                              sync_status::pushTrouble(context_.sync));
}

QString HomeScreen::syncTooltip() const {
    return sync_status::tooltip(state_.locale(), state_.lastSyncAt(), context_.clock->nowLocal(),
                                sync_status::pendingUploads(context_.sync), sync_status::pushTrouble(context_.sync),
                                sync_status::pushWait(context_.sync));
}

// Called by the sync's wait listener and then by its own ticker once a second, which makes the
// seconds in the tooltip count down. When nothing waits any more the ticker is dropped, and the
// last rebuild takes the line out of the tooltip.
void HomeScreen::followPushWait() {
    if (!sync_status::pushWait(context_.sync)) {
        waitTicker_.reset();
    } else if (!waitTicker_) {
        QPointer<HomeScreen> self(this);
        waitTicker_ = timers_->every(std::chrono::seconds(1), [self] {
            if (self) self->followPushWait();
        });
    }
    rebuild();
}

void HomeScreen::firstFrame() {
    if (inputs_.checkForUpdate) inputs_.checkForUpdate(this);
    silentSync();
}

QWidget* HomeScreen::makeModuleRoot(const QString& section) {
    // A root maker handed in replaces the desktop frame and the services that go with it.
    if (inputs_.moduleRoot) return inputs_.moduleRoot(section);
    return new DesktopModuleFrame(state_, context_.store, section, moduleServicesOf(context_, home_panels::forSection(context_, section)));
}

void HomeScreen::rebuild() {
    const QString lang = state_.locale();
    const Qt::LayoutDirection direction = state_.isRTL() ? Qt::RightToLeft : Qt::LeftToRight;
    if (layoutDirection() != direction) setLayoutDirection(direction);
    const QList<SidebarSection> shown = visibleSections(state_);
    // The list may have become shorter: with index 1 chosen and one section left, the clamp gives
    // 0. An empty list is handled apart, since clamp needs an upper bound that is not below the
    // lower one.
    selectedIndex_ = shown.isEmpty() ? 0 : std::clamp(selectedIndex_, 0, static_cast<int>(shown.size()) - 1);

    DesktopSidebarInputs in;
    in.sections = shown;
    in.selectedIndex = selectedIndex_;
    QPointer<HomeScreen> self(this);
    // The sidebar passes a position in the shown list, not a section id.
    in.onSelectSection = [self](int position) {
        if (!self) return;
        // The switcher's widgets are rebuilt by the choice: make it once the click has ended.
        QMetaObject::invokeMethod(self, [self, position] {
            if (self) self->selectSection(position);
        }, Qt::QueuedConnection);
    };
    in.language = lang;
    in.syncColor = syncColor();
    in.syncTooltip = syncTooltip();
    in.onSync = [self] {
        if (self) self->doSync();
    };
    in.online = online_;
    in.offlineText = KavloLocalizations::t(lang, "offline_banner");
    in.t = [lang](const QString& key) { return sync_status::homeText(lang, key); };
    AppContext* ctx = &context_;
    in.openDocLookup = [ctx](QWidget* from, const QString& language) {
        if (ctx->platform.clipboard)
            showDocLookup(from, language, *ctx->platform.clipboard, DocLocator::booksLoader(ctx->store));
    };
    // Read on workers (asked at every redraw of the button); a store failure is logged and gives none.
    in.hasAnyStaff = [sellers = context_.sellers.get()] { return sellers->hasAnyAsync(); };
    in.openSwitchUser = [ctx](QWidget* from) { SwitchUserScreen::open(from, *ctx); };
    sidebar_->setInputs(std::move(in));

    // The content: a navigation stack per shown section; another section starts a new one.
    const QString key = shown.isEmpty() ? QString() : shown[selectedIndex_].id + u'#' + QString::number(selectedIndex_);
    if (!content_ || key != contentKey_) {
        contentKey_ = key;
        if (content_) {
            row_->removeWidget(content_);
            // Hidden at once to make room for the new stack, but deleted from the event loop, so
            // that a call still running inside the old content can finish.
            content_->hide();
            content_->deleteLater();
        }
        auto* nav = new Navigator(this);
        nav->setObjectName(QStringLiteral("homeContent"));
        // The navigator gets its root before it is placed in the row.
        nav->push(shown.isEmpty() ? noSectionView(lang) : makeModuleRoot(shown[selectedIndex_].id));
        row_->addWidget(nav, 1);
        content_ = nav;
    }
}

void HomeScreen::showSection(int index) {
    // Choosing the section already shown does nothing, which keeps its navigation stack.
    if (index == selectedIndex_) return;
    selectedIndex_ = index;
    rebuild();
}

void HomeScreen::selectSection(int position) {
    // Cleared before showSection, whose rebuild makes the root of the new section. It is cleared
    // even when the same section is chosen again.
    resetDesktopModuleSelection();
    showSection(position);
}

void HomeScreen::markOnline(bool value) {
    // The timers report regularly; without this check each report would redraw the sidebar.
    if (online_ == value) return;
    online_ = value;
    rebuild();
}

// The pull that shows no message, used at start, by the timer and on a return to the foreground.
// Its outcome also sets the online mark, as the probe does.
QCoro::Task<> HomeScreen::silentSync() {
    // Background pulls all pass this gate with the current time, so a refused one ends before it
    // changes anything. doSync does not ask the gate.
    if (!gate_.tryStart(context_.clock->now())) co_return;
    auto pull = inputs_.pull;
    auto syncAvatar = inputs_.syncAvatar;
    auto pulling = runPull(std::move(pull));
    // The lines below use members without a check of their own, so they depend on guarded() for
    // the case that the screen goes during the pull.
    const bool ok = co_await kavlo::guarded(this, std::move(pulling));
    markOnline(ok);
    // A failed pull leaves the time of the last sync alone, so the status colour goes on ageing.
    if (!ok) co_return;
    state_.setLastSyncedNow();
    if (syncAvatar) syncAvatar();
}

QCoro::Task<> HomeScreen::doSync() {
    const QString lang = state_.locale();
    // From here to the check of `self` only locals are used: the state and the sync service belong
    // to the context, and the callbacks are copies. Reading inputs_ after the wait would fail if
    // the screen had gone.
    QPointer<HomeScreen> self(this);
    auto pull = inputs_.pullNow;
    auto syncAvatar = inputs_.syncAvatar;
    auto syncPhone = inputs_.syncAccountPhone;
    AppState* state = &state_;
    ServerSyncService* sync = &context_.sync;
    const bool ok = co_await runPull(std::move(pull));
    // These run even when the home has gone meanwhile: the books were synced.
    if (ok) {
        state->setLastSyncedNow();
        if (syncAvatar) syncAvatar();
        if (syncPhone) syncPhone();
        // The pull is followed by the flush of the pending keys: the message tells how that went.
        co_await sync->flushUnderWay();
    }
    // What follows touches the screen, so it ends here if the screen went during either wait.
    if (!self) co_return;
    KavloSnack snack;
    const sync_status::PushTrouble trouble = sync_status::pushTrouble(*sync);
    if (ok) self->rebuild();  // the entry shows what the flush left
    // Three outcomes: pulled with something left behind gives the trouble lines in the warning
    // colour, pulled cleanly gives "syncDone", and a failed pull gives "syncFailed" whatever
    // trouble the pushes had.
    if (ok && trouble.any()) {
        // The books came in but not everything went out: say what is left, never "Synced".
        snack.text = sync_status::troubleText(lang, trouble);
        const int pending = sync_status::pendingUploads(*sync);
        if (pending > 0)
            snack.text += QStringLiteral("\n%1 %2").arg(pending).arg(sync_status::homeText(lang, QStringLiteral("pendingUpload")));
        snack.fill = kavlo::color(kavlo::Token::warning);
    } else {
        snack.text = sync_status::homeText(lang, ok ? QStringLiteral("syncDone") : QStringLiteral("syncFailed"));
        snack.fill = QColor::fromRgba(ok ? kavlo::rgba(kavlo::Token::success) : kavlo::rgba(kavlo::Token::danger));
    }
    snack.durationMs = messageMs;
    showAppSnack(self, snack);
    // Carries the same text and colour as the message just shown.
    emit self->syncMessageShown(snack.text, *snack.fill);
}

QCoro::Task<> HomeScreen::probeReachability() {
    QPointer<HomeScreen> self(this);
    // The copy keeps the callable and what it captured alive during the wait.
    auto probe = inputs_.probe;
    bool reachable = false;
    try {
        const std::optional<Json> answer = co_await probe(std::chrono::duration_cast<std::chrono::milliseconds>(probeLimit));
        // Only the presence of an answer counts, not its content: a server that answers is
        // reachable, and no answer marks the home offline.
        reachable = answer.has_value();
    } catch (const std::exception& e) {
        qCDebug(kavloSync).noquote() << "the reachability probe failed:" << e.what();
        reachable = false;  // the limit ran out, or the wait failed otherwise
    } catch (...) {
        qCDebug(kavloSync) << "the reachability probe failed";
        reachable = false;
    }
    if (!self) co_return;
    self->markOnline(reachable);
}

QCoro::Task<> HomeScreen::checkEviction() {
    QPointer<HomeScreen> self(this);
    auto checkLink = inputs_.checkLink;
    auto logout = inputs_.logoutEvicted;
    AppState* state = &state_;
    // Starts as failed, so that only an explicit answer from the check can lead to a sign-out.
    LinkOutcome outcome = LinkOutcome::failed;
    try {
        outcome = co_await checkLink();
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "checking the device link failed:" << e.what();
        // A check that threw tells nothing about the link, for instance when the network is down,
        // so the user stays signed in.
        co_return;
    } catch (...) {
        qCWarning(kavloSync) << "checking the device link failed";
        co_return;
    }
    // Any outcome other than evicted changes nothing here.
    if (outcome != LinkOutcome::evicted || !self) co_return;
    try {
        logout(*state);
    } catch (...) {
        qCWarning(kavloSync) << "signing out the evicted device failed";
        // a wipe that stopped half-way is tried again at the next return or start
    }
}

void HomeScreen::applicationStateChanged(Qt::ApplicationState state) {
    // Only the change from another state to active counts. The constructor stored the state at
    // creation, so a notice that repeats "active" does not start a second round.
    const bool resumed = state == Qt::ApplicationActive && appState_ != Qt::ApplicationActive;
    appState_ = state;
    if (resumed) onResumed();
}

void HomeScreen::onResumed() {
    // Neither coroutine is awaited: each runs to its first suspension and then goes on by itself,
    // so the eviction check may still be under way when the pull starts.
    checkEviction();
    silentSync();
    if (inputs_.pollServerNotifications) inputs_.pollServerNotifications();
}

bool HomeScreen::handleKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    // Repeats are refused, so holding Ctrl+R does not start one sync after another.
    if (autoRepeat || !(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) return false;
    if (key == Qt::Key_R) {
        doSync();
        return true;
    }
    if (key >= Qt::Key_1 && key <= Qt::Key_3) {
        // Ctrl+1 gives position 0. Ctrl+3 gives 2, which lies beyond the two possible sections:
        // the key is taken all the same but changes nothing.
        const int position = key - Qt::Key_1;
        if (position < visibleSections(state_).size()) showSection(position);
        return true;
    }
    return false;
}

bool HomeScreen::event(QEvent* e) {
    // Asks for the keyboard focus once shown, so the keys reach the screen before anything has it.
    if (e->type() == QEvent::Show && !focusWidget()) {
        QPointer<HomeScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            // Asked again, as a control inside the screen may have taken the focus between the
            // show event and this call.
            if (self && !self->focusWidget()) self->setFocus(Qt::OtherFocusReason);
        });
    }
    return QWidget::event(e);
}

void HomeScreen::keyPressEvent(QKeyEvent* e) {
    if (handleKey(e->key(), e->modifiers(), e->isAutoRepeat())) {
        e->accept();
        return;
    }
    // Keys not handled go to the base class, which leaves them to the parent widget.
    QWidget::keyPressEvent(e);
}
