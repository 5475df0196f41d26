#pragma once
// The product sheet's save: the sheet's own checks on what was typed (name, stock count, pack
// rows, prices), then, over the products read again, the unique name and barcode rules, the new
// on-hand figure, the record written in place of its row (or appended), the stock move and the
// lots moved with it; products, lots and moves are stored in one change.
//
// A recount writes "quantity" = sold + counted and never touches "sold". An untouched count keeps
// the stored on-hand figure, so sales made elsewhere while the sheet was open are not undone. The
// lots move by the units the save moved on hand (StockBatchStore::followOnHand), so an untouched
// count leaves them as they are, even while they do not yet hold a sale another device made.

#include "inventory/core/inventory_write.h"
#include "inventory/core/purchase_rules.h"
#include "stock/core/product_units.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavlo::stock {
class ShelfStore;
}

namespace kavlo::inventory {

// The sheet's texts as typed.
struct ProductForm {
    struct PackRow {
        QString name, factor, price, wholesale;
    };
    QString name;
    QString barcode;
    QString unit;
    QString buyPrice, sellPrice, sellPrice2, sellPrice3;
    QString lowStock;
    std::vector<PackRow> packs;
};

// Which part of the sheet a refusal belongs to.
enum class ProductField { none, name, stock, packs, prices, expiry, duplicate };

struct ProductFormCheck {
    bool ok = false;
    ProductField field = ProductField::none;
    InventoryMessage message;            // the first error, for a dialog or under its field
    std::vector<InventoryMessage> packErrors;  // one per pack row ("" key: no error)
    double buyPrice = 0;
    double sellPrice = 0;
    std::vector<stock::ProductPack> packs;
};

// The sheet's own checks. `counted` is the stock count's total (none: not a whole number);
// `baseName` names the base unit in the pack factor message.
ProductFormCheck checkProductForm(const ProductForm& form, std::optional<qint64> counted, const QString& baseName);

struct ProductSaveRequest {
    ProductForm form;
    QString storedName;           // trimmed name the sheet opened with; empty when adding
    QString storedId;             // that product's "id"; empty when it has none
    qint64 counted = 0;           // the count's total
    bool countTyped = false;      // a stock field was typed in
    qint64 initialCount = 0;      // the count the sheet opened with (max(0, on hand))
    bool trackExpiry = false;
    QString expiry;               // the chosen expiry date
    QString batchNumber;
    QString imageFile;            // the picture's file name in the documents folder; empty: none
    std::optional<QString> shelfId;  // a live shelf, or none
    // Catalogues: written only when the sheet showed live ones (or had a preset).
    bool catalogsShown = false;
    QSet<QString> liveCatalogIds;
    QStringList selectedCatalogs;
};

struct ProductSaveResult {
    InventoryOutcome outcome = InventoryOutcome::ignored;
    ProductField field = ProductField::none;
    InventoryMessage message;
    std::optional<std::size_t> index;  // the row written
};

// Checks and writes the product into `products` (lots and moves of `services`) without storing.
// Nothing changes when it refuses.
ProductSaveResult applyProductSave(RecordList& products, InventoryServices& services, const ProductSaveRequest& request);

// The whole save: reload, apply and write in one change. `stillShown` is asked after the reload.
QCoro::Task<ProductSaveResult> saveProduct(InventoryServices services, ProductSaveRequest request,
                                           std::function<bool()> stillShown = {});

// A bare product made from the purchase order editor for a name the list does not hold: name,
// expiry tracking on, the prices and the reorder level; stock comes with the receipt.
struct OrderProductForm {
    QString name, buyPrice, sellPrice, sellPrice2, sellPrice3, lowStock;
};
struct OrderProductResult {
    InventoryOutcome outcome = InventoryOutcome::ignored;  // ignored: a blank name
    InventoryMessage message;
    QString name;          // the product the order line is for
    bool existed = false;  // a row of that name (letter case aside, the trash included) was there
    Json record;           // the product as written
};
// Nothing is written for an existing name: the line goes to that product.
OrderProductResult applyOrderProduct(RecordList& products, InventoryServices& services, const OrderProductForm& form);
QCoro::Task<OrderProductResult> addProductFromOrder(InventoryServices services, OrderProductForm form,
                                                    std::function<bool()> stillShown = {});

// Moves the product (found again by id, else by trimmed name, live rows first) to the trash:
// "status" "deleted" with who and when; stock, lots and catalogues stay. Ignored when it is gone
// or already deleted.
QCoro::Task<InventoryOutcome> trashProduct(InventoryServices services, QString id, QString name, QString by,
                                           std::function<bool()> stillShown = {});

// Puts the products (each found again by id, else by trimmed name, live rows first; one not found
// is skipped) into the catalogue, or takes them out of it; "done" when one changed.
struct ProductKey {
    QString id;
    QString name;
};
QCoro::Task<InventoryOutcome> setCatalogMembership(InventoryServices services, std::vector<ProductKey> products,
                                                   QString catalogId, bool add, std::function<bool()> stillShown = {});

// Products that still carry an old free-text "shelfLocation" (and no "shelfId") are placed on the
// live shelf of that name, made when there is none; the shelves are saved first, then the
// products. "ignored" when no product needed it. `shelves` is the asking screen's: it is not
// touched once `stillShown` says the screen went.
QCoro::Task<InventoryOutcome> moveLegacyShelves(InventoryServices services, stock::ShelfStore& shelves,
                                                std::function<bool()> stillShown = {});

// The picture of a product as a file of the documents folder: only a bare file name is taken (an
// absolute, UNC or ".." path from another device is ignored); empty when there is none.
QString productImageFile(const Json& product, const QString& documentsDir);
// The text stored in "imagePath" for a picture kept in the documents folder: its file name.
QString storedImageName(const QString& path);

}  // namespace kavlo::inventory
