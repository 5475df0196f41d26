#pragma once
// The small values that cross the cash desk's data source: what a cashier may sell, the lines of
// a sale or a return, the cashier's earlier invoices and totals, the customers as the desk shows
// them, and why a sale or a return was refused.

#include "utils/json_util.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavlo::cashdesk {

// How much of a sale the customer pays now.
enum class SellerPayStatus { paid, partial, debt };
// The means of payment, recorded beside the payment box.
enum class SellerPayMethod { cash, card };

QString payStatusName(SellerPayStatus status);

struct SellerProduct {
    QString key;   // the shop: the product's name (lots and lines name it)
    QString code;  // "code", else "barcode" when the record has no "code"
    QString name;
    double price = 0;   // retail, per base unit
    double price2 = 0;  // wholesale, the retail price when none
    double price3 = 0;  // third price, the retail price when none
    double available = 0;  // stock in minus stock out; may be negative or fractional
    Json raw;              // the stored product record (units, packs, shelf)
    std::optional<QString> shelf;
};

// One line of a sale, of a return being prepared, or of an earlier invoice.
struct SellerSaleLine {
    QString key;  // "" for a free line
    QString code;
    QString name;
    double qty = 0;    // base units
    double price = 0;  // per base unit
    double maxQty = 0;
    QString unit;
    int factor = 1;  // base units per chosen unit
    std::optional<double> unitPrice;
    bool tracked = true;
    std::optional<double> cost;  // a free line's unit cost

    static constexpr double kFreeLineMax = 1000000000.0;

    bool isPack() const { return factor >= 2 && unitPrice.has_value(); }
    double unitQty() const { return isPack() ? qty / factor : qty; }
    double total() const { return isPack() ? unitQty() * *unitPrice : qty * price; }
    // The pack fields of a stored invoice line: "unit" alone, or "unit", "unitQty", "unitPrice",
    // "factor" on a pack line.
    Json unitFields() const;
    void setUnitPrice(double x);
};

struct SellerInvoiceLite {
    QString id;
    QString invoiceName;
    QString date;
    std::vector<SellerSaleLine> items;  // maxQty: what is left to return (sold minus returned)
    QString docNo;
};

struct SellerDayTotals {
    double cash = 0;
    double card = 0;
    double debt = 0;
    double returns = 0;
    int count = 0;
    bool operator==(const SellerDayTotals&) const = default;
};

struct SellerCustomerLite {
    QString name;
    QString phone;
    double balance = 0;  // positive: the customer owes the shop
    QString docNo;
};

struct SellerBrand {
    QString logo;  // a path inside the documents folder, or ""
    QString name;
};

// Why a sale was not recorded. Nothing was written in any case.
struct SaleRefusal {
    enum class Kind {
        noLines,         // the cart is empty
        badQuantity,     // a quantity or price that is not a finite number above 0 (or a price below 0)
        badPaid,         // a partial payment that is not strictly between 0 and the total
        insufficientStock,  // `items`: "key (available/needed)" or "key (expiry: sellable/needed)"
        expiryBlocked,   // `items`: "name (sellable)" per expiry-tracked product its unexpired dated stock
                         // does not cover (the institution's desk)
        creditConflict,  // the customer's name is empty, ambiguous or another party's
        refusedByData,   // the stored data refused the write (a record changed on another device, an
                         // account name made ambiguous): read again and retry
        writeFailed,     // the store could not write: nothing written, retry
    };
    Kind kind = Kind::writeFailed;
    QStringList items;
    bool operator==(const SaleRefusal&) const = default;
};

// Why a return was not recorded. Nothing was written in any case.
struct ReturnRefusal {
    enum class Kind {
        nothingToReturn,  // no line with a quantity above 0
        badQuantity,      // not a finite whole number above 0
        saleMissing,      // the sale is no longer in the books
        aboveSold,        // `items`: the lines asked above what was sold minus what was returned
        refusedByData,
        writeFailed,
    };
    Kind kind = Kind::writeFailed;
    QStringList items;
    bool operator==(const ReturnRefusal&) const = default;
};

}  // namespace kavlo::cashdesk

namespace kavlo::cashdesk {
// An amount as the desk shows it: a whole number (halves away from zero), a blank, the currency.
QString deskAmount(double amount, const QString& currency);
}  // namespace kavlo::cashdesk
