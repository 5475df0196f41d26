#include "widgets/secure_store_notice.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "net/sync_auth.h"
#include "ui/kavlo_snack.h"

SecureStoreNotice::SecureStoreNotice(SecureStorage& store, const SyncAuth& auth, AppState& state, QWidget* window)
    : QObject(window), auth_(auth), store_(store.state()), state_(&state), window_(window) {
    store.watchState(this, [this](SecureStoreState now) {
        store_ = now;
        update();
    });
    connect(&state, &AppState::changed, this, &SecureStoreNotice::update);
    update();
}

void SecureStoreNotice::update() {
    if (store_ == SecureStoreState::working) {
        // Working again: a later failure is news again, and the notice no longer holds.
        told_ = false;
        if (bar_) bar_->dismiss();
        return;
    }
    if (store_ != SecureStoreState::unavailable || told_ || !state_ || !window_) return;
    if (!state_->isLoggedIn() && !auth_.grant()) return;  // nothing to keep yet
    told_ = true;
    const QString language = state_->locale();
    KavloSnack snack;
    snack.text = KavloLocalizations::t(language, "secure_store_unavailable");
    snack.fill = QColor::fromRgba(kavlo::kSnackWarningFill);
    snack.actionLabel = KavloLocalizations::t(language, "ok");  // stays until read and closed
    bar_ = showAppSnack(window_, snack);
    if (bar_) connect(bar_, &KavloSnackBar::closed, this, [this] { bar_ = nullptr; });
}
