#include "screens/seller_first_screen.h"

#include "app_context.h"
#include "sync/device_services.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "screens/auth/switch_user_screen.h"
#include "screens/placeholder_screen.h"
#include "net/sync_auth.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_guard.h"
#include "widgets/switch_user_button.h"

#include <QVBoxLayout>

SellerFirstScreen::SellerFirstScreen(AppContext& context, SellerFirstScreenInputs inputs, QWidget* parent)
    : QWidget(parent), state_(*context.appState), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("sellerFirstScreen"));
    AppContext* ctx = &context;
    if (!inputs_.openSwitchUser) inputs_.openSwitchUser = [ctx](QWidget* from) { SwitchUserScreen::open(from, *ctx); };
    if (!inputs_.dropGrant) inputs_.dropGrant = [ctx] { return ctx->syncAuth.saveGrant(std::nullopt); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new PlaceholderScreen(KavloLocalizations::t(state_.locale(), "mu_role_seller"), QString(), this);
    layout->addWidget(page_);

    // The button draws itself only for a staff member switched in on the owner's device; it never
    // asks about staff accounts then.
    auto builder = [](QWidget* parent, const QString& label, std::function<void()> open) -> QWidget* {
        auto* button = new KavloButton(label, parent);
        button->setObjectName(QStringLiteral("sellerSwitchUser"));
        button->setVariant(KavloButtonVariant::filled);
        button->setOnPressed(std::move(open));
        return button;
    };
    SwitchUserButton::HasAnyStaff noStaffQuestion = []() -> QCoro::Task<bool> { co_return false; };
    auto open = inputs_.openSwitchUser;
    switchUser_ = new SwitchUserButton(state_, builder, std::move(noStaffQuestion),
                                       [open](QWidget* from) { open(from); });
    page_->addAction(switchUser_);

    signOut_ = new KavloButton(KavloLocalizations::t(state_.locale(), "logout"));
    signOut_->setObjectName(QStringLiteral("sellerSignOut"));
    signOut_->setVariant(KavloButtonVariant::outline);
    signOut_->setTone(KavloTone::neutral);
    QPointer<SellerFirstScreen> self(this);
    signOut_->setOnPressed([self] {
        if (self) self->signOut();
    });
    page_->addAction(signOut_);

    connect(&state_, &AppState::changed, this, &SellerFirstScreen::refresh);
    refresh();
}

QWidget* SellerFirstScreen::switchUserAction() const { return switchUser_->control(); }

QString SellerFirstScreen::subtitle() const {
    const QString soon = KavloLocalizations::t(state_.locale(), "coming_soon");
    const QString name = state_.currentUserName().trimmed();
    return name.isEmpty() ? soon : name + u'\n' + soon;
}

void SellerFirstScreen::refresh() {
    page_->setSubtitle(subtitle());
    // On the owner's device signing out would sign the owner's workspace out: the switch takes its
    // place there.
    signOut_->setVisible(!state_.localUserSwitch());
}

QCoro::Task<> SellerFirstScreen::signOut() {
    if (state_.localUserSwitch()) co_return;
    auto dropGrant = inputs_.dropGrant;
    auto dropped = dropGrant();
    // Gone meanwhile: the grant is dropped and the seller stays signed in.
    co_await kavlo::guarded(this, std::move(dropped));
    // Signed out, the root view shows the language choice on a new navigation stack.
    state_.setLoggedIn(false);
}
