/*
 * Collects the pages in a widget tree that hold unsaved work, cross-casting each widget to
 * LeaveGuard, the root first.
 */
#include "navigation/leave_guard.h"

#include <QList>
#include <QWidget>

QList<LeaveGuard*> LeaveGuard::unsavedIn(QWidget* root) {
    QList<LeaveGuard*> out;
    if (!root) return out;
    QList<QWidget*> all{root};
    all += root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (auto* guard = dynamic_cast<LeaveGuard*>(w); guard && !guard->mayLeave()) out << guard;
    }
    return out;
}
