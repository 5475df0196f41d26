#include "ui/redraw_when_shown.h"

#include <QEvent>
#include <QWidget>

namespace kavlo {

RedrawWhenShown::RedrawWhenShown(QWidget* screen, std::function<void()> redraw)
    : QObject(screen), screen_(screen), redraw_(std::move(redraw)) {
    screen_->installEventFilter(this);
}

void RedrawWhenShown::request() {
    if (!screen_->isVisible()) {
        pending_ = true;
        return;
    }
    pending_ = false;
    redraw_();
}

bool RedrawWhenShown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == screen_ && event->type() == QEvent::Show && pending_) {
        pending_ = false;
        redraw_();
    }
    return false;
}

}  // namespace kavlo
