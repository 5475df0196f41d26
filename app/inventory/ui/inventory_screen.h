#pragma once
// The shop's product list: the value cards, the search, the low-stock switch, the table of live
// products with their remaining stock and prices, and the ways to the product sheet (new, scanned
// barcode, edit) and to the trash. Adding, editing, scanning and deleting ask the inventory
// password first; the hide-prices switch ("inv_hide_prices", absent: hidden) and the role decide
// which money figures show. The rows are a model behind KavloTable, filtered in the model.

#include "inventory/core/inventory_view.h"
#include "inventory/core/inventory_write.h"
#include "inventory/core/product_save.h"
#include "inventory/ui/product_sheet.h"

#include <QAbstractTableModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class KavloTable;
class Preferences;
class QCheckBox;
class QVBoxLayout;

namespace kavlo::stock {
class StockBatchStore;
class CatalogBarPanel;
class CatalogFilterBar;
class ShelfStore;
}

namespace kavlo::inventory {

struct InventoryScreenInputs {
    QString language = QStringLiteral("ar");
    QString currency;
    bool canSeeCost = true;  // owner and supervisor
    // The shop's product list as it is now (the books' own list).
    std::function<const std::vector<Json>&()> products;
    const stock::StockBatchStore* lots = nullptr;
    std::function<InventoryServices()> services;
    Preferences* preferences = nullptr;  // "inv_hide_prices"
    // Protected actions ask this first (the inventory password); none: allowed.
    std::function<QCoro::Task<bool>(QWidget* context)> unlock;
    // The audit name stamped on a product moved to the trash.
    QString auditName;
    QString documentsDir;
    std::function<QCoro::Task<std::optional<QString>>()> pickPicture;  // the product sheet's picture
    bool lowStockOnly = false;
    // Opens the new product's sheet once the list is shown (the dashboard's "add product").
    bool openNewProduct = false;
    // The stock screens of one product (lots) and of the shop (moves, expiry, shelves), when the
    // program has them; none: their entries are not offered.
    std::function<void(const QString& productName)> openLots;
    // The shop's stock screens on one page; none: the "more" menu is not offered.
    enum class StockPage { ledger = 1, expiry = 2, shelves = 3 };
    std::function<void(StockPage page)> openStock;
    const Clock* clock = nullptr;  // stamps catalogue records
    stock::ShelfStore* shelves = nullptr;  // the shop's shelves, for the product sheet
    // The wedge scanner's last code, when a scanner is attached: an add through the wedge.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context)> scan;
};

// The rows of the product list: positions in the product list, filtered.
class ProductRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { number, name, remaining, buy, sell, count };
    ProductRowsModel(const InventoryScreenInputs& inputs, QObject* parent = nullptr);
    void setFilter(const InventoryFilter& filter, bool hidePrices);
    // Refilters over the list as it is now.
    void refresh();
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    std::size_t productAt(int row) const { return rows_[std::size_t(row)]; }

private:
    const InventoryScreenInputs& in_;
    InventoryFilter filter_;
    bool hidePrices_ = true;
    std::vector<std::size_t> rows_;
};

class InventoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit InventoryScreen(InventoryScreenInputs inputs, QWidget* parent = nullptr);

    // The lists changed: cards and rows again, the search and switches kept.
    void refresh();
    void setQuery(const QString& query);
    void setHidePrices(bool hide);
    bool hidePrices() const { return hidePrices_; }
    ProductRowsModel* model() const { return model_; }
    // The summary cards' texts as shown: items, value at cost (or the mask), value at retail.
    QStringList cardTexts() const;

    // `catalogId`: a new product of the open catalogue (the password was asked already).
    QCoro::Task<> addProduct(QString barcode = {}, QString catalogId = {});
    QCoro::Task<> editProduct(std::size_t index);
    QCoro::Task<> deleteProduct(std::size_t index);
    QCoro::Task<> scanBarcode();
    QCoro::Task<> rowActions(std::size_t index);

    // Catalogues: the filter ("*", "-" or an id), the live ones, and their changes (each behind
    // the password).
    void setCatalogFilter(const QString& filter);
    QString catalogFilter() const { return filter_.catalog; }
    const std::vector<Json>& catalogs() const { return catalogs_.rows.view(); }
    void loadCatalogs();
    QCoro::Task<> newCatalog();
    QCoro::Task<> renameCatalog();
    QCoro::Task<> deleteCatalog();
    QCoro::Task<> addIntoCatalog();
    QCoro::Task<> removeFromCatalog(std::size_t index);
    QCoro::Task<> moreMenu();
    // Products with an old free-text shelf are placed on the shelf of that name.
    QCoro::Task<> moveOldShelfTexts();
    stock::CatalogFilterBar* catalogBar() const;

private:
    QString t(const char* key) const;
    QCoro::Task<bool> unlocked();
    void rebuildCards();
    void rebuildCatalogBar();
    void withShelves(ProductSheetInputs& sheet, const std::optional<Json>& product);
    const Json* openCatalog() const;
    // True when a live catalogue other than `except` has the name's key.
    bool catalogTaken(const QString& name, const QString& except = {}) const;
    bool saveCatalogs();
    QCoro::Task<> changeMembership(std::vector<ProductKey> products, QString catalogId, bool add);

    InventoryScreenInputs in_;
    InventoryFilter filter_;
    bool hidePrices_ = true;
    ProductRowsModel* model_ = nullptr;
    KavloTable* table_ = nullptr;
    QWidget* cards_ = nullptr;
    QVBoxLayout* cardsHost_ = nullptr;
    QWidget* lowChip_ = nullptr;
    QStringList cardTexts_;
    RecordList catalogs_;
    stock::CatalogBarPanel* catalogPanel_ = nullptr;
};

}  // namespace kavlo::inventory
