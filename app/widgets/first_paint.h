#pragma once
// The window's first frame comes before the start-up's work the user does not see on it. Before
// its first paint the window is blank on the screen (or not there at all); what runs on the UI
// thread in the meantime delays it: the secure store's first read loads its libraries and opens an
// encrypted session (10-20 ms), the window's icon is drawn in seven sizes and sent to the display
// server (10-20 ms).

#include <QCoro/QCoroTask>

#include <chrono>

class QWidget;

namespace first_paint {

// Completes on the turn of the event loop after `window`'s next paint, or once `limit` has passed
// without one (a window that is not shown, a start minimised), or at once without a window. A
// window destroyed meanwhile ends the wait at the limit.
QCoro::Task<> after(QWidget* window, std::chrono::milliseconds limit);

}  // namespace first_paint
