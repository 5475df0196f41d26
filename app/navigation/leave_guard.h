#pragma once
// A page that may hold work not yet saved (a sale being typed): the frame around it asks it before
// the page goes with its tab or its window. The question and its answers are the page's own.

#include <QCoro/QCoroTask>
#include <QList>

class QWidget;

class LeaveGuard {
public:
    virtual ~LeaveGuard() = default;
    // Nothing would be lost: the page may go without a question.
    virtual bool mayLeave() const = 0;
    // Asks the person what to do with the work; completes with true once the page may go (the
    // work was saved or given up), false when it stays.
    virtual QCoro::Task<bool> confirmLeave() = 0;

    // The guards of the pages inside `root` (root included) that would lose work now.
    static QList<LeaveGuard*> unsavedIn(QWidget* root);
};
