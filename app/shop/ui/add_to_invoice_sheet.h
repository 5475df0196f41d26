#pragma once
// The sale editor's add sheet: how much of a tapped product to sell, in which unit and at which
// price. The choices live in AddSheet (shop/core/add_sheet.h); this view draws them, and adding
// writes the line into the invoice's lines it was given.

#include "shop/core/add_sheet.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

class KavloButton;
class KavloChoiceChip;
class KavloField;
class QLabel;
class QHBoxLayout;

namespace kavlo::shop {

class AddToInvoiceSheetView : public QWidget {
    Q_OBJECT
public:
    AddToInvoiceSheetView(QString language, QString currency, AddSheet sheet, std::vector<Json>& lines,
                          QWidget* parent = nullptr);

    const AddSheet& sheet() const { return sheet_; }
    QString remainingText() const;
    QList<KavloChoiceChip*> unitChips() const { return unitChips_; }
    QList<KavloChoiceChip*> priceChips() const { return priceChips_; }
    KavloField* priceField() const { return price_; }
    KavloField* quantityField() const { return quantity_; }
    KavloButton* addButton() const { return add_; }
    QString errorText() const;

    // The add button: writes the line and reports `added`, or shows why not (a stock warning over
    // the sheet, "price_invalid" in it, nothing for a quantity below 1).
    void add();

signals:
    void added();

protected:
    void showEvent(QShowEvent*) override;
    // Escape closes the sheet and adds nothing (the desktop's sheets keep Escape to themselves).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();
    void focusQuantity();

    QString language_;
    QString currency_;
    AddSheet sheet_;
    std::vector<Json>& lines_;
    QWidget* unitsRow_ = nullptr;
    QHBoxLayout* unitsLayout_ = nullptr;
    QHBoxLayout* optionsLayout_ = nullptr;
    QList<KavloChoiceChip*> unitChips_;
    QList<KavloChoiceChip*> priceChips_;
    KavloField* price_ = nullptr;
    KavloField* quantity_ = nullptr;
    QLabel* quantityLabel_ = nullptr;
    QLabel* error_ = nullptr;
    KavloButton* add_ = nullptr;
};

// Opens the sheet over the editor; true when a line was added or grown.
QCoro::Task<bool> showAddToInvoiceSheet(QWidget* context, QString language, QString currency, AddSheet sheet,
                                        std::vector<Json>& lines);

}  // namespace kavlo::shop
