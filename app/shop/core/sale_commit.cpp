/*
 * Turns the sale editor's lines and the dialog's answers into a stored sale, or into a refusal
 * with its messages. run() leads into commit(), which checks the answers, takes a serial, has the
 * products read again and tests stock, expiry, customer and earlier payments before it touches a
 * list. applySale() then changes sales, products, lots, stock moves and customer accounts in
 * memory, write() has them stored, and finish() readies the editor. The editor's saving flag bars
 * a second commit meanwhile, and serial_ holds a new sale's number until it is stored. Refusals
 * after that flag is set leave through stop(), which clears both.
 */
#include "shop/core/sale_commit.h"

#include "books/doc_numbering.h"
#include "books/sale_record_format.h"
#include "debt/core/customer_debt_link.h"
#include "debt/core/unified_debt.h"
#include "models/audit.h"
#include "account/session_actor.h"
#include "store/store_error.h"
#include "shop/core/customer_names.h"
#include "payments/core/invoice_payments.h"
#include "payments/core/payment_boxes.h"
#include "payments/core/seller_returns.h"
#include "stock/core/invoice_lines.h"
#include "stock/core/product_units.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/time_text.h"
#include "utils/typed_number.h"

#include <cmath>

namespace kavlo::shop {

using debt::UnifiedDebt;
using stock::InvoiceLines;
using stock::StockMoveType;

namespace {

// The three statuses checkAnswers() lets through. Any other text is answered with the paid-amount
// message.
const QString kPaid = QStringLiteral("paid");
const QString kPartial = QStringLiteral("partial");
const QString kDebt = QStringLiteral("debt");

// Texts of the table the commit answers with.
const QString kInvoiceNameRequired = QStringLiteral("invoice_name_required");
const QString kCustomerNameRequired = QStringLiteral("customer_name_required");
const QString kPaidAmountInvalid = QStringLiteral("paid_amount_invalid");
const QString kSaveFailedRetry = QStringLiteral("save_failed_retry");
const QString kStockChanged = QStringLiteral("stock_changed_recheck");
const QString kExpiryBlocked = QStringLiteral("expiry_sale_blocked");
const QString kNameRegistered = QStringLiteral("sale_name_registered");
const QString kPaymentLocked = QStringLiteral("sale_payment_locked");
const QString kChangedElsewhere = QStringLiteral("sale_changed_elsewhere");
const QString kNumbersUsedUp = QStringLiteral("sale_numbers_used_up");
const QString kQtyInvalid = QStringLiteral("qty_invalid_min1");
const QString kPriceInvalid = QStringLiteral("price_invalid");
const QString kNotEnoughStock = QStringLiteral("not_enough_stock");

QString nameOf(const Json& line) { return json::text(line, "name"); }

// Without a clock the system's own time is used, so callers may pass null.
QString nowIso(const Clock* clock) {
    const SystemClock system;
    return timetext::localIso((clock ? clock : static_cast<const Clock*>(&system))->now());
}

// The needed units of the stock lines per product, in first-seen order.
NameTotals neededOf(const std::vector<Json>& lines) {
    // Lines of the same product are added up: lines of 3 and 4 units need 7. Against a stock of 5
    // each would pass alone, so the stock checks in commit() work on these totals rather than line
    // by line.
    NameTotals needed;
    for (const Json& line : lines)
        if (line.is_object() && InvoiceLines::isTracked(line)) needed.add(nameOf(line), json::whole(line, "qty"));
    return needed;
}

// False for a missing field (null pointer), for text, and for infinity or NaN, so callers may
// convert the value right after it.
bool finiteNumber(const Json* value) {
    return value && value->is_number() && std::isfinite(value->get<double>());
}

// Compares line by line at the same position, so the same lines in another order count as changed.
// Only the keys in kContentKeys are looked at: a key missing on both sides is equal, a key on one
// side only is a difference. A line that is not an object reads as having none of the keys.
bool sameLines(const Json& liveSale, const std::vector<Json>& lines) {
    const Json* items = json::field(liveSale, "items");
    if (!items || !items->is_array() || items->size() != lines.size()) return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Json& a = (*items)[i];
        const Json& b = lines[i];
        for (const char* key : InvoiceLines::kContentKeys) {
            const Json* x = a.is_object() ? json::field(a, key) : nullptr;
            const Json* y = b.is_object() ? json::field(b, key) : nullptr;
            if (!x && !y) continue;
            if (!x || !y) return false;
            // 3 and 3.0 are the same quantity or price.
            if (x->is_number() && y->is_number()) {
                if (x->get<double>() != y->get<double>()) return false;
            } else if (*x != *y) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// The editor state is kept by reference and is written to after the waits, even when the window
// has closed meanwhile. It must therefore outlive a running commit.
SaleCommit::SaleCommit(SaleEditorState& editor, SaleCommitServices services, SaleCommitSteps steps)
    : editor_(editor), services_(std::move(services)), steps_(std::move(steps)) {}

QString SaleCommit::joinShortages(const QStringList& entries) {
    // The Arabic comma (U+060C) and a blank, in every language.
    return entries.join(QString(QChar(0x060C)) + u' ');
}

// Stops at the first problem and returns it. The amount goes to *paid only when everything passed,
// so a refusal leaves the caller's value alone; paid may be null.
std::optional<SaleMessage> SaleCommit::checkAnswers(const SaleAnswers& answers, const std::vector<Json>& lines,
                                                    double total, double* paid) {
    if (answers.invoiceName.trimmed().isEmpty()) return SaleMessage{kInvoiceNameRequired, {}};
    // Only a fully paid sale may go without a customer name, since an unpaid part needs an account
    // to stand on.
    if (answers.status != kPaid && answers.customerName.trimmed().isEmpty())
        return SaleMessage{kCustomerNameRequired, {}};
    double amount = 0;
    if (answers.status == kPaid) {
        amount = total;
    } else if (answers.status == kPartial) {
        // Strict: a decimal comma makes the amount unreadable rather than a smaller number.
        const std::optional<double> typed = typed::parseNumber(answers.paidText, typed::kStrict);
        // A partial payment lies strictly between nothing and the total: for a total of 100, both
        // 0 and 100 are refused while 99.5 passes. Paying all or nothing has its own status.
        if (!typed || *typed <= 0 || *typed >= total) return SaleMessage{kPaidAmountInvalid, {}};
        amount = *typed;
    } else if (answers.status != kDebt) {
        return SaleMessage{kPaidAmountInvalid, {}};
    }
    for (const Json& line : lines) {
        if (!line.is_object()) continue;
        const QString name = nameOf(line);
        const Json* qty = json::field(line, "qty");
        // The quantity may be stored as a decimal as long as it is whole: 2.0 passes, 2.5 and 0 do
        // not. Finiteness is tested first, so the conversions after it have a number to work on.
        if (!finiteNumber(qty) || qty->get<double>() < 1 || qty->get<double>() != std::floor(qty->get<double>()))
            return SaleMessage{kQtyInvalid, {}};
        // The order of the tests matters: the value is read with [] only after finiteNumber has
        // shown that the field exists and is a number. A price or total of 0 is allowed.
        if (!finiteNumber(json::field(line, "price")) || line["price"].get<double>() < 0 ||
            !finiteNumber(json::field(line, "total")) || line["total"].get<double>() < 0)
            return SaleMessage{kPriceInvalid, {}};
        if (InvoiceLines::isTracked(line)) {
            const Json* max = json::field(line, "maxQty");
            // A tracked line without a usable maxQty is limited to 999. A fraction is cut off, so
            // 7.9 allows 7. This is the limit the line carries; the stored stock is checked later,
            // in step 7 of commit().
            const qint64 limit = finiteNumber(max) ? qint64(max->get<double>()) : 999;
            if (json::whole(line, "qty") > limit)
                return SaleMessage{kNotEnoughStock, {{QStringLiteral("name"), name}, {QStringLiteral("qty"), QString::number(limit)}}};
        }
    }
    // Line totals that are each finite can still add up past the range of a double, so the sum is
    // tested on its own.
    if (!std::isfinite(total)) return SaleMessage{kPriceInvalid, {}};
    if (paid) *paid = amount;
    return std::nullopt;
}

// The way out for a commit that has set the saving flag and does not go through. It frees the
// editor for another try and stores the serial if one was taken. An edit never sets serial_, so
// nothing is kept for it.
SaleCommitResult SaleCommit::stop(SaleCommitOutcome outcome, std::vector<SaleMessage> messages) {
    editor_.saving = false;
    // A new sale that took its serial uses it even when it does not go through.
    if (serial_ && steps_.keepSerial) {
        // A failure here is only logged: the user must still get the answer the commit stopped
        // for, not an error about the number.
        try {
            steps_.keepSerial(*serial_);
        } catch (const std::exception& e) {
            qCWarning(kavloUi).noquote() << "the serial of a sale that was not saved was not kept:" << e.what();
        }
    }
    serial_.reset();
    SaleCommitResult result;
    result.outcome = outcome;
    result.messages = std::move(messages);
    result.edit = editor_.isEdit();
    return result;
}

QCoro::Task<SaleCommitResult> SaleCommit::run(SaleAnswers answers) {
    if (editor_.saving) co_return SaleCommitResult{};
    co_return co_await commit(std::move(answers));
}

QCoro::Task<SaleCommitResult> SaleCommit::commit(SaleAnswers answers) {
    SaleEditorState& ed = editor_;
    if (ed.lines.empty()) co_return SaleCommitResult{};
    const double total = ed.total();

    // 1-3: the dialog's checks; nothing changes on a refusal.
    double paidAmount = 0;
    // This result is built by hand and not through stop(), because the saving flag is not set and
    // no serial has been taken yet. A refusal here uses up no number.
    if (auto problem = checkAnswers(answers, ed.lines, total, &paidAmount)) {
        SaleCommitResult r;
        r.outcome = SaleCommitOutcome::refused;
        r.messages.push_back(*problem);
        r.edit = ed.isEdit();
        co_return r;
    }

    // 4: one commit at a time.
    if (ed.saving) co_return SaleCommitResult{};
    // Set before the first co_await. During a wait the window goes on handling events, and a
    // second save must find the flag already set.
    ed.saving = true;
    const bool edit = ed.isEdit();

    // 5: the serial, taken before any check that may refuse the sale (stored with the sale, or on
    // its own when the sale does not go through).
    writeFailed_ = false;
    serial_.reset();
    std::optional<qint64> serial;
    try {
        if (!edit) {
            auto next = steps_.nextInvoiceSerial();
            serial = co_await next;
            // Stored in the member at once, so that stop() can keep the number even if reading the
            // products just below fails.
            serial_ = serial;
        } else {
            serial = books::SaleRecordFormat::serialOf(*ed.editedSale);
        }
        // 6: the products as stored now.
        auto sync = steps_.syncInventoryInPlace(ed.inventory);
        co_await sync;
    } catch (const NumbersUsedUp& e) {
        qCWarning(kavloUi).noquote() << "a sale could not take its serial:" << e.what();
        co_return stop(SaleCommitOutcome::refused, {{kNumbersUsedUp, {}}});
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "a sale could not take its serial or read the products:" << e.what();
        // With the editor gone there is nobody to read a message, so the outcome is closed and
        // carries none. A step that was not supplied counts as still shown.
        if (steps_.editorShown && !steps_.editorShown()) co_return stop(SaleCommitOutcome::closed);
        co_return stop(SaleCommitOutcome::refused, {{kSaveFailedRetry, {}}});
    }
    if (steps_.editorShown && !steps_.editorShown()) co_return stop(SaleCommitOutcome::closed);

    // 7: enough stock, counting what an edited sale already holds.
    const NameTotals needed = neededOf(ed.lines);
    // Each entry names the product and what is left of it: 7 units needed with 5 available gives
    // the name followed by (5).
    QStringList short_;
    for (const QString& name : needed.names()) {
        const qint64 available = ed.availableFor(name);
        if (available < needed.of(name)) short_ << name + QStringLiteral(" (") + QString::number(available) + u')';
    }
    if (!short_.isEmpty()) {
        // The limits on the lines are brought up to date with the products just read. On the next
        // try checkAnswers() then measures against the new figures, and not against those from
        // when the line was added.
        for (Json& line : ed.lines)
            if (line.is_object() && InvoiceLines::isTracked(line)) line["maxQty"] = ed.availableFor(nameOf(line));
        co_return stop(SaleCommitOutcome::refused, {{kStockChanged, {{QStringLiteral("items"), joinShortages(short_)}}}});
    }

    // 8: enough unexpired stock. An edit counts the units its old version holds: the check runs on
    // a copy of the lots with those allocations given back.
    {
        // The copy is made only for an edit that holds stock. The real lots stay untouched,
        // because a refusal may still follow; applySale() gives the units back for real.
        std::optional<stock::StockBatchStore> restored;
        if (edit && !ed.oldQty.empty()) {
            restored.emplace(services_.lots);
            for (const QString& name : ed.oldQty.names()) {
                if (!ed.productNamed(name)) continue;
                const auto lots = ed.oldLots.find(name);
                // An old sale may have no recorded lots for a product. Null is passed then, with
                // the quantity alone.
                restored->restoreAlloc(name, lots == ed.oldLots.end() ? nullptr : &lots->second, ed.oldQty.of(name));
            }
        }
        const stock::StockBatchStore& probe = restored ? *restored : services_.lots;
        std::vector<SaleMessage> blocked;
        for (const QString& name : needed.names()) {
            const Json* product = ed.productNamed(name);
            // Only a product whose trackExpiry is exactly true is checked; a missing field or any
            // other value skips it.
            if (!product || !json::field(*product, "trackExpiry") || (*product)["trackExpiry"] != true) continue;
            if (auto shortage = probe.expiryShortage(name, needed.of(name))) {
                // Blocked products are collected rather than stopping at the first, so one answer
                // tells the user about all of them.
                blocked.push_back({kExpiryBlocked,
                                   {{QStringLiteral("item"), name},
                                    {QStringLiteral("available"), QString::number(shortage->sellable)},
                                    {QStringLiteral("expired"), QString::number(shortage->expired)},
                                    {QStringLiteral("unknown"), QString::number(shortage->undated)}}});
            }
        }
        if (!blocked.empty()) co_return stop(SaleCommitOutcome::refused, std::move(blocked));
    }

    // 9: the customer.
    const QString customerName = answers.customerName.trimmed();
    const std::optional<QString> linkedId = linkedCustomerId(ed.customers.rows, answers.linkedCustomerId, customerName);
    if (answers.status != kPaid) {
        // A name that is not blank can still give an empty key. It is refused here, since the
        // comparisons with existing accounts rest on that key.
        if (UnifiedDebt::nameKey(customerName).isEmpty()) co_return stop(SaleCommitOutcome::refused, {{kCustomerNameRequired, {}}});
        if (!linkedId) {
            // A typed name that matches a customer without being linked to one is refused, so the
            // debt does not land on an account nobody chose. The customers are tried first because
            // they are in memory, which can save reading the suppliers.
            if (!UnifiedDebt::matches(customerName, ed.customers.rows).empty())
                co_return stop(SaleCommitOutcome::refused, {{kNameRegistered, {}}});
            // Declared out here because the suppliers pointer may end up pointing into it; it has
            // to live until the comparison after the load.
            RecordList loaded;
            const std::vector<Json>* suppliers = ed.suppliers ? &ed.suppliers->rows.view() : nullptr;
            if (!suppliers) {
                try {
                    auto load = steps_.loadSuppliers();
                    loaded = co_await load;
                } catch (const std::exception& e) {
                    qCWarning(kavloUi).noquote() << "the suppliers could not be read for a sale:" << e.what();
                    if (steps_.dialogShown && !steps_.dialogShown()) co_return stop(SaleCommitOutcome::closed);
                    co_return stop(SaleCommitOutcome::refused, {{kSaveFailedRetry, {}}});
                }
                if (steps_.dialogShown && !steps_.dialogShown()) co_return stop(SaleCommitOutcome::closed);
                suppliers = &loaded.rows.view();
            }
            // The customers are compared a second time because their list may have changed while
            // the suppliers were being read.
            if (!UnifiedDebt::matches(customerName, *suppliers).empty() ||
                !UnifiedDebt::matches(customerName, ed.customers.rows).empty())
                co_return stop(SaleCommitOutcome::refused, {{kNameRegistered, {}}});
        }
    }

    // 10: an edit keeps what recorded payments and returns rely on.
    Json* live = nullptr;
    bool returns = false;
    if (edit) {
        // The edited sale is looked up again in the current list by id, and only among active
        // sales. A sale without an id is found by its index, provided the row there has no id
        // either. If neither finds it, the edit is refused.
        const QString id = json::idOf(*ed.editedSale);
        if (!id.isEmpty()) {
            const json::IdMatch isEdited(id);
            const std::vector<Json>& sales = ed.sales.rows.view();
            for (std::size_t i = 0; i < sales.size(); ++i) {
                if (sales[i].is_object() && isEdited(sales[i]) && UnifiedDebt::active(sales[i])) {
                    live = &ed.sales.rows[i];
                    break;
                }
            }
        } else if (ed.editIndex && *ed.editIndex < ed.sales.size() && json::idOf(ed.sales[*ed.editIndex]).isEmpty()) {
            live = &ed.sales[*ed.editIndex];
        }
        if (!live) co_return stop(SaleCommitOutcome::refused, {{kSaveFailedRetry, {}}});
        const double paidBefore = payments::InvoicePayments::paidOf(*live);
        const std::vector<debt::DebtEntry> entries = UnifiedDebt::entriesToRead(false, ed.customers.rows, ed.sales.rows);
        const debt::DebtEntry* entry = nullptr;
        // Matched by address, not by content, so live must point into the same sales list the
        // entries were read from; a copy of the sale would match nothing.
        for (const debt::DebtEntry& e : entries)
            if (e.doc == live) entry = &e;
        // What has been settled in all, as the account sees it. With a total of 100 and 30 still
        // due it is 70; if the sale itself records 50 as paid, the other 20 came on top and
        // restrict the edit below. Without an entry only the sale's own figure counts.
        const double settled = entry ? json::number(*live, "total") - entry->due : paidBefore;
        if (!id.isEmpty() && services_.sellerReturns) {
            const json::IdMatch ofSale(id, "invoiceId");
            for (const Json& r : *services_.sellerReturns)
                if (r.is_object() && UnifiedDebt::active(r) && ofSale(r)) returns = true;
        }
        // The customer the sale belongs to so far: its own customerId, or else the party of its
        // account entry. If neither has an id, the edit may link any customer.
        std::optional<QString> oldCustomer;
        if (const QString c = json::text(*live, "customerId"); !c.isEmpty()) {
            oldCustomer = c;
        } else if (entry && entry->party) {
            const QString p = json::idOf(*entry->party);
            if (!p.isEmpty()) oldCustomer = p;
        }
        const bool restricted = payments::InvoicePayments::has(*live) || settled > paidBefore + payments::kPaidTolerance || returns;
        if (restricted) {
            // A restricted edit must leave the paid amount as it was and the new total no lower
            // than what is settled: with 70 settled, a total of 60 is refused. A known customer
            // must stay linked, and dropping the link counts as a change. Active returns also fix
            // the lines, and a paid amount fixes its box.
            const bool keeps = std::abs(paidAmount - paidBefore) <= payments::kPaidTolerance && settled <= total + payments::kPaidTolerance &&
                               (!oldCustomer || oldCustomer == linkedId) && (!returns || sameLines(*live, ed.lines)) &&
                               (paidBefore <= 0 || payments::PaymentBoxes::boxOfPayment(*live) == answers.box);
            if (!keeps) co_return stop(SaleCommitOutcome::refused, {{kPaymentLocked, {}}});
        }
    }

    // 11-15 run without a pause, inside the sale's change: a step that throws gives everything back.
    if (steps_.begin) steps_.begin();
    Json record;
    try {
        record = applySale(answers, total, paidAmount, customerName, linkedId, returns, edit);
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "a sale could not be applied; nothing was changed:" << e.what();
        // The sale's change is dropped before stop() runs, which then keeps the serial in a change
        // of its own.
        if (steps_.drop) steps_.drop();
        co_return stop(SaleCommitOutcome::refused, {{kSaveFailedRetry, {}}});
    }
    co_return co_await write(std::move(record), edit);
}

// Expects the change to be open already and the checks in commit() to have passed. It undoes
// nothing itself: if a step throws, the lists are left half changed until the caller drops the
// change.
Json SaleCommit::applySale(const SaleAnswers& answers, double total, double paidAmount, const QString& customerName,
                           const std::optional<QString>& linkedId, bool returns, bool edit) {
    // The record, the stock given back and taken again, its place in the sales list and the
    // customer's account change together, in memory.
    SaleEditorState& ed = editor_;
    // An edit keeps the number it was stored with; a new sale gets the one commit() took.
    const std::optional<qint64> serial = edit ? books::SaleRecordFormat::serialOf(*ed.editedSale) : serial_;
    const QString now = nowIso(services_.clock);
    const Json* old = edit ? &*ed.editedSale : nullptr;
    books::SaleFields fields;
    fields.items = ed.lines;
    fields.total = total;
    fields.shop = services_.shopInfo ? services_.shopInfo() : Json::object();
    fields.invoiceName = answers.invoiceName.trimmed();
    fields.paymentStatus = answers.status;
    fields.paidAmount = paidAmount;
    fields.paymentMethod = answers.box;
    fields.debtDueDate = answers.dueDate;
    fields.customerName = customerName;
    fields.customerPhone = answers.phone.trimmed();
    fields.customerId = linkedId;
    fields.wholesale = ed.wholesale;
    fields.now = now;
    fields.id = Audit::newId(services_.clock);
    fields.invoiceSerial = serial.value_or(0);
    fields.sellerStamp = services_.actor.stampOf();
    fields.modifiedBy = services_.auditName;
    fields.activeSellerReturn = returns;
    Json record = old ? books::SaleRecordFormat::editedSale(*old, fields) : books::SaleRecordFormat::newSale(fields);
    const json::IdMatch isOld(old ? json::idOf(*old) : QString());

    const QString ref = serial ? QString::number(*serial) : QString();
    // 12: an edit gives back what its old version took.
    if (edit && !returns) {
        // With active returns neither this loop nor the next one runs: step 10 let the edit
        // through only with unchanged lines, so the stock already taken stands. Otherwise giving
        // back must come before taking. With 2 units left and 5 held by the old version, an edit
        // to 6 works only once the 5 are back.
        for (const QString& name : ed.oldQty.names()) {
            Json* product = ed.productNamed(name);
            if (!product) continue;
            const qint64 oldUnits = ed.oldQty.of(name);
            (*product)["sold"] = json::whole(*product, "sold") - oldUnits;
            services_.ledger.record(*product, oldUnits, StockMoveType::saleRevert, {}, ref);
            const auto lots = ed.oldLots.find(name);
            services_.lots.restoreAlloc(name, lots == ed.oldLots.end() ? nullptr : &lots->second, oldUnits);
        }
    }
    // 13: the stock of the new lines, line by line.
    if (!returns) {
        // Works on the record's own items, so cost and lots go into the stored sale and not into
        // the editor's lines. A line whose product no longer exists gets neither and moves no
        // stock.
        for (Json& line : record["items"]) {
            if (!line.is_object() || !InvoiceLines::isTracked(line)) continue;
            const QString name = nameOf(line);
            Json* product = ed.productNamed(name);
            if (!product) continue;
            const qint64 qty = json::whole(line, "qty");
            (*product)["sold"] = json::whole(*product, "sold") + qty;
            const bool tracksExpiry = json::field(*product, "trackExpiry") && (*product)["trackExpiry"] == true;
            Json lots = services_.lots.consume(name, qty, json::number(*product, "buyPrice"), tracksExpiry);
            // The cost of one unit: 10 units taken from lots worth 45 in all give 4.5. The test
            // for less than 1 avoids dividing by zero. This must come before the next line, which
            // moves the lots away.
            line["cost"] = qty < 1 ? 0.0 : stock::StockBatchStore::cogsOf(&lots) / double(qty);
            line["lots"] = std::move(lots);
            // Goods going out are recorded as a negative quantity. An edit thus leaves two moves:
            // +5 for the old version and -3 for the new one leave sold 2 lower than before.
            services_.ledger.record(*product, -qty, edit ? StockMoveType::saleEdit : StockMoveType::sale, {}, ref);
        }
    }
    // 14: a new sale goes first; an edit replaces the sale with its id, else the one at its index.
    Json* placed = nullptr;
    if (!edit) {
        ed.sales.rows.insert(std::size_t{0}, record);
        placed = &ed.sales.rows.front();
    } else {
        const std::vector<Json>& sales = ed.sales.rows.view();
        for (std::size_t i = 0; i < sales.size(); ++i) {
            if (sales[i].is_object() && isOld(sales[i])) {
                placed = &ed.sales.rows[i];
                break;
            }
        }
        // If no row has the old id, the row at the remembered index is replaced; if that index is
        // out of range too, the sale goes in at the front instead of being lost.
        if (!placed && ed.editIndex && *ed.editIndex < ed.sales.size()) placed = &ed.sales[*ed.editIndex];
        if (placed) *placed = record;
        else {
            ed.sales.rows.insert(std::size_t{0}, record);
            placed = &ed.sales.rows.front();
        }
    }
    // 15: the unpaid part on the customer's account (may link the sale to its customer). A new sale
    // has a new id, so no customer holds an entry of it yet: every customer's entries are not
    // searched for one (5,000 customers of 20 entries: tens of milliseconds on the window).
    if (edit) debt::reconcileInvoiceCustomerDebt(ed.customers.rows, *placed, services_.language, services_.clock);
    else debt::linkNewInvoiceCustomerDebt(ed.customers.rows, *placed, services_.language, services_.clock);
    // The list holds a copy of the record, and the account step above works on that copy. Reading
    // it back gives the caller the sale as it will be stored, including a customer link made
    // there.
    record = *placed;

    return record;
}

// Expects applySale() to have changed the lists. An edit hands over no serial, because its number
// was stored with the sale before.
QCoro::Task<SaleCommitResult> SaleCommit::write(Json record, bool edit) {
    // 16: everything in one transaction, awaited. Whatever fails, nothing was written and the lists
    // and lots are back as stored; the moves this sale queued go (the write gives them back).
    const std::optional<qint64> serial = edit ? std::nullopt : serial_;
    // The handlers only note what went wrong and the answers follow after them. A refusal has to
    // await the reload, and C++ does not allow co_await inside a catch block.
    std::optional<StateRefusal> refusal;
    bool failed = false;
    bool usedUp = false;
    try {
        auto writing = steps_.write(serial);
        co_await writing;
    } catch (const StateError& e) {
        qCWarning(kavloUi).noquote() << "the stored data refused a sale:" << e.what();
        refusal = e.refusal();
    } catch (const NumbersUsedUp& e) {
        qCWarning(kavloUi).noquote() << "a sale could not be numbered; nothing was written:" << e.what();
        usedUp = true;
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "writing a sale failed; nothing was written:" << e.what();
        failed = true;
    }
    // Saving again gives the same answer: the series of the sale or of its products is used up.
    if (usedUp) co_return stop(SaleCommitOutcome::refused, {{kNumbersUsedUp, {}}});
    if (failed) {
        // Stays set after the commit returns, until the next one clears it at its start.
        writeFailed_ = true;
        co_return stop(SaleCommitOutcome::writeFailed, {{kSaveFailedRetry, {}}});
    }
    if (refusal) {
        // Nothing was written. The lists go back to what is stored; the editor keeps its lines.
        if (steps_.reload) {
            // A failed reload is logged and changes nothing in the answer: the user is still told
            // why the sale was refused.
            std::optional<std::string> reloadFailed;
            try {
                auto reload = steps_.reload();
                co_await reload;
            } catch (const std::exception& e) {
                reloadFailed = e.what();
            }
            if (reloadFailed)
                qCWarning(kavloUi).noquote() << "reading the books again after a refused sale failed:"
                                             << QString::fromStdString(*reloadFailed);
        }
        // One refusal has its own text, a name already used by another account. Every other reason
        // is reported as a change made elsewhere.
        const bool name = *refusal == StateRefusal::accountNameInUse;
        co_return stop(SaleCommitOutcome::refusedByData, {{name ? kNameRegistered : kChangedElsewhere, {}}});
    }
    serial_.reset();  // stored with the sale
    co_return finish(std::move(record), edit);
}

// Runs only after the sale is stored, so nothing in here may turn the result into a refusal.
SaleCommitResult SaleCommit::finish(Json record, bool edit) {
    // 17: the free lines' names for the next sale.
    if (steps_.rememberLines) {
        // Points into the record, so the record may be moved into the result only after the lines
        // have been handed on. A record without an items array is passed over.
        const Json* items = json::field(record, "items");
        if (items && items->is_array()) steps_.rememberLines(std::vector<Json>(items->begin(), items->end()));
    }
    // 18-19: the editor is ready for the next sale (an edit closes it).
    editor_.saving = false;
    if (!edit) editor_.resetAfterSale();
    SaleCommitResult result;
    result.outcome = SaleCommitOutcome::saved;
    result.record = std::move(record);
    result.edit = edit;
    return result;
}

}  // namespace kavlo::shop
