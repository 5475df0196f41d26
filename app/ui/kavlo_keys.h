#pragma once
// Keyboard rules every tappable kit control shares.

class QKeyEvent;
class QWidget;

namespace kavlo {

// Enter, Return or Space without modifiers (the keypad's Enter counts): what taps a control that
// has the focus.
bool isActivationKey(const QKeyEvent* e);

// A control that can be tapped is reached with Tab (a click leaves the focus where it was); one
// that cannot is not. A focus rule the screen set otherwise stays.
void followTapFocus(QWidget* control, bool tappable);

}  // namespace kavlo
