/*
 * Lets people who share a device hand it over to each other. A tap on a tile starts a coroutine
 * that asks for the owner PIN or a staff password, and AppState takes on the new user only after
 * the right answer. The page is drawn by rebuild() from accounts_, read once in the constructor,
 * and from AppState, whose changed signal draws it anew. Successful switches end in done(), which
 * closes the page and reports on the window. The flows are suspended while a dialog is open and
 * the screen may be destroyed meanwhile, so they hold a QPointer or wait through kavlo::guarded().
 */
#include "screens/auth/switch_user_screen.h"
#include "ui/kavlo_tokens.h"

#include "app_context.h"
#include "sync/device_services.h"
#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "platform/clipboard.h"
#include "screens/auth/auth_ui.h"
#include "screens/auth/owner_pin_dialogs.h"
#include "screens/desktop/desktop_blocks.h"
#include "screens/kavlo_app.h"
#include "security/machine_id.h"
#include "security/pin_reset.h"
#include "account/seller_service.h"
#include "ui/kavlo_badge.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_scroll.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

namespace {


// The first user-perceived character in upper case; "?" for an empty name.
QString initialOf(const QString& name) {
    // The finder needs at least one character to step over, so the empty name is answered first.
    if (name.isEmpty()) return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    // One visible character can take several QChars: "e" followed by a combining accent gives end
    // = 2, and both are kept. toNextBoundary() returns -1 when it finds no boundary, and then a
    // single QChar is taken.
    const int end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

// A user's card: avatar, name, role and the "current" badge; a click runs its action.
class UserTile : public KavloCard {
public:
    UserTile(const QString& name, const QString& role, QColor colour, bool current, const QString& badge,
             std::function<void()> onTap, QWidget* parent = nullptr)
        : KavloCard(nullptr, parent), name_(name), current_(current) {
        // The current user's tile is 20 px taller to make room for the badge, which needs 26 px: a
        // gap of 6 and a height of 20. The Stretch at the end of the column takes up whatever
        // height is left over.
        setFixedSize(146, current ? 184 : 164);
        setAccessibleName(name);
        setFlat(true);
        setInset(QMargins(8, 16, 8, 8));
        if (current) {
            setBorderColor(colour);
            setBorderWidth(2);
        }
        setOnTap(std::move(onTap));
        auto* content = new QWidget;
        // The painter callback below runs long after this constructor has returned, so it captures
        // its own copy of the initial instead of a reference to the name.
        const QString initial = initialOf(name);
        auto* avatar = new KavloBadge(
            [initial](QPainter& p, const QRectF& box, const QColor& c) {
                p.setFont(kavlo::kitFont(24, 800));
                p.setPen(c);
                p.drawText(box, Qt::AlignCenter, initial);
            },
            colour, KavloBadge::Look{60, 0, 30, 0.12}, content);
        avatar->setObjectName(QStringLiteral("userAvatar"));
        auto* nameLabel = new ElidedLabel(name, kavlo::kitFont(14, 700), kavlo::color(kavlo::Token::ink), content);
        nameLabel->setObjectName(QStringLiteral("userName"));
        nameLabel->setAlignment(Qt::AlignCenter);
        // With the Ignored policy the text's own width does not count in the layout, so a long
        // name is cut to the fixed tile width instead of pushing the content wider.
        nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        nameLabel->setFixedHeight(20);
        auto* roleLabel = kavlo::label(role, 12, 400, colour, content, {.align = Qt::AlignCenter});
        roleLabel->setFixedHeight(18);
        // Stays null for everyone but the current user. The column below tests it twice, once for
        // the gap (6 or 0) and once for the badge itself, and the two must agree.
        KavloCard* pill = nullptr;
        if (current) {
            pill = new KavloCard(kavlo::label(badge, 11, 400, kavlo::color(kavlo::Token::onAccent), nullptr, {.align = Qt::AlignCenter}));
            pill->setObjectName(QStringLiteral("currentBadge"));
            pill->setColor(colour);
            pill->setBorderColor(Qt::transparent);
            pill->setFlat(true);
            pill->setRadius(10);
            pill->setInset(0);
            pill->setFixedSize(72, 20);
        }
        using namespace kavlo::layout;
        Column{aligned(avatar, Qt::AlignHCenter), Space{8}, nameLabel, Space{4}, roleLabel,
               Space{pill ? 6 : 0}, pill ? aligned(pill, Qt::AlignHCenter) : Item(static_cast<QWidget*>(nullptr)), Stretch{}}
            .spacing(0)
            .attach(content);
        setChild(content);
    }
    QString name() const { return name_; }
    bool current() const { return current_; }

private:
    QString name_;
    bool current_;
};

// The root navigation stack: the root view's when there is one, else the nearest.
Navigator* rootNavigator(QWidget* from) {
    for (QWidget* w = from; w; w = w->parentWidget()) {
        if (auto* app = qobject_cast<KavloApp*>(w)) return app->navigator();
    }
    // Side panels and popups are layers over the window, outside the root view.
    if (from && from->window()) {
        if (auto* app = from->window()->findChild<KavloApp*>()) return app->navigator();
    }
    // Reached when neither the parents nor the window hold a KavloApp. The result can be null,
    // which open() checks.
    return Navigator::of(from);
}

// The panels and popups open over the window would cover the screen pushed below them.
void closeLayersOver(QWidget* from) {
    if (!from || !from->window()) return;
    // findChildren() searches the whole tree below the window, so hosts nested in other widgets
    // are found too. Those already closing are passed over, so that they are not asked to close a
    // second time.
    for (KavloModalHost* host : from->window()->findChildren<KavloModalHost*>()) {
        if (!host->closing()) host->closeWith();
    }
}

}  // namespace

// context is kept by reference and its appState is dereferenced at once, so both must exist
// beforehand and outlive the screen.
SwitchUserScreen::SwitchUserScreen(AppContext& context, bool lockMode, QWidget* parent)
    : QWidget(parent), context_(context), state_(*context.appState), lockMode_(lockMode) {
    setObjectName(QStringLiteral("switchUserScreen"));
    setAutoFillBackground(true);
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    // Read only here: rebuild() uses this list again each time, so the set of staff tiles stays
    // the same for the life of the screen, while role, lock and language are read afresh.
    accounts_ = context_.sellers->all();
    connect(&state_, &AppState::changed, this, &SwitchUserScreen::rebuild);
    rebuild();
    // With no staff accounts the owner is the only possible choice on a locked device, so the
    // owner's flow starts without waiting for a tap.
    if (lockMode_ && accounts_.empty()) {
        QPointer<SwitchUserScreen> self(this);
        // Deferred to the event loop because the constructor is still running and the caller has
        // not yet had the chance to put the screen in its window, which the dialog opens over.
        // With this as the context, the timer is dropped if the screen is destroyed first.
        QTimer::singleShot(0, this, [self] {
            if (self) self->pickOwner();
        });
    }
}

// The task ends when the screen is popped; the bool it is popped with is awaited but not passed
// on. With no navigator to push on, the task ends at once and nothing is shown.
QCoro::Task<> SwitchUserScreen::open(QWidget* from, AppContext& context) {
    Navigator* nav = rootNavigator(from);
    if (!nav) co_return;
    // The navigator is looked up before this call and from is not used after it, because from may
    // itself sit in one of the layers that are now closing.
    closeLayersOver(from);
    auto screen = nav->pushForResult<bool>(new SwitchUserScreen(context, false));
    co_await std::move(screen);
}

QString SwitchUserScreen::t(const char* key) const { return KavloLocalizations::t(state_.locale(), key); }

QString SwitchUserScreen::ownerName() const {
    const QString email = state_.userEmail();
    // Takes the part before the first @; a value without an @ comes back whole.
    if (!email.isEmpty()) return email.section(u'@', 0, 0);
    return t("mu_owner");
}

// Builds the whole page again instead of updating single widgets, so the tiles, badge, chips and
// texts all follow the same reading of AppState.
void SwitchUserScreen::rebuild() {
    // deleteLater() and not delete: the state change that led here may come from a button inside
    // the old body, whose press handler is still running.
    if (body_) body_->deleteLater();
    auto* body = new QWidget(this);
    body_ = body;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const bool noStaff = accounts_.empty();

    // The bar holds the back button, so lock mode does without it. close() refuses in lock mode as
    // well, so leaving this test out would only give a button that does nothing.
    if (!lockMode_) {
        auto* bar = new QWidget(body);
        bar->setObjectName(QStringLiteral("switchUserBar"));
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(16, 10, 16, 10);
        auto* back = new KavloButton(QString(), bar);
        back->setObjectName(QStringLiteral("switchUserBack"));
        back->setIcon(kavlo::Icon::chevronLeft);
        back->setMirroredInRtl(true);
        back->setVariant(KavloButtonVariant::outline);
        back->setTone(KavloTone::neutral);
        back->setOnPressed([this] { close(); });
        row->addWidget(back);
        row->addWidget(kavlo::label(t("mu_switch"), 18, 700, kavlo::color(kavlo::Token::ink), bar, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}), 1);
        col->addWidget(bar);
    }

    auto* content = new QWidget;
    content->setMaximumWidth(640);
    auto* c = new QVBoxLayout(content);
    c->setContentsMargins(20, 20, 20, 20);
    c->setSpacing(12);
    // The "locked" title, hint and icon appear only when there is nobody to choose but the owner.
    // A locked device with staff shows the normal "who" texts, as the tiles are then a real
    // choice.
    const bool lockedLook = lockMode_ && noStaff;
    auto* icon = new kavlo::IconView(lockedLook ? kavlo::Icon::lock : kavlo::Icon::people, 40, kavlo::color(kavlo::Token::accent), content);
    icon->setObjectName(QStringLiteral("switchUserIcon"));
    icon->setProperty("lockIcon", lockedLook);
    c->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = kavlo::label(lockedLook ? t("mu_locked_title") : t("mu_who"), 22, 800, kavlo::color(kavlo::Token::ink), content, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true});
    title->setObjectName(QStringLiteral("switchUserTitle"));
    c->addWidget(title);
    auto* hint = kavlo::label(lockedLook ? t("mu_locked_hint") : t("mu_hint"), 13, 400, kavlo::color(kavlo::Token::muted), content, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true});
    hint->setObjectName(QStringLiteral("switchUserHint"));
    c->addWidget(hint);

    auto* tiles = new QWidget(content);
    auto* grid = new QGridLayout(tiles);
    grid->setSpacing(14);
    // Looks at the role only, not at the lock, so the owner's tile keeps its badge while the
    // device is locked.
    const bool ownerNow = state_.role() == UserRole::owner;
    int index = 0;
    // Fills rows of three from the left: index 4 goes to row 1, column 1. The captures by
    // reference are fine because the lambda is used only inside this call.
    auto addTile = [&](UserTile* tile) {
        grid->addWidget(tile, index / 3, index % 3, Qt::AlignCenter);
        ++index;
    };
    auto* owner = new UserTile(ownerName(), t("mu_owner"), kavlo::color(kavlo::Token::accent), ownerNow, t("mu_current"),
                               [this] { pickOwner(); }, tiles);
    owner->setObjectName(QStringLiteral("ownerTile"));
    addTile(owner);
    for (const SellerAccount& a : accounts_) {
        // The role decides first. Without !ownerNow, a seller id still present while the owner is
        // active would put a second "current" badge on the page.
        const bool current = !ownerNow && state_.currentSellerId() == a.id;
        const bool supervisor = a.isSupervisor();
        // The handler holds its own copy of the account, so it does not depend on the loop's
        // reference or on accounts_ when the tap comes.
        auto* tile = new UserTile(a.name, supervisor ? t("mu_role_supervisor") : t("mu_role_seller"),
                                  QColor::fromRgba(supervisor ? kavlo::rgba(kavlo::Token::roleSupervisor) : kavlo::rgba(kavlo::Token::roleSeller)), current,
                                  t("mu_current"), [this, a] { pickUser(a); }, tiles);
        tile->setObjectName(QStringLiteral("staffTile_") + a.id);
        addTile(tile);
    }
    c->addWidget(tiles, 0, Qt::AlignHCenter);
    // Lock mode without staff already shows its own hint above, so this line is for the ordinary
    // page only.
    if (noStaff && !lockMode_) {
        auto* none = kavlo::label(t("mu_no_users"), 13, 400, kavlo::color(kavlo::Token::muted), content, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true});
        none->setObjectName(QStringLiteral("switchUserNoUsers"));
        c->addWidget(none);
    }

    // These settings are for the owner with the device unlocked and at least one staff account; a
    // staff member or a locked screen does not get them.
    if (ownerNow && !state_.userLocked() && !noStaff) {
        auto* settings = new QWidget(content);
        settings->setObjectName(QStringLiteral("sharedDeviceSettings"));
        auto* s = new QVBoxLayout(settings);
        s->setContentsMargins(0, 12, 0, 0);
        s->addWidget(kavlo::label(t("mu_settings"), 15, 700, kavlo::color(kavlo::Token::ink), settings, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}));
        auto* changePin = new KavloButton(t("mu_change_pin"), settings);
        changePin->setObjectName(QStringLiteral("changePinButton"));
        changePin->setVariant(KavloButtonVariant::outline);
        changePin->setOnPressed([this] {
            QPointer<SwitchUserScreen> self(this);
            // The pointer is passed as a parameter and not captured: parameters are copied into
            // the coroutine's frame, while captures live in this temporary lambda object, which is
            // gone once the coroutine first suspends.
            [](QPointer<SwitchUserScreen> self) -> QCoro::Task<> {
                const bool saved = co_await self->setPinFlow();
                // The screen may have closed while the dialog was open, so self is tested again
                // before the message is shown on it.
                if (saved && self) auth_ui::snack(self, self->t("mu_pin_saved"));
            }(self);
        });
        s->addWidget(changePin);
        auto* autoRow = new QHBoxLayout;
        autoRow->addWidget(kavlo::label(t("mu_auto_lock"), 13, 500, kavlo::color(kavlo::Token::ink), settings, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}), 1);
        // 0 stands for "off" and gets its own text; the other values are minutes and go through
        // the plural rules of the language.
        for (int minutes : {0, 5, 15, 30}) {
            const QString text = minutes == 0 ? t("mu_off")
                                              : KavloLocalizations::plural(state_.locale(), "count_minutes", minutes);
            auto* chip = new KavloButton(text, settings);
            chip->setObjectName(QStringLiteral("autoLock_%1").arg(minutes));
            // The chip matching the stored value is filled. A stored value outside these four
            // leaves all of them outlined.
            chip->setVariant(state_.autoLockMinutes() == minutes ? KavloButtonVariant::filled : KavloButtonVariant::outline);
            chip->setOnPressed([this, minutes] { chooseAutoLock(minutes); });
            autoRow->addWidget(chip);
        }
        s->addLayout(autoRow);
        auto* lock = new KavloButton(t("mu_lock_now"), settings);
        lock->setObjectName(QStringLiteral("lockNowButton"));
        lock->setVariant(KavloButtonVariant::outline);
        lock->setOnPressed([this] { lockNow(); });
        s->addWidget(lock);
        c->addWidget(settings);
    }
    c->addStretch();

    auto* scroll = kavlo::scrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* centre = new QWidget;
    // Keeps the column in the middle: content takes the width up to its maximum of 640 and the
    // stretches share the rest. A 1000 px wide page leaves about 180 on each side.
    auto* h = new QHBoxLayout(centre);
    h->addStretch();
    h->addWidget(content, 1);
    h->addStretch();
    scroll->setWidget(centre);
    col->addWidget(scroll, 1);
    outer_->addWidget(body);
}

void SwitchUserScreen::close() {
    if (lockMode_) return;  // the lock screen is left only by choosing a user
    Navigator* nav = Navigator::of(this);
    // Pops only when this screen is on top, since pop() would otherwise take away a different
    // screen, and never the last one on the stack. The value completes the push that open() is
    // waiting for.
    if (nav && nav->depth() > 1 && nav->top() == this) nav->pop(true);
}

void SwitchUserScreen::done(const QString& name) {
    // The window and the text are fetched before close(), because the screen may be on its way out
    // afterwards while the message must still appear. When the screen is itself the top-level
    // window there is no other host and no message is shown.
    QPointer<QWidget> w = window() != this ? window() : nullptr;
    const QString text = KavloLocalizations::t(state_.locale(), "mu_switched", {{"name", name}});
    if (!lockMode_) close();
    if (w) {
        KavloSnack s = auth_ui::snackOf(text);
        s.durationMs = 2000;
        showAppSnack(w, s);
    }
}

// Runs the check while the dialog is still open, so a wrong entry can be corrected in place and
// the caller only ever sees an accepted one.
QCoro::Task<std::optional<QString>> SwitchUserScreen::askPassword(QString title,
                                                                  std::function<bool(const QString&)> check) {
    // Copied so that the submit handler can fetch its error text from the dialog alone, without
    // reaching back to this screen.
    const QString lang = state_.locale();
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    KavloField* field = auth_ui::secretField(QString(), false, 0, body);
    field->setObjectName(QStringLiteral("secretField"));
    field->lineEdit()->setAlignment(Qt::AlignCenter);
    col->addWidget(field);
    KavloDialog::Options o;
    o.title = title;
    o.accent = kavlo::color(kavlo::Token::accent);
    o.body = body;
    auto* cancel = new KavloButton(KavloLocalizations::t(lang, "cancel"));
    cancel->setObjectName(QStringLiteral("secretCancel"));
    cancel->setVariant(KavloButtonVariant::outline);
    cancel->setTone(KavloTone::neutral);
    auto* go = new KavloButton(KavloLocalizations::t(lang, "mu_continue"));
    go->setObjectName(QStringLiteral("secretContinue"));
    o.actions = {cancel, go};
    auto* dialog = new KavloDialog(o);
    dialog->setObjectName(QStringLiteral("secretDialog"));
    // Shared by the button and the Enter key. An accepted entry closes the dialog with that text;
    // a refused one shows the error, empties the field and leaves the dialog open.
    auto submit = [dialog, field, check, lang] {
        const QString entry = field->text().trimmed();
        if (check(entry)) {
            closeKavloModal(dialog, entry);
            return;
        }
        field->setErrorText(KavloLocalizations::t(lang, "mu_wrong"));
        field->setText(QString());
    };
    cancel->setOnPressed([dialog] { closeKavloModal(dialog); });
    go->setOnPressed(submit);
    connect(field->lineEdit(), &QLineEdit::returnPressed, dialog, submit);
    focusOnEntry(dialog, field->lineEdit());
    const QVariant v = co_await auth_ui::openDialog(this, dialog, true);
    // Cancel closes the dialog without a value, so only a QString means an accepted entry. Testing
    // the type and not the content keeps "cancelled" apart from any text.
    if (v.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return v.toString();
}

// Four ways through: the unlocked owner only closes the page, a missing PIN or "forgot" goes to
// the support code, a cancelled dialog changes nothing, and an accepted PIN switches.
QCoro::Task<> SwitchUserScreen::pickOwner() {
    QPointer<SwitchUserScreen> self(this);
    if (state_.role() == UserRole::owner && !state_.userLocked()) {
        close();
        co_return;
    }
    // With no PIN stored there is nothing to compare an entry with, so the support code takes its
    // place and forgotPin() then has a new PIN set.
    if (!state_.hasOwnerPin()) {
        co_await forgotPin();
        co_return;
    }
    const OwnerPinAnswer answer = co_await askOwnerPin(this, state_, true);
    // self comes first: if the screen went away during the dialog, no member may be touched,
    // whatever the answer was.
    if (!self || answer == OwnerPinAnswer::cancelled) co_return;
    if (answer == OwnerPinAnswer::forgot) {
        co_await self->forgotPin();
        co_return;
    }
    // Fetched before the switch, because the state change can lead to this screen being removed;
    // that is also why self is tested again before done().
    const QString owner = t("mu_owner");
    state_.returnToOwnerLocally();
    if (self) done(owner);
}

// The account is taken by value, so the copy lives in the coroutine's frame and stays valid across
// both dialogs.
QCoro::Task<> SwitchUserScreen::pickUser(SellerAccount account) {
    QPointer<SwitchUserScreen> self(this);
    // Tapping one's own tile needs no password as long as the device is not locked; once it is
    // locked, the same person must enter it again.
    if (state_.role() != UserRole::owner && state_.currentSellerId() == account.id && !state_.userLocked()) {
        close();
        co_return;
    }
    // An owner who handed over the device without a PIN could come back only by the support code,
    // so the PIN is set first. Cancelling that dialog cancels the switch as well.
    if (state_.role() == UserRole::owner && !state_.hasOwnerPin()) {
        const bool saved = co_await setPinFlow();
        if (!saved || !self) co_return;
    }
    const QString title = KavloLocalizations::t(state_.locale(), "mu_enter_password", {{"name", account.name}});
    std::function<bool(const QString&)> check = [account](const QString& pwd) { return account.verify(pwd); };
    const auto answer = co_await askPassword(title, std::move(check));
    // The text itself is not needed any more: an answer exists only if account.verify() accepted
    // it.
    if (!self || !answer) co_return;
    state_.switchToStaffLocally(account.id, account.name, account.isSupervisor());
    if (self) done(account.name);
}

QCoro::Task<bool> SwitchUserScreen::setPinFlow(bool force) {
    // Nothing of this screen is used after the wait, so no guard is needed here; callers must do
    // their own check before they go on.
    const bool saved = co_await showSetOwnerPinDialog(this, state_, QStringLiteral("mu_set_pin_body"), force);
    co_return saved;
}

// The order matters: the code is checked, the owner becomes the current user, and only then is a
// new PIN asked for, with force set. A cancelled or failed code leaves user and PIN as they were.
QCoro::Task<> SwitchUserScreen::forgotPin() {
    QPointer<SwitchUserScreen> self(this);
    const bool ok = co_await supportCodeFlow();
    if (!ok || !self) co_return;
    state_.returnToOwnerLocally();
    // The call above changes the state, and the screen may be gone as a result.
    if (!self) co_return;
    // The result is not looked at, since the role has already changed; done() follows whatever the
    // dialog returned.
    co_await setPinFlow(true);
    if (self) done(t("mu_owner"));
}

QCoro::Task<bool> SwitchUserScreen::supportCodeFlow() {
    auto identified = context_.machineId->get();
    const std::optional<QString> identity = co_await kavlo::guarded(this, std::move(identified));
    // Falls back to the device id when no machine identity could be read, so that a request number
    // can still be made.
    const QString machine = pin_reset::machineShort(identity.value_or(state_.deviceId()));
    // machine and nonce are read once and used both for the number on display and for checking the
    // code. Reading them again at submit could compare the code with a different request.
    const QString nonce = state_.pinResetNonce();
    const QString request = pin_reset::requestNumber(machine, nonce);
    const QString key = pin_reset::resetKey(context_.config).value_or(QString());
    const QString lang = state_.locale();

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(kavlo::label(t("mu_support_body"), 13, 400, kavlo::color(kavlo::Token::ink), body, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}));
    col->addWidget(kavlo::label(t("mu_request_number"), 12, 400, kavlo::color(kavlo::Token::muted), body, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}));
    auto* box = new QWidget(body);
    box->setObjectName(QStringLiteral("requestBox"));
    auto* boxRow = new QHBoxLayout(box);
    auto* number = new QLabel(request, box);
    number->setObjectName(QStringLiteral("requestNumber"));
    number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Keeps the groups of the number in the same order in right-to-left languages too.
    number->setLayoutDirection(Qt::LeftToRight);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(20);
    mono.setWeight(QFont::ExtraBold);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    number->setFont(mono);
    boxRow->addWidget(number, 1);
    auto* copy = new KavloButton(QString(), box);
    copy->setObjectName(QStringLiteral("copyRequest"));
    copy->setToolTip(t("copy"));
    copy->setIcon(kavlo::Icon::list);
    copy->setVariant(KavloButtonVariant::soft);
    Clipboard* clipboard = context_.platform.clipboard.get();
    // Captures the clipboard pointer and the number but not this, so the button relies only on the
    // platform's clipboard object staying alive.
    copy->setOnPressed([clipboard, request] {
        if (clipboard) clipboard->setText(request);
    });
    boxRow->addWidget(copy);
    col->addWidget(box);
    const QString supportEmail = context_.config.value(QStringLiteral("support/email"));
    if (!supportEmail.isEmpty()) {
        col->addWidget(kavlo::label(supportEmail, 11, 400, kavlo::color(kavlo::Token::muted), body, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true}));
    }
    auto* field = new KavloField(kavloInputDecoration(QStringLiteral("XXXXX-XXXXX")), body);
    field->setObjectName(QStringLiteral("supportCodeField"));
    field->setHelperText(t("mu_support_code"));
    QFont codeFont = mono;
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    codeFont.setWeight(QFont::Normal);
    field->lineEdit()->setFont(codeFont);
    field->lineEdit()->setAlignment(Qt::AlignCenter);
    // textEdited reports only the user's own edits, so the setText() below does not call this
    // handler again.
    connect(field->lineEdit(), &QLineEdit::textEdited, field, [field](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            // setText() moves the cursor to the end. Typing "b" inside "AC" gives "AbC" with the
            // cursor at 2; the text becomes "ABC" and the cursor returns to 2 instead of jumping
            // to 3.
            const int pos = field->lineEdit()->cursorPosition();
            field->lineEdit()->setText(upper);
            field->lineEdit()->setCursorPosition(pos);
        }
    });
    col->addWidget(field);

    KavloDialog::Options o;
    o.title = t("mu_forgot_support");
    o.accent = kavlo::color(kavlo::Token::accent);
    o.icon = kavlo::icon(kavlo::Icon::person);
    o.body = body;
    auto* cancel = new KavloButton(t("cancel"));
    cancel->setObjectName(QStringLiteral("supportCancel"));
    cancel->setVariant(KavloButtonVariant::outline);
    cancel->setTone(KavloTone::neutral);
    auto* go = new KavloButton(t("mu_continue"));
    go->setObjectName(QStringLiteral("supportContinue"));
    o.actions = {cancel, go};
    auto* dialog = new KavloDialog(o);
    dialog->setObjectName(QStringLiteral("supportCodeDialog"));
    // Unlike the password dialog, a refused code stays in the field, so one mistyped character of
    // a long code can be corrected.
    auto submit = [dialog, field, machine, nonce, key, lang] {
        if (pin_reset::verify(machine, nonce, field->text(), key)) {
            closeKavloModal(dialog, true);
            return;
        }
        field->setErrorText(KavloLocalizations::t(lang, "mu_wrong"));
    };
    cancel->setOnPressed([dialog] { closeKavloModal(dialog, false); });
    go->setOnPressed(submit);
    connect(field->lineEdit(), &QLineEdit::returnPressed, dialog, submit);
    auto asked = auth_ui::openDialog(this, dialog, true);
    const QVariant v = co_await kavlo::guarded(this, std::move(asked));
    // Cancel gives false and a dialog closed without a value gives an invalid QVariant; both count
    // as "no", and the nonce then stays valid for the number already passed on.
    const bool ok = v.isValid() && v.toBool();
    if (!ok) co_return false;
    // A correct code proves the owner: the nonce is used up and a wait after wrong PINs ends.
    state_.consumePinResetNonce();
    state_.liftOwnerPinWait();
    co_return true;
}

// Turning the lock off (0) is stored at once. A positive value, say 5, needs an owner PIN first,
// since the lock would otherwise close on an owner with nothing to open it; cancelling the PIN
// dialog keeps the old setting.
QCoro::Task<> SwitchUserScreen::chooseAutoLock(int minutes) {
    if (minutes > 0 && !state_.hasOwnerPin()) {
        auto setting = setPinFlow();
        const bool saved = co_await kavlo::guarded(this, std::move(setting));
        if (!saved) co_return;
    }
    state_.setAutoLockMinutes(minutes);
}

// Requires a PIN for the same reason as chooseAutoLock(): without one the owner could not unlock
// by the normal way.
QCoro::Task<> SwitchUserScreen::lockNow() {
    if (!state_.hasOwnerPin()) {
        auto setting = setPinFlow();
        const bool saved = co_await kavlo::guarded(this, std::move(setting));
        if (!saved) co_return;
    }
    Navigator* nav = Navigator::of(this);
    // This page leaves the stack before the lock is set, so it does not remain there beneath the
    // lock screen, which is a separate instance in lock mode.
    if (nav && nav->depth() > 1 && nav->top() == this) nav->pop(true);
    state_.lockUser();
}
