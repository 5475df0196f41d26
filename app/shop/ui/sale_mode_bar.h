#pragma once
// The sale editor's mode bar: retail or wholesale pricing for the whole invoice, the customer the
// sale is for (picked among the existing customers), and the button that forgets the customer.
// Choosing a wholesale customer switches the invoice to wholesale, a retail one back to retail;
// a switch prices every stock line again at the list price of the mode.

#include "shop/core/sale_state.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class KavloButton;
class KavloField;
class KavloIconButton;
class KavloSegmented;
class QScrollArea;
class QVBoxLayout;

namespace kavlo::shop {

class SaleModeBar : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        SaleEditorState* editor = nullptr;
        QString lang;
        // After every change of the mode, the customer or the lines' prices: the editor redraws.
        std::function<void()> onChanged;
    };
    explicit SaleModeBar(Inputs inputs, QWidget* parent = nullptr);

    // Shows the editor's mode and customer again (after the editor changed them itself).
    void refresh();

    KavloSegmented* modeSwitch() const { return mode_; }
    KavloButton* customerButton() const { return customer_; }
    KavloIconButton* clearButton() const { return clear_; }

    void setWholesale(bool wholesale);
    // Opens the picker and applies the choice while the bar is still shown.
    QCoro::Task<> pickCustomer();

private:
    Inputs in_;
    KavloSegmented* mode_ = nullptr;
    KavloButton* customer_ = nullptr;
    KavloIconButton* clear_ = nullptr;
};

// The picker's content: a search field and the customers it finds; a tap closes the sheet with the
// customer's position in the list.
class CustomerPickerSheet : public QWidget {
    Q_OBJECT
public:
    CustomerPickerSheet(const std::vector<Json>& customers, QString lang, QWidget* parent = nullptr);
    KavloField* searchField() const { return search_; }
    // The positions shown now, in order: the rows are made a page at a time as the list scrolls
    // to its end (a shop's thousands of customers would hold the window while their rows are made).
    const std::vector<std::size_t>& shown() const { return shown_; }
    // How many customers the query matches, shown or not yet.
    std::size_t matchCount() const { return matches_.size(); }
    // Makes the next page of rows.
    void showMore();
    void choose(int row);

    // Wide enough for a name and its phone; as tall as its rows, at most 70 % of the window.
    QSize sizeHint() const override;

private:
    void showMatches(const QString& query);
    const std::vector<Json>& customers_;
    QString lang_;
    KavloField* search_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    std::vector<std::size_t> matches_;
    std::vector<std::size_t> shown_;
};

}  // namespace kavlo::shop
