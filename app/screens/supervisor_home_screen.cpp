#include "screens/supervisor_home_screen.h"

#include "app_context.h"
#include "books/books.h"
#include "books/map_repository.h"
#include "books/records.h"
#include "books/storage_keys.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "screens/auth/switch_user_screen.h"
#include "ui/kavlo_icons.h"
#include "screens/desktop/desktop_module_frame.h"
#include "screens/desktop/home_panels.h"
#include "screens/desktop/module_services_of.h"
#include "sync/device_services.h"
#include "services/kavlo_notification_service.h"
#include "sync/server_sync_service.h"
#include "net/sync_auth.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_tokens.h"
#include "utils/log.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>

namespace {


// The title bar's one action: an icon that reacts to the pointer and carries a tooltip.
class TitleAction : public QWidget {
public:
    TitleAction(QString icon, const QString& tooltip, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), icon_(std::move(icon)), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("supervisorAction"));
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setToolTip(tooltip);
        setAccessibleName(tooltip);
    }
    QString icon() const { return icon_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hovered_) {
            p.setPen(Qt::NoPen);
            p.setBrush(kavlo::color(kavlo::Token::accentDeep, 0.08));
            p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        kavlo::paintIcon(p, QRectF(10, 10, 20, 20), kavlo::iconNamedOr(icon_), kavlo::color(kavlo::Token::accentDeep));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }
    void enterEvent(QEnterEvent*) override {
        hovered_ = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        hovered_ = false;
        update();
    }

private:
    QString icon_;
    std::function<void()> onTap_;
    bool hovered_ = false;
};

// The title on one line, cut with an ellipsis when it does not fit.
class TitleLabel : public QWidget {
public:
    TitleLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
        setObjectName(QStringLiteral("supervisorTitle"));
        font_ = kavlo::kitFont(16, 700);
        setMinimumWidth(0);
        setFixedHeight(QFontMetrics(font_).height() + 4);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font_);
        p.setPen(kavlo::color(kavlo::Token::accentDeep));
        const QString shown = QFontMetrics(font_).elidedText(text_, Qt::ElideRight, width());
        // The paragraph runs in the screen's direction whatever script the name starts with, and
        // stands at the start edge.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
        option.setTextDirection(layoutDirection());
        option.setWrapMode(QTextOption::NoWrap);
        p.drawText(QRectF(rect()), shown, option);
    }

private:
    QString text_;
    QFont font_;
};

// The shield before the title.
QCoro::Task<QString> readBrand(kavlo::books::Books& books, bool merchant) {
    try {
        const kavlo::books::StorageKey brand = merchant ? kavlo::books::keys::shopInfo : kavlo::books::keys::orgInfo;
        const TextMap profile = books.map(brand).load();
        co_return kavlo::books::ProfileView(profile).name();
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading the brand's profile failed:" << e.what();
        co_return QString();
    }
}

}  // namespace

QString SupervisorHomeScreen::text(const QString& language, const QString& key) {
    return KavloLocalizations::inArea(language, QLatin1StringView("supervisor_"), key);
}

bool SupervisorHomeScreen::sectionIsMerchant(const AppState& state) {
    const QString section = state.staffSection();
    if (section == QLatin1String("merchant")) return true;
    if (section == QLatin1String("institution")) return false;
    const QStringList types = state.accountTypes();
    return types.isEmpty() || types.contains(QStringLiteral("merchant"));
}

SupervisorHomeScreen::SupervisorHomeScreen(AppContext& context, SupervisorHomeInputs inputs, QWidget* parent)
    : QWidget(parent),
      context_(context),
      state_(*context.appState),
      inputs_(std::move(inputs)),
      appState_(QGuiApplication::applicationState()) {
    setObjectName(QStringLiteral("supervisorHome"));
    if (!inputs_.pull) {
        inputs_.pull = [ctx = &context_] {
            return ctx->sync.pullAndMerge();
        };
    }
    if (!inputs_.loadBrand) inputs_.loadBrand = [books = context_.books.get()](bool merchant) { return readBrand(*books, merchant); };
    AppContext* ctx = &context_;
    if (!inputs_.openSwitchUser) inputs_.openSwitchUser = [ctx](QWidget* from) { return SwitchUserScreen::open(from, *ctx); };
    if (!inputs_.dropGrant) inputs_.dropGrant = [ctx = &context_] { return ctx->syncAuth.saveGrant(std::nullopt); };

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    // Creation, in this order: the lifecycle, the brand, the grant refresh on the first frame, the
    // pull timer. No pull runs now: the first comes with a tick or a return to the foreground.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &SupervisorHomeScreen::applicationStateChanged);
    }
    connect(&state_, &AppState::changed, this, [this] { rebuild(); });
    rebuild();
    loadBrand();
    QPointer<SupervisorHomeScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->state_.refreshSupervisorCashBoxGrant();
    });
    HomeTimers& timers = inputs_.timers ? *inputs_.timers : HomeTimers::system();
    pullTimer_ = timers.every(pullInterval, [self] {
        if (self) self->silentSync();
    });
}

SupervisorHomeScreen::~SupervisorHomeScreen() { pullTimer_.reset(); }

bool SupervisorHomeScreen::signsOut() const { return state_.role() == UserRole::owner || !state_.localUserSwitch(); }

QString SupervisorHomeScreen::titleText() const {
    const QString role = text(state_.locale(), QStringLiteral("supervisor"));
    return brand_.isEmpty() ? role : brand_ + QStringLiteral(" · ") + role;
}

QString SupervisorHomeScreen::actionIcon() const {
    return state_.isLocalStaffSwitch() ? QStringLiteral("switch_account") : QStringLiteral("logout");
}

QString SupervisorHomeScreen::actionTooltip() const {
    return signsOut() ? text(state_.locale(), QStringLiteral("logout")) : KavloLocalizations::t(state_.locale(), "mu_switch");
}

void SupervisorHomeScreen::rebuild() {
    setLayoutDirection(state_.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    if (titleBar_) {
        column_->removeWidget(titleBar_);
        titleBar_->hide();
        titleBar_->deleteLater();
    }
    titleBar_ = new QWidget(this);
    titleBar_->setObjectName(QStringLiteral("supervisorTitleBar"));
    titleBar_->setAttribute(Qt::WA_StyledBackground, true);
    titleBar_->setStyleSheet(QStringLiteral("#supervisorTitleBar { background: %1; border-bottom: 1px solid %2; }")
                                 .arg(kavlo::css(kavlo::Token::card), kavlo::css(kavlo::Token::hairline)));
    titleBar_->setFixedHeight(56);
    auto* row = new QHBoxLayout(titleBar_);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(10);
    row->addWidget(new kavlo::IconView(kavlo::Icon::verifiedUser, 22, kavlo::color(kavlo::Token::accentDeep), titleBar_));
    row->addWidget(new TitleLabel(titleText(), titleBar_), 1);
    QPointer<SupervisorHomeScreen> self(this);
    action_ = new TitleAction(actionIcon(), actionTooltip(), [self] {
        if (self) self->logout();
    }, titleBar_);
    row->addWidget(action_);
    column_->insertWidget(0, titleBar_);

    const QString section = sectionIsMerchant(state_) ? QStringLiteral("merchant") : QStringLiteral("institution");
    if (!content_ || section != section_) {
        section_ = section;
        if (content_) {
            column_->removeWidget(content_);
            content_->hide();
            content_->deleteLater();
        }
        if (inputs_.moduleRoot) {
            content_ = inputs_.moduleRoot(section);
        } else {
            content_ = new DesktopModuleFrame(state_, context_.store, section,
                                              moduleServicesOf(context_, home_panels::forSection(context_, section)));
        }
        content_->setParent(this);
        column_->addWidget(content_, 1);
    }
}

QCoro::Task<> SupervisorHomeScreen::loadBrand() {
    auto load = inputs_.loadBrand;
    QString name;
    try {
        auto loading = load(sectionIsMerchant(state_));
        name = co_await kavlo::guarded(this, std::move(loading));
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "loading the brand's name failed:" << e.what();
        name.clear();
    }
    brand_ = name.trimmed();
    rebuild();
}

QCoro::Task<std::optional<bool>> SupervisorHomeScreen::confirmLogout(QString language) {
    // Built as a named value: GCC 12 destroys a lambda temporary inside a co_await expression twice.
    std::function<QWidget*()> build = [language]() -> QWidget* {
        KavloDialog::Options o;
        auto* message = new QLabel(text(language, QStringLiteral("confirm_logout")));
        message->setObjectName(QStringLiteral("confirmLogoutText"));
        QFont f = message->font();
        f.setPixelSize(15);
        message->setFont(f);
        message->setWordWrap(true);
        o.body = message;
        o.maxWidth = 360;
        auto* cancel = new KavloButton(text(language, QStringLiteral("cancel")));
        cancel->setObjectName(QStringLiteral("logoutCancel"));
        cancel->setVariant(KavloButtonVariant::outline);
        cancel->setTone(KavloTone::neutral);
        auto* yes = new KavloButton(text(language, QStringLiteral("logout")));
        yes->setObjectName(QStringLiteral("logoutConfirm"));
        yes->setVariant(KavloButtonVariant::filled);
        o.actions = {cancel, yes};
        auto* dialog = new KavloDialog(o);
        cancel->setOnPressed([dialog] { closeKavloModal(dialog, false); });
        yes->setOnPressed([dialog] { closeKavloModal(dialog, true); });
        return dialog;
    };
    const QVariant v = co_await showKavloDialogValue(this, std::move(build));
    if (!v.isValid()) co_return std::optional<bool>{};
    co_return std::optional<bool>(v.toBool());
}

QCoro::Task<> SupervisorHomeScreen::logout() {
    if (!signsOut()) {
        // A staff member switched in on the owner's device: the user switch, no question.
        auto open = inputs_.openSwitchUser;
        co_await open(this);
        co_return;
    }
    auto asked = confirmLogout(state_.locale());
    const std::optional<bool> answer = co_await kavlo::guarded(this, std::move(asked));
    if (answer != std::optional<bool>(true)) co_return;
    auto dropGrant = inputs_.dropGrant;
    auto dropped = dropGrant();
    // Gone meanwhile: the grant is dropped and the user stays signed in.
    co_await kavlo::guarded(this, std::move(dropped));
    // Signed out, the root view shows the language choice on a new navigation stack.
    state_.setLoggedIn(false);
}

QCoro::Task<> SupervisorHomeScreen::silentSync() {
    if (!gate_.tryStart(context_.clock->now())) co_return;
    auto pull = inputs_.pull;
    try {
        co_await pull();  // the result is not used: the next trigger tries again
    } catch (...) {
        qCWarning(kavloSync) << "the supervisor home's pull failed";
    }
}

void SupervisorHomeScreen::applicationStateChanged(Qt::ApplicationState state) {
    const bool resumed = state == Qt::ApplicationActive && appState_ != Qt::ApplicationActive;
    appState_ = state;
    if (resumed) silentSync();
}
