#include "screens/kavlo_app.h"

#include "navigation/navigator.h"
#include "models/app_state.h"
#include "ui/error_view.h"
#include "ui/kavlo_cover.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_ui_settings.h"

#include <QStackedLayout>

FirstScreen firstScreenFor(const AppState& state) {
    if (!state.isLoggedIn()) return FirstScreen::selectLanguage;
    if (state.userLocked()) return FirstScreen::switchUserLock;
    if (state.role() == UserRole::supervisor) return FirstScreen::supervisorHome;
    if (state.role() == UserRole::employee) return FirstScreen::sellerHome;
    if (!state.activeSection()) return FirstScreen::selectAccountType;
    return FirstScreen::ownerHome;
}

KavloApp::KavloApp(AppState& state, ScreenFactory factory, Wrapper wrapper, QWidget* parent)
    : QWidget(parent),
      state_(state),
      factory_(std::move(factory)),
      wrapper_(std::move(wrapper)),
      layout_(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("kavloApp"));
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(&state_, &AppState::changed, this, &KavloApp::follow);
    follow();
}

void KavloApp::setWrapper(Wrapper wrapper) {
    wrapper_ = std::move(wrapper);
    rebuild();
}

void KavloApp::follow() {
    // The kit follows the language (right to left exactly for Arabic) and the theme; every screen
    // and dialog inherits them.
    const KavloUiSettings ui{state_.locale(), state_.darkMode()};
    if (!(kavloUiSettings() == ui) || !built_) setKavloUiSettings(ui);
    const Qt::LayoutDirection direction = state_.isRTL() ? Qt::RightToLeft : Qt::LeftToRight;
    if (layoutDirection() != direction) setLayoutDirection(direction);
    if (window() && window() != this && window()->layoutDirection() != direction) window()->setLayoutDirection(direction);

    const FirstScreen next = firstScreenFor(state_);
    if (built_ && next == current_) return;
    const FirstScreen previous = current_;
    current_ = next;
    const bool keepsWork = previous == FirstScreen::ownerHome || previous == FirstScreen::supervisorHome ||
                           previous == FirstScreen::sellerHome;
    if (built_ && next == FirstScreen::switchUserLock && keepsWork && shown_ && !underLock_) {
        // The lock goes over the screen; nothing of it is taken off.
        underLock_ = shown_;
        underLockNavigator_ = navigator_;
        underLockScreen_ = previous;
        underLockUser_ = userKey();
        showNew();
    } else if (built_ && previous == FirstScreen::switchUserLock && underLock_ && next == underLockScreen_ &&
               userKey() == underLockUser_) {
        // The same user is back: the lock goes, the screen is as it was left.
        QWidget* lock = shown_;
        shown_ = underLock_;
        navigator_ = underLockNavigator_;
        underLock_ = nullptr;
        layout_->setCurrentWidget(shown_);
        takeOff(lock);
    } else {
        rebuild();
    }
    emit firstScreenChanged(current_);
}

QString KavloApp::userKey() const {
    return QString::number(static_cast<int>(state_.role())) + u'|' + state_.currentSellerId();
}

void KavloApp::showNew() {
    built_ = true;
    auto* nav = new Navigator;
    navigator_ = nav;
    QWidget* shown = wrapper_ ? wrapper_(nav) : nav;
    shown_ = shown;
    layout_->addWidget(shown);
    layout_->setCurrentWidget(shown);
    // The screen goes into a stack already in place: under the program's style sheet every widget
    // that takes a new parent passes the style on through all it holds, so a home pushed first and
    // then wrapped and placed had its whole tree restyled at each step (most of the window's
    // longest hold at start-up).
    nav->push(buildGuarded([this] { return factory_(current_); }));
    coverIfLocked();
}

void KavloApp::takeOff(QWidget* screen) {
    if (!screen) return;
    // The screen is off for good: what it opened (panels, dialogs, popups) closes with it now,
    // not when the deferred delete comes.
    KavloModalHost::closePagesOf(screen);
    KavloCover::lift(screen);
    layout_->removeWidget(screen);
    screen->hide();
    screen->deleteLater();
}

void KavloApp::rebuild() {
    QWidget* old = shown_;
    QWidget* kept = underLock_;
    underLock_ = nullptr;
    showNew();
    takeOff(old);
    takeOff(kept);
}

void KavloApp::coverIfLocked() {
    // The user lock lies over every page still open in the window (those the window itself owns).
    if (current_ == FirstScreen::switchUserLock && shown_ && shown_->isVisible()) KavloCover::raise(shown_);
}

void KavloApp::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    coverIfLocked();
}
