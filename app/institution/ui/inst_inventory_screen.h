#pragma once
// The institution's inventory: four figures on the stock (the buy side masked for a role that may
// not see costs), the search, the catalogue bar with the open catalogue's header, and the live
// products with their number, stock state, prices, shelf and expiry line; the product sheet (new,
// edit), the trash, the shelves and the expiry report.
//
// The list is read and shaped away from the window (readInventory on a worker over the stored texts
// of one moment) and shown through a model behind KavloTable, never a widget per row; on opening its
// first screenful is shaped and shown ahead of the whole list. A keystroke only filters the prepared
// rows. Every write (a product saved or deleted, a catalogue membership)
// is a use case of institution/core awaited inside kavlo::guarded, after which the list is read again.

#include "institution/core/inst_inventory_view.h"
#include "storage/record_list.h"

#include <QAbstractTableModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class Clock;
class KavloTable;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace kavlo::books {
class Books;
}

namespace kavlo::stock {
class CatalogBarPanel;
class ShelfStore;
}

namespace kavlo::institution {

struct InstInventoryInputs {
    books::Books* books = nullptr;
    const Clock* clock = nullptr;
    QString language = QStringLiteral("ar");
    QString currency;
    bool canSeeCost = true;  // owner and supervisor: buy prices and what follows from them
    // Who is stamped on a delete ("owner" for the owner, else the user's name) and on an edit
    // ("" for the owner, else the user's name).
    QString deleteActor;
    QString editActor;
};

// The rows shown: positions in the view's rows, filtered.
class InstInventoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { number, name, code, sell, buy, shelf, expiry, quantity, count };
    InstInventoryModel(const InstInventoryInputs& inputs, QObject* parent = nullptr);
    // The rows and the positions that pass the filter.
    void show(const InventoryView* view, std::vector<std::size_t> positions);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const InventoryRow* rowAt(int row) const;

    // A row's texts as the list writes them.
    QString expiryText(const InventoryRow& row) const;
    QString quantityText(const InventoryRow& row) const;

private:
    const InstInventoryInputs& in_;
    const InventoryView* view_ = nullptr;
    std::vector<std::size_t> positions_;
};

class InstInventoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit InstInventoryScreen(InstInventoryInputs inputs, QWidget* parent = nullptr);
    ~InstInventoryScreen() override;

    // Reads everything again (the products, lots and side table on a worker) and redraws.
    QCoro::Task<> load();
    bool loaded() const { return loaded_; }
    void setQuery(const QString& query);
    void setCatalogFilter(const QString& filter);
    QString catalogFilter() const { return filter_; }
    const InventoryView& view() const { return view_; }
    InstInventoryModel* model() const { return model_; }
    // The figures as shown: count, sell value, buy value (or the mask), expected profit (or the mask).
    QStringList figureTexts() const { return figureTexts_; }

    QCoro::Task<> addProduct(QString presetCatalog = {});
    QCoro::Task<> editProduct(QString productId);
    QCoro::Task<> deleteProduct(QString productId);
    QCoro::Task<> rowActions(QString productId);
    QCoro::Task<> openExpiryReport();
    QCoro::Task<> openShelves();

    QCoro::Task<> newCatalog();
    QCoro::Task<> renameCatalog();
    QCoro::Task<> deleteCatalog();
    QCoro::Task<> addIntoCatalog();
    QCoro::Task<> removeFromCatalog(QString productId);

private:
    QString t(const char* key) const;
    void refilter();
    void rebuildFigures();
    void rebuildCatalogBar();
    const Json* openCatalog() const;
    bool catalogTaken(const QString& name, const QString& except = {}) const;
    bool saveCatalogs();
    const InventoryRow* rowOf(const QString& productId) const;
    QCoro::Task<> moreMenu();

    InstInventoryInputs in_;
    std::unique_ptr<stock::ShelfStore> shelves_;
    InventoryView view_;
    RecordList catalogs_;
    QSet<QString> liveCatalogIds_;
    QString filter_ = QStringLiteral("*");
    QString query_;
    bool loaded_ = false;
    int loading_ = 0;  // the latest load; an older one's answer is dropped
    QStringList figureTexts_;
    QStackedLayout* stack_ = nullptr;
    QWidget* figures_ = nullptr;
    QVBoxLayout* figuresHost_ = nullptr;
    stock::CatalogBarPanel* catalogPanel_ = nullptr;
    InstInventoryModel* model_ = nullptr;
    KavloTable* table_ = nullptr;
};

}  // namespace kavlo::institution
