#pragma once
// The sale editor's state apart from its widgets: the invoice lines, retail or wholesale pricing,
// the chosen customer, what an edited sale held before this edit, and the fingerprint that tells
// whether anything the user can change has changed since the editor opened.
//
// The lists are the module root's shared lists, held by reference and changed in place; the state
// never copies them. A chosen customer is kept as a copy of its map (with its id ensured in the
// shared list), so a refill of the shared customers list cannot leave it dangling.

#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

class Clock;

namespace kavlo::shop {

// Whole quantities summed per product name, in the order the names were first seen.
class NameTotals {
public:
    void add(const QString& name, qint64 qty);
    qint64 of(const QString& name) const;
    bool contains(const QString& name) const { return totals_.count(name) != 0; }
    const QStringList& names() const { return order_; }
    bool empty() const { return order_.isEmpty(); }

private:
    QStringList order_;
    std::map<QString, qint64> totals_;
};

// How the editor is opened: for a new sale (optionally for a customer) or to edit the sale at an
// index of the shared sales list.
struct SaleEditorOpening {
    RecordList& inventory;
    RecordList& sales;
    RecordList& customers;
    RecordList* suppliers = nullptr;       // none when opened from the invoices list
    const Json* initialParty = nullptr;    // the customer (its map in the shared list gets an id)
    std::optional<std::size_t> editIndex;  // a position in the sales list
};

class SaleEditorState {
public:
    // The state as the editor starts: the initial party chosen (and its mode), or, for an edit
    // index inside the sales list, the edited sale's lines taken back with what they held.
    SaleEditorState(const SaleEditorOpening& opening, const Clock* clock = nullptr);

    RecordList& inventory;
    RecordList& sales;
    RecordList& customers;
    RecordList* suppliers;
    std::optional<Json> initialParty;
    std::optional<std::size_t> editIndex;

    std::vector<Json> lines;
    bool wholesale = false;
    std::optional<Json> selectedCustomer;
    NameTotals oldQty;                  // edit: the edited sale's stock units per product
    std::map<QString, Json> oldLots;    // edit: the allocations of those lines per product (a list)
    bool saving = false;
    std::optional<Json> editedSale;     // edit: the sale as it was when the editor opened
    QString initialFingerprint;
    QString catalogFilter = QStringLiteral("*");

    bool isEdit() const { return editedSale.has_value(); }

    // The units of a product this invoice may hold: its stock ("quantity" - "sold") plus what the
    // edited sale already holds; only the latter when no product bears the name.
    qint64 availableFor(const QString& name) const;
    // The first product of the shared list with exactly that name.
    Json* productNamed(const QString& name);
    const Json* productNamed(const QString& name) const;

    // Changes whenever the mode, the customer or any line's content changes; only equality counts.
    QString fingerprint() const;
    bool isDirty() const { return fingerprint() != initialFingerprint; }

    // The sum of the lines' totals.
    double total() const;

    // Retail or wholesale: every stock line whose product is found is priced again at the list
    // price of the new mode in its own unit; other lines and all quantities stay.
    void setWholesale(bool value);
    // A customer chosen in the picker (a map of the shared list): becomes the selected customer,
    // and the mode follows its type when it differs.
    void pickCustomer(Json& customer);
    void clearCustomer() { selectedCustomer.reset(); }
    // After a committed new sale: no lines, no customer, retail.
    void resetAfterSale();
    // A catalogue filter naming no live catalogue falls back to all products.
    void keepLiveCatalogFilter(const QStringList& liveIds);

    // Whether a customer is a wholesale customer ("type" "wholesale").
    static bool isWholesaleCustomer(const Json& customer);
    // The customers the picker offers for a query: not deleted, in stored order; with a query,
    // those whose lower-cased "name", a blank and "phone" contain it in lower case.
    static std::vector<const Json*> customerChoices(const std::vector<Json>& customers, const QString& query);

private:
    const Clock* clock_;
};

}  // namespace kavlo::shop
