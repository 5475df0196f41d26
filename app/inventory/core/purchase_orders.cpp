/*
 * Applies purchase orders to the inventory records: receiving one, removing one, saving a new or
 * edited one, and writing the prices chosen after a receipt. The apply functions work on the rows
 * of one InventoryWrite and run their checks before their first change, so a refusal leaves stock,
 * debts and orders as they were. For goods taken in, a change passes through the product's
 * quantity, the lots, the stock ledger and the supplier's account, and the order record is written
 * last. The coroutines at the end hand these functions to runStockChange through a shared helper.
 */
#include "inventory/core/purchase_orders.h"

#include "account/session_actor.h"
#include "books/doc_numbering.h"
#include "debt/core/unified_debt.h"
#include "l10n/kavlo_localizations.h"
#include "models/audit.h"
#include "stock/core/invoice_stock.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_expiry.h"
#include "stock/core/stock_ledger.h"
#include "utils/time_text.h"
#include "utils/typed_number.h"

#include <cmath>

namespace kavlo::inventory {

namespace {

using Args = std::vector<std::pair<QString, QString>>;

// The message holds a text key and pairs of placeholder and value, not finished text, so the
// translation happens where the message is shown.
InventoryResult refused(QString key, Args args = {}) {
    InventoryResult r;
    r.outcome = InventoryOutcome::refused;
    r.message = {std::move(key), std::move(args)};
    return r;
}

InventoryResult failed() {
    InventoryResult r;
    r.outcome = InventoryOutcome::failed;
    r.message = {QStringLiteral("save_failed_retry"), {}};
    return r;
}

InventoryResult done() {
    InventoryResult r;
    r.outcome = InventoryOutcome::done;
    return r;
}

// An empty id matches nothing, so a record without an id can't be picked by accident. With
// duplicate ids the first row wins. The result is a position, valid only until rows are inserted
// or erased.
std::optional<std::size_t> orderIndex(const std::vector<Json>& purchases, const QString& id) {
    if (id.isEmpty()) return std::nullopt;
    for (std::size_t i = 0; i < purchases.size(); ++i)
        if (json::textForm(purchases[i], "id") == id) return i;
    return std::nullopt;
}

QString money(double v) { return QString::number(v, 'f', 2); }

// Shows the amount that was tested against the balance, which for an edited order can be just the
// increase and not the order's total.
InventoryResult boxRefusal(const BoxCheck& box, const payments::BoxBalances& balances, const QString& key,
                           double amount, const QString& language) {
    return refused(QStringLiteral("purchase_box_insufficient"),
                   {{QStringLiteral("{account}"), payments::PaymentBoxes::label(key, language, box.banks)},
                    {QStringLiteral("{required}"), money(amount)},
                    {QStringLiteral("{available}"), money(balances.valueOf(key))},
                    {QStringLiteral("{currency}"), box.currency}});
}

// The ids of lots made for a line: its old ones, then the new one, each once.
void addLotId(Json& line, const QString& lotId) {
    // With "batchId" a, "batchIds" [a, b] and new lot c, the line ends with "batchIds" [a, b, c]
    // and "batchId" c. The single field is read before the list because an older line may hold
    // only that one; it ends up naming the latest lot.
    QStringList ids;
    if (const QString old = json::textForm(line, "batchId"); !old.isEmpty()) ids << old;
    if (const Json* list = json::field(line, "batchIds"); list && list->is_array())
        for (const Json& v : *list)
            if (const QString id = json::textForm(&v); !id.isEmpty() && !ids.contains(id)) ids << id;
    if (!ids.contains(lotId)) ids << lotId;
    Json out = Json::array();
    for (const QString& id : ids) out.push_back(json::str(id));
    line["batchIds"] = std::move(out);
    line["batchId"] = json::str(lotId);
}

// An expiry that can't be normalized becomes an empty text here, so callers that need a date for
// the product have to check it before the lot is made.
stock::StockBatchStore::LotDetails lotDetails(const Json& line, const QString& date, const QString& ref) {
    stock::StockBatchStore::LotDetails d;
    d.batchNumber = json::textForm(line, "batchNumber").trimmed();
    d.expiry = stock::StockExpiry::normalize(json::textForm(line, "expiry")).value_or(QString());
    d.date = date;
    d.ref = ref;
    return d;
}

QString paymentRecordedKey() { return QStringLiteral("purchase_payment_recorded"); }

}  // namespace

// True means the caller now holds the order; a second call for the same id gets false while the id
// is still in busy_. An empty id is turned away too, since it could not tell one order from
// another.
bool OrderGuard::enter(const QString& id) {
    if (id.isEmpty() || busy_.contains(id)) return false;
    busy_.insert(id);
    return true;
}

// ---- Receipt ------------------------------------------------------------------------------------

InventoryResult applyReceipt(InventoryWrite& write, InventoryServices& services, const QString& orderId,
                             const BoxCheck& box) {
    RecordList& purchases = write.purchases();
    RecordList& products = write.products();
    RecordList& suppliers = write.suppliers();
    const std::optional<std::size_t> at = orderIndex(purchases.rows.view(), orderId);
    if (!at) return {};
    const Json& order = purchases.rows.view()[*at];
    // An order already received returns the default result untouched, so running the receipt twice
    // can't add its stock or its debt a second time.
    if (json::text(order, "status") == QLatin1String("received")) return {};

    const QString language = services.language;
    const QString supplierName = json::text(order, "supplier");
    const bool onCredit = json::boolean(order, "onCredit");
    const double amount = json::number(order, "total");
    // A working copy: lot ids are added to these lines below, and the order gets them back only
    // when its "items" are rewritten at the end.
    std::vector<Json> lines = purchaseLines(order);

    // Only an order paid at once has to be covered by a box. Without a balances callback the check
    // runs against empty balances.
    if (!onCredit) {
        const QString key = payments::PaymentBoxes::boxOfPayment(order);
        const payments::BoxBalances balances = box.balances ? box.balances() : payments::BoxBalances{};
        if (!payments::PaymentBoxes::canPay(balances, key, amount)) return boxRefusal(box, balances, key, amount, language);
    }
    const std::optional<std::size_t> party = purchaseParty(order, suppliers.rows.view());
    // The credit branch further down dereferences party without asking again, so this check has to
    // stay ahead of it.
    if (onCredit && !party) return refused(QStringLiteral("select_supplier"));

    // One lookup for the check and the application: a product in the trash is not there.
    std::vector<std::optional<std::size_t>> productOf;
    // Missing products and missing dates are gathered over the whole order, so one message can
    // name them all. If both kinds occur, the missing products are reported first.
    QStringList missing, undated;
    for (const Json& line : lines) {
        const QString name = json::text(line, "product").trimmed();
        const qint64 qty = json::whole(line, "quantity");
        const std::optional<std::size_t> p = liveProductNamed(products.rows.view(), name);
        // Pushed before any continue, so that productOf has one entry per line and productOf[i]
        // below belongs to lines[i]. Moving it after the quantity test would pair lines with the
        // wrong products.
        productOf.push_back(p);
        if (qty < 1) continue;
        if (!p) {
            if (!name.isEmpty() && !missing.contains(name)) missing << name;
            continue;
        }
        if (json::boolean(products.rows.view()[*p], "trackExpiry") &&
            !stock::StockExpiry::normalize(json::textForm(line, "expiry")))
            undated << name;
    }
    if (!missing.isEmpty())
        return refused(QStringLiteral("purchase_receive_missing"), {{QStringLiteral("{items}"), joinNames(missing)}});
    if (!undated.isEmpty())
        return refused(QStringLiteral("expiry_missing_items"), {{QStringLiteral("{items}"), joinNames(undated)}});

    // From here on nothing refuses: the receipt in one run.
    const QString now = timetext::localIso(services.books.now());
    InventoryResult result = done();
    QStringList noteItems;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Json& line = lines[i];
        const qint64 qty = json::whole(line, "quantity");
        if (!productOf[i] || qty < 1) continue;
        const std::size_t pi = *productOf[i];
        Json& product = products.rows[pi];
        const QString name = json::text(product, "name").trimmed();
        const double oldCost = json::number(product, "buyPrice");
        const double oldSell = json::number(product, "sellPrice");
        const std::optional<double> price = json::numberOpt(line, "price");
        // A price that is absent, not finite or negative falls back to the product's stored buying
        // price. Zero is accepted as a real cost, for instance for free goods, and goes into the
        // lot as 0.
        const double cost = price && std::isfinite(*price) && *price >= 0 ? *price : oldCost;
        // Stock on hand is "quantity" minus "sold", so raising "quantity" alone is enough: 20
        // bought and 5 sold is 15 on hand, and receiving 10 makes it 30 - 5 = 25.
        product["quantity"] = json::whole(product, "quantity") + qty;
        const Json* lot = services.lots.addBatch(name, qty, cost, stock::LotSource::purchase,
                                                 lotDetails(line, now, supplierName));
        QString lotCode;
        if (lot) {
            addLotId(line, json::idOf(*lot));
            lotCode = json::text(*lot, "lot");
        }
        services.ledger.record(product, qty, stock::StockMoveType::purchaseReceive, lotCostNote(lotCode, cost),
                               supplierName);
        // Reports the change without writing it: "buyPrice" stays as it is until updatePrices
        // runs. The 0.009 margin lets rounding noise pass but catches a cent, so 10.00 to 10.01 is
        // reported and 10.00 to 10.005 is not. A zero cost is never offered as a new price. The
        // row position travels with the name so that updatePrices can tell whether the row is
        // still the same product.
        if (cost > 0 && std::abs(cost - oldCost) > 0.009) result.costChanges.push_back({pi, name, oldCost, cost, oldSell});
    }
    // Has to run before the lines are moved into "items" below, since moved-from lines would no
    // longer give their names and quantities.
    for (const Json& line : lines)
        noteItems << json::text(line, "product") + QStringLiteral(" \u00D7") + purchaseQtyLabel(line);

    Json& stored = purchases.rows[*at];
    // The id must exist before the supplier is charged, because the charge carries it as its link
    // to this order.
    const QString id = Audit::ensureId(stored);
    if (onCredit) {
        Json& supplier = suppliers.rows[*party];
        // Stores the account's id on the order, creating one if the supplier had none, so the
        // order no longer depends on the supplier's name alone.
        stored["supplierId"] = json::str(Audit::ensureId(supplier));
        chargeSupplier(supplier, amount,
                       KavloLocalizations::t(language, "purchases") + QStringLiteral(": ") + joinNames(noteItems), now, id);
    }
    stored["status"] = "received";
    Json items = Json::array();
    for (Json& line : lines) items.push_back(std::move(line));
    stored["items"] = std::move(items);
    stored["receivedDate"] = json::str(now);
    return result;
}

// ---- Removal ------------------------------------------------------------------------------------

InventoryResult applyRemoval(InventoryWrite& write, InventoryServices& services, const QString& orderId) {
    RecordList& purchases = write.purchases();
    RecordList& products = write.products();
    RecordList& suppliers = write.suppliers();
    const std::optional<std::size_t> at = orderIndex(purchases.rows.view(), orderId);
    if (!at) return {};
    const Json& order = purchases.rows.view()[*at];
    // An order that was not received has put nothing into stock and nothing on the supplier's
    // account, so dropping the row is the whole removal.
    if (json::text(order, "status") != QLatin1String("received")) {
        purchases.rows.erase(*at);
        return done();
    }
    const bool onCredit = json::boolean(order, "onCredit");
    const std::optional<std::size_t> party = purchaseParty(order, suppliers.rows.view());
    if (onCredit && !party) return refused(QStringLiteral("select_supplier"));
    // A payment recorded against the order blocks the removal; otherwise the payment would remain
    // while the purchase it paid for was gone.
    if (hasPurchasePayment(order, suppliers.rows.view(), purchases.rows.view())) return refused(paymentRecordedKey());

    // The lines of one product together against its stock on hand.
    const std::vector<Json> lines = purchaseLines(order);
    QStringList shortText;
    for (const auto& [name, qty] : quantitiesByName(lines)) {
        const std::optional<std::size_t> p = anyProductNamed(products.rows.view(), name);
        if (!p || qty < 1) continue;
        const Json& product = products.rows.view()[*p];
        const qint64 onHand = json::whole(product, "quantity") - json::whole(product, "sold");
        // Two lines of 3 and 4 with 5 on hand would each pass alone, but together they need 7, so
        // the text reads "name (5/7)": on hand, then needed.
        if (onHand < qty) shortText << QStringLiteral("%1 (%2/%3)").arg(name).arg(onHand).arg(qty);
    }
    if (!shortText.isEmpty())
        return refused(QStringLiteral("purchase_delete_sold"), {{QStringLiteral("{items}"), joinNames(shortText)}});

    const QString language = services.language;
    const QString supplierName = json::text(order, "supplier");
    const QString deletedNote = KavloLocalizations::t(language, "purchase_deleted_note");
    for (const Json& line : lines) {
        const QString name = json::text(line, "product").trimmed();
        const qint64 qty = json::whole(line, "quantity");
        const std::optional<std::size_t> p = anyProductNamed(products.rows.view(), name);
        if (!p || qty < 1) continue;
        Json& product = products.rows[*p];
        // Taken before "quantity" drops, because followOnHand needs the figure from before and
        // after. With quantity 20, sold 5 and a line of 4, the lots are told 15 and then 11. It is
        // read again for each line, so a second line of the same product starts from 11.
        const qint64 onHand = json::whole(product, "quantity") - json::whole(product, "sold");
        product["quantity"] = json::whole(product, "quantity") - qty;
        services.ledger.record(product, -qty, stock::StockMoveType::purchaseEdit, deletedNote, supplierName);
        services.lots.followOnHand(name, onHand, json::whole(product, "quantity") - json::whole(product, "sold"),
                                   json::number(product, "buyPrice"));
    }
    Json& stored = purchases.rows[*at];
    const QString id = Audit::ensureId(stored);
    if (onCredit && party) {
        const QString note = deletedNote + QStringLiteral(" \u2014 ") + DocNumbering::of(&stored);
        // A negative charge takes the order's total back off the account. The id, the total and
        // the document number are read from the stored row, so this must happen before the erase
        // below.
        chargeSupplier(suppliers.rows[*party], -json::number(stored, "total"), note,
                       timetext::localIso(services.books.now()), id);
    }
    purchases.rows.erase(*at);
    return done();
}

// ---- Commit -------------------------------------------------------------------------------------

std::optional<Json> storedLine(const OrderLineDraft& draft) {
    // Quantity must be a whole number of at least 1 and price a number of at least 0. Anything
    // else gives no line, and applyCommit then refuses the whole order, naming the product.
    const std::optional<qint64> qty = typed::parseWhole(draft.qtyText.trimmed());
    const std::optional<double> price = typed::parseNumber(draft.priceText, typed::kDecimalComma);
    if (!qty || *qty < 1 || !price || *price < 0) return std::nullopt;
    // packs x factor stays inside 64 bits (factor at most 2^31 - 1).
    if (draft.unit.factor > 1 && *qty > std::numeric_limits<qint64>::max() / draft.unit.factor) return std::nullopt;
    const Json fields = stock::ProductUnits::lineFields(draft.unit, *qty, *price);
    // Both numbers can be finite and their product still overflow a double, so the total is tested
    // on its own.
    if (!std::isfinite(json::number(fields, "total"))) return std::nullopt;
    Json line = Json::object();
    line["product"] = json::str(draft.product.trimmed());
    line["quantity"] = fields["qty"];
    line["price"] = fields["price"];
    line["total"] = fields["total"];
    // A date that can't be normalized is left out and the line is kept. Whether a date is required
    // is decided in applyCommit for a received order, and in applyReceipt for one still to come
    // in.
    if (const std::optional<QString> e = stock::StockExpiry::normalize(draft.expiry)) line["expiry"] = json::str(*e);
    if (const QString b = draft.batchNumber.trimmed(); !b.isEmpty()) line["batchNumber"] = json::str(b);
    // Lot ids are not typed by the user; they come along in draft.kept, so that editing a line
    // does not cut its link to the lots already made for it.
    for (const char* key : {"batchId", "batchIds"})
        if (draft.kept.contains(key) && !draft.kept[key].is_null()) line[key] = draft.kept[key];
    for (const char* key : {"unit", "unitQty", "unitPrice", "factor"})
        if (fields.contains(key) && !fields[key].is_null()) line[key] = fields[key];
    return line;
}

// Saves a new order, or the one named by draft.editId. An order not yet received is simply
// rewritten. For a received one the differences from the stored version are applied to stock, lots
// and debt, since its goods are already on the shelf. On a refusal savedId is left untouched.
InventoryResult applyCommit(InventoryWrite& write, InventoryServices& services, const OrderDraft& draft,
                            const BoxCheck& box, QString* savedId) {
    if (draft.lines.empty()) return refused(QStringLiteral("no_items_in_order"));
    RecordList& purchases = write.purchases();
    RecordList& products = write.products();
    RecordList& suppliers = write.suppliers();
    const QString language = services.language;

    std::optional<std::size_t> chosen;
    // A given supplier id decides alone: if it is not found, the typed name is not tried instead,
    // which could put the debt on another account.
    if (draft.supplierId) {
        chosen = debtPartyById(suppliers.rows.view(), *draft.supplierId);
        if (!chosen) return refused(QStringLiteral("select_supplier"));
    } else if (!draft.supplierName.trimmed().isEmpty()) {
        const std::vector<std::size_t> found = debt::UnifiedDebt::matchIndexes(draft.supplierName, suppliers.rows.view());
        // A typed name has to match exactly one account. With two of the same name there is no
        // telling which one is meant, so the order is refused and not put on the first.
        if (found.size() != 1) return refused(QStringLiteral("select_supplier"));
        chosen = found.front();
    }
    if (draft.onCredit && !chosen) return refused(QStringLiteral("select_supplier"));

    std::vector<Json> lines;
    double newTotal = 0;
    for (const OrderLineDraft& d : draft.lines) {
        std::optional<Json> line = storedLine(d);
        if (!line) return refused(QStringLiteral("purchase_line_invalid"), {{QStringLiteral("{name}"), d.product}});
        newTotal += json::number(*line, "total");
        lines.push_back(std::move(*line));
    }
    // Finite line totals can still overflow when added up. No single line is at fault, so the name
    // in the message is empty.
    if (!std::isfinite(newTotal)) return refused(QStringLiteral("purchase_line_invalid"), {{QStringLiteral("{name}"), QString()}});

    std::optional<std::size_t> at;
    // An edit whose order has meanwhile disappeared is refused; falling through would save it
    // again as a new order.
    if (draft.editId) {
        at = orderIndex(purchases.rows.view(), *draft.editId);
        if (!at) return refused(QStringLiteral("purchase_gone"));
    }
    const Json* old = at ? &purchases.rows.view()[*at] : nullptr;
    const bool received = old && json::text(*old, "status") == QLatin1String("received");
    const std::optional<std::size_t> oldParty = old ? purchaseParty(*old, suppliers.rows.view()) : std::nullopt;
    const double oldTotal = old ? json::number(*old, "total") : 0;
    const bool oldCredit = old && json::boolean(*old, "onCredit");

    // Once a payment is recorded against a received credit order, its account, its credit flag and
    // its total (within kMoneyTolerance) are fixed. Edits that leave those three alone, such as a
    // new note, still pass.
    if (received && oldCredit) {
        if (!oldParty) return refused(QStringLiteral("select_supplier"));
        if (hasPurchasePayment(*old, suppliers.rows.view(), purchases.rows.view())) {
            const bool sameAccount = chosen && json::textForm(suppliers.rows.view()[*oldParty], "id") ==
                                                   json::textForm(suppliers.rows.view()[*chosen], "id");
            if (!draft.onCredit || !sameAccount || std::abs(newTotal - oldTotal) > kMoneyTolerance)
                return refused(paymentRecordedKey());
        }
    }
    if (received && !draft.onCredit) {
        const bool samePaidBox = !oldCredit && payments::PaymentBoxes::boxOfPayment(*old) == draft.box;
        // The box has already paid the old total if it is the same one, so only an increase is
        // tested: from 100 to 130 needs 30, from 100 to 80 needs 0. After a change of box, or from
        // credit to paid, the full 130 is needed.
        const double charge = samePaidBox ? std::max(0.0, newTotal - oldTotal) : newTotal;
        const payments::BoxBalances balances = box.balances ? box.balances() : payments::BoxBalances{};
        if (!payments::PaymentBoxes::canPay(balances, draft.box, charge))
            return boxRefusal(box, balances, draft.box, charge, language);
    }
    std::vector<std::pair<QString, qint64>> oldQty, newQty;
    if (received) {
        oldQty = quantitiesByName(purchaseLines(*old));
        newQty = quantitiesByName(lines);
        auto qtyIn = [](const std::vector<std::pair<QString, qint64>>& q, const QString& name) {
            for (const auto& [n, v] : q)
                if (n == name) return v;
            return qint64{0};
        };
        for (const Json& line : lines) {
            const QString name = json::text(line, "product").trimmed();
            const std::optional<std::size_t> p = anyProductNamed(products.rows.view(), name);
            // A date is demanded only when the product's total grows, because only growth makes a
            // new lot. A product that was not on the old order counts from 0, so it is growth too.
            if (p && json::boolean(products.rows.view()[*p], "trackExpiry") && qtyIn(newQty, name) > qtyIn(oldQty, name) &&
                !stock::StockExpiry::normalize(json::textForm(line, "expiry")))
                return refused(QStringLiteral("expiry_required_error"));
        }
        // Compared by totals per name, so splitting one line into two of the same product does not
        // look like a change in stock.
        const QStringList shortages = stock::purchaseEditStockShortages(products.rows.view(), newQty, oldQty);
        if (!shortages.isEmpty())
            return refused(QStringLiteral("purchase_edit_stock_short"), {{QStringLiteral("{items}"), joinNames(shortages)}});
    }

    // From here on nothing refuses.
    const QString now = timetext::localIso(services.books.now());
    const QString chosenName = chosen ? json::text(suppliers.rows.view()[*chosen], "name") : QString();
    if (received) {
        // The names of both versions are needed: a product taken off the order appears only in the
        // old one, a new product only in the new one. Old A 5, B 2 and new A 8, C 1 give A +3, B
        // -2 and C +1.
        std::vector<QString> names;
        for (const auto& [n, v] : oldQty) names.push_back(n);
        for (const auto& [n, v] : newQty)
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
        for (const QString& name : names) {
            qint64 before = 0, after = 0;
            for (const auto& [n, v] : oldQty)
                if (n == name) before = v;
            for (const auto& [n, v] : newQty)
                if (n == name) after = v;
            const qint64 change = after - before;
            const std::optional<std::size_t> p = anyProductNamed(products.rows.view(), name);
            // An edit of price or note alone leaves the change at 0 and makes no lot and no stock
            // move.
            if (change == 0 || !p) continue;
            Json& product = products.rows[*p];
            product["quantity"] = json::whole(product, "quantity") + change;
            Json* firstLine = nullptr;
            for (Json& line : lines)
                if (json::text(line, "product").trimmed() == name) {
                    firstLine = &line;
                    break;
                }
            // The first line of that name sets the cost for the product's whole change. A product
            // removed from the order has no line left, so its stored buying price is used.
            const double cost = firstLine && json::numberOpt(*firstLine, "price") ? json::number(*firstLine, "price")
                                                                                 : json::number(product, "buyPrice");
            // A decrease is taken out of the product's lots. An increase gets a lot for the
            // difference only, since the earlier units already have theirs; its id goes on the
            // line that gave the cost.
            if (change < 0) {
                services.lots.consume(name, -change, cost);
            } else if (firstLine) {
                const Json* lot = services.lots.addBatch(name, change, cost, stock::LotSource::purchase,
                                                         lotDetails(*firstLine, now, chosenName.trimmed()));
                if (lot) addLotId(*firstLine, json::idOf(*lot));
            }
            services.ledger.record(product, change, stock::StockMoveType::purchaseEdit);
        }
        const bool sameAccount = chosen && oldParty && *chosen == *oldParty;
        const bool debtChanges = oldCredit != draft.onCredit || !sameAccount || std::abs(newTotal - oldTotal) > kMoneyTolerance;
        if (debtChanges) {
            const QString note = KavloLocalizations::t(language, "purchase_edit_debt_note") + QStringLiteral(" \u2014 ") +
                                 DocNumbering::of(old);
            Json& edited = purchases.rows[*at];
            const QString id = Audit::ensureId(edited);
            // The old debt is taken off in full and the new one put on in full, which also covers
            // a change of supplier. From 100 to 130 on one account gives -100 and +130, so 30 net.
            // An order going from paid to credit gets just the second entry, one going from credit
            // to paid just the first.
            if (oldCredit && oldParty) chargeSupplier(suppliers.rows[*oldParty], -oldTotal, note, now, id);
            if (draft.onCredit && chosen) chargeSupplier(suppliers.rows[*chosen], newTotal, note, now, id);
        }
    }

    // Starts from the stored record, so fields that are not set below survive the edit.
    Json record = old ? *old : Json::object();
    record["id"] = json::str(old ? Audit::ensureId(record) : Audit::newId());
    record["supplier"] = json::str(chosenName);
    record["supplierId"] = chosen ? Json(json::str(Audit::ensureId(suppliers.rows[*chosen]))) : Json(nullptr);
    // A due date already on the order is rewritten even when it is no longer on credit, so the
    // stored field follows the draft.
    if (draft.onCredit || (old && old->contains("debtDueDate") && !(*old)["debtDueDate"].is_null()))
        record["debtDueDate"] = json::str(draft.dueDate);
    record["onCredit"] = draft.onCredit;
    record["paymentMethod"] = draft.onCredit ? Json(nullptr) : Json(json::str(draft.box));
    // Set on new orders only; an edited order keeps whatever it had, with or without the field.
    if (!old) record["boxTracked"] = true;
    record["note"] = json::str(draft.note.trimmed());
    // An edit keeps the order's first date; the time of the change goes into "lastEditedAt" for a
    // received order.
    record["date"] = old ? (*old).value("date", Json(json::str(now))) : Json(json::str(now));
    record["status"] = received ? "received" : "pending";
    Json items = Json::array();
    for (Json& line : lines) items.push_back(std::move(line));
    record["items"] = std::move(items);
    record["total"] = newTotal;
    if (!old && services.actor) {
        // Named first: a range over a temporary's items() outlives the temporary.
        const Json stamp = services.actor->stampOf();
        for (auto& [k, v] : stamp.items()) record[k] = v;
    }
    if (received) {
        record["edited"] = true;
        record["lastEditedAt"] = json::str(now);
        record["lastEditedBy"] = json::str(services.auditName);
    }
    if (savedId) *savedId = json::idOf(record);
    // A new order goes to the front of the list, while an edited one keeps its place. The insert
    // shifts the other rows, so positions found earlier must not be used after it.
    if (at)
        purchases.rows[*at] = std::move(record);
    else
        purchases.rows.insert(0, std::move(record));
    return done();
}

// ---- The whole runs -----------------------------------------------------------------------------

namespace {

// The callers' lambdas capture their coroutine parameters by reference. That holds because each
// caller awaits this at once, which keeps its frame alive until the change has finished; starting
// it without awaiting would leave the references dangling.
template <typename Apply>
QCoro::Task<InventoryResult> run(InventoryServices services, std::function<bool()> stillShown, Apply apply) {
    co_return co_await runStockChange<InventoryResult>(
        services, std::move(stillShown), std::move(apply), [](const InventoryResult& r) { return r.ok(); }, failed(),
        InventoryResult{});
}

}  // namespace

QCoro::Task<InventoryResult> updatePrices(InventoryServices services, std::vector<PriceUpdate> updates) {
    co_return co_await run(services, {}, [&](InventoryWrite& w) {
        RecordList& products = w.products();
        for (const PriceUpdate& u : updates) {
            const std::size_t i = u.change.productIndex;
            // The position comes from an earlier receipt and the list may have changed since. A
            // row out of range or with another name is skipped, so a price can't land on a
            // different product.
            if (i >= products.rows.size() || json::text(products.rows.view()[i], "name").trimmed() != u.change.product) continue;
            Json& product = products.rows[i];
            product["buyPrice"] = u.change.newCost;
            // The buying price is written in any case, the selling price only if its text reads as
            // a number above 0. A blank field therefore keeps the stored selling price.
            if (const std::optional<double> sell = typed::parseNumber(u.sellText, typed::kStrict); sell && *sell > 0)
                product["sellPrice"] = *sell;
        }
        return done();
    });
}

// The box check runs inside the change, so box.balances is called when the receipt is applied and
// not when the user pressed the button.
QCoro::Task<InventoryResult> receiveOrder(InventoryServices services, QString orderId, BoxCheck box,
                                          std::function<bool()> stillShown) {
    co_return co_await run(services, std::move(stillShown),
                           [&](InventoryWrite& w) { return applyReceipt(w, services, orderId, box); });
}

QCoro::Task<InventoryResult> removeOrder(InventoryServices services, QString orderId, std::function<bool()> stillShown) {
    co_return co_await run(services, std::move(stillShown),
                           [&](InventoryWrite& w) { return applyRemoval(w, services, orderId); });
}

// Does not pass savedId, so a caller that needs the new order's id has to use applyCommit itself.
QCoro::Task<InventoryResult> commitOrder(InventoryServices services, OrderDraft draft, BoxCheck box,
                                         std::function<bool()> stillShown) {
    co_return co_await run(services, std::move(stillShown),
                           [&](InventoryWrite& w) { return applyCommit(w, services, draft, box); });
}

}  // namespace kavlo::inventory
