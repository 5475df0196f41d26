#pragma once
// The sale editor: one shop sale put together from products found by text, catalogue or barcode,
// from free lines, with retail or wholesale pricing and a customer; quantities and prices are
// corrected line by line and the running total shows. The state of the sale and its commit are
// SaleEditorState's and the payment dialog's; the screen asks, calls and shows.
//
// Every line of the invoice gets an editor key of its own, never stored, so two free lines of one
// name each keep their own quantity field.

#include "navigation/leave_guard.h"
#include "storage/record_list.h"
#include "payments/core/payment_boxes.h"
#include "shop/core/sale_commit.h"
#include "shop/core/sale_lines.h"
#include "shop/core/sale_state.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class QTimer;
class KavloField;
namespace kavlo::books {
class Books;
}
class LocalStore;
class Preferences;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QVBoxLayout;
class SerialPorts;

namespace kavlo::stock {
class CatalogFilterBar;
class ProductStorageLocation;
class StockBatchStore;
}  // namespace kavlo::stock

namespace kavlo::shop {

class InvoiceExportService;
class SalesScreen;
class SaleResultsModel;
class SalePaymentSheet;

struct SalesScreenInputs {
    QString language;
    QString currency;     // the editor's own currency input (the add sheet, the free-line dialog)
    QString appCurrency;  // the app's currency setting (results and total)
    TextMap* shopInfo = nullptr;
    // Saves the keys "sales", "inventory", "customers" (the module root's callback).
    std::function<void()> save;
    // Saves the key "shop".
    std::function<void()> saveShop;

    // Where the screen reaches beyond its lists.
    stock::ProductStorageLocation* shelves = nullptr;
    // The lots: what a product tracking expiry has for sale (none: its on hand).
    const stock::StockBatchStore* lots = nullptr;
    const Clock* clock = nullptr;  // the wedge scanner's timing
    SerialPorts* serialPorts = nullptr;
    Preferences* preferences = nullptr;
    InvoiceExportService* exporter = nullptr;

    // The sale commit over the editor's state (the module's steps and services); the save tool and
    // the leave question's save open the payment dialog with it.
    std::function<std::unique_ptr<SaleCommit>(SaleEditorState&)> makeCommit;
    books::Books* books = nullptr;  // catalogues, remembered free lines, the payment box picker's bank accounts
    // Replaces the payment dialog (a test's stand-in).
    std::function<void(SalesScreen&)> saveInvoice;
    // Awaited before the payment dialog opens: the customers its name field suggests from are
    // parsed on workers first (none: they are walked as they stand).
    std::function<QCoro::Task<>()> customersReady;
    // The mode bar and customer choice, and the shop header (null: not shown).
    std::function<QWidget*(SalesScreen&)> modeBar;
    std::function<QWidget*(SalesScreen&)> shopHeader;
    // The shop branding sheet of the settings tool.
    std::function<void(SalesScreen&)> shopSettings;
    // Closes the editor (pops its page); none: the nearest navigator is popped.
    std::function<void()> close;
};

// The sale being built, taken from an editor to go on in another one (the same tab built again
// in a new language or theme).
struct SaleEditorDraft {
    std::unique_ptr<SaleEditorState> state;
    QString query;
};

class SalesScreen : public QWidget, public LeaveGuard {
    Q_OBJECT
public:
    SalesScreen(SaleEditorOpening opening, SalesScreenInputs inputs, QWidget* parent = nullptr);
    // Goes on with the sale of another editor.
    SalesScreen(SaleEditorDraft draft, SalesScreenInputs inputs, QWidget* parent = nullptr);
    ~SalesScreen() override;

    // Hands the sale over to another editor: this one closes its pages, hides and draws no more.
    // Not while a save runs or waits for its retry (`mayHandOver`).
    SaleEditorDraft releaseDraft();
    bool mayHandOver() const;

    // Leaving: a clean editor may go; a changed one asks keep editing / discard / save.
    bool mayLeave() const override;
    QCoro::Task<bool> confirmLeave() override;

    SaleEditorState& state() { return *state_; }
    bool hasState() const { return state_ != nullptr; }
    const SalesScreenInputs& inputs() const { return in_; }
    const QString& language() const { return in_.language; }

    // Draws the screen again from the state (after any change of the lines, the mode or the customer).
    void redraw();
    // Draws the screen again after the shared products changed (the shop's change, a pull's
    // reload): the search and the catalogue counts read every product anew. A redraw alone does
    // not, so a scan or a quantity typed costs no walk of a busy shop's products.
    void productsChanged();
    // How many times the search or the catalogue counts read every product (the first search and
    // count, a reload, a write that added, removed or moved products); a write that changed
    // products where they stand is followed row by row.
    int productWalks() const { return productWalks_; }

    // The product search: the products listed for the query and the catalogue filter.
    std::vector<std::size_t> results() const;
    // The units of a product for sale now (the lots' rule: expired and undated units of a product
    // that tracks expiry are not), as the results show them as remaining.
    qint64 sellableOf(const Json& product) const;
    // What a line of the product may hold: those, and an edited sale's own units again.
    qint64 availableToSell(const Json& product) const;
    QString query() const { return query_; }
    void setQuery(const QString& text);

    // The line operations (the row controls and the scan path call them).
    void applyQty(std::size_t index, qint64 requested);
    QCoro::Task<> editPrice(std::size_t index);
    QCoro::Task<> confirmRemoveItem(std::size_t index);
    QCoro::Task<> showStockWarning(StockWarning warning);
    QCoro::Task<> scanForSale();
    void addScannedCode(const QString& code);
    void addToInvoice(const Json& product);
    QCoro::Task<> showAddToInvoiceSheet(std::size_t productIndex);
    QCoro::Task<> addFreeLine();
    // The save tool: the payment dialog, which runs the commit; then what follows a saved sale.
    QCoro::Task<> saveInvoice();
    // The "delete" tool: no lines, no customer, retail.
    void clearInvoice();
    // After a committed new sale: the post-save dialog (when an exporter is given), then the editor
    // closes when it was opened for a customer.
    QCoro::Task<> afterNewSaleSaved(Json sale);
    // The back action: closes a clean editor, asks about a changed one.
    QCoro::Task<> requestLeave();
    void closeEditor();

    // For tests and the walk: the parts as drawn.
    KavloField* searchField() const { return search_; }
    QListView* resultsView() const { return resultsView_; }
    QWidget* lineRow(std::size_t index) const;
    QLineEdit* quantityField(std::size_t index) const;
    QList<QWidget*> toolButtons() const;
    QWidget* totalBar() const { return totalBar_; }
    QWidget* columnHeader() const { return columnHeader_; }
    QWidget* emptyPlaceholder() const { return empty_; }
    QString totalText() const;
    std::size_t quantityFieldCount() const { return qtyFields_.size(); }
    stock::CatalogFilterBar* catalogBar() const { return catalogBar_; }
    const std::vector<Json>& catalogs() const { return catalogs_; }
    void reloadCatalogs();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTitleBar();
    // "sales", or for an edit the invoice's number after "edit_invoice".
    QString titleText() const;
    QWidget* buildBody();
    QWidget* buildResults();
    void rebuildToolStrip();
    void refreshResults();
    void refreshLines();
    void refreshChrome();
    void syncKeys();
    std::optional<std::size_t> indexOfKey(quint64 key) const;
    // The quantity field of a line: made on first need, its text corrected to the line's quantity.
    QLineEdit* qtyFieldFor(quint64 key, qint64 unitQty, QWidget* row);
    void onQtyEntered(quint64 key);
    // Applies every quantity field whose whole number is not its line's quantity; false when one
    // was beyond the stock (brought down to it, the warning shown).
    bool applyTypedQuantities();
    void onBooksChanged(const QStringList& keys);
    void clearSearch();

    void build();

    SalesScreenInputs in_;
    std::unique_ptr<SaleEditorState> state_;
    QString query_;
    std::vector<Json> catalogs_;

    // One editor key per line, beside the state's lines.
    std::vector<quint64> keys_;
    quint64 nextKey_ = 1;
    std::map<quint64, QPointer<QLineEdit>> qtyFields_;
    std::map<quint64, QPointer<QWidget>> rows_;
    bool applyingQty_ = false;  // a quantity field's leave is being applied

    QWidget* body_ = nullptr;
    QWidget* strip_ = nullptr;
    QWidget* stripHolder_ = nullptr;
    bool stripHasLines_ = false;
    KavloField* search_ = nullptr;
    stock::CatalogFilterBar* catalogBar_ = nullptr;
    QWidget* resultsPanel_ = nullptr;
    QListView* resultsView_ = nullptr;
    SaleResultsModel* resultsModel_ = nullptr;
    QWidget* modeBar_ = nullptr;
    QWidget* shopHeader_ = nullptr;
    QWidget* columnHeader_ = nullptr;
    QScrollArea* linesArea_ = nullptr;
    QVBoxLayout* linesLayout_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* totalBar_ = nullptr;
    QLabel* totalLabel_ = nullptr;
    std::vector<std::size_t> shownResults_;
    // The results of a scanner's keys, searched once its burst ends (see buildBody).
    QTimer* searchLater_ = nullptr;
    qint64 lastTypedUs_ = 0;  // the clock's time of the search's last typed key
    bool burstKey_ = false;  // the key being typed came within a burst
    // What the search compares of each product, made once for the products as they stand (a
    // scanner types a code's 13 digits in a burst: each keystroke searched 20,000 products'
    // records, about 80 ms held a code). Made again at the next search after a redraw, which
    // every change of the shared lists brings.
    struct SearchKey {
        ProductSearchText text;
        bool shown = false;  // a record, not deleted
    };
    static SearchKey searchKeyOf(const Json& product);
    mutable std::vector<SearchKey> searchKeys_;
    mutable const Json* searchKeysOf_ = nullptr;  // the rows they were made of
    // The search keys and catalogue parts made again for the products a write changed in place
    // (the books' row log since `productsSeen_`); false when they are to be made anew.
    bool followProducts();
    std::uint64_t productsSeen_ = 0;
    mutable int productWalks_ = 0;
    // The last search's query (trimmed, lower-cased), filter and catalogues, and what it found:
    // made again with the search keys, so it never outlives the products it was found among.
    struct Narrowing {
        QString query;
        QString filter;
        int catalogs = 0;
        std::vector<std::size_t> found;
    };
    mutable std::optional<Narrowing> narrowing_;
    QMetaObject::Connection remoteConnection_;
    QMetaObject::Connection focusConnection_;
    std::unique_ptr<SaleCommit> commit_;
    // The payment dialog, kept from one sale to the next.
    std::unique_ptr<SalePaymentSheet> paymentSheet_;
    QPointer<QWidget> lastFocus_;
    int catalogsVersion_ = 0;
    QString catalogBarKey_;
    // What the catalogue counts depend on in the products: each product's part, their sum, and the
    // key of both (`productsChanged` follows the products written).
    std::optional<std::size_t> productCountsKey_;
    std::vector<std::size_t> catalogParts_;
    std::size_t catalogPartsSum_ = 0;
    const Json* catalogPartsOf_ = nullptr;
    std::vector<payments::BankAccount> banks_;
};

}  // namespace kavlo::shop
