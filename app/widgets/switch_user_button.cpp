#include "widgets/switch_user_button.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "utils/log.h"

#include <QPointer>
#include <QVBoxLayout>

SwitchUserButton::SwitchUserButton(AppState& state, Builder builder, HasAnyStaff hasAnyStaff,
                                   OpenSwitchUser openSwitchUser, QWidget* parent)
    : QWidget(parent),
      state_(state),
      builder_(std::move(builder)),
      hasAnyStaff_(std::move(hasAnyStaff)),
      openSwitchUser_(std::move(openSwitchUser)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&state_, &AppState::changed, this, &SwitchUserButton::redraw);
    redraw();
}

bool SwitchUserButton::offeredFor(const AppState& state) {
    return state.role() == UserRole::owner || state.localUserSwitch();
}

void SwitchUserButton::show(bool on) {
    if (control_) {
        control_->hide();
        control_->deleteLater();
        control_ = nullptr;
    }
    if (!on) return;
    const QString label = KavloLocalizations::t(state_.locale(), "mu_switch");
    QPointer<SwitchUserButton> self(this);
    control_ = builder_(this, label, [self] {
        if (self && self->openSwitchUser_) self->openSwitchUser_(self);
    });
    if (control_) layout()->addWidget(control_);
}

void SwitchUserButton::redraw() {
    const int request = ++request_;
    if (!offeredFor(state_)) {
        show(false);
        return;
    }
    if (state_.role() != UserRole::owner) {
        show(true);
        return;
    }
    // The owner: only when staff accounts exist, asked again at every redraw. A control already
    // shown stays while the new answer is pending.
    askStaff(request);
}

QCoro::Task<> SwitchUserButton::askStaff(int request) {
    QPointer<SwitchUserButton> self(this);
    bool any = false;
    if (hasAnyStaff_) {
        try {
            any = co_await hasAnyStaff_();
        } catch (const std::exception& e) {
            qCWarning(kavloUi).noquote() << "asking whether staff accounts exist failed:" << e.what();
            any = false;
        } catch (...) {
            qCWarning(kavloUi) << "asking whether staff accounts exist failed";
            any = false;
        }
    }
    if (!self || self->request_ != request) co_return;
    if (any != (self->control_ != nullptr)) self->show(any);
}
