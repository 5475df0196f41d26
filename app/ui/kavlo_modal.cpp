#include "ui/kavlo_modal.h"

#include "ui/kavlo_cover.h"
#include "ui/kavlo_paint.h"
#include "ui/kavlo_tokens.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>

#include <algorithm>

using namespace kavlo;

// The part of a page's barrier that lies outside the stack the page covers (the sidebar, the tab
// bar, the top bar): a layer of the window with a hole where the stack is. It dims like the
// barrier and takes the pointer the same way, so nothing beside the page can be reached while it
// is open.
class KavloOuterBarrier : public QWidget {
public:
    KavloOuterBarrier(KavloModalHost* page, QWidget* window) : QWidget(window), page_(page) {
        setObjectName(QStringLiteral("kavloOuterBarrier"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    void setHole(const QRect& hole) {
        if (hole == hole_ && size() == parentWidget()->size()) return;
        hole_ = hole;
        setGeometry(parentWidget()->rect());
        // A page over the whole window leaves nothing to cover; an empty mask would not hide the
        // barrier but clear the mask, and the barrier would then lie over the page itself.
        const QRegion left = QRegion(rect()).subtracted(QRegion(hole));
        empty_ = left.isEmpty();
        if (empty_) {
            hide();
        } else {
            setMask(left);
        }
    }
    bool empty() const { return empty_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!page_ || page_->picturing_) return;
        QPainter p(this);
        // While the page moves, the window under it is its picture: nothing beside the page is
        // painted again for each step.
        if (!page_->backdrop_.isNull()) p.drawPixmap(0, 0, page_->backdrop_);
        QColor b = page_->barrier_;
        if (b.alpha() == 0) return;
        b.setAlphaF(static_cast<float>(b.alphaF() * page_->progress()));
        p.fillRect(rect(), b);
    }
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        if (page_) page_->tapBarrier();
    }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }

private:
    QPointer<KavloModalHost> page_;
    QRect hole_;
    bool empty_ = false;
};

namespace {
// The shortest time between two painted steps of a page's move (the animations' timer ticks every
// 16 ms).
constexpr int kPageStepMs = 25;

int nextOpenOrder() {
    static int order = 0;
    return ++order;
}
}  // namespace

KavloModalHost::KavloModalHost(QWidget* owner, Kind kind, Layer layer)
    : QDialog(targetFor(owner, layer == Layer::window)),
      kind_(kind),
      owner_(owner),
      over_(parentWidget()),
      returnFocus_(QApplication::focusWidget()),
      animation_(new QVariantAnimation(this)) {
    QWidget* over = over_;
    // QDialog makes itself a window whatever flags it is given; the page is a layer inside `over`.
    setWindowFlags(Qt::Widget);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setModal(false);  // a layer inside the window: its barrier takes the pointer
    switch (kind) {
    case Kind::dialog:
        barrier_ = QColor(0, 0, 0, qRound(0.42 * 255));
        setDuration(kDialogMs);
        break;
    case Kind::alert:
        barrier_ = QColor(0, 0, 0, qRound(0.42 * 255));
        barrierDismisses_ = true;
        setDuration(kDialogMs);
        break;
    case Kind::sidePanel:
        barrier_ = QColor(0, 0, 0, qRound(0.38 * 255));
        barrierDismisses_ = true;
        setDuration(kSidePanelMs);
        break;
    case Kind::popup:
        barrier_ = Qt::transparent;
        barrierDismisses_ = true;
        setDuration(kStateMs);
        break;
    }
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { applyProgress(); });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        if (closing_) {
            finish();
            // Only a page that closed in its own time hands the focus back: one closed at once
            // goes with its owner or its screen, whose window may be half torn down.
            returnFocus();
        } else {
            finishEntrance();
        }
    });
    if (over) {
        over->installEventFilter(this);
        setGeometry(over->rect());
        // A page over one stack of the window still shuts out the rest of it.
        if (kind != Kind::popup) makeOuterBarrier();
    }
    // The page lives no longer than the widget that opened it.
    if (owner) connect(owner, &QObject::destroyed, this, &KavloModalHost::closeNow);
    connect(qApp, &QApplication::focusChanged, this, &KavloModalHost::keepFocus);
}

KavloModalHost::~KavloModalHost() {
    // The window may move the focus while it takes the rest of this page down.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    delete outer_;
}

void KavloModalHost::makeOuterBarrier() {
    if (outer_ || !over_ || over_ == over_->window()) return;
    outer_ = new KavloOuterBarrier(this, over_->window());
    over_->window()->installEventFilter(this);
    showOuterBarrier();
}

void KavloModalHost::setBarrierDismisses(bool on) {
    barrierDismisses_ = on;
    if (!on && kind_ == Kind::popup) makeOuterBarrier();
}

void KavloModalHost::placeOuterBarrier() {
    if (!outer_ || !over_) return;
    static_cast<KavloOuterBarrier*>(outer_.data())->setHole(QRect(over_->mapTo(over_->window(), QPoint(0, 0)), over_->size()));
}

void KavloModalHost::showOuterBarrier() {
    if (!outer_) return;
    const bool shown = isVisible() && isEnabled() && !finished_;
    if (shown) {
        placeOuterBarrier();
        if (static_cast<KavloOuterBarrier*>(outer_.data())->empty()) return;
        if (!outer_->isVisible()) {
            outer_->show();
            outer_->raise();
        }
        outer_->update();
    } else {
        outer_->hide();
    }
}

void KavloModalHost::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    dropBackdrop();
    showOuterBarrier();
}

void KavloModalHost::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) showOuterBarrier();
}

void KavloModalHost::tapBarrier() {
    emit barrierTapped();
    if (barrierDismisses_) closeWith({});
}

bool KavloModalHost::holdsInput() const { return isVisible() && isEnabled() && entered_ && !closing_ && !finished_; }

void KavloModalHost::keepFocus(QWidget* old, QWidget* now) {
    // The focus cannot leave an open page for the screen under it (a control that takes the focus
    // by itself, a click that got through): it goes back into the page. Other pages and the locks
    // may take it; of the pages of a window, the one opened last keeps it.
    if (!now || !holdsInput() || now->window() != window() || now == this || isAncestorOf(now)) return;
    if (KavloModalHost* page = of(now); page && !page->finished_) return;
    if (QWidget* cover = KavloCover::topOf(window()); cover && (cover == now || cover->isAncestorOf(now))) return;
    for (KavloModalHost* other : window()->findChildren<KavloModalHost*>()) {
        if (other != this && other->holdsInput() && other->openOrder_ > openOrder_) return;
    }
    QWidget* back = old && isAncestorOf(old) && old->isVisible() && old->isEnabled() ? old : nullptr;
    if (!back && content_) {
        back = firstTextEntry(content_);
        if (!back) {
            QWidget* first = content_->nextInFocusChain();
            if (first && content_->isAncestorOf(first) && (first->focusPolicy() & Qt::TabFocus)) back = first;
        }
    }
    if (back) {
        back->setFocus(Qt::OtherFocusReason);
    } else {
        setFocus(Qt::OtherFocusReason);
    }
}

bool KavloModalHost::openOver(const QWidget* widget) {
    if (!widget) return false;
    const QWidget* window = widget->window();
    for (const KavloModalHost* page : window->findChildren<KavloModalHost*>()) {
        if (page->isVisible() && !page->closing_ && !page->finished_ && page != widget && !page->isAncestorOf(widget)) return true;
    }
    const QWidget* cover = KavloCover::topOf(window);
    return cover && cover != widget && !cover->isAncestorOf(widget);
}

QWidget* KavloModalHost::targetFor(QWidget* context, bool root) {
    if (!context) return nullptr;
    if (!root) {
        for (QWidget* w = context; w; w = w->parentWidget()) {
            if (w->property("kavloNavigator").toBool()) return w;
            if (w->isWindow()) break;
        }
    }
    return context->window();
}

KavloModalHost* KavloModalHost::of(QWidget* inside) {
    for (QWidget* w = inside; w; w = w->parentWidget()) {
        if (auto* host = qobject_cast<KavloModalHost*>(w)) return host;
    }
    return nullptr;
}

void KavloModalHost::closePagesOf(QWidget* screen) {
    if (!screen) return;
    const QList<KavloModalHost*> all = screen->window()->findChildren<KavloModalHost*>();
    // The pages opened from inside the screen, then those opened from inside them, and so on.
    QList<QWidget*> gone{screen};
    QList<QPointer<KavloModalHost>> pages;
    const auto within = [&gone](QWidget* w) {
        return w && std::any_of(gone.cbegin(), gone.cend(), [w](QWidget* g) { return w == g || g->isAncestorOf(w); });
    };
    for (bool grew = true; grew;) {
        grew = false;
        for (KavloModalHost* page : all) {
            if (gone.contains(page) || page->finished() || !(within(page->owner()) || within(page))) continue;
            gone << page;
            pages << page;
            grew = true;
        }
    }
    for (const QPointer<KavloModalHost>& page : pages) {
        if (page) page->closeNow();
    }
}

void KavloModalHost::setDuration(int ms) { animation_->setDuration(ms); }

void KavloModalHost::setContent(QWidget* content) {
    content_ = content;
    // A content made inside the page stays as it is: setParent restyles a widget and all it holds
    // even when the parent does not change.
    if (content->parentWidget() != this) content->setParent(this);
    content->hide();
}

void KavloModalHost::setPopupGeometry(const QRect& rect) {
    popupRect_ = rect;
    layoutContent();
}

qreal KavloModalHost::progress() const {
    if (animation_->state() == QAbstractAnimation::Running) return animation_->currentValue().toReal();
    return closing_ ? 0.0 : (entered_ ? 1.0 : 0.0);
}

QRect KavloModalHost::contentGeometry() const {
    if (!content_) return {};
    const QRect area = rect();
    switch (kind_) {
    case Kind::popup:
        return popupRect_;
    case Kind::sidePanel: {
        // 400 wide, full height less a margin of 12, at the end edge (the left one in right-to-left).
        const int w = std::min(400, std::max(0, area.width() - 24));
        const int h = std::max(0, area.height() - 24);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int x = rtl ? 12 : area.width() - 12 - w;
        return QRect(x, 12, w, h);
    }
    case Kind::dialog:
    case Kind::alert: {
        const QRect room = area.adjusted(24, 24, -24, -24);
        int w = std::min(room.width(), std::max(content_->minimumSizeHint().width(), content_->sizeHint().width()));
        if (content_->maximumWidth() < w) w = content_->maximumWidth();
        int h = content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height();
        h = std::min({h, room.height(), content_->maximumHeight()});
        QRect r(0, 0, w, std::max(h, 0));
        r.moveCenter(room.center());
        return r;
    }
    }
    return {};
}

QRect KavloModalHost::slid(QRect r) const {
    if (kind_ != Kind::sidePanel) return r;
    // Slides from one panel width beyond its edge.
    const qreal t = progress();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int away = rtl ? -(r.right() + 1) : width() - r.left();
    r.translate(qRound(away * (1 - t)), 0);
    return r;
}

void KavloModalHost::layoutContent() {
    if (!content_) return;
    content_->setGeometry(slid(contentGeometry()));
}

void KavloModalHost::takeBackdrop() {
    QWidget* window = over_ ? over_->window() : nullptr;
    if (!window) return;
    // Pictured as it lies under the page: the page and its outer barrier paint nothing meanwhile,
    // and its content is hidden (or not shown yet). Opaque widgets would be left out of the
    // picture of what lies beneath them.
    setOpaque(false);
    picturing_ = true;
    backdrop_ = kavlo::snapshotOf(window);
    picturing_ = false;
    backdropStale_ = false;
    setOpaque(!backdrop_.isNull());
}

void KavloModalHost::dropBackdrop() {
    backdropStale_ = false;
    if (backdrop_.isNull()) return;
    backdrop_ = QPixmap();
    setOpaque(false);
    // Painted once more over the live window: what changed under the picture meanwhile shows.
    update();
    if (outer_ && outer_->isVisible()) outer_->update();
}

void KavloModalHost::setOpaque(bool on) {
    // An opaque page is painted alone: the toolkit then paints nothing under it for its updates.
    setAttribute(Qt::WA_OpaquePaintEvent, on);
    if (outer_) outer_->setAttribute(Qt::WA_OpaquePaintEvent, on);
}

void KavloModalHost::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (over_) setGeometry(over_->rect());
    raise();
    openOrder_ = nextOpenOrder();
    showOuterBarrier();
    // A lock up in the window stays over a page that was not opened from inside it.
    KavloCover::placePage(this);
    if (!entered_ && !closing_ && animation_->state() != QAbstractAnimation::Running) startEntrance();
}

void KavloModalHost::startEntrance() {
    if (!content_) return;
    layoutContent();
    // The content moves as its picture and is shown once in place: each step paints the picture
    // over the picture of the window under the page, and nothing else.
    content_->show();
    content_->ensurePolished();
    if (content_->layout()) content_->layout()->activate();
    if (openedAgain_) {
        // Hidden, the content kept the sizes it had when it closed (a taller body, its scroll bar):
        // measured again now that it is shown, as a new page's content is at its first show.
        openedAgain_ = false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        layoutContent();
        if (content_->layout()) content_->layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    snapshot_ = kavlo::snapshotOf(content_);
    content_->hide();
    takeBackdrop();
    lastStep_.invalidate();
    animation_->setDirection(QAbstractAnimation::Forward);
    animation_->start();
}

void KavloModalHost::finishEntrance() {
    entered_ = true;
    snapshot_ = QPixmap();
    // Open, the page lies over the live window again: what changes under it shows.
    dropBackdrop();
    if (!content_) return;
    layoutContent();
    content_->show();
    update();
    // A page under a lock leaves the focus in the lock.
    if (!isEnabled()) return;
    // Focus goes into the page so keys do not reach the screen under it: where the page already
    // holds it (its builder chose a field), it stays; else to the first text entry, so typing
    // starts at once; else to the first control of its chain, or the page itself.
    if (QWidget* focused = QApplication::focusWidget(); focused && content_->isAncestorOf(focused)) return;
    if (QWidget* entry = firstTextEntry(content_)) {
        entry->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* first = content_->nextInFocusChain(); first && content_->isAncestorOf(first) &&
                                                              (first->focusPolicy() & Qt::TabFocus)) {
        first->setFocus(Qt::OtherFocusReason);
    } else {
        setFocus(Qt::OtherFocusReason);
    }
}

QWidget* KavloModalHost::firstTextEntry(QWidget* content) {
    if (!content) return nullptr;
    auto takes = [content](QWidget* w) {
        return w != content && content->isAncestorOf(w) && w->isVisibleTo(content) && w->isEnabled() &&
               (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
    };
    // Walk the page's own focus chain so the order is the one Tab follows.
    QList<QWidget*> chain;
    QWidget* w = content->nextInFocusChain();
    for (int guard = 0; w && w != content && guard < 10000; ++guard, w = w->nextInFocusChain()) {
        if (takes(w) && !chain.contains(w)) chain << w;
    }
    for (QWidget* c : chain) {
        if (qobject_cast<QLineEdit*>(c) || qobject_cast<QTextEdit*>(c) || qobject_cast<QPlainTextEdit*>(c) ||
            qobject_cast<QAbstractSpinBox*>(c)) {
            return c;
        }
    }
    return nullptr;
}

void KavloModalHost::applyProgress() {
    // The window changed its size while the page moved: pictured again once laid out anew.
    if (backdropStale_) takeBackdrop();
    // Each step paints the whole page (the window's picture, the dim, the content's picture) and
    // sends the whole window to the screen: a step at most every other tick of the animations'
    // timer, about 30 a second, halves that work. The entrance's and the exit's ends paint the
    // page as it then lies whatever step was left out.
    if (lastStep_.isValid() && lastStep_.elapsed() < kPageStepMs) return;
    lastStep_.start();
    update();
    if (outer_ && outer_->isVisible()) outer_->update();
}

void KavloModalHost::closeWith(const QVariant& value) {
    if (closing_) return;
    closing_ = true;
    value_ = value;
    if (!isVisible()) {
        finish();
        return;
    }
    const bool wasRunning = animation_->state() == QAbstractAnimation::Running;
    if (content_) {
        if (!wasRunning) snapshot_ = kavlo::snapshotOf(content_);
        content_->hide();
        // An exit that turns an entrance back keeps the entrance's picture.
        if (!wasRunning || backdrop_.isNull()) takeBackdrop();
    }
    if (!wasRunning) lastStep_.invalidate();
    if (!wasRunning) animation_->setCurrentTime(animation_->duration());
    animation_->setDirection(QAbstractAnimation::Backward);
    if (!wasRunning) animation_->start();
}

void KavloModalHost::closeNow() {
    if (finished_) return;
    closing_ = true;
    value_ = QVariant();
    animation_->stop();
    snapshot_ = QPixmap();
    dropBackdrop();
    hide();
    finish();
}

bool KavloModalHost::openAgain() {
    if (!finished_ || !over_ || !content_) return false;
    finished_ = false;
    closing_ = false;
    entered_ = false;
    value_ = QVariant();
    snapshot_ = QPixmap();
    returnFocus_ = QApplication::focusWidget();
    content_->hide();
    openedAgain_ = true;
    setResult(0);
    return true;
}

void KavloModalHost::finish() {
    if (finished_) return;
    finished_ = true;
    dropBackdrop();
    if (outer_) outer_->hide();
    QDialog::done(value_.isValid() ? QDialog::Accepted : QDialog::Rejected);
}

void KavloModalHost::returnFocus() {
    // The page's content was hidden as it closed, and the toolkit passed its focus on to whatever
    // came next in the window's chain, often a screen under the page beneath: keys (Escape, Tab)
    // then reached nothing the user sees. The focus goes back where it was when the page opened,
    // unless it has already gone into a page opened since.
    auto openPageOf = [](QWidget* w) -> KavloModalHost* {
        for (KavloModalHost* host = of(w); host; host = of(host->parentWidget())) {
            if (!host->closing_ && !host->finished_) return host;
        }
        return nullptr;
    };
    QWidget* back = returnFocus_;
    if (back && (back == this || isAncestorOf(back) || !back->isVisible() || !back->isEnabled())) back = nullptr;
    QWidget* focus = QApplication::focusWidget();
    const bool lost = !focus || focus == this || isAncestorOf(focus) || !focus->isVisible();
    if (back) {
        KavloModalHost* beneath = openPageOf(back);
        if (lost || (beneath && openPageOf(focus) == nullptr)) back->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!lost) return;
    // The control that had the focus is gone: the page it lay on takes the keys.
    if (KavloModalHost* beneath = owner_ ? openPageOf(owner_) : nullptr) beneath->setFocus(Qt::OtherFocusReason);
}

void KavloModalHost::paintEvent(QPaintEvent*) {
    if (picturing_) return;
    QPainter p(this);
    const qreal t = progress();
    if (!backdrop_.isNull()) p.drawPixmap(-mapTo(window(), QPoint(0, 0)), backdrop_);
    if (barrier_.alpha() > 0) {
        QColor b = barrier_;
        b.setAlphaF(static_cast<float>(barrier_.alphaF() * t));
        p.fillRect(rect(), b);
    }
    if (!snapshot_.isNull() && content_ && kind_ == Kind::sidePanel) {
        p.drawPixmap(slid(contentGeometry()).topLeft(), snapshot_);
    } else if (!snapshot_.isNull() && content_) {
        // Fades in, grows from 0.96 and rises from 2 % of its height below its place.
        const QRect r = contentGeometry();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(t);
        const qreal scale = 0.96 + 0.04 * t;
        const QPointF c = QRectF(r).center();
        p.translate(c.x(), c.y() + 0.02 * r.height() * (1 - t));
        p.scale(scale, scale);
        p.translate(-c.x(), -c.y());
        p.drawPixmap(r.topLeft(), snapshot_);
    }
}

void KavloModalHost::mousePressEvent(QMouseEvent* e) {
    // Presses inside the content that no control took bubble up here: they are not on the barrier.
    if (content_ && content_->isVisible() && content_->geometry().contains(e->position().toPoint())) {
        e->accept();
        return;
    }
    tapBarrier();
    e->accept();
}

void KavloModalHost::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        closeWith({});
        return;
    }
    QDialog::keyPressEvent(e);
}

bool KavloModalHost::event(QEvent* e) {
    // The content asks for a new size (an error line shown, a field revealed): the page follows
    // its content instead of cutting it, once it has entered (the entrance lays it out itself).
    if (e->type() == QEvent::LayoutRequest && content_ && entered_ && !closing_) layoutContent();
    // A side panel lies at the end edge: after a switch of language it moves to the new end edge
    // at once, not when it is next opened.
    if (e->type() == QEvent::LayoutDirectionChange && content_ && !finished_) layoutContent();
    return QDialog::event(e);
}

bool KavloModalHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == over_ && event->type() == QEvent::Resize) {
        setGeometry(over_->rect());
        layoutContent();
        placeOuterBarrier();
    }
    if (!backdrop_.isNull() && (watched == over_ || (over_ && watched == over_->window())) &&
        event->type() == QEvent::Resize) {
        // The picture no longer fits: the live window is painted until the next step takes it again.
        dropBackdrop();
        backdropStale_ = true;
    }
    if (outer_ && (watched == over_ || watched == outer_->parentWidget()) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeOuterBarrier();
    }
    return QDialog::eventFilter(watched, event);
}

bool KavloModalHost::focusNextPrevChild(bool next) {
    // Tab cycles inside the page.
    QList<QWidget*> chain;
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) chain << w;
    }
    if (chain.isEmpty()) return true;
    // Keep the visual focus order of the page's own chain.
    QList<QWidget*> ordered;
    QWidget* start = chain.first();
    QWidget* w = start;
    do {
        if (chain.contains(w) && !ordered.contains(w)) ordered << w;
        w = w->nextInFocusChain();
    } while (w && w != start && ordered.size() < chain.size() && ordered.size() < 1000);
    if (ordered.size() < chain.size()) ordered = chain;
    int i = ordered.indexOf(QApplication::focusWidget());
    i = i < 0 ? 0 : (i + (next ? 1 : -1) + ordered.size()) % ordered.size();
    ordered[i]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void closeKavloModal(QWidget* inside, const QVariant& value) {
    if (KavloModalHost* host = KavloModalHost::of(inside)) host->closeWith(value);
}

QCoro::Task<QVariant> runKavloModal(KavloModalHost* host) {
    if (!host) co_return QVariant();
    if (!host->over() || host->finished()) {
        // Opened from nothing (no owner), or its owner went before it could show.
        delete host;
        co_return QVariant();
    }
    QPointer<KavloModalHost> guard(host);
    KavloModalWatcher watcher;
    QObject::connect(host, &QDialog::finished, &watcher, [&watcher, host] {
        if (watcher.ended) return;
        watcher.value = host->value();
        watcher.ended = true;
        emit watcher.done();
    });
    QObject::connect(host, &QObject::destroyed, &watcher, [&watcher] {
        if (watcher.ended) return;
        watcher.ended = true;
        emit watcher.done();
    });
    host->open();
    co_await qCoro(&watcher, &KavloModalWatcher::done);
    // A kept page may be opened again before this resumes (the end is told through a queued call):
    // that opening is left alone.
    if (guard && guard->finished()) {
        guard->hide();
        if (!guard->keptWhenClosed()) {
            guard->deleteLater();
        } else if (QWidget* focus = QApplication::focusWidget(); focus && guard->isAncestorOf(focus)) {
            // A page closed at once leaves the focus on a control inside it (hiding moved it along
            // the page's chain): a kept page gives it up as a deleted one does, and opens again
            // with the focus in its first entry.
            focus->clearFocus();
        }
    }
    co_return watcher.value;
}
