/*
 * Moves sales and products into and out of the trash, erases them, and records payments on sales.
 * Each action refreshes its lists, opens a `ShopChange`, finds its row again, and then either
 * gives the lists back with a refusal or edits them and commits once. Sale, customer debt and
 * product stock therefore go into the same commit, while lots and ledger are reached through the
 * `InvoiceBooks` itself. The read-only payment views and `collectPayment` share one rule for what
 * can be collected, so the amount offered and the limit enforced agree.
 */
#include "shop/core/invoice_actions.h"
#include "shop/core/shop_change.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "books/write_error.h"
#include "debt/core/customer_debt_link.h"
#include "debt/core/unified_debt.h"
#include "models/audit.h"
#include "payments/core/invoice_payments.h"
#include "stock/core/invoice_stock.h"
#include "stock/core/stock_ledger.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/time_text.h"
#include "utils/typed_number.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace kavlo::shop {

namespace keys = books::keys;
using books::locate;

namespace {


QString nameOf(const Json& record) { return json::textForm(json::field(record, "name")).trimmed(); }

// Only a boolean false in "tracked" takes a line out of stock. A missing value, or one of another
// type such as the text "false", leaves it a stock line.
bool isStockLine(const Json& line) {
    if (!line.is_object()) return false;
    const Json* tracked = json::field(line, "tracked");
    return !(tracked && tracked->is_boolean() && !tracked->get<bool>());
}

// The products the sale's stock lines name (the first product of each name, in list order), copied:
// the stock functions take them as a plain list, and only the rows they change are written back, so
// the products list keeps its row tracking.
struct ProductSubset {
    // `rows[k]` is the copy of the product at place `at[k]`. The products list must not gain, lose
    // or reorder rows between `of` and `writeBack`, or the copies would land on other products.
    std::vector<std::size_t> at;
    std::vector<Json> rows;

    static ProductSubset of(const std::vector<Json>& products, const Json& sale) {
        QSet<QString> names;
        if (const Json* items = json::field(sale, "items"); items && items->is_array())
            for (const Json& line : *items)
                if (isStockLine(line)) names.insert(json::textForm(json::field(line, "name")));
        ProductSubset subset;
        QSet<QString> found;
        // Stops once each name has its product: lines for A, A and B make two names, so the scan
        // ends at the second one found. Deleted products count too, as only the name is compared.
        for (std::size_t i = 0; i < products.size() && found.size() < names.size(); ++i) {
            if (!products[i].is_object()) continue;
            const QString name = json::textForm(json::field(products[i], "name"));
            if (!names.contains(name) || found.contains(name)) continue;
            found.insert(name);
            subset.at.push_back(i);
            subset.rows.push_back(products[i]);
        }
        return subset;
    }
    void writeBack(TrackedRows& products) const {
        for (std::size_t k = 0; k < at.size(); ++k)
            if (products.view()[at[k]] != rows[k]) products[at[k]] = rows[k];
    }
};

stock::StockBooks stockOf(InvoiceBooks& b) { return stock::StockBooks{b.lots, b.ledger}; }

// Lots go with a product's name only when no live product keeps that name.
bool nameStillLive(const std::vector<Json>& products, const QString& name) {
    // `nameOf` trims the product's name, so `name` must come from it too, or a stray space would
    // hide a match.
    for (const Json& p : products)
        if (p.is_object() && !Audit::isDeleted(p) && nameOf(p) == name) return true;
    return false;
}

template <typename Pred>
std::size_t eraseRows(TrackedRows& rows, Pred pred) {
    return rows.eraseIf(pred);
}

}  // namespace

// ---- Trash -----------------------------------------------------------------------------------------

QCoro::Task<InvoiceActionResult> trashSale(InvoiceBooks b, RecordRef ref) {
    // The last argument is true in the actions that go on to use the lots or the ledger, and false
    // in the others.
    if (!co_await refreshLists(b, {keys::inventory, keys::sales, keys::customers}, true))
        co_return fail(refusal(InvoiceActionError::failed));
    ShopChange w(b);
    RecordList& sales = w.list(keys::sales);
    RecordList& products = w.list(keys::inventory);
    RecordList& customers = w.list(keys::customers);
    const auto at = locate(sales.rows.view(), ref);
    // A sale already in the trash is refused, as a second run would return its stock twice.
    if (!at || Audit::isTrashed(sales.rows.view()[*at])) {
        w.giveBack();
        co_return fail(refusal(InvoiceActionError::gone));
    }
    Json& sale = sales.rows[*at];
    Audit::ensureId(sale, b.clock);
    Audit::stampDeleted(sale, b.actorName, QStringLiteral("trashed"), b.clock);
    // Must follow the stamp, so that the debt is worked out from a sale already marked as trashed.
    debt::reconcileInvoiceCustomerDebt(customers.rows, sale, b.language, b.clock);
    ProductSubset subset = ProductSubset::of(products.rows.view(), sale);
    // Changes only the copies in the subset; without the `writeBack` after it, the products list
    // would keep its old quantities.
    stock::returnInvoiceStock(sale, subset.rows, stockOf(b));
    subset.writeBack(products.rows);
    co_return co_await w.commit();
}

QCoro::Task<InvoiceActionResult> restoreSale(InvoiceBooks b, RecordRef ref) {
    if (!co_await refreshLists(b, {keys::inventory, keys::sales, keys::customers}, true))
        co_return fail(refusal(InvoiceActionError::failed));
    ShopChange w(b);
    RecordList& sales = w.list(keys::sales);
    RecordList& products = w.list(keys::inventory);
    RecordList& customers = w.list(keys::customers);
    const auto at = locate(sales.rows.view(), ref);
    if (!at || !Audit::isTrashed(sales.rows.view()[*at])) {
        w.giveBack();
        co_return fail(refusal(InvoiceActionError::gone));
    }
    // Every line is checked before anything changes: quantities first, then the dated lots.
    const Json& seen = sales.rows.view()[*at];
    // The same copies serve the two checks and the later stock change, so what was checked is what
    // gets changed.
    ProductSubset subset = ProductSubset::of(products.rows.view(), seen);
    const QStringList short_ = stock::invoiceStockShortages(seen, subset.rows);
    if (!short_.isEmpty()) {
        w.giveBack();
        co_return fail(InvoiceActionRefusal{InvoiceActionError::stockShort, short_, {}});
    }
    std::vector<stock::StockExpiryShortage> expiry = stock::invoiceExpiryShortages(seen, subset.rows, b.lots);
    if (!expiry.empty()) {
        w.giveBack();
        co_return fail(InvoiceActionRefusal{InvoiceActionError::expiryShort, {}, std::move(expiry)});
    }
    Json& sale = sales.rows[*at];
    Audit::restore(sale);
    // Must follow `Audit::restore`, so that the debt is worked out from a live sale again.
    debt::reconcileInvoiceCustomerDebt(customers.rows, sale, b.language, b.clock);
    expiry = stock::reapplyInvoiceStock(sale, subset.rows, stockOf(b));
    if (!expiry.empty()) {
        w.giveBack();
        co_return fail(InvoiceActionRefusal{InvoiceActionError::expiryShort, {}, std::move(expiry)});
    }
    // Reached only when reapplying the stock reported no shortage, so a refused restore leaves the
    // product rows as they were.
    subset.writeBack(products.rows);
    co_return co_await w.commit();
}

QCoro::Task<InvoiceActionResult> restoreProduct(InvoiceBooks b, QString productId) {
    if (!co_await refreshLists(b, {keys::inventory}, false)) co_return fail(refusal(InvoiceActionError::failed));
    // An empty id would equal that of any product without one, so it is refused before the search.
    if (productId.isEmpty()) co_return fail(refusal(InvoiceActionError::gone));
    ShopChange w(b);
    RecordList& products = w.list(keys::inventory);
    // The place given is the list's size, which is no row, so only the id can lead to the product.
    // The row found is then checked against that id once more.
    const auto at = locate(products.rows.view(), RecordRef{products.rows.size(), productId});
    if (!at || json::textForm(products.rows.view()[*at], "id") != productId ||
        !Audit::isDeleted(products.rows.view()[*at])) {
        w.giveBack();
        co_return fail(refusal(InvoiceActionError::gone));
    }
    Audit::restore(products.rows[*at]);
    co_return co_await w.commit();
}

// Neither stock nor debt is touched here, as `trashSale` settles both when the sale goes into the
// trash.
QCoro::Task<InvoiceActionResult> deleteSaleForever(InvoiceBooks b, RecordRef ref) {
    if (!co_await refreshLists(b, {keys::sales}, false)) co_return fail(refusal(InvoiceActionError::failed));
    ShopChange w(b);
    RecordList& sales = w.list(keys::sales);
    const auto at = locate(sales.rows.view(), ref);
    if (!at || !Audit::isTrashed(sales.rows.view()[*at])) {
        w.giveBack();
        co_return fail(refusal(InvoiceActionError::gone));
    }
    const QString id = json::textForm(sales.rows.view()[*at], "id");
    // A sale without an id is erased by its place, because matching on an empty id would take out
    // every other sale without one. With an id, all rows sharing it go.
    if (id.isEmpty()) sales.rows.erase(*at);
    else eraseRows(sales.rows, [&id](const Json& s) { return s.is_object() && json::textForm(s, "id") == id; });
    co_return co_await w.commit();
}

QCoro::Task<InvoiceActionResult> deleteProductForever(InvoiceBooks b, RecordRef ref) {
    if (!co_await refreshLists(b, {keys::inventory}, true)) co_return fail(refusal(InvoiceActionError::failed));
    ShopChange w(b);
    RecordList& products = w.list(keys::inventory);
    const auto at = locate(products.rows.view(), ref);
    if (!at || !Audit::isDeleted(products.rows.view()[*at])) {
        w.giveBack();
        co_return fail(refusal(InvoiceActionError::gone));
    }
    // Id and name are copied out first, because the row they are read from is gone after the
    // erase.
    const QString id = json::textForm(products.rows.view()[*at], "id");
    const QString name = nameOf(products.rows.view()[*at]);
    if (id.isEmpty()) products.rows.erase(*at);
    else eraseRows(products.rows, [&id](const Json& p) { return p.is_object() && json::textForm(p, "id") == id; });
    // If two products are called "Milk" and one is still live, its lots stay. They go with the
    // last live holder of the name.
    if (!nameStillLive(products.rows.view(), name)) {
        b.lots.removeItem(name);
    }
    co_return co_await w.commit();
}

QCoro::Task<InvoiceActionResult> emptyTrash(InvoiceBooks b) {
    if (!co_await refreshLists(b, {keys::inventory, keys::sales}, true)) co_return fail(refusal(InvoiceActionError::failed));
    ShopChange w(b);
    RecordList& sales = w.list(keys::sales);
    RecordList& products = w.list(keys::inventory);
    QStringList names;
    // The names are gathered before the erase, while the deleted rows can still be read. A
    // nameless product adds an empty text, so `names` is empty only when no product is deleted,
    // which the test below relies on.
    for (const Json& p : products.rows.view())
        if (p.is_object() && Audit::isDeleted(p) && !names.contains(nameOf(p))) names << nameOf(p);
    const bool anySale = std::any_of(sales.rows.view().begin(), sales.rows.view().end(),
                                     [](const Json& s) { return s.is_object() && Audit::isTrashed(s); });
    if (anySale) eraseRows(sales.rows, [](const Json& s) { return s.is_object() && Audit::isTrashed(s); });
    if (!names.isEmpty()) {
        eraseRows(products.rows, [](const Json& p) { return p.is_object() && Audit::isDeleted(p); });
        for (const QString& name : names) {
            if (nameStillLive(products.rows.view(), name)) continue;
            b.lots.removeItem(name);
        }
    }
    co_return co_await w.commit();
}

// ---- Collection ------------------------------------------------------------------------------------

namespace {

// A null clock means the system's local time.
QDateTime nowOf(const Clock* clock) {
    return clock ? clock->nowLocal() : QDateTime::currentDateTime();
}

const debt::DebtEntry* entryOf(const std::vector<debt::DebtEntry>& entries, const Json* sale) {
    // Matches by address, not by content: `sale` must be an element of the very list the entries
    // were built from.
    for (const debt::DebtEntry& e : entries)
        if (e.doc == sale) return &e;
    return nullptr;
}

double collectibleIn(const debt::DebtEntry* entry, const Clock* clock) {
    if (!entry || !entry->party) return 0;
    if (!debt::UnifiedDebt::payableOn(*entry, nowOf(clock))) return 0;
    // The customer's balance caps what the sale has due: 80 due with a balance of 50 gives 50. A
    // negative balance gives 0.
    return std::min(std::max(entry->due, 0.0), std::max(debt::UnifiedDebt::balance(*entry->party), 0.0));
}

}  // namespace

// Pass `sale` as a reference into `sales`. A copy finds no entry, and the result would be 0
// whatever is owed.
double collectibleOf(const std::vector<Json>& customers, const std::vector<Json>& sales, const Json& sale,
                     const Clock* clock) {
    const auto entries = debt::UnifiedDebt::entriesToRead(false, customers, sales);
    return collectibleIn(entryOf(entries, &sale), clock);
}

SalePaymentsView salePaymentsOf(const std::vector<Json>& customers, const std::vector<Json>& sales, const Json& sale,
                                const Clock* clock) {
    SalePaymentsView v;
    const auto entries = debt::UnifiedDebt::entriesToRead(false, customers, sales);
    const debt::DebtEntry* entry = entryOf(entries, &sale);
    v.total = json::numberOpt(sale, "total").value_or(0.0);
    if (!std::isfinite(v.total)) v.total = 0;
    // The debt entry's figure comes first, and the sale's own remainder is used only when the sale
    // has no entry.
    v.remaining = entry ? entry->due : payments::InvoicePayments::remainingOf(sale);
    // A total of 100 with 30 remaining gives 70 paid, and a remainder above the total gives 0. The
    // inner `max` keeps the upper bound from falling below the lower one on a negative total,
    // which `clamp` does not allow.
    v.paid = std::clamp(v.total - v.remaining, 0.0, std::max(v.total, 0.0));
    v.collectible = collectibleIn(entry, clock);
    v.rows = payments::InvoicePayments::list(sale);
    // A sale that is paid but lists no payments is shown with one row for the whole paid sum,
    // under its own method and date. The row lives only in the view and is not added to the sale.
    if (v.rows.empty() && v.paid > 0) {
        Json row = Json::object();
        row["amount"] = v.paid;
        row["method"] = json::textForm(sale, "paymentMethod").toStdString();
        row["date"] = json::textForm(sale, "date").toStdString();
        v.rows.push_back(std::move(row));
    }
    return v;
}

std::optional<double> typedAmount(const QString& text) {
    return typed::parseNumber(text.trimmed(), typed::kDecimalComma);
}

QCoro::Task<InvoiceActionResult> collectPayment(InvoiceBooks b, InvoicePayment payment) {
    if (!co_await refreshLists(b, {keys::sales, keys::customers}, false))
        co_return fail(refusal(InvoiceActionError::failed));
    ShopChange w(b);
    RecordList& sales = w.list(keys::sales);
    RecordList& customers = w.list(keys::customers);
    const auto at = locate(sales.rows.view(), payment.sale);
    if (!at || Audit::isTrashed(sales.rows.view()[*at])) {
        w.giveBack();
        co_return fail(refusal(InvoiceActionError::gone));
    }
    const std::vector<Json>& allSales = sales.rows.view();
    const std::vector<Json>& allCustomers = customers.rows.view();
    // The entries point into these two lists, and the places below are found by subtracting
    // addresses, so neither list may change until the copies are made.
    const auto entries = debt::UnifiedDebt::entriesToRead(false, allCustomers, allSales);
    const debt::DebtEntry* seen = entryOf(entries, &allSales[*at]);
    if (!seen || !seen->party) {
        w.giveBack();
        co_return fail(refusal(InvoiceActionError::notCollectible));
    }
    // The engine works on copies of the customer and its own sales, so both lists keep their row
    // tracking and the save encodes only the rows that changed.
    const std::size_t partyAt = static_cast<std::size_t>(seen->party - allCustomers.data());
    // All the party's sales are taken, not only the one being paid, so that the debt entries built
    // on the copies cover the same sales as before. `docAt[k]` stays the list place of `own[k]`.
    std::vector<std::size_t> docAt;
    for (const debt::DebtEntry& e : entries)
        if (e.party == seen->party) docAt.push_back(static_cast<std::size_t>(e.doc - allSales.data()));
    std::vector<Json> party{allCustomers[partyAt]};
    std::vector<Json> own;
    own.reserve(docAt.size());
    std::size_t mine = 0;
    for (std::size_t k = 0; k < docAt.size(); ++k) {
        // With the party's sales at places 4, 9 and 12 and the payment for place 9, `mine` becomes
        // 1.
        if (docAt[k] == *at) mine = k;
        own.push_back(allSales[docAt[k]]);
    }
    // Built only once `own` is full, because the entries point at its elements and a later
    // `push_back` could move them.
    auto copies = debt::UnifiedDebt::entries(false, party, own);
    debt::DebtEntry* entry = nullptr;
    for (debt::DebtEntry& e : copies)
        if (e.doc == &own[mine]) entry = &e;
    const double collectible = collectibleIn(entry, b.clock);
    // No amount given means everything that can be collected.
    const double amount = payment.amount.value_or(collectible);
    // With 50 collectible, 60 is refused, and only an excess within the tolerance passes.
    // `collectible` is tested by itself because the tolerance would otherwise let a tiny payment
    // through on a sale with nothing to collect.
    if (!entry || !std::isfinite(amount) || amount <= 0 || collectible <= 0 ||
        amount > collectible + debt::UnifiedDebt::kRecordTolerance) {
        w.giveBack();
        co_return fail(refusal(InvoiceActionError::notCollectible));
    }
    QString method = payment.method.trimmed();
    // The method falls back from the one given to the sale's own, and then to "cash", so a payment
    // is never added with a blank one.
    if (method.isEmpty()) method = json::textForm(own[mine], "paymentMethod").trimmed();
    if (method.isEmpty()) method = QStringLiteral("cash");

    // Runs before the new payment is added, so it works from the sale as it stood without that
    // payment.
    debt::UnifiedDebt::materializePriorReceipts(*entry, b.clock);
    payments::InvoicePaymentOptions options;
    options.note = payment.note;
    options.clock = b.clock;
    // A missing or invalid date leaves the option at its default.
    if (payment.date && payment.date->isValid()) options.date = timetext::Instant::fromDateTime(*payment.date);
    payments::InvoicePayments::add(own[mine], method, amount, options);
    if (payment.amount) Audit::ensureId(own[mine], b.clock);

    if (party.front() != allCustomers[partyAt]) customers.rows[partyAt] = party.front();
    // Any of the party's sales may differ by now, not only the one paid, so each copy is compared,
    // and only those that differ are written back.
    for (std::size_t k = 0; k < docAt.size(); ++k)
        if (own[k] != allSales[docAt[k]]) sales.rows[docAt[k]] = own[k];
    // Needs the rows written back first, as it reads the sale from the list and must see the new
    // payment there.
    debt::reconcileInvoiceCustomerDebt(customers.rows, sales.rows[*at], b.language, b.clock);
    co_return co_await w.commit();
}

}  // namespace kavlo::shop
