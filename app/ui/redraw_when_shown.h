#pragma once
// A screen that walks many records to redraw (a year of sales, every customer) does it only while
// it is in sight: a change heard while its tab is hidden is redrawn when the screen shows again.

#include <QObject>

#include <functional>

class QWidget;

namespace kavlo {

class RedrawWhenShown : public QObject {
public:
    // Watches `screen` (and is owned by it); `redraw` runs on the screen's thread.
    RedrawWhenShown(QWidget* screen, std::function<void()> redraw);

    // Redraws now when the screen is visible, else at its next show.
    void request();
    // The screen redrew on its own: nothing waits for the next show.
    void cancel() { pending_ = false; }
    bool pending() const { return pending_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* screen_;
    std::function<void()> redraw_;
    bool pending_ = false;
};

}  // namespace kavlo
