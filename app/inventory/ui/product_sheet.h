#pragma once
// The product sheet: a new product or an edit of one, its checks and its save (the product save
// use case). Shown as a kit dialog; closes with true once the product is stored.

#include "inventory/core/inventory_write.h"
#include "inventory/core/product_save.h"

#include "stock/ui/product_dialogs.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AppFolders;
class Clock;
class FileDialogs;
class KavloField;
class KavloButton;
class QCheckBox;
class QLabel;

namespace kavlo::stock {
class CatalogMultiPicker;
}

namespace kavlo::inventory {

struct ProductSheetInputs {
    QString language = QStringLiteral("ar");
    std::function<InventoryServices()> services;
    std::optional<Json> product;  // the product edited, as shown; none: a new one
    QString barcode;              // a new product's scanned barcode
    bool canSeeCost = true;       // the buy price field is masked for the employee
    QString documentsDir;         // the picture kept there
    // Picks a picture and keeps a copy of it in the documents folder (at most 600 x 600): the
    // copy's path, or none when nothing was picked.
    std::function<QCoro::Task<std::optional<QString>>()> pickPicture;
    // The live catalogues (the chips shown when there are any) and a new product's preset one.
    std::vector<Json> catalogs;
    QString presetCatalog;
    // The live shelves (by name) and the product's shelf now; none: no shelf control.
    std::function<std::vector<Json>()> shelves;
    std::optional<QString> shelfId;
};

class ProductSheet : public QWidget {
    Q_OBJECT
public:
    explicit ProductSheet(ProductSheetInputs inputs, QWidget* parent = nullptr);
    // The actions no dialog took (a sheet made on its own) go with the sheet.
    ~ProductSheet() override;

    // What the sheet would save now.
    ProductSaveRequest request() const;
    // Runs the save; true when stored (the sheet's dialog then closes).
    QCoro::Task<bool> save();

    // The dialog's title and its action bar (cancel, save), which the sheet's dialog shows.
    QString title() const;
    QList<QWidget*> actions() const;

    KavloField* nameField() const { return name_; }
    KavloField* barcodeField() const { return barcode_; }
    KavloField* countField() const { return count_; }
    KavloField* buyField() const { return buy_; }
    KavloField* sellField() const { return sell_; }
    QString lastError() const { return lastError_; }
    // The picture's file name as it will be stored ("" none).
    QString imageFile() const { return imageFile_; }
    QCoro::Task<> pickPicture();
    void removePicture();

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
    QString imageFile_;
    bool imageTouched_ = false;
    QLabel* picture_ = nullptr;
    QWidget* unpick_ = nullptr;
    qint64 initialCount_ = 0;
    bool countTyped_ = false;
    bool saving_ = false;
    QString lastError_;
    std::optional<stock::SheetActions> actions_;
    QSet<QString> catalogIds_;  // the catalogues ticked
    stock::CatalogMultiPicker* catalogPicker_ = nullptr;
    void showCatalogChips();
    stock::ShelfField* shelfButton_ = nullptr;

public:
    // The shelf control (null without shelves): "shelf_none" first in its menu, then the live shelves.
    stock::ShelfField* shelfButton() const { return shelfButton_; }
};

// The file dialog for a picture, then a copy of at most 600 x 600 at quality 80 kept in the
// documents folder as "product_img_<ms>.<ext>"; its path, or none.
QCoro::Task<std::optional<QString>> pickProductPicture(FileDialogs& dialogs, const AppFolders& folders, const Clock& clock);

// Opens the sheet as a dialog over `context`; true when the product was stored.
QCoro::Task<bool> showProductSheet(QWidget* context, ProductSheetInputs inputs);

}  // namespace kavlo::inventory
