/*
 * Serves the cash desk from the merchant's books: products, customers, recent invoices and totals
 * are read from the stored lists, and sales and returns are written to them. The search, invoice,
 * totals and write coroutines wait for the lists they need, check that the books still exist, then
 * hand over to a Loaded method that runs without waiting. A write checks the request against the
 * loaded rows and collects its changes in one stock::StockChange, which reaches the store only at
 * commit. The product name is the key that ties cart lines, inventory, lots and returns together.
 */
#include "cashdesk/core/seller_data_source.h"

#include "modules/module_registry.h"
#include "books/books.h"
#include "books/sale_record_format.h"
#include "books/list_repository.h"
#include "books/map_repository.h"
#include "books/storage_keys.h"
#include "books/write_error.h"
#include "debt/core/customer_debt_link.h"
#include "debt/core/unified_debt.h"
#include "models/app_state.h"
#include "payments/core/seller_returns.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_change.h"
#include "stock/core/stock_ledger.h"
#include "stock/core/stock_services.h"
#include "utils/log.h"
#include "utils/time_text.h"

#include <QPointer>

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace kavlo::cashdesk {

namespace keys = books::keys;

namespace {

bool isDeleted(const Json& record) { return json::text(record, "status") == QLatin1String("deleted"); }

// The product a line names: the first whose "name" is the key (`live`: not deleted). Names are
// compared as stored (UTF-8), so a cart walks 20,000 products without making a text of each.
std::optional<std::size_t> productOf(const std::vector<Json>& products, const QString& key, bool live) {
    const std::string wanted = key.toStdString();
    for (std::size_t i = 0; i < products.size(); ++i) {
        const Json& p = products[i];
        const Json* name = json::field(p, "name");
        if (!name || !name->is_string() || name->get_ref<const std::string&>() != wanted) continue;
        if (live && isDeleted(p)) continue;
        return i;
    }
    return std::nullopt;
}

// Cuts the fraction toward zero, so 2.9 gives 2. The value must be finite and fit a qint64,
// because the conversion is undefined otherwise.
qint64 wholeQty(double qty) { return static_cast<qint64>(std::trunc(qty)); }

QString numberText(qint64 n) { return QString::number(n); }

bool finite(double x) { return std::isfinite(x); }

// The code of a product: "code" when the record has that key, else "barcode".
QString codeOf(const Json& product) {
    if (json::field(product, "code")) return json::text(product, "code");
    return json::text(product, "barcode");
}

// A stored sale as the invoice list shows it. Each line's maxQty is what can still be returned:
// the full quantity when `returned` is null, else what earlier returns have left.
SellerInvoiceLite liteOf(const Json& sale, const std::map<QString, double>* returned) {
    SellerInvoiceLite lite;
    lite.id = json::idOf(sale);
    lite.invoiceName = json::text(sale, "invoiceName");
    lite.date = json::text(sale, "date");
    if (const Json* no = json::field(sale, "docNo"); no && no->is_string()) lite.docNo = json::qstr(no->get<std::string>());
    const Json* items = json::field(sale, "items");
    if (items && items->is_array()) {
        for (const Json& item : *items) {
            if (!item.is_object()) continue;
            SellerSaleLine line;
            line.key = line.name = json::text(item, "name");
            line.qty = json::number(item, "qty");
            line.price = json::number(item, "price");
            line.maxQty = line.qty;
            // Only a stored false makes a free line; a sale leaves the field out for tracked
            // lines, so absence reads as tracked.
            line.tracked = !(json::field(item, "tracked") && json::boolean(item, "tracked", true) == false);
            lite.items.push_back(std::move(line));
        }
    }
    if (returned) {
        // What is left of each name once the returns recorded on this sale are taken off, handed
        // out line by line in the sale's order.
        std::map<QString, double> left = *returned;
        // With two lines of one name, 3 and 2, and 4 already returned, the first gives up 3 and
        // has maxQty 0, the second gives up the remaining 1 and has maxQty 1. A name never
        // returned gets 0 from the map and keeps its whole quantity.
        for (SellerSaleLine& line : lite.items) {
            double& back = left[line.name];
            const double off = std::min(back, line.qty);
            line.maxQty = std::max(0.0, line.qty - off);
            back -= off;
        }
    }
    return lite;
}

// Base units already returned per line name on each sale.
std::map<QString, std::map<QString, double>> returnedBySale(const std::vector<Json>& returns) {
    // Keyed by sale id, then by line name. Several returns of one sale add up, and a return
    // without a sale id counts against no sale.
    std::map<QString, std::map<QString, double>> out;
    for (const Json& r : returns) {
        const QString sale = json::textForm(r, "invoiceId");
        if (sale.isEmpty()) continue;
        const Json* items = json::field(r, "items");
        if (!items || !items->is_array()) continue;
        for (const Json& item : *items)
            if (item.is_object()) out[sale][json::text(item, "name")] += json::number(item, "qty");
    }
    return out;
}

}  // namespace

// A section set to either known value decides alone. Otherwise the account types decide, and only
// when some are listed: a list without "merchant" gives false, an empty list gives true.
bool staffSectionIsMerchant(const QString& staffSection, const QStringList& accountTypes) {
    if (staffSection == QLatin1String("merchant")) return true;
    if (staffSection == QLatin1String("institution")) return false;
    if (!accountTypes.isEmpty() && !accountTypes.contains(QStringLiteral("merchant"))) return false;
    return true;
}

bool staffSectionIsMerchant(const AppState& state) {
    return staffSectionIsMerchant(state.staffSection(), state.accountTypes());
}

// The caller gets null when the institution section is asked for and no maker was given. The
// merchant source refers to the books, lots and ledger of `services` without owning them, so they
// must outlive it.
std::unique_ptr<SellerDataSource> sellerDataSourceFor(bool institutionSection, const modules::ModuleServices& services,
                                                      const SellerSourceMaker& institution) {
    if (institutionSection) return institution ? institution(services) : nullptr;
    stock::StockServices& stock = stock::servicesOf(services);
    return std::make_unique<MerchantSellerDataSource>(*services.books, stock.lots, stock.ledger, services.clock);
}

// Without an app state the merchant source is chosen.
std::unique_ptr<SellerDataSource> resolveSellerDataSource(const modules::ModuleServices& services,
                                                          const SellerSourceMaker& institution) {
    return sellerDataSourceFor(services.state && !staffSectionIsMerchant(*services.state), services, institution);
}

// Lists what the stock cannot cover, one text per shortage as "name (available/needed)"; an empty
// list means the sale can go on. An expiry-tracked product is checked a second time against its
// sellable lots, so it can appear twice. Nothing is changed here.
QStringList sellerSaleStockShortages(const std::vector<SellerSaleLine>& lines, const std::vector<Json>& products,
                                     const stock::StockBatchStore& lots) {
    // Needs are summed per product before the check, so two lines that fit one by one cannot
    // oversell together: with 5 available, lines of 3 and 4 need 7 and give "(5/7)". A vector
    // keeps the order of the cart, where a map would sort by name.
    std::vector<std::pair<QString, qint64>> needed;
    for (const SellerSaleLine& line : lines) {
        if (!line.tracked || !(line.qty > 0)) continue;
        auto it = std::find_if(needed.begin(), needed.end(), [&](const auto& n) { return n.first == line.key; });
        if (it == needed.end()) needed.emplace_back(line.key, wholeQty(line.qty));
        else it->second += wholeQty(line.qty);
    }
    QStringList out;
    for (const auto& [key, need] : needed) {
        const auto found = productOf(products, key, true);
        // A product that is missing or deleted counts as 0 available, so a line naming it is
        // reported as a shortage.
        const qint64 available =
            found ? json::whole(products[*found], "quantity") - json::whole(products[*found], "sold") : 0;
        if (available < need)
            out << key + QStringLiteral(" (") + numberText(available) + QLatin1Char('/') + numberText(need) +
                       QLatin1Char(')');
        if (found && json::boolean(products[*found], "trackExpiry")) {
            if (const auto shortage = lots.expiryShortage(key, need))
                out << key + QStringLiteral(" (expiry: ") + numberText(shortage->sellable) + QLatin1Char('/') +
                           numberText(need) + QLatin1Char(')');
        }
    }
    return out;
}

// A copy of this object refers to the same books, which the coroutines rely on when they copy it
// before waiting.
MerchantSellerDataSource::MerchantSellerDataSource(books::Books& books, stock::StockBatchStore& lots,
                                                   stock::StockLedger& ledger, const Clock* clock)
    : books_(books), lots_(lots), ledger_(ledger), clock_(clock) {}

QString MerchantSellerDataSource::newId(const std::vector<Json>& existing) const {
    // The microseconds alone; a second record of the same microsecond takes the next one. New
    // records go to the front, so only the newest can hold an id this close to now.
    qint64 micros = books_.now().microsSinceEpoch;
    // If the clock reads 500 and the ids 500 and 501 are taken, the new id is 502. The id must be
    // drawn before the new record is inserted.
    std::set<QString> taken;
    for (std::size_t i = 0; i < existing.size() && i < 64; ++i) taken.insert(json::idOf(existing[i]));
    while (taken.count(QString::number(micros))) ++micros;
    return QString::number(micros);
}

QString MerchantSellerDataSource::nowIso() const { return timetext::localIso(books_.now()); }

QCoro::Task<SellerBrand> MerchantSellerDataSource::brand() {
    // Nothing is awaited here, so this needs neither the copy of the object nor the liveness check
    // of the coroutines below.
    const books::MapRepository shop = books_.map(keys::shopInfo);
    const TextMap info = shop.load();
    SellerBrand brand;
    brand.name = info.valueOr(QStringLiteral("name"));
    // A path from synced data is read only inside this device's documents folder.
    brand.logo = shop.trustedPath(info.valueOr(QStringLiteral("logo")));
    co_return brand;
}

// Needs the inventory list loaded. The query matches anywhere in the name or the code, ignoring
// case, and a blank query returns every product that is not deleted.
std::vector<SellerProduct> MerchantSellerDataSource::searchLoaded(const QString& query) const {
    const QString q = query.trimmed().toLower();
    const std::vector<Json>& products = books_.list(keys::inventory).current().rows;
    std::vector<SellerProduct> out;
    for (const Json& p : products) {
        if (isDeleted(p)) continue;
        const QString name = json::text(p, "name");
        const QString code = codeOf(p);
        if (!q.isEmpty() && !name.toLower().contains(q) && !code.toLower().contains(q)) continue;
        SellerProduct sp;
        // The name doubles as the key, because productOf finds the record again by its "name".
        sp.key = name;
        sp.code = code;
        sp.name = name;
        sp.price = json::number(p, "sellPrice");
        // A record without a second or third price falls back to the retail price, so the sheet
        // never offers 0 for a price that was not set.
        sp.price2 = json::numberOpt(p, "sellPrice2").value_or(sp.price);
        sp.price3 = json::numberOpt(p, "sellPrice3").value_or(sp.price);
        sp.available = json::number(p, "quantity") - json::number(p, "sold");
        // The whole record goes along, since the add sheet reads the units and price options from
        // it.
        sp.raw = p;
        out.push_back(std::move(sp));
    }
    return out;
}

// The pattern of the waiting reads: the copy keeps the references usable when this object is
// destroyed during the wait, and the QPointer turns null when the books themselves are. The check
// must follow each wait and come before the next use of the books. The query is taken by value so
// that it lives in the coroutine.
QCoro::Task<std::vector<SellerProduct>> MerchantSellerDataSource::searchProducts(QString query) {
    const MerchantSellerDataSource self = *this;  // the caller may go during the wait
    QPointer<books::Books> alive(&books_);           // the books go only with the run (or a test)
    co_await self.books_.list(keys::inventory).load();
    if (!alive) co_return std::vector<SellerProduct>{};
    co_return self.searchLoaded(query);
}

QCoro::Task<std::vector<SellerCustomerLite>> MerchantSellerDataSource::customers() {
    // The guard sits on the list itself, and nothing after the first wait touches this object, so
    // no copy of it is needed. The list can go during either wait, hence a check after each.
    QPointer<books::ListRepository> repo(&books_.list(keys::customers));
    co_await repo->load();
    std::vector<SellerCustomerLite> out;
    if (!repo) co_return out;
    // Their rows are parsed when reached: every one is read here, so they are parsed on workers.
    co_await repo->parseOnWorkers();
    if (!repo) co_return out;
    for (const Json& c : repo->current().rows) {
        if (!debt::UnifiedDebt::active(c)) continue;
        // The last field, docNo, starts empty and is filled below only when the record holds it as
        // a string.
        SellerCustomerLite lite{json::text(c, "name"), json::text(c, "phone"), json::number(c, "balance"), {}};
        if (const Json* no = json::field(c, "docNo"); no && no->is_string()) lite.docNo = json::qstr(no->get<std::string>());
        out.push_back(std::move(lite));
    }
    co_return out;
}

QCoro::Task<double> MerchantSellerDataSource::oldCreditFor(QString name, QString phone) {
    // A name with an empty key can match no account, so the answer is given without loading the
    // customers.
    if (debt::UnifiedDebt::nameKey(name).isEmpty()) co_return 0.0;
    QPointer<books::ListRepository> repo(&books_.list(keys::customers));
    co_await repo->load();
    if (!repo) co_return 0.0;
    co_await repo->parseOnWorkers();
    if (!repo) co_return 0.0;
    const std::vector<Json>& customers = repo->current().rows;
    try {
        // The balance is a figure to show, so a name and phone that conflict count as no old
        // credit here. recordSaleLoaded meets the same exception and refuses the sale.
        const auto found = debt::creditCustomer(customers, name, phone, {});
        co_return found ? debt::UnifiedDebt::balance(customers[*found]) : 0.0;
    } catch (const debt::CreditPartyConflict&) {
        co_return 0.0;
    }
}

// Needs the sales and the returns loaded. New sales are inserted at the front, so walking from the
// start and stopping at kRecentInvoices gives the latest ones of this seller.
std::vector<SellerInvoiceLite> MerchantSellerDataSource::recentLoaded(const QString& sellerId) const {
    // Grouped once for all sales, so each invoice needs a lookup and not a walk over every return.
    // The map also has to outlive the loop, as liteOf gets a pointer into it.
    const auto returned = returnedBySale(books_.list(keys::sellerReturns).current().rows);
    std::vector<SellerInvoiceLite> out;
    for (const Json& sale : books_.list(keys::sales).current().rows) {
        if (json::text(sale, "sellerId") != sellerId) continue;
        const auto r = returned.find(json::idOf(sale));
        out.push_back(liteOf(sale, r == returned.end() ? nullptr : &r->second));
        if (out.size() >= std::size_t(kRecentInvoices)) break;
    }
    return out;
}

QCoro::Task<std::vector<SellerInvoiceLite>> MerchantSellerDataSource::recentSellerInvoices(QString sellerId) {
    const MerchantSellerDataSource self = *this;
    QPointer<books::Books> alive(&books_);
    co_await self.books_.list(keys::sales).load();
    // Checked between the two loads, because starting the second already uses the books.
    if (!alive) co_return std::vector<SellerInvoiceLite>{};
    co_await self.books_.list(keys::sellerReturns).load();
    if (!alive) co_return std::vector<SellerInvoiceLite>{};
    co_return self.recentLoaded(sellerId);
}

// Adds up one seller's sales and returns dated at or after `since`; a record whose date cannot be
// read is left out. Returns are kept apart and not taken off the sales here, since
// OverviewRow::net does that. A return counts by its own date and seller, whatever the date of the
// sale it belongs to.
SellerDayTotals MerchantSellerDataSource::totalsLoaded(const QString& sellerId, const QDateTime& since) const {
    const timetext::Instant from = timetext::Instant::fromDateTime(since);
    SellerDayTotals t;
    for (const Json& sale : books_.list(keys::sales).current().rows) {
        if (json::text(sale, "sellerId") != sellerId) continue;
        const auto when = timetext::parseIso(json::text(sale, "date"));
        if (!when || *when < from) continue;
        const double total = json::number(sale, "total");
        const double paid = json::number(sale, "paidAmount");
        QString means;
        // payMethod decides when the record has it. Without it the cash box decides: "cash", also
        // assumed when none is named, is cash, and any other box is card.
        if (json::field(sale, "payMethod")) {
            means = json::text(sale, "payMethod");
        } else {
            const QString box = json::text(sale, "paymentMethod", QStringLiteral("cash"));
            means = box == QLatin1String("cash") ? QStringLiteral("cash") : QStringLiteral("card");
        }
        // A sale of 100 with 30 paid by card adds 70 to debt and 30 to card. An overpaid sale adds
        // 0 to debt instead of lowering the debt of the others.
        t.debt += std::max(0.0, total - paid);
        (means == QLatin1String("card") ? t.card : t.cash) += paid;
        ++t.count;
    }
    for (const Json& r : books_.list(keys::sellerReturns).current().rows) {
        if (json::text(r, "sellerId") != sellerId) continue;
        const auto when = timetext::parseIso(json::text(r, "date"));
        if (!when || *when < from) continue;
        t.returns += json::number(r, "total");
    }
    return t;
}

QCoro::Task<SellerDayTotals> MerchantSellerDataSource::totalsForSeller(QString sellerId, QDateTime since) {
    const MerchantSellerDataSource self = *this;
    QPointer<books::Books> alive(&books_);
    co_await self.books_.list(keys::sales).load();
    if (!alive) co_return SellerDayTotals{};
    co_await self.books_.list(keys::sellerReturns).load();
    if (!alive) co_return SellerDayTotals{};
    co_return self.totalsLoaded(sellerId, since);
}

namespace {
// The lots read and indexed on workers before a sale's or a return's checks, which then find them
// read instead of reading them on the UI thread. A failed read is left to the checks' own read,
// which reports it.
QCoro::Task<> readLotsAhead(stock::StockBatchStore& lots) {
    // The error is caught here so that awaiting this task in recordSale or recordReturn does not
    // throw.
    try {
        co_await lots.loadAsync(true);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "the lots could not be read ahead of a sale:" << e.what();
    }
}
}  // namespace

// Brings everything a sale reads into memory, then runs recordSaleLoaded in one go. The request is
// taken by value and this object is copied, so the dialog may close during the waits and the sale
// is still written.
QCoro::Task<kavlo::Result<void, SaleRefusal>> MerchantSellerDataSource::recordSale(SaleRequest sale) {
    MerchantSellerDataSource self = *this;
    QPointer<books::Books> alive(&books_);
    // Customers and suppliers are needed only when part of the total stays owed, to match the
    // debtor; a paid sale does not wait for them.
    const std::vector<books::StorageKey> lists =
        sale.status == SellerPayStatus::paid
            ? std::vector<books::StorageKey>{keys::inventory, keys::sales}
            : std::vector<books::StorageKey>{keys::inventory, keys::sales, keys::customers, keys::suppliers};
    // The lots are read beside the lists, not after them.
    QCoro::Task<> lotsAhead = readLotsAhead(self.lots_);
    for (const books::StorageKey key : lists) {
        // Leaves the loop instead of returning, so that the lots task started above is still
        // awaited before this coroutine ends.
        if (!alive) break;
        co_await self.books_.list(key).load();
    }
    co_await std::move(lotsAhead);
    if (!alive) co_return kavlo::fail(SaleRefusal{SaleRefusal::Kind::writeFailed, {}});
    // From here to the commit nothing waits, so no other write of this process comes between the
    // checks and the transaction.
    co_return self.recordSaleLoaded(sale);
}

// Checks and writes the sale without waiting; the lists must be loaded. The request's own numbers
// are checked first, then the stock, then the customer of a credit sale. After that the stock is
// taken, the sale record is built from the lots taken, and the debt is linked to it. A return
// before commit drops the whole change, so a refusal leaves no half-written sale.
kavlo::Result<void, SaleRefusal> MerchantSellerDataSource::recordSaleLoaded(const SaleRequest& req) {
    using Kind = SaleRefusal::Kind;
    if (req.lines.empty()) return kavlo::fail(SaleRefusal{Kind::noLines, {}});
    double total = 0;
    for (const SellerSaleLine& line : req.lines) {
        // A price of 0 is allowed, a quantity of 0 is not. The line total is checked too, because
        // two finite factors can overflow to infinity.
        if (!finite(line.qty) || !(line.qty > 0) || !finite(line.price) || line.price < 0 ||
            (line.unitPrice && (!finite(*line.unitPrice) || *line.unitPrice < 0)) || !finite(line.total()))
            return kavlo::fail(SaleRefusal{Kind::badQuantity, {line.name}});
        total += line.total();
    }
    // Finite line totals can still overflow when added up.
    if (!finite(total)) return kavlo::fail(SaleRefusal{Kind::badQuantity, {}});
    // A partial payment lies strictly between nothing and the total: of 100, both 0 and 100 are
    // refused, as those are a debt and a paid sale.
    if (req.status == SellerPayStatus::partial && (!finite(req.paid) || !(req.paid > 0) || !(req.paid < total)))
        return kavlo::fail(SaleRefusal{Kind::badPaid, {}});

    try {
        lots_.load(true);  // the lots as stored; nothing unsaved of another screen is sold against
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "the lots could not be read for a sale:" << e.what();
        return kavlo::fail(SaleRefusal{Kind::writeFailed, {}});
    }

    qint64 consuming = 0;  // the units of the line being taken from the lots

    // Whatever ends the change before its commit, or a commit that fails, leaves the lists, the lots
    // and the move queue as stored (stock::StockChange).
    try {
        stock::StockChange change(books_, lots_, ledger_);
        RecordList& inventory = change.list(keys::inventory);
        // Runs before any row is touched, so that the quantities compared are the stored ones.
        const QStringList short_ = sellerSaleStockShortages(req.lines, inventory.rows, lots_);
        if (!short_.isEmpty()) return kavlo::fail(SaleRefusal{Kind::insufficientStock, short_});

        RecordList& sales = change.list(keys::sales);
        const bool credit = req.status != SellerPayStatus::paid;
        RecordList* customers = credit ? &change.list(keys::customers) : nullptr;
        std::optional<std::size_t> matched;
        if (credit) {
            // The suppliers are only read, so they come straight from the books and are not part
            // of the change.
            const std::vector<Json>& suppliers = books_.list(keys::suppliers).list().rows;
            try {
                // Kept as an index into the customer rows; an empty one means that no stored
                // customer matched.
                matched = debt::creditCustomer(customers->rows, req.customerName, req.customerPhone, suppliers);
            } catch (const debt::CreditPartyConflict&) {
                return kavlo::fail(SaleRefusal{Kind::creditConflict, {}});
            }
        }

        // The stock: sold quantities, lots consumed, moves queued.
        std::map<QString, Json> allocations;
        std::map<QString, double> costs;
        for (const SellerSaleLine& line : req.lines) {
            if (!line.tracked) continue;
            const auto found = productOf(inventory.rows, line.key, false);
            if (!found) continue;
            Json& product = inventory.rows[*found];
            const qint64 q = wholeQty(line.qty);
            product["sold"] = json::number(product, "sold") + line.qty;
            // Set before the call, because the handler for an expiry shortage below reports it as
            // the quantity needed.
            consuming = q;
            Json taken = lots_.consume(line.key, q, json::number(product, "buyPrice"),
                                       json::boolean(product, "trackExpiry"));
            // The cost of the lots taken, spread over the line: 2 units at 10 and 1 at 13 make 33,
            // so 11 per unit. It must be read before `taken` is moved into the map.
            costs[line.key] = line.qty > 0 ? stock::StockBatchStore::cogsOf(&taken) / line.qty : 0.0;
            allocations[line.key] = std::move(taken);
            // Stock leaving is recorded as a negative quantity; a return records a positive one.
            ledger_.record(product, -q, stock::StockMoveType::sale, {}, req.sellerName);
        }

        books::SaleFields f;
        // Drawn while the new sale is not yet among the rows, so it is compared only with earlier
        // ones.
        f.id = newId(sales.rows);
        for (const SellerSaleLine& line : req.lines) {
            Json item = Json::object();
            item["name"] = json::str(line.name);
            item["price"] = line.price;
            item["qty"] = wholeQty(line.qty);
            item["total"] = line.total();
            // The mark is written for free lines only, which is how liteOf tells them apart later.
            // Their cost is the one the request carries, if it has one, while a tracked line takes
            // its cost from the lots.
            if (!line.tracked) {
                item["tracked"] = false;
                if (line.cost) item["cost"] = *line.cost;
            }
            // Held in a named value, because items() refers to the object it walks and a temporary
            // would be destroyed before the loop body ran. A unit field replaces a field of the
            // same name set above.
            const Json fields = line.unitFields();
            for (const auto& [k, v] : fields.items()) item[k] = v;
            if (line.tracked) {
                // The lots are stored on the item so that a later return can hand the same ones to
                // restoreAlloc.
                if (auto a = allocations.find(line.key); a != allocations.end()) {
                    item["lots"] = a->second;
                    item["cost"] = costs[line.key];
                }
            }
            f.items.push_back(std::move(item));
        }
        f.total = total;
        f.now = nowIso();
        const QString name = req.customerName.trimmed();
        // "sale (" and the seller's name: the title every device reads as written.
        f.invoiceName = name.isEmpty() ? QStringLiteral("\u0628\u064A\u0639 (") + req.sellerName + QLatin1Char(')') : name;
        f.paymentStatus = payStatusName(req.status);
        // Of a total of 100, a paid sale stores 100, a debt 0, and a partial payment the amount
        // checked above. What a paid or debt request carries in `paid` is ignored.
        f.paidAmount = req.status == SellerPayStatus::paid ? total : req.status == SellerPayStatus::debt ? 0.0 : req.paid;
        const Json* customer = matched ? &customers->rows[*matched] : nullptr;
        // The stored spelling of a matched customer wins over the typed one, so the sale and the
        // account carry the same name.
        f.customerName = customer ? json::text(*customer, "name") : name;
        f.customerPhone = req.customerPhone.trimmed();
        if (customer) {
            // This changes the row inside the change, so the new id is written in the same commit
            // as the sale that refers to it. The id is read back only after it has been filled in.
            Json& c = customers->rows[*matched];
            // A customer is given a text id of its own where it has none (a number is not kept).
            if (!json::hasText(c, "id")) c["id"] = json::str(newId(customers->rows));
            f.customerId = json::idOf(c);
        }
        // The customer is null here when the buyer has no account yet.
        if (credit) f.debtDueDate = debt::UnifiedDebt::dueFor(customer, clock_);
        f.sellerStamp = Json{{"seller", json::str(req.sellerName)}, {"sellerId", json::str(req.sellerId)}};
        f.payMethod = req.payMethod == SellerPayMethod::card ? QStringLiteral("card") : QStringLiteral("cash");
        f.paymentMethod = req.paymentMethod;
        f.note = req.note.trimmed();
        // Goes to the front: newId looks only at the first rows, and recentLoaded takes the first
        // matches as the latest.
        sales.rows.insert(0, books::SaleRecordFormat::newSale(f, books::SaleWriter::cashDesk));
        // Linked after the insert, since it works on the stored row at position 0. `customers` is
        // non-null exactly when `credit` is true.
        if (credit) debt::linkNewInvoiceCustomerDebt(customers->rows, sales.rows[0], req.languageCode, clock_);

        // The products, the sale, the customers, the lots and the moves in one transaction.
        change.commit();
        return kavlo::success;
    } catch (const stock::ExpiryStockException& e) {
        // Caught ahead of std::exception so that it becomes a stock refusal, worded like the
        // expiry shortages of sellerSaleStockShortages, and not a failed write.
        const auto& s = e.shortage();
        return kavlo::fail(SaleRefusal{Kind::insufficientStock,
                                       {s.name + QStringLiteral(" (expiry: ") + numberText(s.sellable) +
                                        QLatin1Char('/') + numberText(consuming) + QLatin1Char(')')}});
    } catch (const debt::CreditPartyConflict&) {
        // The inner try covers only the matching; a conflict thrown later in the change ends here
        // with the same refusal.
        return kavlo::fail(SaleRefusal{Kind::creditConflict, {}});
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "a cash-desk sale was not written:" << e.what();
        // Keeps apart data that refused the change, where the books must be read again, and a
        // failed write, which may be tried again as it is.
        return kavlo::fail(SaleRefusal{books::writeErrorOf(e) == books::WriteError::refused ? Kind::refusedByData
                                                                                              : Kind::writeFailed,
                                       {}});
    }
}

// Loads what recordReturnLoaded reads, under the same guards as recordSale. The customers are
// loaded for every return, because it may credit one of them.
QCoro::Task<kavlo::Result<void, ReturnRefusal>> MerchantSellerDataSource::recordReturn(ReturnRequest request) {
    MerchantSellerDataSource self = *this;
    QPointer<books::Books> alive(&books_);
    QCoro::Task<> lotsAhead = readLotsAhead(self.lots_);
    for (const books::StorageKey key : {keys::inventory, keys::sales, keys::sellerReturns, keys::customers}) {
        if (!alive) break;
        co_await self.books_.list(key).load();
    }
    co_await std::move(lotsAhead);
    if (!alive) co_return kavlo::fail(ReturnRefusal{ReturnRefusal::Kind::writeFailed, {}});
    co_return self.recordReturnLoaded(request);
}

// Checks a return against its sale and writes it without waiting; the lists must be loaded. The
// quantities are checked first, then the sale is found and what is left of it compared with what
// is asked. Only then do the stock and the lots go back, the return record is added and customer
// credits are worked out. All of it is committed together or dropped.
kavlo::Result<void, ReturnRefusal> MerchantSellerDataSource::recordReturnLoaded(const ReturnRequest& req) {
    using Kind = ReturnRefusal::Kind;
    std::vector<SellerSaleLine> lines;
    for (const SellerSaleLine& line : req.lines) {
        // Unlike a sale, a return takes whole quantities only: 1.5 is refused, and so is a
        // negative one. Lines of 0 are the ones not being returned and are dropped below.
        if (!finite(line.qty) || line.qty < 0 || line.qty != std::trunc(line.qty) || !finite(line.price))
            return kavlo::fail(ReturnRefusal{Kind::badQuantity, {line.name}});
        if (line.qty > 0) lines.push_back(line);
    }
    if (lines.empty()) return kavlo::fail(ReturnRefusal{Kind::nothingToReturn, {}});

    try {
        lots_.load(true);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "the lots could not be read for a return:" << e.what();
        return kavlo::fail(ReturnRefusal{Kind::writeFailed, {}});
    }
    try {
        stock::StockChange change(books_, lots_, ledger_);
        // The sales are read and not changed, so `sale` can point into them until the end.
        const std::vector<Json>& sales = books_.list(keys::sales).list().rows;
        RecordList& returns = change.list(keys::sellerReturns);
        const Json* sale = nullptr;
        const json::IdMatch isSale(req.invoiceId);
        for (const Json& s : sales)
            if (isSale(s)) {
                sale = &s;
                break;
            }
        // An empty id is refused on its own, even if a record would match it.
        if (req.invoiceId.isEmpty() || !sale) return kavlo::fail(ReturnRefusal{Kind::saleMissing, {}});

        // Each name at most what the sale sold of it minus what earlier returns took back; checked
        // here, right before the transaction, so a second press of the same return is refused.
        std::map<QString, double> left;
        if (const Json* items = json::field(*sale, "items"); items && items->is_array())
            for (const Json& item : *items)
                if (item.is_object()) left[json::text(item, "name")] += json::number(item, "qty");
        const auto already = returnedBySale(returns.rows);
        if (auto a = already.find(req.invoiceId); a != already.end())
            for (const auto& [name, qty] : a->second) left[name] -= qty;
        // Summed first, so that two lines of one name cannot each pass the limit and together
        // exceed it.
        std::map<QString, double> asked;
        for (const SellerSaleLine& line : lines) asked[line.name] += line.qty;
        QStringList above;
        // The small tolerance keeps rounding in the summed doubles from refusing an exact return.
        // A name the sale does not hold has 0 left, so it is refused too.
        for (const auto& [name, qty] : asked)
            if (qty > left[name] + 1e-9)
                above << name + QStringLiteral(" (") + numberText(wholeQty(std::max(0.0, left[name]))) +
                             QLatin1Char('/') + numberText(wholeQty(qty)) + QLatin1Char(')');
        if (!above.isEmpty()) return kavlo::fail(ReturnRefusal{Kind::aboveSold, above});

        RecordList& inventory = change.list(keys::inventory);
        for (const SellerSaleLine& line : lines) {
            if (!line.tracked) continue;
            const auto found = productOf(inventory.rows, line.key, false);
            // A product no longer in the inventory has no stock to correct; the return is still
            // recorded with its money.
            if (!found) continue;
            Json& product = inventory.rows[*found];
            const qint64 q = wholeQty(line.qty);
            // Stops at 0: with 2 recorded as sold, a return of 3 leaves 0, so the stock does not
            // grow past the quantity entered.
            product["sold"] = std::max(0.0, json::number(product, "sold") - line.qty);
            // The lots the sale took, from its first item of this name; null when that item has no
            // list of them.
            const Json* allocs = nullptr;
            if (const Json* items = json::field(*sale, "items"); items && items->is_array())
                for (const Json& item : *items)
                    if (item.is_object() && json::text(item, "name") == line.name) {
                        const Json* l = json::field(item, "lots");
                        allocs = l && l->is_array() ? l : nullptr;
                        break;
                    }
            lots_.restoreAlloc(line.key, allocs, q);
            ledger_.record(product, q, stock::StockMoveType::saleRevert, {}, req.note);
        }

        Json record = Json::object();
        record["id"] = json::str(newId(returns.rows));
        record["invoiceId"] = json::str(req.invoiceId);
        record["date"] = json::str(nowIso());
        record["sellerId"] = json::str(req.sellerId);
        record["seller"] = json::str(req.sellerName);
        record["note"] = json::str(req.note.trimmed());
        double total = 0;
        Json items = Json::array();
        for (const SellerSaleLine& line : lines) {
            Json item = Json::object();
            item["name"] = json::str(line.name);
            item["price"] = line.price;
            // Exact here, as fractions were refused at the start.
            item["qty"] = wholeQty(line.qty);
            item["total"] = line.total();
            total += line.total();
            items.push_back(std::move(item));
        }
        record["total"] = total;
        record["items"] = std::move(items);

        RecordList& customers = change.list(keys::customers);
        // Stamped while the record is still outside the list, so the rows passed along are the
        // earlier returns only.
        payments::SellerReturns::stampNewReturn(record, returns.rows, sales, customers.rows);
        // Inserted before the credits are worked out, so that they include this return.
        returns.rows.insert(0, std::move(record));

        // The credits are worked out on a separate vector, and only the rows named in `changed`
        // are assigned back to the change.
        std::vector<Json> credited = customers.rows.view();
        std::vector<std::size_t> changed;
        if (payments::SellerReturns::applyCustomerCredits(returns.rows, sales, credited, &changed))
            for (std::size_t i : changed) customers.rows[i] = credited[i];

        // Up to here nothing has reached the store, so an exception in any step above leaves the
        // sale, its stock and the customer as they were.
        change.commit();
        return kavlo::success;
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "a cash-desk return was not written:" << e.what();
        // The same split as for a sale: refused data asks for a fresh read, a failed write may be
        // repeated.
        return kavlo::fail(ReturnRefusal{books::writeErrorOf(e) == books::WriteError::refused ? Kind::refusedByData
                                                                                                : Kind::writeFailed,
                                         {}});
    }
}

}  // namespace kavlo::cashdesk
