#include "ui/kavlo_cover.h"

#include "ui/kavlo_modal.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Set on a page the covers disabled, and on a widget they stacked under a cover's branch (the
// value orders them for the way back).
constexpr const char* kHeld = "kavloCoverHeld";
constexpr const char* kRestacked = "kavloCoverRestacked";

QList<QPointer<QWidget>>& covers() {
    static QList<QPointer<QWidget>> list;
    return list;
}

// The focus before the first cover of a window came up.
QHash<const QWidget*, QPointer<QWidget>>& focusBefore() {
    static QHash<const QWidget*, QPointer<QWidget>> map;
    return map;
}

int nextRestackOrder() {
    static int order = 0;
    return ++order;
}

void prune() {
    covers().removeIf([](const QPointer<QWidget>& c) { return c.isNull(); });
}

bool inside(const QWidget* w, const QWidget* outer) { return w && outer && (w == outer || outer->isAncestorOf(w)); }

// The child of `window` that holds `w` (w itself when it is one), or null.
QWidget* branchOf(QWidget* w, const QWidget* window) {
    for (QWidget* x = w; x; x = x->parentWidget()) {
        if (x->parentWidget() == window) return x;
    }
    return nullptr;
}

// The page lies inside the cover, or was opened from inside it, directly or through other pages.
bool belongsTo(KavloModalHost* page, const QWidget* cover) {
    for (int depth = 0; page && depth < 32; ++depth) {
        if (inside(page, cover) || inside(page->owner(), cover)) return true;
        page = page->owner() ? KavloModalHost::of(page->owner()) : nullptr;
    }
    return false;
}

QWidget* topCover(const QWidget* window) {
    prune();
    for (auto it = covers().crbegin(); it != covers().crend(); ++it) {
        if ((*it)->window() == window && *it != window) return *it;
    }
    return nullptr;
}

void hold(KavloModalHost* page, QWidget* cover) {
    if (!page || page->finished() || belongsTo(page, cover)) return;
    QWidget* window = cover->window();
    QWidget* branch = branchOf(cover, window);
    QWidget* pageBranch = branchOf(page, window);
    if (branch && pageBranch && pageBranch != branch) {
        const QObjectList& order = window->children();
        if (order.indexOf(pageBranch) > order.indexOf(branch)) {
            if (!pageBranch->property(kRestacked).isValid()) pageBranch->setProperty(kRestacked, nextRestackOrder());
            pageBranch->stackUnder(branch);
        }
    }
    if (page->isEnabled() && !page->property(kHeld).toBool()) {
        page->setProperty(kHeld, true);
        page->setEnabled(false);
    }
}

void focusInto(QWidget* cover) {
    if (QWidget* f = QApplication::focusWidget(); inside(f, cover)) return;
    if (QWidget* f = QApplication::focusWidget()) {
        // A page of the cover's own may hold the focus.
        if (KavloModalHost* page = KavloModalHost::of(f); page && belongsTo(page, cover) && page->isEnabled()) return;
    }
    int guard = 0;
    for (QWidget* w = cover->nextInFocusChain(); w && w != cover && guard < 10000; w = w->nextInFocusChain(), ++guard) {
        if (inside(w, cover) && w->isVisibleTo(cover) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    cover->setFocus(Qt::OtherFocusReason);
}

// Gives the pages of `window` back when no cover of it is up.
void release(QWidget* window) {
    if (!window) return;
    if (QWidget* still = topCover(window)) {
        focusInto(still);
        return;
    }
    for (KavloModalHost* page : window->findChildren<KavloModalHost*>()) {
        if (page->property(kHeld).toBool()) {
            page->setProperty(kHeld, QVariant());
            page->setEnabled(true);
        }
    }
    QList<QWidget*> restacked;
    for (QObject* child : window->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w->property(kRestacked).isValid()) restacked << w;
    }
    std::sort(restacked.begin(), restacked.end(), [](QWidget* a, QWidget* b) {
        return a->property(kRestacked).toInt() < b->property(kRestacked).toInt();
    });
    for (QWidget* w : restacked) {
        w->setProperty(kRestacked, QVariant());
        w->raise();
    }
    const QPointer<QWidget> focus = focusBefore().take(window);
    if (focus && focus->isVisible() && focus->isEnabled()) focus->setFocus(Qt::OtherFocusReason);
}

// After a cover died without being lifted: every window without a cover gets its pages back.
void sweep() {
    prune();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!topCover(window)) release(window);
    }
    focusBefore().removeIf([](const auto& entry) { return entry.value().isNull(); });
}

}  // namespace

namespace KavloCover {

void raise(QWidget* cover) {
    if (!cover) return;
    prune();
    QWidget* window = cover->window();
    const bool firstInWindow = topCover(window) == nullptr || topCover(window) == cover;
    if (!covers().contains(cover)) {
        QObject::connect(cover, &QObject::destroyed, qApp, [] { QTimer::singleShot(0, qApp, &sweep); });
    }
    covers().removeAll(cover);
    covers() << cover;
    if (window == cover) return;
    if (firstInWindow && !focusBefore().contains(window)) {
        QWidget* f = QApplication::focusWidget();
        if (f && f->window() == window && !inside(f, cover)) focusBefore().insert(window, f);
    }
    for (KavloModalHost* page : window->findChildren<KavloModalHost*>()) hold(page, cover);
    focusInto(cover);
}

void lift(QWidget* cover) {
    if (!cover || !covers().contains(cover)) return;
    covers().removeAll(cover);
    release(cover->window());
}

bool isUp(const QWidget* cover) {
    prune();
    return std::any_of(covers().cbegin(), covers().cend(), [cover](const QPointer<QWidget>& c) { return c == cover; });
}

QWidget* topOf(const QWidget* window) { return topCover(window); }

void placePage(KavloModalHost* page) {
    if (!page) return;
    if (QWidget* cover = topCover(page->window())) hold(page, cover);
}

}  // namespace KavloCover
