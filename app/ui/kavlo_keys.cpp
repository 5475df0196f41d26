/*
 * Decides which key presses count as a tap and keeps Tab reachability in step with it.
 */
#include "ui/kavlo_keys.h"

#include <QKeyEvent>
#include <QWidget>

namespace kavlo {

bool isActivationKey(const QKeyEvent* e) {
    if ((e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
}

void followTapFocus(QWidget* control, bool tappable) {
    // Only NoFocus and TabFocus are swapped for each other, so a StrongFocus control keeps its
    // policy.
    if (tappable && control->focusPolicy() == Qt::NoFocus) control->setFocusPolicy(Qt::TabFocus);
    else if (!tappable && control->focusPolicy() == Qt::TabFocus) control->setFocusPolicy(Qt::NoFocus);
}

}  // namespace kavlo
