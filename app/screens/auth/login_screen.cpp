/*
 * Asks who signs in, then runs the owner's sign-in or restore as coroutines, or pushes the staff
 * login. The constructor builds both panes once; from then on refresh() maps the locale, role_ and
 * busy_ onto their widgets, so a change of state means setting a field and calling refresh().
 * busy_ is the shared lock: sign-in and restore through Google set it, and the handlers that would
 * change the page or start another run return while it is set. The restore dialog keeps its own
 * two-step state in its widgets and tests guarded pointers after its waits.
 */
#include "screens/auth/login_screen.h"

#include "app_context.h"
#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "models/app_state.h"
#include "platform/preferences.h"
#include "platform/url_launcher.h"
#include "screens/auth/auth_ui.h"
#include "screens/placeholder_screen.h"
#include "net/drive_sync_service.h"
#include "account/otp_service.h"
#include "sync/server_sync_service.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_digits.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_scroll.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace kavlo::layout;

namespace {


// A card that chooses a role: icon, title, subtitle and a chevron; Enter or Space chooses it too.
class RoleCard : public KavloCard {
public:
    // The base constructor runs before `content` exists, so it is given null and the finished row
    // is handed over later by setChild(). Both labels stay empty until setTexts(), which
    // LoginScreen::refresh() calls at the end of construction and at each change.
    RoleCard(kavlo::Icon icon, bool highlighted, std::function<void()> onTap, QWidget* parent = nullptr) : KavloCard(nullptr, parent) {
        setFocusPolicy(Qt::StrongFocus);
        auto* content = new QWidget;
        const kavlo::LabelOptions options{.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true};
        title_ = kavlo::label(QString(), 15, 700, kavlo::color(kavlo::Token::ink), content, options);
        subtitle_ = kavlo::label(QString(), 12, 400, kavlo::color(kavlo::Token::muted), content, options);
        auto* chevron = new kavlo::IconView(kavlo::Icon::chevronRight, 18, kavlo::color(kavlo::Token::muted), content);
        // In a right-to-left language the row runs the other way, so the arrow is mirrored to keep
        // pointing away from the text.
        chevron->setMirroredInRtl(true);
        Row{new kavlo::IconView(icon, 22, kavlo::color(kavlo::Token::accent), content), grow(Column{title_, subtitle_}.spacing(2)), chevron}
            .spacing(12)
            .attach(content);
        setChild(content);
        setInset(QMargins(16, 14, 16, 14));
        setRadius(14);
        setFlat(true);
        setSelected(highlighted);
        setOnTap(std::move(onTap));
        setMinimumHeight(72);
    }
    // Called again at each refresh, so the name read by assistive tools follows the language
    // together with the visible title.
    void setTexts(const QString& title, const QString& subtitle) {
        title_->setText(title);
        subtitle_->setText(subtitle);
        setAccessibleName(title);
    }

protected:
    // The focus policy set in the constructor lets Tab reach the card. Qt reports the main Enter
    // key as Key_Return and the keypad one as Key_Enter, hence both; other keys go on to the base
    // so their usual handling is kept.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) tap();
        else KavloCard::keyPressEvent(e);
    }

private:
    QLabel* title_;
    QLabel* subtitle_;
};

}  // namespace

// Tries the screen's own entry first: for the key "back" it looks for "login_back" and, if there
// is none, reads the shared "back". has() is asked without the language, so the choice between the
// two is the same for every language.
QString LoginScreen::text(const QString& language, const char* key) {
    // The screen's own words carry the "login_" prefix; the other keys are shared ones.
    const QString own = QStringLiteral("login_") + QLatin1StringView(key);
    return KavloLocalizations::has(own) ? KavloLocalizations::t(language, own) : KavloLocalizations::t(language, key);
}

// `context` and its appState are kept by reference: appState must not be null, and both must
// outlive the screen. The routes are moved into the screen's own copy.
LoginScreen::LoginScreen(AppContext& context, LoginRoutes routes, QWidget* parent)
    : QWidget(parent), context_(context), state_(*context.appState), routes_(std::move(routes)) {
    setObjectName(QStringLiteral("loginScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kavlo::color(kavlo::Token::paleFill));
    setPalette(pal);
    auto* scroll = kavlo::scrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(signInPane());
    // The brand pane and the sign-in side share the width 5 to 4, about 500 and 400 pixels at a
    // width of 900.
    Row{grow(brandPane(), 5), grow(scroll, 4)}.spacing(0).attach(this);

    // refresh() writes through the label list, the role cards and the buttons without null checks,
    // so its first call must come after both panes are built. With `this` as receiver, Qt drops
    // the connection when the screen is destroyed.
    connect(&state_, &AppState::changed, this, &LoginScreen::refresh);
    refresh();
    maybeShowEvictedNotice();
}

QWidget* LoginScreen::brandPane() {
    // Shown on wide windows only.
    brandPane_ = new QWidget(this);
    brandPane_->setObjectName(QStringLiteral("loginBrandPane"));
    brandPane_->setAutoFillBackground(true);
    QPalette brandPal = brandPane_->palette();
    brandPal.setColor(QPalette::Window, kavlo::color(kavlo::Token::accent));
    brandPane_->setPalette(brandPal);
    std::vector<Item> items{Stretch{}, new KavloLogo(96, brandPane_), Space{12},
                            kavlo::label(QStringLiteral("Kavlo"), 44, 900, kavlo::color(kavlo::Token::onAccent), brandPane_, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}),
                            translated(kavlo::label(QString(), 17, 500, kavlo::color(kavlo::Token::onAccent), brandPane_, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}), "subtitle"), Space{24}};
    for (const auto& [icon, key] : {std::pair{kavlo::Icon::devices, "drive"}, std::pair{kavlo::Icon::lock, "privacy"}}) {
        items.push_back(Row{new kavlo::IconView(icon, 18, kavlo::color(kavlo::Token::onAccent), brandPane_),
                            grow(translated(kavlo::label(QString(), 14, 500, kavlo::color(kavlo::Token::onAccent), brandPane_, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true}), key))}
                            .spacing(6));
    }
    // Together with the Stretch at the head of the list, this centres the block vertically in the
    // pane.
    items.push_back(Stretch{});
    Column(std::move(items)).spacing(6).margins(QMargins(56, 40, 56, 40)).attach(brandPane_);
    return brandPane_;
}

// The card holds a stack of two pages, the role chooser and the owner's options, and refresh()
// puts one of them on top according to role_. The narrow header repeats the logo, name and
// subtitle for widths at which the brand pane is hidden.
QWidget* LoginScreen::signInPane() {
    auto* pane = new QWidget;
    narrowHeader_ = new QWidget(pane);
    Column{aligned(new KavloLogo(76, narrowHeader_), Qt::AlignHCenter),
           kavlo::label(QStringLiteral("Kavlo"), 30, 900, kavlo::color(kavlo::Token::ink), narrowHeader_, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true}),
           translated(kavlo::label(QString(), 14, 500, kavlo::color(kavlo::Token::muted), narrowHeader_, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true}),
                      "subtitle")}
        .spacing(6)
        .margins(9)
        .attach(narrowHeader_);
    card_ = new QStackedWidget;
    card_->addWidget(roleChooser());
    card_->addWidget(ownerOptions());
    auto* card = new KavloCard(card_, pane);
    card->setObjectName(QStringLiteral("loginCard"));
    card->setMaximumWidth(420);
    card->setInset(24);
    card->setRadius(20);
    card->setFlat(true);
    Column{Stretch{}, narrowHeader_, Row{Stretch{}, grow(card), Stretch{}}.spacing(6), Stretch{}}.spacing(6).margins(24).attach(pane);
    return pane;
}

QWidget* LoginScreen::roleChooser() {
    chooser_ = new QWidget;
    auto* ownerCard = new RoleCard(kavlo::Icon::storefront, true, [this] { chooseOwner(); }, chooser_);
    ownerCard->setObjectName(QStringLiteral("ownerRoleCard"));
    auto* staffCard = new RoleCard(kavlo::Icon::badge, false, [this] { chooseStaff(); }, chooser_);
    staffCard->setObjectName(QStringLiteral("staffRoleCard"));
    // The order matters: refresh() takes index 0 as the owner card and index 1 as the staff card,
    // and casts both back to RoleCard, a type the header does not know. Only RoleCards may go into
    // this list.
    roleCards_ << ownerCard << staffCard;
    Column{translated(kavlo::label(QString(), 17, 800, kavlo::color(kavlo::Token::ink), chooser_, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true}), "who"),
           ownerCard, staffCard}
        .spacing(12)
        .attach(chooser_);
    return chooser_;
}

QWidget* LoginScreen::ownerOptions() {
    ownerOptions_ = new QWidget;
    // ownerOptions_ must be set before this is called, since it becomes the parent of each button.
    // The label is left empty here because refresh() fills it in the current language.
    const auto button = [this](const char* name, KavloButtonVariant variant, KavloTone tone, std::function<void()> onPressed) {
        auto* b = new KavloButton(QString(), ownerOptions_);
        b->setObjectName(QString::fromLatin1(name));
        b->setVariant(variant);
        b->setTone(tone);
        b->setOnPressed(std::move(onPressed));
        return b;
    };
    using V = KavloButtonVariant;
    backButton_ = button("loginBack", V::soft, KavloTone::neutral, [this] { back(); });
    signInButton_ = button("googleSignIn", V::filled, KavloTone::primary, [this] { signIn(); });
    cancelButton_ = button("cancelConsent", V::soft, KavloTone::primary, [this] { cancelConsent(); });
    createButton_ = button("createGoogleAccount", V::soft, KavloTone::neutral, [this] {
        // The address is read from the configuration at each press; with no value set, the press
        // does nothing.
        const QString url = context_.config.value(QStringLiteral("google/signup_url"));
        if (!url.isEmpty()) context_.platform.urlLauncher->launch(QUrl(url));
    });
    restoreButton_ = button("restoreAccount", V::outline, KavloTone::primary, [this] { showRestoreDialog(); });
    Column{aligned(backButton_, Qt::AlignLeading), aligned(new KavloLogo(56, ownerOptions_), Qt::AlignHCenter),
           translated(kavlo::label(QString(), 16, 800, kavlo::color(kavlo::Token::ink), ownerOptions_, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true}),
                      "owner_title"),
           signInButton_, cancelButton_, createButton_, restoreButton_}
        .spacing(10)
        .attach(ownerOptions_);
    return ownerOptions_;
}

// Only the pointers are kept: `key` must last as long as the screen, as the string literals passed
// here do, and so must the label. The text itself appears at the next refresh(). Returning the
// label lets the call stand inside a layout list.
QLabel* LoginScreen::translated(QLabel* label, const char* key) {
    texts_ << qMakePair(label, key);
    return label;
}

QString LoginScreen::t(const char* key) const { return text(state_.locale(), key); }

// The limit belongs to the wide layout: a width of 900 counts as wide, 899 as narrow.
bool LoginScreen::desktopLayout() const { return width() >= 900; }

// The brand pane and the narrow header are opposites, so the brand is shown once at either width.
// Both are created in the constructor, before Qt delivers the first resize.
void LoginScreen::resizeEvent(QResizeEvent*) {
    brandPane_->setVisible(desktopLayout());
    narrowHeader_->setVisible(!desktopLayout());
}

// Sets texts and states from scratch rather than tracking what changed, so repeated calls give the
// same result. With role_ empty and busy_ false, for example, the chooser is on top, Cancel is
// hidden and the sign-in button reads "login" in the current language.
void LoginScreen::refresh() {
    for (const auto& [label, key] : texts_) label->setText(t(key));
    static_cast<RoleCard*>(roleCards_[0])->setTexts(t("owner_title"), t("owner_sub"));
    static_cast<RoleCard*>(roleCards_[1])->setTexts(t("staff_title"), t("staff_sub"));
    backButton_->setLabel(t("back"));
    signInButton_->setLabel(busy_ ? t("loading") : t("login"));
    signInButton_->setLoading(busy_);
    signInButton_->setEnabled(!busy_);
    // Read from the shared texts directly, without the "login_" lookup that t() makes first.
    cancelButton_->setLabel(KavloLocalizations::t(state_.locale(), "cancel"));
    cancelButton_->setVisible(busy_);
    createButton_->setLabel(t("create"));
    restoreButton_->setLabel(t("restore"));
    restoreButton_->setEnabled(!busy_);
    backButton_->setEnabled(!busy_);
    // During a run the cards, Back, sign-in and restore are all locked, while Cancel and the
    // button for creating an account stay usable.
    for (QWidget* card : roleCards_) card->setEnabled(!busy_);
    card_->setCurrentWidget(role_.isEmpty() ? chooser_ : ownerOptions_);
}

void LoginScreen::setBusy(bool busy) {
    busy_ = busy;
    refresh();
}

// This method is public, so a disabled card alone would not stop a call during a run; the check
// keeps the page from changing under a sign-in that is still going.
void LoginScreen::chooseOwner() {
    if (busy_) return;
    role_ = QStringLiteral("owner");
    refresh();
}

void LoginScreen::back() {
    if (busy_) return;
    role_.clear();
    refresh();
}

// role_ is left as it is, because the staff login is a separate page pushed on the navigator and
// not a page of the card's stack. Nothing happens when there is no navigator or when the route
// returns null.
void LoginScreen::chooseStaff() {
    if (busy_) return;
    Navigator* nav = Navigator::of(this);
    if (!nav) return;
    QWidget* next = routes_.staffLogin ? routes_.staffLogin() : staffLoginPlaceholder();
    if (next) nav->push(next);
}

QWidget* LoginScreen::staffLoginPlaceholder() const {
    // Until the staff login exists: a screen that says what it is, with the way back here.
    auto* screen = new PlaceholderScreen(t("staff_title"), KavloLocalizations::t(state_.locale(), "coming_soon"));
    screen->setObjectName(QStringLiteral("staffLoginPlaceholder"));
    auto* back = new KavloButton(t("back"));
    back->setObjectName(QStringLiteral("staffLoginBack"));
    back->setVariant(KavloButtonVariant::outline);
    back->setTone(KavloTone::neutral);
    // The handler may outlive the screen, so it holds a guarded pointer. The navigator is looked
    // up at the press, since the screen is not yet pushed while it is being built here.
    QPointer<PlaceholderScreen> guard(screen);
    back->setOnPressed([guard] {
        if (!guard) return;
        if (Navigator* nav = Navigator::of(guard)) nav->pop();
    });
    screen->addAction(back);
    return screen;
}

// Only asks the drive service to stop. busy_ is not touched: the coroutine that set it clears it
// once its own wait ends. Without a drive service there is nothing to cancel.
void LoginScreen::cancelConsent() {
    if (DriveSyncService* drive = context_.drive.get()) drive->cancelDesktopConsent();
}

QCoro::Task<> LoginScreen::signIn() {
    // The flag is tested and set with no wait in between, so a second press cannot slip in.
    // signInRestore() uses the same flag, which keeps the two runs from overlapping.
    if (busy_) co_return;
    setBusy(true);
    // As a local of the coroutine, `target` lives in its frame and stays valid while the sign-in
    // is awaited.
    SignInTarget target(this);
    auto signingIn = OwnerSignIn::signIn(context_, routes_, target);
    co_await kavlo::guarded(this, std::move(signingIn));
    setBusy(false);
}

// Takes the same steps as signIn() along the restore path; showRestoreDialog() starts it after its
// dialog has closed.
QCoro::Task<> LoginScreen::signInRestore() {
    if (busy_) co_return;
    setBusy(true);
    SignInTarget target(this);
    auto restoring = OwnerSignIn::restoreViaGoogle(context_, routes_, target);
    co_await kavlo::guarded(this, std::move(restoring));
    setBusy(false);
}

QCoro::Task<> LoginScreen::showRestoreDialog() {
    if (busy_) co_return;
    // The screen may be destroyed while the dialog is open, so `self` is tested after the wait.
    // `lang` is taken once, so the texts built here do not follow a change of language while the
    // dialog is up.
    QPointer<LoginScreen> self(this);
    const QString lang = state_.locale();
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* field = new KavloField(kavloInputDecoration(text(lang, "restore_hint")), body);
    field->setObjectName(QStringLiteral("restoreHandleField"));
    field->lineEdit()->setLayoutDirection(Qt::LeftToRight);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    field->lineEdit()->setFont(mono);
    // textEdited is sent for the user's edits and not for setText(), so the correction below does
    // not call this handler again. setText() moves the cursor to the end, hence the saved
    // position: typing "b" between A and C gives "AbC", which becomes "ABC" with the cursor still
    // after the B.
    connect(field->lineEdit(), &QLineEdit::textEdited, field, [field](const QString& typed) {
        const QString upper = typed.toUpper();
        if (upper == typed) return;
        const int pos = field->lineEdit()->cursorPosition();
        field->lineEdit()->setText(upper);
        field->lineEdit()->setCursorPosition(pos);
    });
    col->addWidget(field);
    // The handle is no secret (sellers are shown it): the restore is granted only after a code
    // sent to the account's own phone is typed back here.
    auto* phone = new KavloField(kavloInputDecoration(text(lang, "restore_phone_hint")), body);
    phone->setObjectName(QStringLiteral("restorePhoneField"));
    phone->lineEdit()->setLayoutDirection(Qt::LeftToRight);
    kavlo::acceptDigits(phone->lineEdit(), true);
    col->addWidget(phone);
    auto* codeSent = kavlo::label(text(lang, "restore_code_sent"), 13, 400, kavlo::color(kavlo::Token::muted), body,
                                  {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true});
    codeSent->setObjectName(QStringLiteral("restoreCodeSent"));
    codeSent->hide();
    col->addWidget(codeSent);
    auto* code = new KavloField(kavloInputDecoration(text(lang, "restore_code_hint")), body);
    code->setObjectName(QStringLiteral("restoreCodeField"));
    code->lineEdit()->setLayoutDirection(Qt::LeftToRight);
    code->lineEdit()->setMaxLength(6);
    kavlo::acceptDigits(code->lineEdit());
    // Whether this field is hidden is the record of the step reached: hidden, the next press asks
    // for a code; shown, the next press checks the one typed.
    code->hide();
    col->addWidget(code);
    col->addWidget(kavlo::label(QStringLiteral("— %1 —").arg(text(lang, "restore_or")), 12, 400, kavlo::color(kavlo::Token::muted), body, {.align = Qt::AlignCenter, .wordWrap = true, .hinted = true}));
    auto* google = new KavloButton(text(lang, "restore_google"), body);
    google->setObjectName(QStringLiteral("restoreGoogle"));
    google->setVariant(KavloButtonVariant::outline);
    col->addWidget(google);

    KavloDialog::Options o;
    o.title = text(lang, "restore_title");
    o.accent = kavlo::color(kavlo::Token::accent);
    o.body = body;
    auto* cancel = new KavloButton(text(lang, "restore_cancel"));
    cancel->setObjectName(QStringLiteral("restoreCancel"));
    cancel->setVariant(KavloButtonVariant::outline);
    cancel->setTone(KavloTone::neutral);
    auto* restore = new KavloButton(text(lang, "restore_btn"));
    restore->setObjectName(QStringLiteral("restoreByHandle"));
    o.actions = {cancel, restore};
    o.enterAction = restore;
    auto* dialog = new KavloDialog(o);
    dialog->setObjectName(QStringLiteral("restoreDialog"));
    QPointer<KavloDialog> dialogGuard(dialog);

    // Works on plain pointers to the buttons, so it may run only while the dialog exists; the
    // coroutine below tests `dialog` before each call that follows a wait.
    auto setDialogBusy = [google, cancel, restore](bool on) {
        restore->setLoading(on);
        restore->setEnabled(!on);
        cancel->setEnabled(!on);
        google->setEnabled(!on);
    };
    cancel->setOnPressed([dialog] { closeKavloModal(dialog); });
    // The string is the dialog's answer, read after it has closed; Cancel and a finished restore
    // close it without one.
    google->setOnPressed([dialog] { closeKavloModal(dialog, QStringLiteral("google")); });
    // Copies for the handler and its coroutine, so that neither goes through `this`, which may be
    // gone by the time they need it. The context is still used by pointer and must outlive them.
    AppContext* ctx = &context_;
    LoginRoutes routes = routes_;
    restore->setOnPressed([=] {
        // Drops a press that arrives while an earlier one is still being worked on, since the
        // button stays disabled for that time.
        if (!restore->isEnabled() || !self) return;
        if (!OwnerSignIn::handleFrom(field->text())) return;  // not a handle: nothing happens
        setDialogBusy(true);
        // The coroutine lambda captures nothing on purpose: captures belong to the lambda object,
        // which is gone at the end of this statement, while parameters are copied into the
        // coroutine's frame and last through its waits.
        [](AppContext* ctx, LoginRoutes routes, QPointer<LoginScreen> self, QPointer<KavloDialog> dialog,
           QPointer<KavloField> field, QPointer<KavloField> phone, QPointer<KavloField> code, QPointer<QLabel> codeSent,
           QPointer<KavloButton> restore, std::function<void(bool)> setDialogBusy) -> QCoro::Task<> {
            const QString lang = ctx->appState->locale();
            const QString typed = field->text();
            // The press has just found a handle in this same text, so the empty fallback is only
            // formal. The code request gets the extracted handle, while restoreByHandle() later
            // gets the text as typed.
            const QString handle = OwnerSignIn::handleFrom(typed).value_or(QString());
            // isHidden() tells whether the field itself was hidden; isVisible() would also depend
            // on its parents being on screen.
            if (code && code->isHidden()) {
                // First press: the code goes to the phone typed, if it is the account's.
                std::optional<OtpError> failed;
                // The error callback writes to `failed` by reference. That holds because the call
                // is awaited within the same block, while `failed` still exists in the frame.
                auto sending = ctx->otp->sendOtp(
                    ctx->appState->deviceId(), lang, [] {}, [&failed](OtpError e) { failed = e; }, phone->text().trimmed(),
                    handle, QStringLiteral("sms"), QStringLiteral("restore"));
                co_await std::move(sending);
                if (!dialog) co_return;
                setDialogBusy(false);
                if (failed) {
                    if (self) auth_ui::snack(self, text(lang, otpErrorKey(*failed)));
                    co_return;
                }
                // The second press reads the handle from the field again, so the field is locked
                // to keep it the one the code was sent for. The phone is locked with it.
                field->setEnabled(false);
                phone->setEnabled(false);
                codeSent->show();
                code->show();
                code->lineEdit()->setFocus();
                restore->setLabel(text(lang, "restore_verify"));
                co_return;
            }
            // Second press: the code typed back, then the restore it allows.
            const OtpVerifyResult check = co_await ctx->otp->verifyCode(code->text().trimmed());
            if (!dialog) co_return;
            if (!check.ok()) {
                setDialogBusy(false);
                // A wrong code and a missing one share a message; other failures are named by
                // their own error key. The code field stays shown, so the next press checks again
                // without a new code being sent.
                const bool wrong = check.kind == OtpVerifyResult::Kind::wrongCode || check.kind == OtpVerifyResult::Kind::noCode;
                if (self) auth_ui::snack(self, text(lang, wrong ? "restore_code_wrong" : otpErrorKey(check.error)));
                co_return;
            }
            SignInTarget target(self);
            const auto result = co_await OwnerSignIn::restoreByHandle(*ctx, routes, target, typed);
            if (result) {
                if (dialog) closeKavloModal(dialog);
            } else if (result.error() == RestoreError::notFound) {
                // The dialog closes before the message is shown, and the screen is tested
                // separately because either can be gone after the wait.
                if (dialog) closeKavloModal(dialog);
                if (self) auth_ui::snack(self, text(lang, "restore_not_found"));
            } else if (result.error() == RestoreError::failed || result.error() == RestoreError::unsentChanges) {
                if (dialog) {
                    // The typed-back code was spent: another try starts with a new one.
                    setDialogBusy(false);
                    code->lineEdit()->clear();
                    // Hiding the field is what takes the dialog back to the first step, so the
                    // next press sends a code instead of checking one.
                    code->hide();
                    codeSent->hide();
                    field->setEnabled(true);
                    phone->setEnabled(true);
                    restore->setLabel(text(lang, "restore_btn"));
                }
                // What waits was said by the restore itself.
                if (self && result.error() == RestoreError::failed) auth_ui::snack(self, text(lang, "restore_error"));
            }
        }(ctx, routes, self, dialogGuard, field, phone, code, codeSent, restore, setDialogBusy);
    });
    const QVariant v = co_await auth_ui::openDialog(this, dialog, true);
    if (!self) co_return;
    // Started only once the dialog has closed and not awaited here; it takes busy_ for itself and
    // returns at once if another run holds it.
    if (v.toString() == QLatin1String("google")) signInRestore();
}

// Both stored flags are removed before the notice is put up, so it appears once. The second flag
// only picks the wording: if it is absent or false, "evicted_body" is used, otherwise
// "evicted_removed_body".
void LoginScreen::maybeShowEvictedNotice() {
    Preferences& prefs = *context_.platform.preferences;
    const QString key = QString::fromLatin1(ServerSyncService::evictedNoticeKey);
    if (!prefs.getBool(key).value_or(false)) return;
    prefs.remove(key);
    const QString removedKey = QString::fromLatin1(ServerSyncService::evictedRemovedKey);
    const bool removed = prefs.getBool(removedKey).value_or(false);
    prefs.remove(removedKey);
    QPointer<LoginScreen> self(this);
    // Called from the constructor, when the screen may not yet be placed in a window, so the
    // dialog waits for the next turn of the event loop. With `this` as context, Qt drops the call
    // if the screen is destroyed first.
    QTimer::singleShot(0, this, [self, removed] {
        if (!self) return;
        const QString lang = self->state_.locale();
        KavloDialog::Options o;
        o.title = text(lang, "evicted_title");
        o.accent = kavlo::color(kavlo::Token::accent);
        o.body = kavlo::label(text(lang, removed ? "evicted_removed_body" : "evicted_body"), 14, 400, kavlo::color(kavlo::Token::ink), nullptr, {.align = kavlo::kStartAligned, .wordWrap = true, .hinted = true});
        auto* ok = new KavloButton(text(lang, "ok"));
        ok->setObjectName(QStringLiteral("evictedOk"));
        o.actions = {ok};
        auto* dialog = new KavloDialog(o);
        dialog->setObjectName(QStringLiteral("evictedNotice"));
        ok->setOnPressed([dialog] { closeKavloModal(dialog); });
        auth_ui::openDialog(self, dialog, true);
    });
}
