#pragma once
// The modal pages of the kit: a layer over a screen (or the whole window) with a dimming barrier
// and one piece of content, entering and leaving with an animation. Dialogs, side panels, the
// compact options picker and the small alerts are all opened this way, with open() and awaited,
// never with a nested exec() loop.
//
// Where a page opens: over the nearest ancestor of the calling widget that carries the dynamic
// property "kavloNavigator" = true (a navigation stack marks its own widget so), or over the window
// when there is none; "root" pages always cover the window.
//
// A page belongs to the widget that opened it (its owner): when the owner is destroyed, or its
// screen is taken off the root (`closePagesOf`), the page closes at once, without animation, and
// its awaiting coroutine gets no value. Pages opened from inside a page close with it the same way.
//
// A lock (`KavloCover`) lies over every page of its window whatever the page is parented to; pages
// under it take no input until it is lifted. Pages opened from inside the lock stay over it.

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QVariantAnimation>

class KavloModalHost : public QDialog {
    Q_OBJECT
public:
    enum class Kind {
        dialog,  // centred, fades and scales in (180 ms), the barrier does not close it
        sidePanel,  // at the end edge (left in right-to-left), slides in (240 ms), the barrier closes it
        popup,  // placed by the caller, no dimming, a click outside closes it
        alert,  // centred like a dialog, the barrier closes it
    };

    // Over which widget a page goes: the nearest navigation stack of its owner, or the window.
    enum class Layer { nearestStack, window };

    // A page opened from `owner` (the page's owner: it closes when the owner goes); it lies over
    // `targetFor(owner, layer == Layer::window)`.
    KavloModalHost(QWidget* owner, Kind kind, Layer layer = Layer::nearestStack);

    // Where a page opened from `context` goes.
    static QWidget* targetFor(QWidget* context, bool root);
    // The first enabled text entry of a page in its Tab order (null when none): the focus goes
    // there when the page has entered.
    static QWidget* firstTextEntry(QWidget* content);
    // The page `inside` belongs to, or null.
    static KavloModalHost* of(QWidget* inside);
    // Closes at once every page of the window of `screen` that was opened from inside `screen` or
    // lies inside it (the root calls it when it takes a screen off for good).
    static void closePagesOf(QWidget* screen);
    // A page (open and shown) or a lock lies over `widget`: one of its window that `widget` is not
    // inside. A screen holds its own keys (a scanner, its shortcuts) meanwhile.
    static bool openOver(const QWidget* widget);

    QWidget* owner() const { return owner_; }
    QWidget* over() const { return over_; }

    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    Kind kind() const { return kind_; }
    void setBarrierColor(const QColor& color) { barrier_ = color; }
    // A popup whose barrier does not close it is a modal sheet: its barrier then covers the rest of
    // the window too (the sidebar beside its stack), as a dialog's does.
    void setBarrierDismisses(bool on);
    void setDuration(int ms);
    // A popup's box in host coordinates (the caller places it).
    void setPopupGeometry(const QRect& rect);

    // Plays the exit and closes the page with `value` (an invalid QVariant means no value).
    void closeWith(const QVariant& value = {});
    // Closes the page at once, without the exit animation and without a value.
    void closeNow();
    // A page kept when it closes (hidden, not deleted by runKavloModal) can be opened again with
    // its content as it was left: a dialog made of many controls is then built once, not at every
    // opening. Its opener deletes it.
    void setKeptWhenClosed(bool on) { keptWhenClosed_ = on; }
    bool keptWhenClosed() const { return keptWhenClosed_; }
    // Makes a kept page that has closed ready for runKavloModal again (the focus goes back to where
    // it is now); false when it cannot be (not closed, or its stack or content is gone).
    bool openAgain();
    // The page has closed (its awaiting coroutine is resumed).
    bool finished() const { return finished_; }
    QVariant value() const { return value_; }
    bool closing() const { return closing_; }
    // 0..1 of the entrance.
    qreal progress() const;

    // The place of the content for the host's current size (for the tests and the layout).
    QRect contentGeometry() const;

    void reject() override { closeWith({}); }
    ~KavloModalHost() override;

    // The barrier's part outside the page's stack (the sidebar, the tab bar): null when the page
    // lies over the whole window.
    QWidget* outerBarrier() const { return outer_; }

signals:
    void barrierTapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent*) override;
    bool event(QEvent*) override;
    void hideEvent(QHideEvent*) override;
    void changeEvent(QEvent*) override;

private:
    friend class KavloOuterBarrier;
    void tapBarrier();
    void makeOuterBarrier();
    void placeOuterBarrier();
    void showOuterBarrier();
    // The page is open, shown and takes input: it keeps the focus inside itself.
    bool holdsInput() const;
    void keepFocus(QWidget* old, QWidget* now);
    void layoutContent();
    // `r` where a side panel stands at this step of its slide (other pages do not move).
    QRect slid(QRect r) const;
    // The window as it lies under the page, painted by the page and its outer barrier while they
    // move, instead of the window's widgets again for each step.
    void takeBackdrop();
    void dropBackdrop();
    void setOpaque(bool on);
    void startEntrance();
    void finishEntrance();
    void applyProgress();
    void finish();
    void returnFocus();

    Kind kind_;
    QPointer<QWidget> owner_;
    QPointer<QWidget> over_;
    QPointer<QWidget> returnFocus_;  // where the focus was when the page opened
    QPointer<QWidget> content_;
    QColor barrier_;
    bool barrierDismisses_ = false;
    QVariantAnimation* animation_;
    QPixmap snapshot_;
    QPixmap backdrop_;  // the window's picture while the page moves (see takeBackdrop)
    bool backdropStale_ = false;  // the window changed its size: pictured again at the next step
    bool picturing_ = false;  // the page and its outer barrier paint nothing
    QElapsedTimer lastStep_;  // since the last step of the move was painted
    QRect popupRect_;
    QVariant value_;
    bool closing_ = false;
    bool entered_ = false;
    bool finished_ = false;
    bool keptWhenClosed_ = false;
    bool openedAgain_ = false;  // its entrance measures the content again
    int openOrder_ = 0;
    QPointer<QWidget> outer_;
};

// Closes the page that `inside` belongs to with `value` (no-op outside a page).
void closeKavloModal(QWidget* inside, const QVariant& value = {});

// Opens `host` and completes with the value it closed with (invalid when none, also when the host,
// its owner or its screen went away). The host is deleted afterwards, unless it is kept when closed.
QCoro::Task<QVariant> runKavloModal(KavloModalHost* host);

// Internal: turns a page's end (or its destruction) into one signal a coroutine can await.
class KavloModalWatcher : public QObject {
    Q_OBJECT
public:
    QVariant value;
    bool ended = false;
signals:
    void done();
};
