#include "screens/auth/login_screen.h"

#include "app_context.h"
#include "l10n/kavlo_localizations.h"
#include "layouts/navigator.h"
#include "models/app_state.h"
#include "platform/preferences.h"
#include "platform/url_launcher.h"
#include "screens/auth/auth_ui.h"
#include "screens/placeholder_screen.h"
#include "services/drive_sync_service.h"
#include "services/server_sync_service.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_tokens.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

struct Row {
    const char* en;
    const char* fr;
    const char* ar;
};

const QHash<QString, Row>& table() {
    static const QHash<QString, Row> rows = {
        {QStringLiteral("subtitle"), {"Kavlo | Smart Accounting", "Kavlo | Comptabilité Intelligente", "Kavlo | محاسبة ذكية"}},
        {QStringLiteral("drive"), {"Automatically synced across your devices", "Synchronisées sur tous vos appareils", "تتزامن تلقائياً بين كل أجهزتك"}},
        {QStringLiteral("privacy"), {"Your data is private, we never see it", "Vos données sont privées", "بياناتك خاصة ولا نراها"}},
        {QStringLiteral("who"), {"Welcome! How do you want to sign in?", "Bienvenue ! Comment voulez-vous vous connecter ?", "أهلاً بك! كيف تريد الدخول؟"}},
        {QStringLiteral("owner_title"), {"I own the business", "Je suis le propriétaire", "أنا صاحب العمل"}},
        {QStringLiteral("owner_sub"), {"I manage my shop or institution and its accounts", "Je gère mon commerce ou mon établissement", "أدير محلي أو مؤسستي وحساباتها"}},
        {QStringLiteral("staff_title"), {"I am a seller or employee", "Je suis vendeur ou employé", "أنا بائع أو موظف"}},
        {QStringLiteral("staff_sub"), {"With the owner code and the password they gave you", "Avec le code du propriétaire et le mot de passe fourni", "بكود صاحب العمل وكلمة السر التي أعطاك إياها"}},
        {QStringLiteral("back"), {"Back", "Retour", "رجوع"}},
        {QStringLiteral("login"), {"Sign in with Google", "Se connecter avec Google", "تسجيل الدخول بـ Google"}},
        {QStringLiteral("loading"), {"Signing in...", "Connexion...", "جاري الدخول..."}},
        {QStringLiteral("create"), {"No Google account? Create one", "Pas de compte Google? Créer un compte", "ليس عندي حساب Google - إنشاء حساب جديد"}},
        {QStringLiteral("restore"), {"Have an account — Restore", "J'ai un compte — Restaurer", "لدي حساب — استعادة"}},
        {QStringLiteral("error"), {"Sign in failed", "Échec de connexion", "فشل تسجيل الدخول"}},
        {QStringLiteral("link_failed"), {"Could not reach the server — check your connection and try again", "Serveur injoignable — vérifiez votre connexion et réessayez", "تعذّر الاتصال بالخادم — تحقق من الإنترنت وحاول مجدداً"}},
        {QStringLiteral("linked_device"), {"Account recognized — syncing your data", "Compte reconnu — synchronisation en cours", "تم التعرف على حسابك — جاري مزامنة البيانات"}},
        {QStringLiteral("evicted_title"), {"You were signed out", "Vous avez été déconnecté", "تم تسجيل خروجك"}},
        {QStringLiteral("evicted_body"),
         {"Another device signed in to your account on the same device type. Sign in again to restore your data.",
          "Un autre appareil s'est connecté à votre compte sur le même type d'appareil. Reconnectez-vous pour restaurer vos données.",
          "سجّل جهاز آخر الدخول بحسابك على نفس نوع هذا الجهاز. سجّل الدخول مجدداً لاستعادة بياناتك."}},
        {QStringLiteral("restore_title"), {"Restore Account", "Restaurer le compte", "استعادة الحساب"}},
        {QStringLiteral("restore_hint"), {"Enter your account ID (KVL-XXXX-YYYY)", "Entrez votre identifiant (KVL-XXXX-YYYY)", "أدخل معرّف حسابك (KVL-XXXX-YYYY)"}},
        {QStringLiteral("restore_or"), {"or", "ou", "أو"}},
        {QStringLiteral("restore_google"), {"Restore via Google", "Restaurer via Google", "استعادة عبر Google"}},
        {QStringLiteral("restore_cancel"), {"Cancel", "Annuler", "إلغاء"}},
        {QStringLiteral("restore_btn"), {"Restore", "Restaurer", "استعادة"}},
        {QStringLiteral("restore_not_found"), {"No account found with this ID", "Aucun compte trouvé avec cet identifiant", "لم يُوجد حساب بهذا المعرّف"}},
        {QStringLiteral("restore_success"), {"Account restored successfully", "Compte restauré avec succès", "تم استعادة حسابك بنجاح"}},
        {QStringLiteral("restore_error"), {"An error occurred, please try again", "Une erreur s'est produite, réessayez", "حدث خطأ، حاول مرة أخرى"}},
        {QStringLiteral("google_not_found"), {"No account linked to this email", "Aucun compte lié à cet e-mail", "لم يُوجد حساب مرتبط بهذا البريد"}},
    };
    return rows;
}

// A card that chooses a role: icon, title, subtitle and a chevron.
class RoleCard : public QWidget {
public:
    RoleCard(const QString& icon, bool highlighted, std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), highlighted_(highlighted), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(12);
        row->addWidget(auth_ui::label(icon, 22, 400, kavlo::color(kavlo::Token::accent), this));
        auto* texts = new QVBoxLayout;
        title_ = auth_ui::label(QString(), 15, 700, kavlo::color(kavlo::Token::ink), this);
        subtitle_ = auth_ui::label(QString(), 12, 400, kavlo::color(kavlo::Token::muted), this);
        texts->addWidget(title_);
        texts->addWidget(subtitle_);
        row->addLayout(texts, 1);
        row->addWidget(auth_ui::label(QStringLiteral("›"), 20, 400, kavlo::color(kavlo::Token::muted), this));
        setMinimumHeight(72);
    }
    void setTexts(const QString& title, const QString& subtitle) {
        title_->setText(title);
        subtitle_->setText(subtitle);
        setAccessibleName(title);
    }
    void tap() {
        if (isEnabled() && onTap_) onTap_();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(highlighted_ ? kavlo::rgba(kavlo::Token::accent) : kavlo::rgba(kavlo::Token::hairline)), highlighted_ ? 1.5 : 1));
        p.setBrush(QColor::fromRgba(highlighted_ ? kavlo::rgba(kavlo::Token::accentTint) : kavlo::rgba(kavlo::Token::onAccent)));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (rect().contains(e->position().toPoint())) tap();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) tap();
        else QWidget::keyPressEvent(e);
    }

private:
    bool highlighted_;
    std::function<void()> onTap_;
    QLabel* title_;
    QLabel* subtitle_;
};

class WhiteCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kavlo::color(kavlo::Token::hairline), 1));
        p.setBrush(kavlo::color(kavlo::Token::card));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 20, 20);
    }
};

}  // namespace

QString LoginScreen::text(const QString& language, const char* key) {
    const auto it = table().constFind(QString::fromLatin1(key));
    if (it == table().constEnd()) return KavloLocalizations::t(language, key);
    const char* value = language == QLatin1String("en") ? it->en : language == QLatin1String("fr") ? it->fr : it->ar;
    return QString::fromUtf8(value);
}

LoginScreen::LoginScreen(AppContext& context, LoginRoutes routes, QWidget* parent)
    : QWidget(parent), context_(context), state_(*context.appState), routes_(std::move(routes)) {
    setObjectName(QStringLiteral("loginScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kavlo::color(kavlo::Token::paleFill));
    setPalette(pal);
    auto* split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);

    // The brand pane (wide windows).
    brandPane_ = new QWidget(this);
    brandPane_->setObjectName(QStringLiteral("loginBrandPane"));
    brandPane_->setAutoFillBackground(true);
    QPalette brandPal = brandPane_->palette();
    brandPal.setColor(QPalette::Window, kavlo::color(kavlo::Token::accent));
    brandPane_->setPalette(brandPal);
    auto* brand = new QVBoxLayout(brandPane_);
    brand->setContentsMargins(56, 40, 56, 40);
    brand->addStretch();
    brand->addWidget(new KavloLogo(96, brandPane_));
    brand->addSpacing(12);
    brand->addWidget(auth_ui::label(QStringLiteral("Kavlo"), 44, 900, kavlo::color(kavlo::Token::onAccent), brandPane_));
    auto* subtitle = auth_ui::label(QString(), 17, 500, kavlo::color(kavlo::Token::onAccent), brandPane_);
    texts_ << qMakePair(subtitle, "subtitle");
    brand->addWidget(subtitle);
    brand->addSpacing(24);
    for (const auto& [icon, key] : {std::pair{"🖥", "drive"}, std::pair{"🔒", "privacy"}}) {
        auto* row = new QHBoxLayout;
        row->addWidget(auth_ui::label(QString::fromUtf8(icon), 18, 400, kavlo::color(kavlo::Token::onAccent), brandPane_));
        auto* l = auth_ui::label(QString(), 14, 500, kavlo::color(kavlo::Token::onAccent), brandPane_);
        texts_ << qMakePair(l, key);
        row->addWidget(l, 1);
        brand->addLayout(row);
    }
    brand->addStretch();
    split->addWidget(brandPane_, 5);

    // The sign-in pane.
    auto* pane = new QWidget;
    auto* paneCol = new QVBoxLayout(pane);
    paneCol->setContentsMargins(24, 24, 24, 24);
    paneCol->addStretch();
    narrowHeader_ = new QWidget(pane);
    auto* head = new QVBoxLayout(narrowHeader_);
    head->addWidget(new KavloLogo(76, narrowHeader_), 0, Qt::AlignHCenter);
    head->addWidget(auth_ui::label(QStringLiteral("Kavlo"), 30, 900, kavlo::color(kavlo::Token::ink), narrowHeader_, Qt::AlignCenter));
    auto* narrowSub = auth_ui::label(QString(), 14, 500, kavlo::color(kavlo::Token::muted), narrowHeader_, Qt::AlignCenter);
    texts_ << qMakePair(narrowSub, "subtitle");
    head->addWidget(narrowSub);
    paneCol->addWidget(narrowHeader_);

    auto* card = new WhiteCard(pane);
    card->setObjectName(QStringLiteral("loginCard"));
    card->setMaximumWidth(420);
    auto* cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(24, 24, 24, 24);
    card_ = new QStackedWidget(card);
    cardCol->addWidget(card_);

    // Role chooser.
    chooser_ = new QWidget;
    auto* c = new QVBoxLayout(chooser_);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(12);
    auto* who = auth_ui::label(QString(), 17, 800, kavlo::color(kavlo::Token::ink), chooser_, Qt::AlignCenter);
    texts_ << qMakePair(who, "who");
    c->addWidget(who);
    auto* ownerCard = new RoleCard(QStringLiteral("🏪"), true, [this] { chooseOwner(); }, chooser_);
    ownerCard->setObjectName(QStringLiteral("ownerRoleCard"));
    auto* staffCard = new RoleCard(QStringLiteral("🪪"), false, [this] { chooseStaff(); }, chooser_);
    staffCard->setObjectName(QStringLiteral("staffRoleCard"));
    roleCards_ << ownerCard << staffCard;
    c->addWidget(ownerCard);
    c->addWidget(staffCard);
    card_->addWidget(chooser_);

    // Owner's options.
    ownerOptions_ = new QWidget;
    auto* o = new QVBoxLayout(ownerOptions_);
    o->setContentsMargins(0, 0, 0, 0);
    o->setSpacing(10);
    backButton_ = new KavloButton(QString(), ownerOptions_);
    backButton_->setObjectName(QStringLiteral("loginBack"));
    backButton_->setVariant(KavloButtonVariant::soft);
    backButton_->setTone(KavloTone::neutral);
    backButton_->setOnPressed([this] { back(); });
    o->addWidget(backButton_, 0, Qt::AlignLeading);
    o->addWidget(new KavloLogo(56, ownerOptions_), 0, Qt::AlignHCenter);
    auto* ownerTitle = auth_ui::label(QString(), 16, 800, kavlo::color(kavlo::Token::ink), ownerOptions_, Qt::AlignCenter);
    texts_ << qMakePair(ownerTitle, "owner_title");
    o->addWidget(ownerTitle);
    signInButton_ = new KavloButton(QString(), ownerOptions_);
    signInButton_->setObjectName(QStringLiteral("googleSignIn"));
    signInButton_->setOnPressed([this] { signIn(); });
    o->addWidget(signInButton_);
    cancelButton_ = new KavloButton(QString(), ownerOptions_);
    cancelButton_->setObjectName(QStringLiteral("cancelConsent"));
    cancelButton_->setVariant(KavloButtonVariant::soft);
    cancelButton_->setOnPressed([this] { cancelConsent(); });
    o->addWidget(cancelButton_);
    createButton_ = new KavloButton(QString(), ownerOptions_);
    createButton_->setObjectName(QStringLiteral("createGoogleAccount"));
    createButton_->setVariant(KavloButtonVariant::soft);
    createButton_->setTone(KavloTone::neutral);
    createButton_->setOnPressed([this] {
        const QString url = context_.config.value(QStringLiteral("google/signup_url"));
        if (!url.isEmpty()) context_.platform.urlLauncher->launch(QUrl(url));
    });
    o->addWidget(createButton_);
    restoreButton_ = new KavloButton(QString(), ownerOptions_);
    restoreButton_->setObjectName(QStringLiteral("restoreAccount"));
    restoreButton_->setVariant(KavloButtonVariant::outline);
    restoreButton_->setOnPressed([this] { showRestoreDialog(); });
    o->addWidget(restoreButton_);
    card_->addWidget(ownerOptions_);

    auto* centre = new QHBoxLayout;
    centre->addStretch();
    centre->addWidget(card, 1);
    centre->addStretch();
    paneCol->addLayout(centre);
    paneCol->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(pane);
    split->addWidget(scroll, 4);

    connect(&state_, &AppState::changed, this, &LoginScreen::refresh);
    refresh();
    maybeShowEvictedNotice();
}

QString LoginScreen::t(const char* key) const { return text(state_.locale(), key); }

bool LoginScreen::desktopLayout() const { return width() >= 900; }

void LoginScreen::resizeEvent(QResizeEvent*) {
    brandPane_->setVisible(desktopLayout());
    narrowHeader_->setVisible(!desktopLayout());
}

void LoginScreen::refresh() {
    for (const auto& [label, key] : texts_) label->setText(t(key));
    static_cast<RoleCard*>(roleCards_[0])->setTexts(t("owner_title"), t("owner_sub"));
    static_cast<RoleCard*>(roleCards_[1])->setTexts(t("staff_title"), t("staff_sub"));
    backButton_->setLabel(t("back"));
    signInButton_->setLabel(busy_ ? t("loading") : t("login"));
    signInButton_->setLoading(busy_);
    signInButton_->setEnabled(!busy_);
    cancelButton_->setLabel(KavloLocalizations::t(state_.locale(), "cancel"));
    cancelButton_->setVisible(busy_);
    createButton_->setLabel(t("create"));
    restoreButton_->setLabel(t("restore"));
    restoreButton_->setEnabled(!busy_);
    backButton_->setEnabled(!busy_);
    for (QWidget* card : roleCards_) card->setEnabled(!busy_);
    card_->setCurrentWidget(role_.isEmpty() ? chooser_ : ownerOptions_);
}

void LoginScreen::setBusy(bool busy) {
    busy_ = busy;
    refresh();
}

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
    QPointer<PlaceholderScreen> guard(screen);
    back->setOnPressed([guard] {
        if (!guard) return;
        if (Navigator* nav = Navigator::of(guard)) nav->pop();
    });
    screen->addAction(back);
    return screen;
}

void LoginScreen::cancelConsent() {
    if (DriveSyncService* drive = context_.drive.get()) drive->cancelDesktopConsent();
}

QCoro::Task<> LoginScreen::signIn() {
    if (busy_) co_return;
    setBusy(true);
    SignInTarget target(this);
    auto signingIn = OwnerSignIn::signIn(context_, routes_, target);
    co_await kavlo::guarded(this, std::move(signingIn));
    setBusy(false);
}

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
    connect(field->lineEdit(), &QLineEdit::textEdited, field, [field](const QString& typed) {
        const QString upper = typed.toUpper();
        if (upper == typed) return;
        const int pos = field->lineEdit()->cursorPosition();
        field->lineEdit()->setText(upper);
        field->lineEdit()->setCursorPosition(pos);
    });
    col->addWidget(field);
    col->addWidget(auth_ui::label(QStringLiteral("— %1 —").arg(text(lang, "restore_or")), 12, 400,
                                  kavlo::color(kavlo::Token::muted), body, Qt::AlignCenter));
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
    auto* dialog = new KavloDialog(o);
    dialog->setObjectName(QStringLiteral("restoreDialog"));
    QPointer<KavloDialog> dialogGuard(dialog);

    auto setDialogBusy = [google, cancel, restore](bool on) {
        restore->setLoading(on);
        restore->setEnabled(!on);
        cancel->setEnabled(!on);
        google->setEnabled(!on);
    };
    cancel->setOnPressed([dialog] { closeKavloModal(dialog); });
    google->setOnPressed([dialog] { closeKavloModal(dialog, QStringLiteral("google")); });
    AppContext* ctx = &context_;
    LoginRoutes routes = routes_;
    restore->setOnPressed([=] {
        if (!restore->isEnabled() || !self) return;
        if (!OwnerSignIn::handleFrom(field->text())) return;  // not a handle: nothing happens
        setDialogBusy(true);
        [](AppContext* ctx, LoginRoutes routes, QPointer<LoginScreen> self, QPointer<KavloDialog> dialog,
           QString typed, std::function<void(bool)> setDialogBusy) -> QCoro::Task<> {
            const QString lang = ctx->appState->locale();
            SignInTarget target(self);
            const auto result = co_await OwnerSignIn::restoreByHandle(*ctx, routes, target, typed);
            if (result) {
                if (dialog) closeKavloModal(dialog);
            } else if (result.error() == RestoreError::notFound) {
                if (dialog) closeKavloModal(dialog);
                if (self) auth_ui::snack(self, text(lang, "restore_not_found"));
            } else if (result.error() == RestoreError::failed) {
                if (dialog) setDialogBusy(false);
                if (self) auth_ui::snack(self, text(lang, "restore_error"));
            }
        }(ctx, routes, self, dialogGuard, field->text(), setDialogBusy);
    });
    const QVariant v = co_await auth_ui::openDialog(this, dialog, true);
    if (!self) co_return;
    if (v.toString() == QLatin1String("google")) signInRestore();
}

void LoginScreen::maybeShowEvictedNotice() {
    Preferences& prefs = *context_.platform.preferences;
    const QString key = QString::fromLatin1(ServerSyncService::evictedNoticeKey);
    if (!prefs.getBool(key).value_or(false)) return;
    prefs.remove(key);
    QPointer<LoginScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        const QString lang = self->state_.locale();
        KavloDialog::Options o;
        o.title = text(lang, "evicted_title");
        o.accent = kavlo::color(kavlo::Token::accent);
        o.body = auth_ui::label(text(lang, "evicted_body"), 14, 400, kavlo::color(kavlo::Token::ink));
        auto* ok = new KavloButton(lang == QLatin1String("ar") ? QStringLiteral("حسناً") : QStringLiteral("OK"));
        ok->setObjectName(QStringLiteral("evictedOk"));
        o.actions = {ok};
        auto* dialog = new KavloDialog(o);
        dialog->setObjectName(QStringLiteral("evictedNotice"));
        ok->setOnPressed([dialog] { closeKavloModal(dialog); });
        auth_ui::openDialog(self, dialog, true);
    });
}
