#include "widgets/first_paint.h"

#include <QCoro/QCoroTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace first_paint {

namespace {

// Ends the wait (the timer, restarted with no delay) once the watched window has painted: the
// timer fires after the paint's turn, when the frame has gone to the screen.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* window, QTimer* timer) : window_(window), timer_(timer) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted_ && watched == window_ && event->type() == QEvent::Paint) {
            painted_ = true;
            timer_->start(0);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
    QTimer* timer_;
    bool painted_ = false;
};

}  // namespace

QCoro::Task<> after(QWidget* window, std::chrono::milliseconds limit) {
    if (!window) co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(limit);
    PaintWatch watch(window, &timer);
    co_await timer;
}

}  // namespace first_paint
