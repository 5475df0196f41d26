#pragma once
// The product sheet: a new product or an edit of one, its checks and its save (the product save
// use case). Shown as a kit dialog; closes with true once the product is stored.

#include "inventory/core/inventory_write.h"
#include "inventory/core/product_save.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class KavloField;
class KavloButton;
class QCheckBox;
class QLabel;

namespace kavlo::inventory {

struct ProductSheetInputs {
    QString language = QStringLiteral("ar");
    std::function<InventoryServices()> services;
    std::optional<Json> product;  // the product edited, as shown; none: a new one
    QString barcode;              // a new product's scanned barcode
    bool canSeeCost = true;       // the buy price field is masked for the employee
    QString documentsDir;         // the picture kept there
};

class ProductSheet : public QWidget {
    Q_OBJECT
public:
    explicit ProductSheet(ProductSheetInputs inputs, QWidget* parent = nullptr);

    // What the sheet would save now.
    ProductSaveRequest request() const;
    // Runs the save; true when stored (the sheet's dialog then closes).
    QCoro::Task<bool> save();

    KavloField* nameField() const { return name_; }
    KavloField* barcodeField() const { return barcode_; }
    KavloField* countField() const { return count_; }
    KavloField* buyField() const { return buy_; }
    KavloField* sellField() const { return sell_; }
    QString lastError() const { return lastError_; }

private:
    QString t(const char* key) const;
    void showError(ProductField field, const QString& text);

    ProductSheetInputs in_;
    KavloField* name_ = nullptr;
    KavloField* barcode_ = nullptr;
    KavloField* unit_ = nullptr;
    KavloField* count_ = nullptr;
    KavloField* buy_ = nullptr;
    KavloField* sell_ = nullptr;
    KavloField* sell2_ = nullptr;
    KavloField* sell3_ = nullptr;
    KavloField* low_ = nullptr;
    KavloField* packName_ = nullptr;
    KavloField* packFactor_ = nullptr;
    KavloField* packPrice_ = nullptr;
    KavloField* expiry_ = nullptr;
    KavloField* batch_ = nullptr;
    QCheckBox* track_ = nullptr;
    qint64 initialCount_ = 0;
    bool countTyped_ = false;
    bool saving_ = false;
    QString lastError_;
};

// Opens the sheet as a dialog over `context`; true when the product was stored.
QCoro::Task<bool> showProductSheet(QWidget* context, ProductSheetInputs inputs);

}  // namespace kavlo::inventory
