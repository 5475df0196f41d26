/*
 * Writes quotes and turns them into sales. Each action first refreshes the lists it needs, then
 * opens a ShopChange, finds the quote again by its RecordRef, checks it, edits the rows and
 * commits; a check that fails after the change is opened gives the lists back first. Between
 * opening the change and its commit nothing is awaited, so the checks and the edits see the same
 * rows. QuoteSaver and QuoteConversions each hold a guard that turns a second overlapping call
 * into `busy`. Conversion also moves stock, writes the sale and updates the customer's debt in
 * that one change.
 */
#include "shop/core/quote_actions.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/sale_record_format.h"
#include "books/storage_keys.h"
#include "debt/core/customer_debt_link.h"
#include "debt/core/unified_debt.h"
#include "models/audit.h"
#include "shop/core/shop_change.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_expiry.h"
#include "stock/core/stock_ledger.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/time_text.h"

#include <QHash>

#include <cmath>

namespace kavlo::shop {

namespace keys = books::keys;

namespace {

QuoteRefusal quoteRefusal(QuoteError error, QStringList items = {}) { return QuoteRefusal{error, std::move(items)}; }

// Only `refused` keeps its meaning; every other invoice error reaches the quote's caller as
// `failed`.
QuoteError quoteErrorOf(const InvoiceActionRefusal& r) {
    return r.error == InvoiceActionError::refused ? QuoteError::refused : QuoteError::failed;
}

QString nowIso(const Clock* clock) { return timetext::localIso(clock ? clock->now() : SystemClock().now()); }

// A line counts as stock unless "tracked" is the boolean false. A missing value, or one of another
// type such as the text "false", leaves it a stock line.
bool isStockLine(const Json& line) {
    const Json* tracked = json::field(line, "tracked");
    return !(tracked && tracked->is_boolean() && !tracked->get<bool>());
}

// Whether a line can be stored or converted: a map whose "qty" is a whole number of at least 1 and
// whose "price" and "total" (when present) are finite numbers, the price not below 0. A number
// stored as text is refused rather than read as 0.
bool lineReadable(const Json& line) {
    if (!line.is_object()) return false;
    const Json* qty = json::field(line, "qty");
    const Json* price = json::field(line, "price");
    const Json* total = json::field(line, "total");
    if (!qty || !qty->is_number() || !price || !price->is_number()) return false;
    if (total && !total->is_number()) return false;
    const double q = qty->get<double>();
    const double p = price->get<double>();
    // q is compared with its floor to refuse fractions: 2.0 passes, 2.5 and 0 do not.
    if (!std::isfinite(q) || q < 1 || q != std::floor(q) || !std::isfinite(p) || p < 0) return false;
    return !total || std::isfinite(total->get<double>());
}

// A line as a quote or a converted sale stores it: every key kept, "price" and "total" as doubles
// and "qty" as a whole number (0 when missing or unreadable).
Json normalizedLine(const Json& line) {
    Json out = line;
    out["price"] = json::number(line, "price");
    out["qty"] = json::whole(line, "qty");
    out["total"] = json::number(line, "total");
    return out;
}

// The valid-until text: a date (or date-time) as local midnight in ISO form; none when not a date.
std::optional<QString> validUntilText(const QString& typed) {
    const QString t = typed.trimmed();
    // An empty text is a valid answer, meaning no date, and so differs from nullopt, which makes
    // the save invalid.
    if (t.isEmpty()) return QString();
    // Only the first ten characters give the day; a longer text must still parse as a whole.
    // "2025-03-05T14:30" is therefore stored as "2025-03-05T00:00:00.000".
    QDate day = QDate::fromString(t.left(10), Qt::ISODate);
    if (!day.isValid()) return std::nullopt;
    if (t.size() > 10 && !timetext::parseIso(t)) return std::nullopt;
    return day.startOfDay().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Uses a change of its own, because the conversion's change has been given up or has failed by
// then. An exception is logged and not passed on, so the caller still returns the refusal it was
// about to give.
void keepSerial(books::Books& books, qint64 serial) {
    try {
        books::BooksChange change(books);
        change.useSerial(keys::invoiceSerial, serial);
        change.commit();
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "the invoice serial of a refused conversion was not kept:" << e.what();
    }
}

}  // namespace

QString quoteStatusOf(const Json& quote) {
    const QString s = json::text(quote, "quoteStatus");
    if (s == QLatin1String("approved") || s == QLatin1String("converted")) return s;
    return QStringLiteral("draft");
}

QString quoteSerialText(const Json& quote) {
    const Json* f = json::field(quote, "quoteSerial");
    if (!f || !f->is_number()) return {};
    // Padding never cuts: 7 becomes "#0007" and 12345 stays "#12345".
    return QStringLiteral("#") + QString::number(json::whole(quote, "quoteSerial")).rightJustified(4, QLatin1Char('0'));
}

// The indexes point into the full list, trashed rows included, so they hold only while that list
// is unchanged. Entries that are not objects are left out.
std::vector<std::size_t> liveQuoteIndexes(const std::vector<Json>& quotes) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < quotes.size(); ++i)
        if (quotes[i].is_object() && !Audit::isTrashed(quotes[i])) out.push_back(i);
    return out;
}

// ---- Save ------------------------------------------------------------------------------------------

QCoro::Task<Result<QString, QuoteRefusal>> QuoteSaver::save(InvoiceBooks b, QuoteDraft draft) {
    // The flag is tested and set before the first co_await, so a second call cannot slip in
    // between the two.
    if (saving_) co_return fail(quoteRefusal(QuoteError::busy));
    saving_ = true;
    // Clears the flag on every way out, exceptions included. It refers to the member itself, so
    // the saver must outlive the running task.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{saving_};

    // The draft is checked in full before the lists are touched. The loop goes on after a bad line
    // so that the refusal can name them all; a line that is not an object adds an empty name.
    QStringList bad;
    Json items = Json::array();
    double total = 0;
    for (const Json& line : draft.items) {
        if (!lineReadable(line)) {
            bad << (line.is_object() ? json::textForm(line, "name") : QString());
            continue;
        }
        const Json n = normalizedLine(line);
        total += n["total"].get<double>();
        items.push_back(n);
    }
    const std::optional<QString> validUntil = validUntilText(draft.validUntil);
    // The sum is checked again because finite line totals can still add up to infinity.
    if (!bad.isEmpty() || !validUntil || !std::isfinite(total)) co_return fail(quoteRefusal(QuoteError::invalid, bad));

    if (!co_await refreshLists(b, {keys::quotes}, false)) co_return fail(quoteRefusal(QuoteError::failed));
    ShopChange w(b);
    RecordList& quotes = w.list(keys::quotes);
    Json* quote = nullptr;
    std::size_t at = 0;
    if (editing_) {
        // The quote is looked up again after the refresh, since its place may have changed or it
        // may have been trashed while the editor was open.
        const auto found = books::locate(quotes.rows.view(), *editing_);
        if (!found || Audit::isTrashed(quotes.rows.view()[*found])) {
            w.giveBack();
            co_return fail(quoteRefusal(QuoteError::gone));
        }
        at = *found;
        quote = &quotes.rows[at];
    } else {
        // A new quote goes to the front, which is why `at` can stay 0 for it.
        quotes.rows.insert(std::size_t{0}, Json::object());
        quote = &quotes.rows[0];
    }
    Json& q = *quote;
    q["items"] = items;
    q["total"] = total;
    q["invoiceName"] = draft.invoiceName.trimmed().toStdString();
    q["customerName"] = draft.customerName.trimmed().toStdString();
    q["customerPhone"] = draft.customerPhone.trimmed().toStdString();
    q["validUntil"] = validUntil->toStdString();
    q["saleMode"] = draft.wholesale ? "wholesale" : "retail";
    if (draft.customerId && !draft.customerId->isEmpty()) q["customerId"] = draft.customerId->toStdString();
    else if (q.contains("customerId")) q.erase("customerId");
    if (!editing_) {
        // The id, serial and date are set at the first save only. Later saves leave them as
        // stored, so the quote keeps its identity and number.
        q["id"] = Audit::newId(b.clock).toStdString();
        q["quoteSerial"] = w.change().takeSerial(keys::quoteSerial);
        q["date"] = nowIso(b.clock).toStdString();
        q["quoteStatus"] = "draft";
    } else {
        // An edit keeps the status; a quote stored without one is written "draft".
        q["quoteStatus"] = quoteStatusOf(q).toStdString();
    }
    const QString id = json::textForm(q, "id");
    const std::size_t index = at;
    const auto written = co_await w.commit();
    if (!written.ok()) co_return fail(quoteRefusal(quoteErrorOf(written.error())));
    // Set only after a successful write. After a failed first save the editor still holds no
    // quote, so the next attempt inserts one afresh; after a good one the next save edits this
    // row.
    editing_ = RecordRef{index, id};
    co_return id;
}

// Approves a draft only. The status is read after the refresh, so a quote approved or converted
// elsewhere in the meantime is not overwritten.
QCoro::Task<Result<void, QuoteRefusal>> approveQuote(InvoiceBooks b, RecordRef ref) {
    if (!co_await refreshLists(b, {keys::quotes}, false)) co_return fail(quoteRefusal(QuoteError::failed));
    ShopChange w(b);
    RecordList& quotes = w.list(keys::quotes);
    const auto at = books::locate(quotes.rows.view(), ref);
    if (!at || Audit::isTrashed(quotes.rows.view()[*at])) {
        w.giveBack();
        co_return fail(quoteRefusal(QuoteError::gone));
    }
    // A quote that is already approved gets the same `converted` answer as one that was converted.
    if (quoteStatusOf(quotes.rows.view()[*at]) != QLatin1String("draft")) {
        w.giveBack();
        co_return fail(quoteRefusal(QuoteError::converted));
    }
    quotes.rows[*at]["quoteStatus"] = "approved";
    const auto written = co_await w.commit();
    if (!written.ok()) co_return fail(quoteRefusal(quoteErrorOf(written.error())));
    co_return Result<void, QuoteRefusal>(success);
}

// Trashes a quote whatever its quoteStatus, converted ones included. A second call finds it
// trashed and answers `gone`.
QCoro::Task<Result<void, QuoteRefusal>> trashQuote(InvoiceBooks b, RecordRef ref) {
    if (!co_await refreshLists(b, {keys::quotes}, false)) co_return fail(quoteRefusal(QuoteError::failed));
    ShopChange w(b);
    RecordList& quotes = w.list(keys::quotes);
    const auto at = books::locate(quotes.rows.view(), ref);
    if (!at || Audit::isTrashed(quotes.rows.view()[*at])) {
        w.giveBack();
        co_return fail(quoteRefusal(QuoteError::gone));
    }
    Audit::stampDeleted(quotes.rows[*at], b.actorName, QStringLiteral("trashed"), b.clock);
    const auto written = co_await w.commit();
    if (!written.ok()) co_return fail(quoteRefusal(quoteErrorOf(written.error())));
    co_return Result<void, QuoteRefusal>(success);
}

// ---- Conversion ------------------------------------------------------------------------------------

QString conversionAnswerProblem(const ConversionAnswer& answer, double total) {
    // A partial payment must lie strictly between 0 and the total: of 100, 40 passes while 0 and
    // 100 are refused. NaN and infinity fail the isfinite test.
    if (answer.status == QLatin1String("partial") &&
        !(std::isfinite(answer.paid) && answer.paid > 0 && answer.paid < total))
        return QStringLiteral("paid_amount_invalid");
    // Any status but "paid" leaves something owed, so it needs a name to owe it.
    if (answer.status != QLatin1String("paid") && answer.name.trimmed().isEmpty())
        return QStringLiteral("customer_name_required");
    return {};
}

QCoro::Task<Result<QString, QuoteRefusal>> QuoteConversions::convert(InvoiceBooks b, RecordRef ref,
                                                                     ConversionAnswer answer, Json shopInfo) {
    // A quote stored without an id is guarded by its place in the list, such as "#3".
    const QString runKey = ref.key.isEmpty() ? QStringLiteral("#%1").arg(ref.index) : ref.key;
    if (running_.contains(runKey)) co_return fail(quoteRefusal(QuoteError::busy));
    running_.insert(runKey);
    // Frees the key on every way out. It keeps its own copy of the key but refers to the member
    // set, so the QuoteConversions object must outlive the task.
    struct Done {
        QSet<QString>& set;
        QString key;
        ~Done() { set.remove(key); }
    } done{running_, runKey};

    if (!co_await refreshLists(b, {keys::quotes, keys::inventory, keys::sales, keys::customers, keys::suppliers}, true))
        co_return fail(quoteRefusal(QuoteError::failed));

    ShopChange w(b);
    // The serial is taken inside the change, with nothing awaited before its commit: a sale saved
    // while the lists were read took its number first, and this one takes the next. Claimed, so a
    // write that gave it meanwhile refuses this one rather than store it twice. Kept whatever
    // happens next.
    qint64 serial = 0;
    try {
        serial = w.change().takeSerial(keys::invoiceSerial);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "the invoice serial could not be read:" << e.what();
        w.giveBack();
        co_return fail(quoteRefusal(QuoteError::failed));
    }
    RecordList& quotes = w.list(keys::quotes);
    RecordList& products = w.list(keys::inventory);
    RecordList& sales = w.list(keys::sales);
    RecordList& customers = w.list(keys::customers);
    // Every refusal from here to the commit goes through this helper. The change is given back
    // first, and only then does keepSerial open its own change on the same books to mark the
    // number as used.
    auto refuse = [&](QuoteError error, QStringList items = {}) {
        w.giveBack();
        keepSerial(b.books, serial);
        return quoteRefusal(error, std::move(items));
    };
    const auto at = books::locate(quotes.rows.view(), ref);
    if (!at || Audit::isTrashed(quotes.rows.view()[*at])) co_return fail(refuse(QuoteError::gone));
    // A copy, so that the checks and the sale's fields below read the quote as it was before its
    // row is edited.
    const Json quote = quotes.rows.view()[*at];
    // Only "converted" is turned away, so a draft can be converted without being approved first.
    if (quoteStatusOf(quote) == QLatin1String("converted")) co_return fail(refuse(QuoteError::converted));
    // The total is the one stored with the quote, not a new sum of its lines. The partial amount
    // is checked against it and the sale takes it over.
    const double total = json::number(quote, "total");
    const bool paid = answer.status == QLatin1String("paid");
    if (!conversionAnswerProblem(answer, total).isEmpty()) co_return fail(refuse(QuoteError::invalid));

    // The credit customer, when the sale is not paid.
    std::optional<std::size_t> creditAt;
    QString customerName = answer.name.trimmed();
    // A paid sale looks up no credit customer and leaves creditAt empty, so no customer row is
    // given an id or lends its name to the sale below.
    if (!paid) {
        try {
            creditAt = debt::creditCustomer(customers.rows.view(), customerName, answer.phone.trimmed(),
                                            b.books.list(keys::suppliers).current().rows.view(), answer.customerId);
        } catch (const debt::CreditPartyConflict&) {
            co_return fail(refuse(QuoteError::nameConflict));
        }
    }

    // The stock: needed per product name over the stock lines, against the first live product.
    std::vector<Json> lines;
    QStringList order;
    // Quantities are summed per name because lines may share a product: lines of 3 and 4 need 7,
    // which 5 on hand cannot cover although each line alone would fit. `order` keeps the names as
    // first met, since a QHash has no order.
    QHash<QString, qint64> needed;
    if (const Json* items = json::field(quote, "items"); items && items->is_array())
        for (const Json& line : *items) {
            // Stored lines are checked again here, as the quote may not have been written by
            // QuoteSaver; the first unreadable one ends the conversion.
            if (!lineReadable(line)) co_return fail(refuse(QuoteError::invalid, {json::textForm(line, "name")}));
            lines.push_back(normalizedLine(line));
            if (!isStockLine(line)) continue;
            const QString name = json::textForm(json::field(line, "name"));
            if (!needed.contains(name)) order << name;
            needed[name] += json::whole(line, "qty");
        }
    const std::vector<Json>& allProducts = products.rows.view();
    auto firstNamed = [&allProducts](const QString& name, bool liveOnly) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < allProducts.size(); ++i) {
            const Json& p = allProducts[i];
            if (!p.is_object() || json::textForm(json::field(p, "name")) != name) continue;
            if (liveOnly && Audit::isDeleted(p)) continue;
            return i;
        }
        return std::nullopt;
    };
    QStringList shortages;
    for (const QString& name : order) {
        const auto live = firstNamed(name, true);
        // A name without a live product has 0 on hand and so is short. With a quantity of 20, 17
        // sold and 5 needed, the shortage reads "name (3)".
        const qint64 onHand =
            live ? json::whole(allProducts[*live], "quantity") - json::whole(allProducts[*live], "sold") : 0;
        if (onHand < needed.value(name)) shortages << QStringLiteral("%1 (%2)").arg(name).arg(onHand);
    }
    // The last refusal before anything is edited. From here on products, lots, ledger, sale and
    // customers change together, so a new check belongs above this point.
    if (!shortages.isEmpty()) co_return fail(refuse(QuoteError::stockShort, shortages));

    const QString quoteId = Audit::ensureId(quotes.rows[*at], b.clock);
    const QString saleId = Audit::newId(b.clock);
    for (Json& line : lines) {
        if (!isStockLine(line)) continue;
        const QString name = json::textForm(json::field(line, "name"));
        const auto p = firstNamed(name, false);
        if (!p) continue;
        const qint64 qty = json::whole(line, "qty");
        Json& product = products.rows[*p];
        product["sold"] = json::whole(product, "sold") + qty;
        Json lots = b.lots.consume(name, qty, json::number(product, "buyPrice"), false);
        // The cost per piece is the cost of the consumed lots divided by the quantity: 125 for 10
        // pieces gives 12.5. It is worked out before the lots are moved into the line.
        line["cost"] = qty < 1 ? 0.0 : stock::StockBatchStore::cogsOf(&lots) / double(qty);
        line["lots"] = std::move(lots);
        // The move is negative because stock leaves, and it carries the quote's id, not the
        // sale's.
        b.ledger.record(product, -qty, stock::StockMoveType::quote, {}, quoteId);
    }

    const QString quoteName = json::text(quote, "invoiceName").trimmed();
    books::SaleFields f;
    f.id = saleId;
    f.items = std::move(lines);
    f.total = total;
    f.now = nowIso(b.clock);
    f.shop = shopInfo;
    // customerName is still the name from the answer here; the customer record's own name replaces
    // it only further down.
    f.invoiceName = quoteName.isEmpty() ? customerName : quoteName;
    f.invoiceSerial = serial;
    f.paymentStatus = answer.status;
    // The answer's amount counts for "partial" alone. A paid sale takes the full total, and any
    // other status takes 0 whatever `paid` holds.
    f.paidAmount = paid ? total : (answer.status == QLatin1String("partial") ? answer.paid : 0.0);
    f.paymentMethod = answer.method;
    QString customerId = answer.customerId.value_or(QString());
    const Json* credit = nullptr;
    if (creditAt) {
        Json& c = customers.rows[*creditAt];
        // The id is ensured before `credit` is taken, so the due date is worked out from the row
        // as it then stands, and the sale and the customer carry the same id.
        customerId = Audit::ensureId(c, b.clock);
        customerName = json::text(c, "name");
        credit = &customers.rows.view()[*creditAt];
    }
    f.customerName = customerName;
    f.customerPhone = answer.phone.trimmed();
    if (!customerId.isEmpty()) f.customerId = customerId;
    f.fromQuoteId = quoteId;
    f.wholesale = json::text(quote, "saleMode") == QLatin1String("wholesale");
    if (!paid) f.debtDueDate = debt::UnifiedDebt::dueFor(credit, b.clock);
    const Json sale = books::SaleRecordFormat::newSale(f, books::SaleWriter::quoteConversion);

    // The sale must be in the list first, because the debt is reconciled with the stored row at
    // index 0.
    sales.rows.insert(std::size_t{0}, sale);
    debt::reconcileInvoiceCustomerDebt(customers.rows, sales.rows[0], b.language, b.clock);
    Json& q = quotes.rows[*at];
    q["quoteStatus"] = "converted";
    q["convertedToId"] = saleId.toStdString();
    w.change().claimSerial(keys::invoiceSerial, serial);
    const auto written = co_await w.commit();
    if (!written.ok()) {
        // A failed commit does not pass through `refuse`, so the serial has to be kept here as
        // well.
        keepSerial(b.books, serial);
        co_return fail(quoteRefusal(quoteErrorOf(written.error())));
    }
    co_return saleId;
}

}  // namespace kavlo::shop
