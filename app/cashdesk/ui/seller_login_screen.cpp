/*
 * Shows the staff sign-in form and runs one login at a time. A press of the button or Return calls
 * login(), which marks the form busy, asks the stored factory for fresh steps and hands them to
 * runStaffLogin with the two texts. The result either leaves the form busy, as the screen is about
 * to go, or frees it and is turned into a message by messageFor(). The flow reaches back into the
 * screen only through two callbacks, which guard against the screen having been destroyed.
 */
#include "cashdesk/ui/seller_login_screen.h"

#include "books/books.h"
#include "books/map_repository.h"
#include "books/storage_keys.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "navigation/navigator.h"
#include "security/owner_pin.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

namespace kavlo::cashdesk {

using kavlo::staff::StaffLoginOutcome;

namespace {
// Takes the language as an argument because messageFor() is static and has no screen to read it
// from.
QString txt(const QString& lang, const char* key) { return KavloLocalizations::t(lang, key); }
}  // namespace

// The state and books must be set, as both are read here. The services are used only during
// construction; what stays is the language and the steps factory, which is called again for each
// attempt.
SellerLoginScreen::SellerLoginScreen(const modules::ModuleServices& services, Steps steps, QWidget* parent)
    : QWidget(parent), steps_(std::move(steps)), language_(services.state->locale()) {
    setObjectName(QStringLiteral("sellerLoginScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#sellerLoginScreen { background: %1; }").arg(kavlo::color(kavlo::Token::accentDeep).name()));

    // The business's name and logo, when this device holds them (a logo only from the documents folder).
    const books::MapRepository shop = services.books->map(books::keys::shopInfo);
    const TextMap info = shop.load();
    // Trimmed so that a name of blanks counts as none and its label is hidden below, where the
    // layout then leaves no gap for it.
    const QString brandName = info.valueOr(QStringLiteral("name")).trimmed();
    const QString brandLogo = shop.trustedPath(info.valueOr(QStringLiteral("logo")));

    auto* logo = new KavloLogo(72, this);
    logo->setObjectName(QStringLiteral("sellerLoginLogo"));
    logo->setTileColor(kavlo::color(kavlo::Token::card));
    // The file is checked as well as the path, since the stored path can outlive the picture.
    if (!brandLogo.isEmpty() && QFileInfo::exists(brandLogo)) logo->setImagePath(brandLogo);
    QLabel* brand = kavlo::label(brandName, 24, QFont::Bold, kavlo::color(kavlo::Token::onAccent), this, {.align = Qt::AlignCenter});
    brand->setVisible(!brandName.isEmpty());

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("sellerLoginCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#sellerLoginCard { background: %1; border-radius: 16px; }")
                            .arg(kavlo::color(kavlo::Token::card).name()));
    card->setMaximumWidth(420);
    card->setMinimumWidth(360);
    QLabel* title = kavlo::label(txt(language_, "cd_login_title"), 18, QFont::Bold, kavlo::color(kavlo::Token::ink), card);
    handle_ = new KavloField(kavloInputDecoration(QStringLiteral("KVL-XXXX-YYYY"), kavlo::icon(kavlo::Icon::badge)), card);
    handle_->setObjectName(QStringLiteral("sellerLoginHandle"));
    // The ID is Latin text with dashes, so it keeps its left-to-right order even when the app runs
    // in a right-to-left language.
    handle_->lineEdit()->setLayoutDirection(Qt::LeftToRight);
    handle_->setHelperText(txt(language_, "cd_owner_id"));
    // Fills in the handle the state already knows, so staff on such a device need only type the
    // password.
    handle_->setText(services.state->userHandle());
    password_ = new KavloField(kavloInputDecoration(QStringLiteral("••••••"), kavlo::icon(kavlo::Icon::lock)), card);
    password_->setObjectName(QStringLiteral("sellerLoginPassword"));
    password_->lineEdit()->setEchoMode(QLineEdit::Password);
    password_->setHelperText(txt(language_, "cd_password"));
    login_ = new KavloButton(txt(language_, "cd_login"), card);
    login_->setObjectName(QStringLiteral("sellerLoginButton"));
    login_->setVariant(KavloButtonVariant::filled);
    QPointer<SellerLoginScreen> self(this);
    // The button and the Return key in the password field share one rule: no new login while one
    // is running. login() checks the flag again for callers that come in directly.
    login_->setOnPressed([self] {
        if (self && !self->busy_) self->login();
    });
    connect(password_->lineEdit(), &QLineEdit::returnPressed, this, [self] {
        if (self && !self->busy_) self->login();
    });
    kavlo::layout::Column{title, handle_, password_, login_}.spacing(kavlo::layout::gap::md).margins(24).attach(card);

    auto* back = new KavloButton(txt(language_, "cd_owner_login"), this);
    back->setObjectName(QStringLiteral("sellerLoginOwner"));
    back->setVariant(KavloButtonVariant::soft);
    // Goes back to the page beneath this one; without a navigator around the screen the press does
    // nothing.
    back->setOnPressed([self] {
        if (!self) return;
        if (Navigator* nav = Navigator::of(self)) nav->pop();
    });

    using namespace kavlo::layout;
    // The equal stretches above and below keep the form in the middle of the window at any height.
    Column{Stretch{}, aligned(logo, Qt::AlignHCenter), brand, aligned(card, Qt::AlignHCenter),
           aligned(back, Qt::AlignHCenter), Stretch{}}
        .spacing(gap::lg)
        .margins(24)
        .attach(this);
}

// The flag and the button's loading look change together here, so the form can't look ready while
// presses are ignored.
void SellerLoginScreen::setBusy(bool busy) {
    busy_ = busy;
    login_->setLoading(busy);
}

// An empty text means there is nothing to tell. Besides the signed-in outcomes that covers a
// declined switch, where the user made the choice. An ID in the wrong form and one without staff
// data share one text. The switch has no default, so a compiler can warn when a new outcome isn't
// handled.
QString SellerLoginScreen::messageFor(const QString& lang, const kavlo::staff::StaffLoginResult& r) {
    switch (r.outcome) {
    case StaffLoginOutcome::empty: return txt(lang, "cd_empty");
    case StaffLoginOutcome::badHandle:
    case StaffLoginOutcome::noStaff: return txt(lang, "cd_no_data");
    case StaffLoginOutcome::waiting: return txt(lang, "cd_wait").arg(owner_pin::waitText(r.waitMs));
    case StaffLoginOutcome::wrongPassword: return txt(lang, "cd_wrong");
    case StaffLoginOutcome::refused: return txt(lang, "cd_refused");
    case StaffLoginOutcome::rateLimited: return txt(lang, "cd_rate_limited");
    case StaffLoginOutcome::serverError: return txt(lang, "cd_server_error");
    case StaffLoginOutcome::unsupported: return txt(lang, "cd_unsupported");
    case StaffLoginOutcome::offline: return txt(lang, "cd_offline_first");
    case StaffLoginOutcome::unsentChanges: return txt(lang, "cd_unsent");
    case StaffLoginOutcome::switchDeclined: return {};
    case StaffLoginOutcome::noConnection: return txt(lang, "cd_no_conn");
    case StaffLoginOutcome::failed: return txt(lang, "cd_failed");
    case StaffLoginOutcome::signedInSeller:
    case StaffLoginOutcome::signedInSupervisor: return {};
    }
    // Reached only by a value outside the listed outcomes, which then reads as a general failure.
    return txt(lang, "cd_failed");
}

QCoro::Task<> SellerLoginScreen::login() {
    if (busy_) co_return;
    // Set before anything is awaited, so a second Return arriving while the login waits finds the
    // flag up.
    setBusy(true);
    QPointer<SellerLoginScreen> self(this);
    const QString lang = language_;
    // The first callback puts the question about switching workspaces and gives no answer, rather
    // than yes or no, once the screen is gone. The second tells the flow whether the screen still
    // exists; it tests for destruction, not for being hidden. Both use copies and the guarded
    // pointer because the flow may call them late.
    kavlo::staff::StaffLoginSteps steps = steps_(
        [self, lang]() -> QCoro::Task<std::optional<bool>> {
            if (!self) co_return std::nullopt;
            KavloConfirm q(txt(lang, "cd_switch_title"), txt(lang, "cd_switch_body"), txt(lang, "cd_switch_continue"),
                           txt(lang, "cd_cancel"));
            q.danger = true;
            co_return co_await kavlo::guarded(self, showKavloConfirm(self, q));
        },
        [self] { return !self.isNull(); });
    // The fields are read once here, so edits made while the login runs count only for the next
    // attempt.
    auto running = kavlo::staff::runStaffLogin(std::move(steps), handle_->text(), password_->text());
    const std::optional<kavlo::staff::StaffLoginResult> result = co_await kavlo::guarded(this, std::move(running));
    if (!result) co_return;
    const bool signedIn = result->outcome == StaffLoginOutcome::signedInSeller ||
                          result->outcome == StaffLoginOutcome::signedInSupervisor;
    if (signedIn) co_return;  // the root view follows the state; the screen goes
    // Freed before the message appears, so the user can correct the form and try again while it is
    // still on screen. The typed texts are left in place.
    setBusy(false);
    const QString text = messageFor(language_, *result);
    if (text.isEmpty()) co_return;
    showAppSnack(this, KavloSnack{text, QColor(kavlo::kSnackFailureFill), 5000, {}, {}});
}

}  // namespace kavlo::cashdesk
