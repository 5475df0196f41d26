#pragma once
// The keyboard of a product search over its list of results, one for the sale editor and the quote
// editor: Down from the field goes to the first result, Enter in the field takes the first result,
// Enter in the list takes the current row, Up from the first row or Escape goes back to the field
// as typed, and Escape in a field that holds text empties it.

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractItemView;
class QLineEdit;

namespace kavlo::shop {

class SearchResultsKeys : public QObject {
public:
    // `choose` is given the row taken; `clear` empties the search.
    SearchResultsKeys(QLineEdit* field, QAbstractItemView* results, std::function<void(int row)> choose,
                      std::function<void()> clear, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool hasResults() const;

    QPointer<QLineEdit> field_;
    QPointer<QAbstractItemView> results_;
    std::function<void(int)> choose_;
    std::function<void()> clear_;
};

}  // namespace kavlo::shop
