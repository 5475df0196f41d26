#include "widgets/idle_user_lock.h"

#include "models/app_state.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>

IdleLockConditions IdleLockConditions::of(const AppState& state) {
    return IdleLockConditions{state.autoLockMinutes(), state.userLocked(), state.hasOwnerPin(), state.isLoggedIn(),
                              state.role() != UserRole::owner};
}

std::optional<std::chrono::milliseconds> idleLockDuration(const AppState& state) {
    if (state.autoLockMinutes() <= 0 || !state.hasOwnerPin() || !state.isLoggedIn() || state.userLocked()) {
        return std::nullopt;
    }
    if (state.role() != UserRole::owner && !state.localUserSwitch()) return std::nullopt;
    return std::chrono::minutes(state.autoLockMinutes());
}

IdleUserLock::IdleUserLock(QWidget* wrapped, AppState& state, const Clock& clock, QWidget* parent)
    : QWidget(parent), wrapped_(wrapped), state_(state), clock_(clock) {
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (wrapped_) layout->addWidget(wrapped_);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &IdleUserLock::checkDeadline);
    connect(&state_, &AppState::changed, this, &IdleUserLock::onStateChanged);
    qApp->installEventFilter(this);
    onStateChanged();
}

IdleUserLock::~IdleUserLock() {
    qApp->removeEventFilter(this);
    timer_.stop();
}

void IdleUserLock::onStateChanged() {
    const auto now = IdleLockConditions::of(state_);
    if (lastSeen_ && *lastSeen_ == now) return;
    lastSeen_ = now;
    // After the frame, like a change seen while drawing; the guard drops it if this is gone.
    QPointer<IdleUserLock> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->resetCountdown();
    });
}

void IdleUserLock::resetCountdown() {
    timer_.stop();
    deadline_.reset();
    const auto duration = idleLockDuration(state_);
    if (!duration) return;
    deadline_ = timetext::Instant{clock_.now().microsSinceEpoch + duration->count() * 1000};
    armTimer();
}

void IdleUserLock::armTimer() {
    if (!deadline_) return;
    const qint64 remainingMs = (deadline_->microsSinceEpoch - clock_.now().microsSinceEpoch + 999) / 1000;
    timer_.start(static_cast<int>(std::clamp<qint64>(remainingMs, 0, std::numeric_limits<int>::max())));
}

void IdleUserLock::checkDeadline() {
    if (!deadline_) return;
    if (clock_.now() < *deadline_) {
        armTimer();
        return;
    }
    timer_.stop();
    deadline_.reset();
    state_.lockUser();
}

bool IdleUserLock::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        break;
    default:
        return false;
    }
    if (!watched->isWidgetType()) return false;
    // Anywhere in the window counts, the dialogs, side panels and popups over the screens too.
    auto* widget = static_cast<QWidget*>(watched);
    if (widget == this || isAncestorOf(widget) || (window() != this && widget->window() == window())) resetCountdown();
    return false;  // the event goes on as usual
}
