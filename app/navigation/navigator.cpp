#include "navigation/navigator.h"

#include "ui/kavlo_modal.h"

#include <QApplication>
#include <QTimer>

RouteCompleter::RouteCompleter(QWidget* screen) {
    // A screen deleted by someone else answers nothing.
    connect(screen, &QObject::destroyed, this, [this] { complete(QVariant()); });
}

void RouteCompleter::complete(const QVariant& result) {
    if (done_) return;
    done_ = true;
    emit completed(result);
}

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {
    // Kit pages and dialogs open over the nearest navigator rather than the whole window.
    setProperty("kavloNavigator", true);
}

Navigator::~Navigator() {
    // Whoever still waits on a screen learns that it is gone.
    for (const auto& c : std::as_const(completers_)) {
        if (c) c->complete(QVariant());
    }
}

Navigator* Navigator::of(QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* n = qobject_cast<Navigator*>(w)) return n;
    }
    return nullptr;
}

void Navigator::push(QWidget* screen) {
    addWidget(screen);
    setCurrentWidget(screen);
    screen->setFocus();
    focusWhenShown(screen);
    emit stackChanged();
}

void Navigator::focusWhenShown(QWidget* screen) {
    // Once the screen is on show, typing goes to its first field (a PIN, a phone number, a code)
    // instead of being lost; a screen that already put the focus somewhere of its own keeps it,
    // and so does a page opened over it.
    const QPointer<QWidget> guard(screen);
    QTimer::singleShot(0, this, [this, guard] {
        if (!guard || currentWidget() != guard || !guard->isVisible()) return;
        QWidget* focused = QApplication::focusWidget();
        // (push gives the screen itself the focus, which is not a choice of a field.)
        if (focused && focused != guard && (guard->isAncestorOf(focused) || KavloModalHost::of(focused))) return;
        if (QWidget* entry = KavloModalHost::firstTextEntry(guard)) entry->setFocus(Qt::OtherFocusReason);
    });
}

void Navigator::removeTop(const QVariant& result) {
    QWidget* screen = currentWidget();
    if (!screen) return;
    removeWidget(screen);
    if (const QPointer<RouteCompleter> c = completers_.take(screen)) c->complete(result);
    screen->deleteLater();
    if (count() > 0) setCurrentIndex(count() - 1);
}

bool Navigator::pop(const QVariant& result) {
    if (count() <= 1) return false;
    removeTop(result);
    emit stackChanged();
    return true;
}

void Navigator::replace(QWidget* screen) {
    if (count() > 0) removeTop(QVariant());
    push(screen);
}

void Navigator::popUntil(const std::function<bool(QWidget*)>& keep) {
    bool changed = false;
    while (count() > 1 && !keep(currentWidget())) {
        removeTop(QVariant());
        changed = true;
    }
    if (changed) emit stackChanged();
}
