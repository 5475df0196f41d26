/*
 * Filters the key presses of a search field and its result list, so that the two act as one
 * control. Both widgets send their events through one filter, which branches on the watched widget
 * and either consumes the key or lets it go on to the widget. Rows are reported by number through
 * callbacks, and the filter keeps no state beyond its pointers and callbacks.
 */
#include "shop/ui/search_results_keys.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

namespace kavlo::shop {

SearchResultsKeys::SearchResultsKeys(QLineEdit* field, QAbstractItemView* results, std::function<void(int)> choose,
                                     std::function<void()> clear, QObject* parent)
    : QObject(parent), field_(field), results_(results), choose_(std::move(choose)), clear_(std::move(clear)) {
    field->installEventFilter(this);
    results->installEventFilter(this);
}

// isHidden() tells whether the list itself was hidden, so a list left filled but hidden counts as
// having no results.
bool SearchResultsKeys::hasResults() const {
    return results_ && results_->model() && results_->model()->rowCount() > 0 && !results_->isHidden();
}

bool SearchResultsKeys::eventFilter(QObject* watched, QEvent* event) {
    // The guarded pointers turn null when a widget is destroyed, and then keys pass through
    // untouched.
    if (event->type() != QEvent::KeyPress || !field_ || !results_) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == field_) {
        if (key->key() == Qt::Key_Down && hasResults()) {
            results_->setFocus(Qt::TabFocusReason);
            results_->setCurrentIndex(results_->model()->index(0, 0));
            return true;
        }
        if (enter && key->modifiers() == Qt::NoModifier && hasResults()) {
            choose_(0);
            return true;
        }
        if (key->key() == Qt::Key_Escape && !field_->text().isEmpty()) {
            clear_();
            return true;
        }
    } else if (watched == results_) {
        const QModelIndex current = results_->currentIndex();
        if (enter && current.isValid()) {
            choose_(current.row());
            return true;
        }
        // Up on row 0 or with no current row leaves the list; on row 3 it falls through and the
        // list moves to row 2 itself.
        if (key->key() == Qt::Key_Escape || (key->key() == Qt::Key_Up && (!current.isValid() || current.row() == 0))) {
            field_->setFocus(Qt::BacktabFocusReason);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kavlo::shop
