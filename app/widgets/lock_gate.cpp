#include "widgets/lock_gate.h"
#include "ui/kavlo_tokens.h"

#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "platform/local_auth.h"
#include "net/kavlo_api.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_cover.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_text.h"
#include "utils/log.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace {

// The full-window teal panel with a lock drawn in white.
class LockPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kavlo::color(kavlo::Token::accent));
    }
};

}  // namespace

LockGate::LockGate(AppState& state, LocalAuth& auth, KavloApi& api, QObject* parent)
    : QObject(parent), api_(api), state_(state), auth_(auth), signedIn_(state.isLoggedIn()) {
    connect(&state_, &AppState::changed, this, &LockGate::onStateChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        switch (s) {
        case Qt::ApplicationActive: onLifecycle(Lifecycle::resumed); break;
        case Qt::ApplicationInactive: onLifecycle(Lifecycle::inactive); break;
        case Qt::ApplicationHidden:
        case Qt::ApplicationSuspended: onLifecycle(Lifecycle::paused); break;
        }
    });
    onStateChanged();  // the first look at the lock switch
    later(&LockGate::startCheck);
}

LockGate::~LockGate() = default;

void LockGate::later(void (LockGate::*step)()) {
    QTimer::singleShot(0, this, step);
}

void LockGate::startCheck() { checkOnStart(); }
void LockGate::startAuthenticate() { authenticate(); }

QWidget* LockGate::wrap(QWidget* child) { return wrap(child, state_.isLoggedIn()); }

QWidget* LockGate::wrap(QWidget* child, bool signedIn) {
    const bool signedInNow = !signedIn_ && signedIn;
    signedIn_ = signedIn;
    if (signedInNow) later(&LockGate::startCheck);
    emit changed();
    return new LockGateView(*this, state_, child);
}

bool LockGate::showsLockScreen() const { return signedIn_ && state_.lockEnabled() && locked_; }

void LockGate::setLocked(bool locked) {
    locked_ = locked;
    emit changed();
}

void LockGate::onStateChanged() {
    const bool on = state_.lockEnabled();
    if (on && !lockSeen_ && !locked_) {
        setLocked(true);
        later(&LockGate::startAuthenticate);
    }
    lockSeen_ = on;
    emit changed();
}

QCoro::Task<> LockGate::checkOnStart() {
    QPointer<LockGate> self(this);
    if (signedIn_ && state_.lockEnabled()) {
        const bool reset = co_await api_.checkAppLockReset(state_.deviceId(), state_.userHandle());
        if (!self) co_return;
        if (reset) {
            state_.setLockEnabled(false);
            setLocked(false);
        } else if (locked_) {
            co_await authenticate();
        }
    } else {
        setLocked(false);
    }
}

void LockGate::onLifecycle(Lifecycle s) {
    if (!state_.lockEnabled() || !signedIn_) return;
    if (s == Lifecycle::paused) {
        wentBackground_ = true;
        if (!locked_) setLocked(true);
    } else if (s == Lifecycle::resumed && locked_ && wentBackground_) {
        wentBackground_ = false;
        startAuthenticate();
    }
}

QCoro::Task<> LockGate::authenticate() {
    if (authenticating_) co_return;
    QPointer<LockGate> self(this);
    authenticating_ = true;
    emit changed();
    try {
        const bool biometric = co_await auth_.canCheckBiometrics();
        if (!self) co_return;
        const bool supported = co_await auth_.isDeviceSupported();
        if (!self) co_return;
        if (!biometric && !supported) {
            locked_ = false;
            authenticating_ = false;
            emit changed();
            co_return;
        }
        const auto answer = co_await auth_.authenticate(KavloLocalizations::t(state_.locale(), "lock_reason"), LocalAuthOptions{});
        if (!self) co_return;
        // A request that could not be put keeps the lock; the unlock button tries again.
        locked_ = !answer.valueOr(false);
        authenticating_ = false;
        emit changed();
    } catch (const std::exception& e) {
        qCWarning(kavloPlatform).noquote() << "the unlock request failed:" << e.what();
        if (!self) co_return;
        authenticating_ = false;
        emit changed();
    }
}

// ---- View -----------------------------------------------------------------------------------

LockGateView::LockGateView(LockGate& gate, AppState& state, QWidget* child, QWidget* parent)
    : QWidget(parent), gate_(&gate), state_(state), child_(child) {
    setObjectName(QStringLiteral("lockGate"));
    child_->setParent(this);
    lockScreen_ = new LockPanel(this);
    lockScreen_->setObjectName(QStringLiteral("lockScreen"));
    lockScreen_->setAttribute(Qt::WA_NoMousePropagation);
    auto* col = new QVBoxLayout(lockScreen_);
    col->addStretch();
    auto* icon = new kavlo::IconView(kavlo::Icon::lock, 72, kavlo::color(kavlo::Token::onAccent), lockScreen_);
    icon->setObjectName(QStringLiteral("lockIcon"));
    col->addWidget(icon, 0, Qt::AlignHCenter);
    col->addSpacing(24);
    title_ = kavlo::label(QString(), 20, 700, kavlo::color(kavlo::Token::onAccent), lockScreen_, {.align = Qt::AlignCenter});
    title_->setObjectName(QStringLiteral("lockTitle"));
    col->addWidget(title_, 0, Qt::AlignHCenter);
    col->addSpacing(32);
    unlock_ = new KavloButton(QString(), lockScreen_);
    unlock_->setObjectName(QStringLiteral("lockUnlock"));
    unlock_->setVariant(KavloButtonVariant::outline);
    unlock_->setOnPressed([this] {
        if (gate_) gate_->authenticate();
    });
    col->addWidget(unlock_, 0, Qt::AlignHCenter);
    col->addStretch();
    connect(&gate, &LockGate::changed, this, &LockGateView::refresh);
    connect(&state_, &AppState::changed, this, &LockGateView::refresh);
    refresh();
}

void LockGateView::refresh() {
    if (!gate_) return;
    const QString lang = state_.locale();
    title_->setText(KavloLocalizations::t(lang, "lock_title"));
    unlock_->setLabel(KavloLocalizations::t(lang, "lock_unlock"));
    unlock_->setLoading(gate_->authenticating());
    unlock_->setEnabled(!gate_->authenticating());
    const bool shown = gate_->showsLockScreen();
    lockScreen_->setVisible(shown);
    // Under the lock the screens keep their state but take no input and are left out of the
    // accessibility tree.
    child_->setEnabled(!shown);
    if (shown) lockScreen_->raise();
    // The lock lies over every page of the window too (side panels, dialogs, popups), takes the
    // focus, and gives them back as they were when it goes.
    if (shown && lockScreen_->isVisible()) {
        KavloCover::raise(lockScreen_);
    } else {
        KavloCover::lift(lockScreen_);
    }
}

void LockGateView::resizeEvent(QResizeEvent*) {
    child_->setGeometry(rect());
    lockScreen_->setGeometry(rect());
}

void LockGateView::showEvent(QShowEvent*) {
    refresh();
    QWidget* w = window();
    if (w && w != this && w != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = w;
        w->installEventFilter(this);
    }
}

bool LockGateView::eventFilter(QObject* watched, QEvent* event) {
    // A minimised window counts as the program in the background; restoring it brings it back.
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange && gate_) {
        const bool minimised = watchedWindow_->windowState() & Qt::WindowMinimized;
        gate_->onLifecycle(minimised ? LockGate::Lifecycle::paused : LockGate::Lifecycle::resumed);
    }
    return QWidget::eventFilter(watched, event);
}
