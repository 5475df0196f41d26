#pragma once
// The free-line dialog: a line that is not a product of the inventory (a service, an item sold
// without stock), with its name, price, quantity and optional unit cost. The name field suggests
// the remembered names (FreeItemsBook) and each suggestion can be forgotten. The sale editor, the
// quote editor and the cash desk open it; it returns the line (InvoiceLines::free) or nothing.
// FreeLineButton opens it in the editors; FreeLineBadge marks a free line in line lists.

#include "ui/kavlo_button.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class Clock;
class KavloField;
namespace kavlo::books {
class Books;
}
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kavlo::stock {

struct FreeLineDialogInputs {
    QString language;
    QString currency;  // shown beside the price and the cost
    // Reads the remembered items; a throw leaves the dialog without suggestions.
    std::function<std::vector<Json>()> loadItems;
    // Forgets one remembered item by id (stored at once); a throw keeps it and shows the failure.
    std::function<void(const QString&)> forgetItem;

    // Inputs that read and forget the remembered items of the books.
    static FreeLineDialogInputs ofBooks(books::Books& books, QString language, QString currency);
};

// The dialog's content.
class FreeLineForm : public QWidget {
    Q_OBJECT
public:
    explicit FreeLineForm(FreeLineDialogInputs inputs, QWidget* parent = nullptr);
    ~FreeLineForm() override;

    KavloField* nameField() const { return name_; }
    KavloField* priceField() const { return price_; }
    KavloField* quantityField() const { return quantity_; }
    KavloField* costField() const { return cost_; }
    KavloButton* addButton() const { return add_; }
    KavloButton* cancelButton() const { return cancel_; }
    // The message of the last failed check or failed action ("" when none shows).
    QString messageText() const;
    // The names of the suggestions shown, in order.
    QStringList suggestionNames() const;
    // The row of the i-th suggestion and its forget button.
    QWidget* suggestionRow(int i) const;
    QWidget* forgetButton(int i) const;
    // Reads the remembered items now (the dialog starts this right after it opens).
    void loadItems();
    bool itemsLoaded() const { return loaded_; }
    // Puts a suggestion's name, price and cost into the fields, as a tap on its row does.
    void pick(int i);
    // Forgets a suggestion, as its close button does.
    void forget(int i);
    // The line, or nothing when a check failed (its message then shows).
    std::optional<Json> submit();

signals:
    void accepted(const Json& line);
    void cancelled();

private:
    void refreshSuggestions();
    void showMessage(const QString& text);

    FreeLineDialogInputs inputs_;
    std::vector<Json> items_;
    std::vector<Json> shown_;
    bool loaded_ = false;
    KavloField* name_;
    KavloField* price_;
    KavloField* quantity_;
    KavloField* cost_;
    QWidget* suggestions_;
    QVBoxLayout* suggestionRows_;
    std::vector<QWidget*> rows_;
    std::vector<QWidget*> forgetButtons_;
    QLabel* message_;
    // The actions go to the dialog's action bar; a form shown on its own owns them.
    QPointer<KavloButton> add_;
    QPointer<KavloButton> cancel_;
};

// The free line, or nothing when cancelled (also by a click outside).
QCoro::Task<std::optional<Json>> showFreeLineDialog(QWidget* context, FreeLineDialogInputs inputs);

// The amount text a suggestion puts into a field: a whole value without decimals, any other value
// in its shortest exact form.
QString freeLineAmountText(double value);

// The editors' button that opens the dialog.
class FreeLineButton : public KavloButton {
    Q_OBJECT
public:
    FreeLineButton(QString language, std::function<void()> onPressed, QWidget* parent = nullptr);
};

// The tag under the name of a free line.
class FreeLineBadge : public QWidget {
    Q_OBJECT
public:
    explicit FreeLineBadge(QString language, QWidget* parent = nullptr);
    QString text() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* label_;
};

}  // namespace kavlo::stock
