/*
 * Serves the cash desk from the institution's own documents, products and returns, and writes the
 * desk's sales and returns back to them. A lookup copies the stored lists it needs, then has a
 * worker run a function over those rows; these functions hold the rules and open no store
 * themselves. A write checks the request, has readForWrite load the lists, builds the invoice or
 * return record, hands it to the shared document functions and translates their refusal into the
 * desk's own. The invoices and records written here carry the seller id, date and pay method by
 * which the lookups later find and sort them.
 */
#include "institution/core/inst_seller_data_source.h"

#include "books/books.h"
#include "books/list_repository.h"
#include "books/map_repository.h"
#include "books/storage_keys.h"
#include "institution/core/inst_documents.h"
#include "institution/core/inst_inventory_view.h"
#include "institution/core/inst_lots.h"
#include "modules/module_registry.h"
#include "stock/core/shelf_store.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/time_text.h"

#include <QPointer>

#include <atomic>
#include <cmath>
#include <map>

namespace kavlo::institution {

namespace keys = books::keys;
using cashdesk::ReturnRefusal;
using cashdesk::SaleRefusal;
using cashdesk::SellerPayStatus;
using cashdesk::SellerSaleLine;

namespace {

// Ids of the desk's records are the microseconds of the moment; two records made within the same
// microsecond in this run (two quick sales) take the next one, so a new invoice never takes the id of
// one already made and replaces it.
QString deskId(const Clock& clock) {
    // Shared by the calls of the whole run, from whatever thread, and back at 0 when the program
    // starts, so the first id is the clock's own value.
    static std::atomic<qint64> last{0};
    const qint64 now = clock.now().microsSinceEpoch;
    qint64 seen = last.load();
    qint64 next = 0;
    // A failed exchange loads into `seen` what another call has just stored, and the next number
    // is worked out again from that. With the last id at 1000 and the clock at 1000, or set back
    // to 990, the result is 1001, so the ids of a run keep rising.
    do {
        next = std::max(now, seen + 1);
    } while (!last.compare_exchange_weak(seen, next));
    return QString::number(next);
}

bool finite(double x) { return std::isfinite(x); }

// A line that moves stock names its product.
bool isStockLine(const SellerSaleLine& line) { return line.tracked && !line.key.isEmpty(); }

// Only a stock refusal carries item names to the desk. The cases that break share the general
// answer after the switch, and with no default label a compiler that checks switches can point out
// a new DocError value here.
SaleRefusal saleRefusalOf(const DocRefusal& r) {
    switch (r.error) {
    case DocError::stockRefused: return {SaleRefusal::Kind::expiryBlocked, r.items};
    case DocError::changedElsewhere: return {SaleRefusal::Kind::refusedByData, {}};
    case DocError::unreadableStored:
    case DocError::failed: break;
    }
    return {SaleRefusal::Kind::writeFailed, {}};
}

// Built like saleRefusalOf: only a return above what may still come back names its items, and the
// cases that break end as a failed write.
ReturnRefusal returnRefusalOf(const InvoiceReturnRefusal& r) {
    switch (r.error) {
    case InvoiceReturnError::unknownInvoice: return {ReturnRefusal::Kind::saleMissing, {}};
    case InvoiceReturnError::aboveReturnable: return {ReturnRefusal::Kind::aboveSold, r.items};
    case InvoiceReturnError::changedElsewhere: return {ReturnRefusal::Kind::refusedByData, {}};
    case InvoiceReturnError::unreadableStored:
    case InvoiceReturnError::failed: break;
    }
    return {ReturnRefusal::Kind::writeFailed, {}};
}

// A copy of the stored list read and parsed on workers; empty (and said in the log) when the store
// cannot read it, so a lookup answers nothing rather than failing the desk's page.
QCoro::Task<std::shared_ptr<const RecordList>> readCopy(books::Books& books, books::StorageKey key) {
    try {
        co_return std::make_shared<const RecordList>(co_await books.readAsync(key));
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "the cash desk could not read" << key.key << ":" << e.what();
    }
    // An empty list and not a null pointer, so the callers go through its rows without a check.
    co_return std::make_shared<const RecordList>();
}

// The invoices of the rows that are not in the trash, with their stored rows, newest issue date first.
struct StoredInvoice {
    InstDocument document;
    // Points into the vector given to invoicesIn, so it holds only while those rows live and stay
    // in place.
    const Json* row = nullptr;
};
std::vector<StoredInvoice> invoicesIn(const std::vector<Json>& rows, const Clock& clock) {
    std::vector<StoredInvoice> out;
    for (const Json& row : rows) {
        // A row that does not read as a document is passed over in the lookup; the stored list is
        // not touched.
        std::optional<InstDocument> d = InstDocument::fromMap(row, clock);
        if (d && d->isInvoice() && !d->isTrashed()) out.push_back({std::move(*d), &row});
    }
    std::stable_sort(out.begin(), out.end(), [](const StoredInvoice& a, const StoredInvoice& b) {
        // The dates are compared as texts, which follows time for ISO texts of one form:
        // 2025-03-10 sorts before 2025-03-09 here. Equal dates keep their stored order. An invoice
        // stored without an issue date reads as issued now, so it lands among the newest.
        return a.document.issueDate > b.document.issueDate;
    });
    return out;
}

// The stored date of a record, when it reads as a moment at or after `from`.
bool datedFrom(const Json& row, const char* key, const timetext::Instant& from) {
    // An absent or unreadable date gives no moment and answers false, so such a record stays out
    // of the totals.
    const std::optional<timetext::Instant> when = timetext::parseIso(json::text(row, key));
    return when && !(*when < from);
}

}  // namespace

// ---- The work over stored rows ---------------------------------------------------------------------

InstDocument deskSaleInvoice(const cashdesk::SaleRequest& sale, const Clock& clock) {
    // The request is taken as already checked: recordSale refuses bad quantities, prices and part
    // payments before it calls this. The serial stays empty here, as recordSale takes one through
    // assignSerial before the invoice is stored.
    InstDocument d;
    d.id = deskId(clock);
    d.docType = QStringLiteral("invoice");
    d.status = QStringLiteral("sent");
    d.clientName = sale.customerName.trimmed();
    d.clientPhone = sale.customerPhone.trimmed();
    // One reading of the clock serves both the issue date and the payment's date, so the two texts
    // are identical.
    const QString now = timetext::localIso(clock.now());
    d.issueDate = now;
    double total = 0;
    for (const SellerSaleLine& line : sale.lines) {
        InstDocLine l;
        // A line that is untracked or has no key becomes a service without a product id, which
        // keeps it out of the invoice's productQuantities.
        l.kind = isStockLine(line) ? QStringLiteral("product") : QStringLiteral("service");
        l.description = line.name;
        if (isStockLine(line)) l.productId = line.key;
        l.qty = line.qty;
        l.unitPrice = line.price;
        d.lines.push_back(std::move(l));
        total += line.total();
    }
    d.taxRate = 0;
    d.paymentMode = sale.status == SellerPayStatus::paid      ? QStringLiteral("full")
                    : sale.status == SellerPayStatus::partial ? QStringLiteral("partial")
                                                              : QStringLiteral("deferred");
    // The request's own paid figure counts only for a part payment. On a total of 90, a paid sale
    // records 90, a debt 0, and a part payment of 40 records 40.
    const double paid = sale.status == SellerPayStatus::paid ? total : sale.status == SellerPayStatus::debt ? 0.0 : sale.paid;
    // A sale on debt, or one whose lines come to 0, gets no payment entry at all; for the debt the
    // whole total then remains owed.
    if (paid > 0) {
        InstPayment payment;
        // A second number from deskId, above the invoice's even within the same microsecond, so
        // the payment and the invoice do not share an id.
        payment.id = deskId(clock);
        // "sale": the same stored word in every language.
        payment.label = QStringLiteral("\u0628\u064A\u0639");
        payment.amount = paid;
        payment.paidDate = now;
        d.payments.push_back(std::move(payment));
    }
    d.notes = sale.note.trimmed();
    // deskRecentIn and deskTotalsIn find the seller's invoices by this id; the name beside it is
    // not used for matching there.
    d.sellerId = sale.sellerId;
    d.seller = sale.sellerName;
    // Whatever is not card is written as cash, and deskTotalsIn splits the money received by this
    // word.
    d.payMethod = sale.payMethod == cashdesk::SellerPayMethod::card ? QStringLiteral("card") : QStringLiteral("cash");
    return d;
}

// The keys "sellerId", "date" and "total" are the ones deskTotalsIn reads back. Renaming one here
// alone would drop the return from the seller's totals or count it as nothing.
Json deskReturnRecord(const cashdesk::ReturnRequest& request, const Clock& clock) {
    Json record = Json::object();
    record["id"] = json::str(deskId(clock));
    record["invoiceId"] = json::str(request.invoiceId);
    record["date"] = json::str(timetext::localIso(clock.now()));
    record["sellerId"] = json::str(request.sellerId);
    record["seller"] = json::str(request.sellerName);
    record["note"] = json::str(request.note.trimmed());
    // Summed from the same line totals that are written with the items, so the record's total
    // agrees with its rows.
    double total = 0;
    Json items = Json::array();
    for (const SellerSaleLine& line : request.lines) {
        Json item = Json::object();
        item["name"] = json::str(line.name);
        item["price"] = line.price;
        item["qty"] = line.qty;
        item["total"] = line.total();
        total += line.total();
        items.push_back(std::move(item));
    }
    record["total"] = total;
    record["items"] = std::move(items);
    return record;
}

std::vector<cashdesk::SellerProduct> deskProductsIn(const std::vector<Json>& productRows,
                                                    const std::optional<std::string>& lotsText,
                                                    const std::optional<std::string>& metaText,
                                                    const std::vector<Json>& shelves, const QDate& today,
                                                    const Clock& clock, const QString& query) {
    // Prepared once and matched as a part of the name or the code, whatever the case: "AB" finds
    // "Cable". An empty query lets every row of the view through.
    const QString q = query.trimmed().toLower();
    const InventoryView view = readInventory(productRows, lotsText, metaText, shelves, today, clock);
    // Given the same lots text and the same day as the view above, so both judge the stock alike.
    const InstLots lots(lotsText, today);
    std::vector<cashdesk::SellerProduct> out;
    for (const InventoryRow& row : view.rows) {
        const InstProduct& p = row.product;
        if (!q.isEmpty() && !p.name.toLower().contains(q) && !p.code.toLower().contains(q)) continue;
        cashdesk::SellerProduct sp;
        sp.key = p.id;
        sp.code = p.code;
        sp.name = p.name;
        // An institution product has one selling price, so the desk's three price fields all get
        // it.
        sp.price = sp.price2 = sp.price3 = p.sellPrice;
        // The amount offered is what the lots count as sellable for this stock, not the stock on
        // hand itself.
        sp.available = lots.sellable(p.id, p.qty);
        sp.shelf = row.shelfName;
        out.push_back(std::move(sp));
    }
    return out;
}

std::vector<cashdesk::SellerCustomerLite> deskCustomersIn(const std::vector<Json>& documentRows, const Clock& clock) {
    std::vector<cashdesk::SellerCustomerLite> out;
    std::map<QString, std::size_t> byKey;
    for (const StoredInvoice& inv : invoicesIn(documentRows, clock)) {
        const InstDocument& d = inv.document;
        // A client is known by phone, and by name only when no phone is stored. Two names under
        // one phone become one client, while the same name with and without a phone gives two
        // entries.
        QString key = d.clientPhone.trimmed();
        if (key.isEmpty()) key = d.clientName.trimmed();
        if (key.isEmpty()) continue;
        // The map keeps positions and not pointers, because `out` may move its elements as it
        // grows. For a new key the current size is the slot about to be added; for a known one
        // emplace changes nothing and gives the earlier slot. Clients therefore stand in the order
        // of their newest invoice.
        auto [at, fresh] = byKey.emplace(key, out.size());
        if (fresh) out.push_back({});
        cashdesk::SellerCustomerLite& c = out[at->second];
        // remaining() never falls below 0, so money overpaid on one invoice does not lower the
        // others: 30 left on one and 10 too much on another still make 30.
        c.balance += d.remaining();
        // Every invoice of the client writes its name and phone: the oldest's stay.
        c.name = d.clientName;
        c.phone = d.clientPhone;
    }
    return out;
}

std::vector<cashdesk::SellerInvoiceLite> deskRecentIn(const std::vector<Json>& documentRows,
                                                      const std::vector<Json>& returnRows, const QString& sellerId,
                                                      const Clock& clock) {
    std::vector<cashdesk::SellerInvoiceLite> out;
    for (const StoredInvoice& inv : invoicesIn(documentRows, clock)) {
        const InstDocument& d = inv.document;
        // An invoice without a seller id compares as an empty text, so it matches only when the id
        // asked for is empty too.
        if (d.sellerId.value_or(QString()) != sellerId) continue;
        cashdesk::SellerInvoiceLite lite;
        lite.id = d.id;
        lite.invoiceName = d.serial.isEmpty() ? d.clientName : d.serial;
        lite.date = d.issueDate;
        lite.docNo = d.docNo;
        // One figure per invoice line, in the order of d.lines; the loop below relies on that when
        // it reads left[i].
        const std::vector<double> left = returnableByLine(d, returnRows);
        for (std::size_t i = 0; i < d.lines.size(); ++i) {
            const InstDocLine& l = d.lines[i];
            SellerSaleLine line;
            line.key = l.productId.value_or(QString());
            line.name = l.description;
            line.qty = l.qty;
            line.price = l.unitPrice;
            line.maxQty = left[i];
            // Together with the key this makes isStockLine true again if the desk sends the line
            // back unchanged, so recordReturn can name the product.
            line.tracked = l.isProduct();
            lite.items.push_back(std::move(line));
        }
        out.push_back(std::move(lite));
        // The invoices come newest first, so stopping here keeps the latest ones and spares the
        // returnable work for the older.
        if (out.size() >= std::size_t(InstitutionSellerDataSource::kRecentInvoices)) break;
    }
    return out;
}

cashdesk::SellerDayTotals deskTotalsIn(const std::vector<Json>& documentRows, const std::vector<Json>& returnRows,
                                       const QString& sellerId, const QDateTime& since, const Clock& clock) {
    const timetext::Instant from = timetext::Instant::fromDateTime(since);
    cashdesk::SellerDayTotals t;
    // Goes over the rows directly instead of through invoicesIn: sums need no sorting, and the
    // date test needs the stored row itself.
    for (const Json& row : documentRows) {
        const std::optional<InstDocument> d = InstDocument::fromMap(row, clock);
        if (!d || !d->isInvoice() || d->isTrashed() || d->sellerId.value_or(QString()) != sellerId) continue;
        // The stored date, not the one a missing date reads as.
        if (!datedFrom(row, "issueDate", from)) continue;
        (d->payMethod == QLatin1String("card") ? t.card : t.cash) += d->paidTotal();
        // One invoice can add to two figures: a total of 100 with 40 received in cash adds 40 to
        // cash and 60 to debt, and counts once. An invoice without a pay method goes to cash.
        t.debt += d->remaining();
        ++t.count;
    }
    for (const Json& r : returnRows) {
        // A return counts by its own seller and date, not those of the invoice it belongs to, and
        // goes into a figure of its own without lowering cash or card.
        if (!r.is_object() || json::textForm(r, "sellerId") != sellerId || !datedFrom(r, "date", from)) continue;
        t.returns += json::number(r, "total");
    }
    return t;
}

// ---- The source ------------------------------------------------------------------------------------

InstitutionSellerDataSource::InstitutionSellerDataSource(books::Books& books, const Clock& clock)
    : books_(books), clock_(clock) {}

// Answers null when the books or the clock are absent, so the caller must be ready to have no
// source.
std::unique_ptr<cashdesk::SellerDataSource> makeInstitutionSellerDataSource(const modules::ModuleServices& services) {
    if (!services.books || !services.clock) return nullptr;
    return std::make_unique<InstitutionSellerDataSource>(*services.books, *services.clock);
}

QCoro::Task<cashdesk::SellerBrand> InstitutionSellerDataSource::brand() {
    cashdesk::SellerBrand brand;
    // The brand is filled step by step, so a failure leaves what was set before it, at worst an
    // empty brand, and the page still gets an answer.
    try {
        const books::MapRepository org = books_.map(keys::orgInfo);
        const TextMap info = org.load();
        brand.name = info.valueOr(QStringLiteral("name"));
        // A path from synced data is read only inside this device's documents folder.
        brand.logo = org.trustedPath(info.valueOr(QStringLiteral("logo")));
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "the organisation profile could not be read for the cash desk:" << e.what();
    }
    co_return brand;
}

QCoro::Task<std::vector<cashdesk::SellerProduct>> InstitutionSellerDataSource::searchProducts(QString query) {
    books::Books& books = books_;  // the source may go during a wait, the books and the clock do not
    const Clock& clock = clock_;
    // The pointer turns null when the books are destroyed, and it is asked after the wait, before
    // the books are used again. A lookup that reads the books just once, such as customers(), has
    // no later use to guard.
    QPointer<books::Books> alive(&books);
    std::shared_ptr<const RecordList> products = co_await readCopy(books, keys::instProducts);
    if (!alive) co_return std::vector<cashdesk::SellerProduct>{};
    std::optional<std::string> lots;
    std::optional<std::string> meta;
    std::vector<Json> shelves;
    // The three reads share one try: a failure leaves that one and those after it empty, and the
    // products are still listed with what was read before.
    try {
        lots = books.text(keys::instExpiry);
        meta = books.text(keys::instProductMeta);
        stock::ShelfStores stores(books, &clock);
        shelves = stores.institution().load(true).rows.view();
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "the lots, side table or shelves could not be read for the cash desk:" << e.what();
    }
    // Taken once, so the view and the lots work with the same day even when the search runs across
    // midnight.
    const QDate today = clock.nowLocal().date();
    // The list's pointer is moved in, not copied: one left behind in this coroutine would keep the
    // rows alive past the worker's reset(). `mutable` is what allows that reset.
    co_return co_await offthread::run([products = std::move(products), lots = std::move(lots), meta = std::move(meta),
                                       shelves = std::move(shelves), today, &clock, query]() mutable {
        auto found = deskProductsIn(products->rows.view(), lots, meta, shelves, today, clock, query);
        products.reset();  // the copy goes here, on a worker, not on the window
        return found;
    });
}

QCoro::Task<std::vector<cashdesk::SellerCustomerLite>> InstitutionSellerDataSource::customers() {
    books::Books& books = books_;
    const Clock& clock = clock_;
    std::shared_ptr<const RecordList> docs = co_await readCopy(books, keys::instDocuments);
    // The same hand-over as in searchProducts: the worker holds the only pointer of this lookup,
    // so its reset() comes after the last use of the rows.
    co_return co_await offthread::run([docs = std::move(docs), &clock]() mutable {
        auto people = deskCustomersIn(docs->rows.view(), clock);
        docs.reset();
        return people;
    });
}

QCoro::Task<double> InstitutionSellerDataSource::oldCreditFor(QString name, QString phone) {
    // With neither a name nor a phone there is no client to look for, so the answer comes without
    // reading the documents.
    if (name.trimmed().isEmpty() && phone.trimmed().isEmpty()) co_return 0.0;
    books::Books& books = books_;
    const Clock& clock = clock_;
    std::shared_ptr<const RecordList> docs = co_await readCopy(books, keys::instDocuments);
    co_return co_await offthread::run([docs = std::move(docs), &clock, name, phone]() mutable {
        const double credit = oldCreditForClientIn(docs->rows.view(), clock, name, phone);
        docs.reset();
        return credit;
    });
}

QCoro::Task<std::vector<cashdesk::SellerInvoiceLite>> InstitutionSellerDataSource::recentSellerInvoices(QString sellerId) {
    books::Books& books = books_;
    const Clock& clock = clock_;
    QPointer<books::Books> alive(&books);
    std::shared_ptr<const RecordList> docs = co_await readCopy(books, keys::instDocuments);
    // Asked before the second read because that read uses the books again; after it, only the two
    // copies and the clock are needed.
    if (!alive) co_return std::vector<cashdesk::SellerInvoiceLite>{};
    std::shared_ptr<const RecordList> returns = co_await readCopy(books, keys::instSellerReturns);
    co_return co_await offthread::run([docs = std::move(docs), returns = std::move(returns), sellerId, &clock]() mutable {
        auto recent = deskRecentIn(docs->rows.view(), returns->rows.view(), sellerId, clock);
        docs.reset();
        returns.reset();
        return recent;
    });
}

QCoro::Task<cashdesk::SellerDayTotals> InstitutionSellerDataSource::totalsForSeller(QString sellerId, QDateTime since) {
    books::Books& books = books_;
    const Clock& clock = clock_;
    QPointer<books::Books> alive(&books);
    std::shared_ptr<const RecordList> docs = co_await readCopy(books, keys::instDocuments);
    if (!alive) co_return cashdesk::SellerDayTotals{};
    std::shared_ptr<const RecordList> returns = co_await readCopy(books, keys::instSellerReturns);
    // The seller id and the start are captured by value, so the worker does not depend on this
    // call's parameters.
    co_return co_await offthread::run([docs = std::move(docs), returns = std::move(returns), sellerId, since, &clock]() mutable {
        const cashdesk::SellerDayTotals totals = deskTotalsIn(docs->rows.view(), returns->rows.view(), sellerId, since, clock);
        docs.reset();
        returns.reset();
        return totals;
    });
}

namespace {
// The lists a desk write edits, read on workers before its turn, so the write's change finds them
// read instead of reading them on the window's thread.
QCoro::Task<bool> readForWrite(books::Books& books) {
    // Each wait may outlast the books, so the guard is asked after both. A true answer means that
    // the two lists were read and the books still exist; the callers turn false into a failed
    // write.
    QPointer<books::Books> alive(&books);
    try {
        co_await loadDocuments(books);
        if (!alive) co_return false;
        co_await books.list(keys::instSellerReturns).load();
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "the institution's lists could not be read for the cash desk:" << e.what();
        co_return false;
    }
    co_return bool(alive);
}
}  // namespace

QCoro::Task<kavlo::Result<void, SaleRefusal>> InstitutionSellerDataSource::recordSale(cashdesk::SaleRequest sale) {
    using Kind = SaleRefusal::Kind;
    books::Books& books = books_;
    const Clock& clock = clock_;
    // The request is checked in full before the first wait, so one that is refused here has taken
    // no serial and changed nothing.
    if (sale.lines.empty()) co_return kavlo::fail(SaleRefusal{Kind::noLines, {}});
    double total = 0;
    for (const SellerSaleLine& line : sale.lines) {
        // A price of 0 passes, a negative one does not. The line's total is tested as well,
        // because two finite numbers can multiply to infinity.
        if (!finite(line.qty) || !(line.qty > 0) || !finite(line.price) || line.price < 0 || !finite(line.total()))
            co_return kavlo::fail(SaleRefusal{Kind::badQuantity, {line.name}});
        total += line.total();
    }
    // Finite lines can still add up to infinity; no single line is at fault then, so none is
    // named.
    if (!finite(total)) co_return kavlo::fail(SaleRefusal{Kind::badQuantity, {}});
    // A part payment lies strictly between 0 and the total: on 90, a payment of 40 passes, while 0
    // and 90 are refused, being a debt and a full payment. For the other statuses the figure is
    // not looked at, as deskSaleInvoice does not use it.
    if (sale.status == SellerPayStatus::partial && (!finite(sale.paid) || !(sale.paid > 0) || !(sale.paid < total)))
        co_return kavlo::fail(SaleRefusal{Kind::badPaid, {}});

    if (!co_await readForWrite(books)) co_return kavlo::fail(SaleRefusal{Kind::writeFailed, {}});
    const DocBooks in{books, clock};
    // Built after the lists are read, so its id and dates belong to the moment of the write and
    // not to the start of the call.
    InstDocument invoice = deskSaleInvoice(sale, clock);
    // The serial is taken first, in a write of its own: a sale then refused for its stock leaves a
    // gap in the serials, never one serial on two invoices.
    const Result<QString, DocRefusal> serial = co_await assignSerial(in, invoice);
    // The invoice itself is stored only by upsertDocument below, so leaving here needs nothing
    // undone.
    if (!serial) co_return kavlo::fail(saleRefusalOf(serial.error()));
    // The invoice, its stock (dated lots expiry-first), the products and what it holds in one change.
    const Result<InstDocument, DocRefusal> stored = co_await upsertDocument(in, std::move(invoice), sale.sellerName);
    if (!stored) co_return kavlo::fail(saleRefusalOf(stored.error()));
    // The moment a desk sale is in the books, for whoever follows a run's timing.
    qCDebug(kavloStore).noquote() << "the institution's desk sale stored:" << serial.value();
    co_return kavlo::success;
}

QCoro::Task<kavlo::Result<void, ReturnRefusal>> InstitutionSellerDataSource::recordReturn(cashdesk::ReturnRequest request) {
    using Kind = ReturnRefusal::Kind;
    books::Books& books = books_;
    const Clock& clock = clock_;
    std::vector<SellerSaleLine> lines;
    for (const SellerSaleLine& line : request.lines) {
        // Unlike in a sale, a quantity of 0 is accepted: it marks a line that is not coming back,
        // and the next step drops it. Quantities of 2, 0 and 1 leave two lines.
        if (!finite(line.qty) || line.qty < 0 || !finite(line.price))
            co_return kavlo::fail(ReturnRefusal{Kind::badQuantity, {line.name}});
        if (line.qty > 0) lines.push_back(line);
    }
    if (lines.empty()) co_return kavlo::fail(ReturnRefusal{Kind::nothingToReturn, {}});
    // The kept lines replace the request's, so deskReturnRecord writes exactly the lines that are
    // handed over as returned.
    request.lines = lines;

    if (!co_await readForWrite(books)) co_return kavlo::fail(ReturnRefusal{Kind::writeFailed, {}});
    std::vector<InvoiceReturnLine> back;
    // A line that moved stock is given with its product id, any other by its name alone.
    for (const SellerSaleLine& line : lines)
        back.push_back({isStockLine(line) ? std::optional<QString>(line.key) : std::nullopt, line.name, line.qty});
    Json record = deskReturnRecord(request, clock);
    const Result<void, InvoiceReturnRefusal> written =
        co_await recordInvoiceReturn(DocBooks{books, clock}, request.invoiceId, std::move(back), std::move(record));
    // An unknown invoice or a quantity above what may still come back shows only here, since the
    // checks before it look at nothing but the request.
    if (!written) co_return kavlo::fail(returnRefusalOf(written.error()));
    co_return kavlo::success;
}

}  // namespace kavlo::institution
