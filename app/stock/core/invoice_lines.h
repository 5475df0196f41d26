#pragma once
// The lines of sales, quotes and cash-desk sales (one map per line in a record's "items"):
// "name", "qty" (base units, whole), "price" (one base unit), "total", then on pack lines "unit",
// "unitQty", "unitPrice", "factor" (ProductUnits::lineFields); "tracked" false on a free line;
// "cost", "lots", "maxQty", "costWas" as the sale's flows write them.
//
// A free line is a line that is not a product of the inventory (a service, an item sold without
// stock): it changes no stock. InvoiceLines builds one and tells lines apart; checkFreeLine reads
// what a person typed into the free-line dialog.

#include "utils/json_util.h"
#include "utils/result.h"

#include <QString>

#include <array>
#include <optional>

namespace kavlo::stock {

class InvoiceLines {
public:
    InvoiceLines() = delete;

    // {"name", "qty", "price", "total" = qty x price, "tracked": false, then "cost" when given}.
    static Json free(const QString& name, qint64 quantity, double price, std::optional<double> cost);
    // False exactly when "tracked" is false; a missing or any other value is a stock line.
    static bool isTracked(const Json& line);
    // The line's key inside an editor: a stock line's "name"; a free line's name behind the
    // character 0 and "free:", so it never meets a product line of the same name.
    static QString keyOf(const Json& line);

    // The keys that make a line's content for the sale editor's unchanged-lines test.
    static constexpr std::array<const char*, 8> kContentKeys{"name", "qty", "price", "total", "unit", "unitQty", "unitPrice",
                                                             "factor"};
    // A saved line as an editor takes it back: "name", "price", "qty", "total", and "unit",
    // "unitQty", "unitPrice", "factor", "tracked", "cost" when present and not null; "lots" and
    // "costWas" stay behind (a new commit writes them again).
    static Json forEditing(const Json& line);
};

// What a person typed into the free-line dialog.
struct FreeLineDraft {
    QString name;
    QString price;
    QString quantity;
    QString cost;
};

// The first check a draft fails, in the order they are made.
enum class FreeLineProblem { nameRequired, priceInvalid, quantityInvalid, costInvalid };

// The free line of a draft, or its first problem: a blank name; a price that is missing, not a
// finite number or below 0 (a decimal comma reads as a point); a quantity that is not a whole
// number of 1 or more; a cost that is typed but not a finite number of 0 or more. A line whose
// total would not be a finite number is refused as an invalid price: it could not be stored.
Result<Json, FreeLineProblem> checkFreeLine(const FreeLineDraft& draft);

}  // namespace kavlo::stock
