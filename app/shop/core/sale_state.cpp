/*
 * Holds what a sale editor works on and answers what its screen asks: stock limits, totals, prices
 * by mode and whether something has changed. The constructor chooses the initial party, then takes
 * back an edited sale's lines, and fingerprints the result last, as isDirty compares against that.
 * Products and customers are looked up in the shared lists each time, while the chosen customer
 * and the edited sale are copies. Picking a customer can switch the mode, which prices the tracked
 * lines again.
 */
#include "shop/core/sale_state.h"

#include "models/audit.h"
#include "stock/core/invoice_lines.h"
#include "stock/core/product_units.h"
#include "stock/core/stock_batches.h"

#include <array>

namespace kavlo::shop {

using stock::InvoiceLines;
using stock::ProductUnits;

// try_emplace starts a new name at 0 and leaves a known one alone, so the name enters order_ once:
// adding 2 and then 3 for one name gives 5 and a single entry.
void NameTotals::add(const QString& name, qint64 qty) {
    auto [it, fresh] = totals_.try_emplace(name, 0);
    if (fresh) order_.push_back(name);
    it->second += qty;
}

// An unknown name reads as 0 without being inserted, so contains still tells it from a name whose
// sum is 0.
qint64 NameTotals::of(const QString& name) const {
    const auto it = totals_.find(name);
    return it == totals_.end() ? 0 : it->second;
}

namespace {

QString nameOf(const Json& line) { return json::text(line, "name"); }

}  // namespace

SaleEditorState::SaleEditorState(const SaleEditorOpening& opening, const Clock* clock)
    : inventory(opening.inventory),
      sales(opening.sales),
      customers(opening.customers),
      suppliers(opening.suppliers),
      editIndex(opening.editIndex),
      clock_(clock) {
    if (opening.initialParty && opening.initialParty->is_object()) {
        // The customer's own map in the shared list: the same map, or the one with its id.
        Json* shared = nullptr;
        const QString id = json::idOf(*opening.initialParty);
        const std::vector<Json>& all = customers.rows.view();
        for (std::size_t i = 0; i < all.size(); ++i) {
            // A party without an id can be matched only by address, so the caller must then pass
            // the map inside the shared list, not a copy.
            if (&all[i] == opening.initialParty || (!id.isEmpty() && json::idOf(all[i]) == id)) {
                shared = &customers.rows[i];
                break;
            }
        }
        Json copy = *opening.initialParty;
        if (shared) {
            // The id is ensured on the shared row before the copy is taken, so both carry the same
            // one. A party that is not in the list gets its id in the copy alone.
            Audit::ensureId(*shared, clock_);
            copy = *shared;
        } else {
            Audit::ensureId(copy, clock_);
        }
        initialParty = std::move(copy);
        selectedCustomer = initialParty;
        wholesale = isWholesaleCustomer(*initialParty);
    }
    if (editIndex && *editIndex < sales.size() && sales[*editIndex].is_object()) {
        editedSale = sales[*editIndex];
        const Json* items = json::field(*editedSale, "items");
        if (items && items->is_array()) {
            // A first pass over the lines gathers the old quantities and lots, because
            // availableFor in the second pass adds the whole old quantity. With quantity 10, sold
            // 4 and two lines of 2 and 3, both lines get maxQty 10 - 4 + 5 = 11; in a single pass
            // the first would get 8.
            for (const Json& line : *items) {
                if (!line.is_object() || !InvoiceLines::isTracked(line)) continue;
                const QString name = nameOf(line);
                oldQty.add(name, json::whole(line, "qty"));
                const Json* lots = json::field(line, "lots");
                if (lots && lots->is_array()) {
                    Json& kept = oldLots.try_emplace(name, Json::array()).first->second;
                    for (const Json& lot : *lots) kept.push_back(lot);
                }
            }
            for (const Json& line : *items) {
                if (!line.is_object()) continue;
                // Numbers as the editor works with them (a stored text or null reads as 0), the
                // stock limit after the total, then the unit, pack and cost fields as saved.
                const Json copied = InvoiceLines::forEditing(line);
                Json taken = Json::object();
                taken["name"] = json::str(nameOf(line));
                taken["price"] = json::number(line, "price");
                taken["qty"] = json::whole(line, "qty");
                taken["total"] = json::number(line, "total");
                if (InvoiceLines::isTracked(line)) taken["maxQty"] = availableFor(nameOf(line));
                // Keys already taken win over those of the copied line, so the name, the numbers
                // and the fresh maxQty above are not overwritten.
                for (auto it = copied.begin(); it != copied.end(); ++it)
                    if (!taken.contains(it.key())) taken[it.key()] = it.value();
                lines.push_back(std::move(taken));
            }
        }
        // The sale's own mode replaces the one an initial party has set, also when that means
        // going back to retail.
        wholesale = json::text(*editedSale, "saleMode") == QLatin1String("wholesale");
    } else {
        // An index outside the list, or one at something that is not a map, is forgotten, and the
        // editor then works as for a new sale.
        editIndex.reset();
    }
    initialFingerprint = fingerprint();
}

const Json* SaleEditorState::productNamed(const QString& name) const {
    for (const Json& product : inventory.rows)
        if (product.is_object() && nameOf(product) == name) return &product;
    return nullptr;
}

Json* SaleEditorState::productNamed(const QString& name) {
    // Found through the const view; only the product found is handed out for changing.
    const std::vector<Json>& products = inventory.rows.view();
    for (std::size_t i = 0; i < products.size(); ++i)
        if (products[i].is_object() && nameOf(products[i]) == name) return &inventory.rows[i];
    return nullptr;
}

qint64 SaleEditorState::availableFor(const QString& name) const {
    const qint64 old = oldQty.of(name);
    const Json* product = productNamed(name);
    if (!product) return old;
    return json::whole(*product, "quantity") - json::whole(*product, "sold") + old;
}

// A line's total and maxQty are not among the keys, so a new stock limit alone does not make the
// editor dirty. A missing key and a stored null read alike. Retail with no customer and no lines
// gives "r|".
QString SaleEditorState::fingerprint() const {
    static constexpr std::array<const char*, 9> kKeys{"name", "qty", "price", "unit", "unitQty",
                                                      "unitPrice", "factor", "tracked", "cost"};
    QString out = wholesale ? QStringLiteral("w") : QStringLiteral("r");
    out += u'|';
    if (selectedCustomer) {
        const QString id = json::idOf(*selectedCustomer);
        out += !id.isEmpty() ? id : json::text(*selectedCustomer, "name");
    }
    for (const Json& line : lines) {
        out += u'|';
        for (const char* key : kKeys) {
            const Json* value = line.is_object() ? json::field(line, key) : nullptr;
            out += value ? QString::fromStdString(json::dump(*value)) : QStringLiteral("null");
            out += u';';
        }
    }
    return out;
}

double SaleEditorState::total() const {
    double sum = 0;
    for (const Json& line : lines) sum += json::number(line, "total");
    return sum;
}

void SaleEditorState::setWholesale(bool value) {
    wholesale = value;
    for (Json& line : lines) {
        if (!line.is_object() || !InvoiceLines::isTracked(line)) continue;
        const Json* product = productNamed(nameOf(line));
        if (!product) continue;
        // A missing, zero or negative factor counts as 1.
        const qint64 factor = std::max<qint64>(1, json::whole(line, "factor"));
        const std::vector<stock::SaleUnit> units = ProductUnits::units(*product);
        if (units.empty()) continue;
        // The first unit stands in when the product no longer has a unit with the line's factor.
        stock::SaleUnit unit = units.front();
        for (const stock::SaleUnit& u : units) {
            if (u.factor == factor) {
                unit = u;
                break;
            }
        }
        // The quantity is read from the line in its own unit and the price comes from the product,
        // so a price typed by hand is replaced. The new fields are laid over a copy of the line,
        // which keeps its other keys.
        const Json fields =
            ProductUnits::lineFields(unit, ProductUnits::unitQtyOf(line), ProductUnits::priceFor(*product, unit, value));
        Json repriced = line;
        for (auto it = fields.begin(); it != fields.end(); ++it) repriced[it.key()] = it.value();
        line = std::move(repriced);
    }
}

bool SaleEditorState::isWholesaleCustomer(const Json& customer) {
    return json::text(customer, "type") == QLatin1String("wholesale");
}

void SaleEditorState::pickCustomer(Json& customer) {
    Audit::ensureId(customer, clock_);
    selectedCustomer = customer;
    const bool customerWholesale = isWholesaleCustomer(customer);
    // When the mode already fits, setWholesale is not called, so prices typed by hand survive the
    // choice of a customer.
    if (customerWholesale != wholesale) setWholesale(customerWholesale);
}

// The opening fingerprint stays as it was: an editor opened empty, in retail and without a
// customer is clean again here, both fingerprints being "r|".
void SaleEditorState::resetAfterSale() {
    lines.clear();
    selectedCustomer.reset();
    wholesale = false;
}

void SaleEditorState::keepLiveCatalogFilter(const QStringList& liveIds) {
    // These two values are not looked up among the ids, so they stay even when no catalogue is
    // live.
    if (catalogFilter == QLatin1String("*") || catalogFilter == QLatin1String("-")) return;
    if (!liveIds.contains(catalogFilter)) catalogFilter = QStringLiteral("*");
}

// The pointers lead into `customers` and hold only until that vector changes.
std::vector<const Json*> SaleEditorState::customerChoices(const std::vector<Json>& customers, const QString& query) {
    std::vector<const Json*> out;
    const QString q = query.trimmed().toLower();
    for (const Json& customer : customers) {
        if (!customer.is_object() || Audit::isDeleted(customer)) continue;
        if (!q.isEmpty()) {
            // Name and phone are searched as one text, so a query may span both: "n 05" finds the
            // name "Ann" with the phone "0501".
            const QString hay = (json::text(customer, "name") + u' ' + json::text(customer, "phone")).toLower();
            if (!hay.contains(q)) continue;
        }
        out.push_back(&customer);
    }
    return out;
}

}  // namespace kavlo::shop
