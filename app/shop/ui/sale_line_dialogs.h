#pragma once
// The small dialogs around one invoice line of the sale editor: the unit price, the remove
// question and the red stock warning. They change no line; the editor applies what they answer.

#include "shop/core/sale_lines.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QWidget>

#include <optional>

class KavloButton;
class KavloField;
class QLineEdit;

namespace kavlo::shop {

// The price dialog's content: one field prefilled with the unit price as a plain decimal.
class LinePriceForm : public QWidget {
    Q_OBJECT
public:
    LinePriceForm(QString language, double unitPrice, QWidget* parent = nullptr);
    KavloField* field() const { return field_; }
    KavloButton* saveButton() const { return save_; }
    KavloButton* cancelButton() const { return cancel_; }
    // "save": the typed price (a decimal comma reads as a point), or none after showing
    // "price_invalid" on red; the dialog then stays open.
    std::optional<double> submit();

signals:
    void accepted(double price);
    void cancelled();

private:
    QString language_;
    KavloField* field_;
    KavloButton* save_;
    KavloButton* cancel_;
};

// The price typed in the dialog, or none when cancelled (also by a click outside).
QCoro::Task<std::optional<double>> showLinePriceDialog(QWidget* context, QString language, double unitPrice);

// The remove question (SaleLines::removeQuestion): true only for the red delete.
QCoro::Task<bool> confirmRemoveLine(QWidget* context, QString language, QString name);

// The question when a changed editor is left: keep editing (also a click outside or the close
// button), discard (red), or save (the payment dialog).
enum class LeaveAnswer { keepEditing, discard, save };
QCoro::Task<LeaveAnswer> askLeaveChangedSale(QWidget* context, QString language, bool edit);

// "not_enough_stock" with the name and the quantity.
QString stockWarningText(const QString& language, const StockWarning& warning);
// The red warning; completes when it is closed.
QCoro::Task<> showStockWarning(QWidget* context, QString language, StockWarning warning);

}  // namespace kavlo::shop
