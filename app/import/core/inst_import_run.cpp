/*
 * Works an import out in memory over an institution's products, documents and expenses, and plans
 * how one batch is taken back out. The constructor decodes the stored lists and indexes them by
 * name, client and import reference; run() then passes the sheets through one stage per kind, and
 * the stages share and extend those indexes. Afterwards the caller collects the changed rows by
 * stored position, the added rows and the batch record. planInstUndo works later from that record
 * and from the batch marks left on the rows. Nothing here writes to storage.
 */
#include "import/core/inst_import_run.h"

#include "import/core/import_values.h"
#include "models/app_state.h"
#include "utils/time_text.h"

#include <algorithm>
#include <cmath>

namespace kavlo::import {

using institution::InstDocLine;
using institution::InstDocument;
using institution::InstPayment;
using institution::InstProduct;

namespace {

// What is left below this counts as nothing (amounts are kept to the cent).
constexpr double kInstTolerance = 0.004;

std::string u8(const QString& text) { return text.toStdString(); }

// Always two decimals, because payments are compared by this text: 5 and 5.001 both give "5.00".
QString amountText(double amount) { return QString::number(amount, 'f', 2); }

// A document the client still owes on: an invoice neither cancelled nor thrown away.
bool openInvoice(const InstDocument& d) {
    return d.isInvoice() && d.status != u"cancelled" && d.status != u"trashed" && d.status != u"deleted" &&
           d.remaining() > kInstTolerance;
}

}  // namespace

// Also decides what run() accepts: a sheet whose kind is not listed here is counted as skipped.
// Products are listed only for institution types that keep an inventory.
std::vector<ImportKind> instKindsFor(const std::optional<QString>& institutionType) {
    std::vector<ImportKind> kinds;
    if (AppState::typeHasInventory(institutionType)) kinds.push_back(ImportKind::products);
    for (ImportKind kind : {ImportKind::customers, ImportKind::sales, ImportKind::customerPayments, ImportKind::expenses, ImportKind::skip})
        kinds.push_back(kind);
    return kinds;
}

InstImportRun::InstImportRun(InstListsView lists, ImportTexts texts, std::optional<QString> institutionType, ImportOptions options,
                             QString batchId, QDateTime runDate, std::function<QString()> newId, const Clock& clock)
    : texts_(std::move(texts)), offered_(instKindsFor(institutionType)), options_(options), batchId_(std::move(batchId)),
      runDate_(std::move(runDate)), runDateText_(timetext::localIso(runDate_)), newId_(std::move(newId)), clock_(clock),
      storedExpenses_(lists.expenses) {
    // Every stored row gets a place in the decoded vectors, even one that cannot be decoded, so an
    // index below the stored count is also the row's position in the stored list. The changed rows
    // are written back by that position, so nothing may be removed from these vectors or put
    // before their end.
    result_.batchId = batchId_;
    storedProducts_ = lists.products.size();
    products_.reserve(storedProducts_);
    for (const Json& map : lists.products) products_.push_back(InstProduct::fromMap(map, clock_));
    for (std::size_t i = 0; i < products_.size(); ++i) {
        const auto& p = products_[i];
        // A deleted product is not indexed, so a row with its name creates a new product instead
        // of reviving it.
        if (!p || p->isDeleted()) continue;
        const QString key = ImportValues::key(p->name);
        // The first live product with a name wins; later ones with the same key are not reached by
        // the import.
        if (!productByKey_.contains(key)) productByKey_.insert(key, i);
    }
    storedDocuments_ = lists.documents.size();
    documents_.reserve(storedDocuments_);
    for (const Json& map : lists.documents) {
        // A stored document without an id would take a new one at each read: it is only looked at,
        // never written back, so it keeps being stored as it is.
        documents_.push_back(InstDocument::fromMap(map, clock_));
        const auto& d = documents_.back();
        if (!d) continue;
        // Taken whatever the document's status, so the number of an imported invoice that was
        // cancelled since is still known and is not imported again.
        if (d->importRef && !d->importRef->isEmpty()) knownRefs_.insert(*d->importRef);
        // Paid invoices are listed too; openDocsOf filters at each call, since payments change
        // what is open during the run.
        if (d->isInvoice()) invoicesByClient_[ImportValues::key(d->clientName)].push_back(documents_.size() - 1);
    }
}

// An unmapped column, a row that ends early and a blank cell all give the empty text, so the
// stages treat them alike.
QString InstImportRun::cell(const SheetPlan& plan, const SheetRow& row, const char* key) const {
    const std::optional<int> column = plan.colOf(QString::fromLatin1(key));
    if (!column || *column >= row.size()) return {};
    return trimmed(row[*column]);
}

// Gives nothing when there is no figure, which lets the stages tell a blank cell, which leaves a
// stored value alone, from a written zero.
std::optional<double> InstImportRun::number(const SheetPlan& plan, const SheetRow& row, const char* key) const {
    const std::optional<int> column = plan.colOf(QString::fromLatin1(key));
    if (!column || *column >= row.size()) return std::nullopt;
    const std::optional<double> value = ImportValues::number(row[*column], row.kind(*column));
    // An endless figure is no amount: it would poison every sum it enters.
    if (value && !std::isfinite(*value)) return std::nullopt;
    return value;
}

// A missing or unreadable date falls back to the run's own time, so each imported row has a date.
QString InstImportRun::dateText(const SheetPlan& plan, const SheetRow& row) const {
    return timetext::localIso(ImportValues::date(cell(plan, row, "date")).value_or(runDate_));
}

// The form of this id matters beyond being unique: planInstUndo finds a batch's payments by the
// batch id and underscore, and run() knows imported payments by their "IMP" start.
QString InstImportRun::nextPaymentId() { return batchId_ + QLatin1Char('_') + QString::number(paymentCounter_++); }

std::size_t InstImportRun::addDocument(InstDocument document) {
    // The key is taken before the move, which may leave the client's name empty.
    const QString clientKey = ImportValues::key(document.clientName);
    documents_.push_back(std::move(document));
    const std::size_t at = documents_.size() - 1;
    // Indexed as an invoice without a check, so callers must pass only invoices. This is how
    // payments and balances later in the run see the invoices it has just made.
    invoicesByClient_[clientKey].push_back(at);
    return at;
}

// The client's unsettled invoices, oldest first, as positions and not references, since documents_
// may grow and move its elements.
std::vector<std::size_t> InstImportRun::openDocsOf(const QString& clientKey) const {
    std::vector<std::size_t> open;
    const auto found = invoicesByClient_.constFind(clientKey);
    if (found == invoicesByClient_.constEnd()) return open;
    for (std::size_t i : *found)
        if (openInvoice(*documents_[i])) open.push_back(i);
    // Same issue date: the order they are listed in.
    std::stable_sort(open.begin(), open.end(),
                     [this](std::size_t a, std::size_t b) { return documents_[a]->issueDate < documents_[b]->issueDate; });
    return open;
}

// The order of the stages matters. Sales come before payments, so a payment can settle an invoice
// from the same workbook, and customers come after both, so a balance is compared with what is
// still owed once those payments are in.
void InstImportRun::run(const std::vector<SheetPlan>& plans) {
    for (const SheetPlan& plan : plans) {
        if (plan.kind == ImportKind::skip || std::find(offered_.begin(), offered_.end(), plan.kind) != offered_.end()) continue;
        result_.of(plan.kind).skipped += int(plan.dataCount());
        result_.warnings << plan.sheet->name + QStringLiteral(": ") + w("imp_w_not_in_institution");
        // A refused sheet still ticks for each row, as its rows are part of the total the progress
        // is measured against.
        for (std::size_t r = 0; r < plan.dataCount(); ++r) tick();
    }
    const bool withProducts = std::find(offered_.begin(), offered_.end(), ImportKind::products) != offered_.end();
    if (withProducts)
        for (const SheetPlan& plan : plans)
            if (plan.kind == ImportKind::products) productsStage(plan);
    for (const SheetPlan& plan : plans)
        if (plan.kind == ImportKind::sales) salesStage(plan);

    // Payments made by an import (this one included) are known by their client, day and amount.
    for (const auto& d : documents_) {
        if (!d) continue;
        const QString clientKey = ImportValues::key(d->clientName);
        for (const InstPayment& p : d->payments)
            if (p.id.startsWith(QLatin1String("IMP")))
                paymentKeys_.insert(clientKey + QLatin1Char('|') + p.paidDate.value_or(QString()) + QLatin1Char('|') + amountText(p.amount));
    }
    for (const SheetPlan& plan : plans)
        if (plan.kind == ImportKind::customerPayments) paymentsStage(plan);
    for (const SheetPlan& plan : plans)
        if (plan.kind == ImportKind::customers) customersStage(plan);

    // Only expenses that carry a batch mark are compared, so one entered by hand does not keep a
    // matching row out.
    for (const Json& e : storedExpenses_)
        if (e.is_object() && json::field(e, "importBatch"))
            expenseSigs_.insert(importSignature(json::text(e, "title"), json::text(e, "date"), json::number(e, "amount")));
    for (const SheetPlan& plan : plans)
        if (plan.kind == ImportKind::expenses) expensesStage(plan);
}

// Matches each row to a live product by its name key, then adds a product or updates the one
// found. A row without a name is passed over and not counted.
void InstImportRun::productsStage(const SheetPlan& plan) {
    KindCount& count = result_.of(ImportKind::products);
    for (std::size_t r = 0; r < plan.dataCount(); ++r) {
        tick();
        const SheetRow row = plan.dataRow(r);
        const QString name = cell(plan, row, "name");
        if (name.isEmpty()) continue;
        const std::optional<double> buy = number(plan, row, "buyPrice"), sell = number(plan, row, "sellPrice"),
                                    qty = number(plan, row, "quantity"), minimum = number(plan, row, "minStock");
        QString code = cell(plan, row, "barcode");
        if (code.isEmpty()) code = cell(plan, row, "code");
        const QString unit = cell(plan, row, "unit");
        // Only a warning: the row is still imported, and a new product gets 0 for both prices.
        if (!buy && !sell) result_.warnings << name + QStringLiteral(": ") + w("imp_w_no_price");
        const QString key = ImportValues::key(name);
        const auto found = productByKey_.constFind(key);
        if (found == productByKey_.constEnd()) {
            if (qty && *qty < 0) result_.warnings << name + QStringLiteral(": ") + w("imp_w_negative_qty");
            InstProduct p;
            p.id = newId_();
            p.name = name;
            p.code = code;
            p.unit = unit;
            p.buyPrice = buy.value_or(0);
            // Without a selling price the buying price stands in: a row with only a buying price
            // of 80 sells at 80. The other way round, the buying price stays 0.
            p.sellPrice = sell ? *sell : buy.value_or(0);
            p.qty = qty && *qty >= 0 ? *qty : 0;
            p.minQty = minimum && *minimum > 0 ? *minimum : 0;
            p.importBatch = batchId_;
            p.createdAt = runDateText_;
            createdProducts_ << p.id;
            products_.push_back(std::move(p));
            // Registered at once, so a later row with the same name finds this product instead of
            // adding a second one.
            productByKey_.insert(key, products_.size() - 1);
            ++count.added;
            continue;
        }
        InstProduct& p = *products_[*found];
        // The second test covers a name repeated in the workbook: the first row made the product,
        // and the later ones are skipped even when existing products are to be updated.
        if (options_.existingProducts == ExistingMode::skip || p.importBatch == batchId_) {
            ++count.skipped;
            continue;
        }
        // Kept before the first change and once per product. If two rows update the same product,
        // the second must not replace the earlier state, or an undo would bring back the first
        // row's values.
        if (*found < storedProducts_ && !prevKept_.contains(p.id)) {
            prevProducts_[u8(p.id)] = p.toMap();
            prevKept_.insert(p.id);
        }
        // From here on only what the row gives is written; a blank cell leaves the stored value. A
        // quantity of -3 is stored as 0, and a minimum of 0 or less is ignored.
        if (buy) p.buyPrice = *buy;
        if (sell) p.sellPrice = *sell;
        if (qty) p.qty = std::max(0.0, *qty);
        if (!code.isEmpty()) p.code = code;
        if (!unit.isEmpty()) p.unit = unit;
        if (minimum && *minimum > 0) p.minQty = *minimum;
        p.modifiedAt = runDateText_;
        if (*found < storedProducts_) touchedProducts_.insert(*found);
        ++count.updated;
    }
}

// Builds one invoice from all rows that share an invoice number. A row without a number becomes an
// invoice of its own.
void InstImportRun::salesStage(const SheetPlan& plan) {
    KindCount& count = result_.of(ImportKind::sales);
    // The rows grouped by invoice number, groups in the order their numbers first appear.
    std::vector<QString> order;
    QHash<QString, std::vector<std::size_t>> groups;
    int unnumbered = 0;
    for (std::size_t r = 0; r < plan.dataCount(); ++r) {
        tick();
        const SheetRow row = plan.dataRow(r);
        if (row.blank()) continue;
        QString key = cell(plan, row, "invoiceNo");
        // A running "#0", "#1" keeps unnumbered rows apart in the same map; the second loop knows
        // by the '#' that there is no number to record.
        if (key.isEmpty()) key = QLatin1Char('#') + QString::number(unnumbered++);
        auto it = groups.find(key);
        if (it == groups.end()) {
            order.push_back(key);
            it = groups.insert(key, {});
        }
        it->push_back(r);
    }
    for (const QString& key : order) {
        const std::vector<std::size_t>& rows = groups[key];
        const std::optional<QString> invoiceNo = key.startsWith(QLatin1Char('#')) ? std::nullopt : std::optional<QString>(key);
        // Covers invoices of earlier imports as well as numbers already taken from another sheet
        // of this run.
        if (invoiceNo && knownRefs_.contains(*invoiceNo)) {
            ++count.skipped;
            continue;
        }
        // The date and the client come from the group's first row only.
        const SheetRow first = plan.dataRow(rows.front());
        const QString date = dateText(plan, first);
        const QString party = cell(plan, first, "party");
        std::optional<double> total, paid, remaining;
        std::vector<InstDocLine> lines;
        for (std::size_t r : rows) {
            const SheetRow row = plan.dataRow(r);
            // The last total given wins, while for paid and remaining it is the first, so amounts
            // repeated on each row of an invoice are not added up.
            if (const auto t = number(plan, row, "total")) total = t;
            if (!paid) paid = number(plan, row, "paid");
            if (!remaining) remaining = number(plan, row, "remaining");
            const QString product = cell(plan, row, "product");
            if (product.isEmpty()) continue;
            InstDocLine line;
            line.description = product;
            const std::optional<double> qty = number(plan, row, "qty");
            // A missing or zero quantity counts as 1, which also keeps the division below valid.
            // With no unit price, a line total of 300 for 4 gives 75 each.
            line.qty = !qty || *qty == 0 ? 1 : *qty;
            if (const auto price = number(plan, row, "price")) line.unitPrice = *price;
            else if (const auto lineTotal = number(plan, row, "lineTotal")) line.unitPrice = *lineTotal / line.qty;
            lines.push_back(std::move(line));
        }
        double sum = 0;
        for (const InstDocLine& line : lines) sum += line.qty * line.unitPrice;
        const double docTotal = total.value_or(sum);
        const auto labelLine = [this](double amount) {
            InstDocLine line;
            line.description = texts_.label;
            line.unitPrice = amount;
            return line;
        };
        // Without product lines the total is carried by a single line with the import's label; if
        // that total is 0 as well, the group is dropped and not counted.
        if (lines.empty()) {
            if (docTotal == 0) continue;
            lines.push_back(labelLine(docTotal));
        } else if (total && std::fabs(*total - sum) > 0.01) {
            // Makes the lines agree with the stated total: lines worth 950 under a total of 1000
            // get a line of 50, and under a total of 900 one of -50.
            lines.push_back(labelLine(*total - sum));
        }
        // A stated remainder comes first, then total less paid. With neither, the invoice counts
        // as settled: a total of 1000 alone gives 0 owed and 1000 received.
        double owed = remaining ? *remaining : paid ? docTotal - *paid : 0;
        double received = paid ? *paid : docTotal - owed;
        // A negative total takes nothing in; paid never goes past the total.
        received = std::clamp(received, 0.0, std::max(0.0, docTotal));

        InstDocument d;
        d.id = newId_();
        d.docType = QStringLiteral("invoice");
        d.serial = invoiceNo.value_or(QString());
        d.status = QStringLiteral("sent");
        d.clientName = party;
        d.issueDate = date;
        d.lines = std::move(lines);
        // A total of 1000 with 400 paid leaves 600 owed and is partial; with nothing received it
        // is deferred.
        d.paymentMode = owed > kInstTolerance ? (received > kInstTolerance ? QStringLiteral("partial") : QStringLiteral("deferred"))
                                              : QStringLiteral("full");
        if (received > kInstTolerance) {
            InstPayment p;
            p.id = nextPaymentId();
            p.label = texts_.label;
            p.amount = received;
            p.paidDate = date;
            d.payments.push_back(std::move(p));
        }
        d.notes = invoiceNo ? texts_.label + QLatin1Char(' ') + *invoiceNo : texts_.label;
        d.importBatch = batchId_;
        // Saved with the invoice; the constructor reads it back in a later run to recognise the
        // number.
        d.importRef = invoiceNo;
        d.createdAt = runDateText_;
        if (invoiceNo) knownRefs_.insert(*invoiceNo);
        addDocument(std::move(d));
        ++count.added;
    }
}

// Spreads each payment over the client's open invoices, oldest first, as payments added to those
// documents. Rows without a client or an amount are passed over and not counted.
void InstImportRun::paymentsStage(const SheetPlan& plan) {
    KindCount& count = result_.of(ImportKind::customerPayments);
    for (std::size_t r = 0; r < plan.dataCount(); ++r) {
        tick();
        const SheetRow row = plan.dataRow(r);
        const QString party = cell(plan, row, "party");
        const std::optional<double> given = number(plan, row, "amount");
        if (party.isEmpty() || !given || *given == 0) continue;
        // The sign is dropped, so -200 is taken as a payment of 200.
        const double amount = std::fabs(*given);
        const QString date = dateText(plan, row);
        const QString clientKey = ImportValues::key(party);
        // Must be built exactly as in run(), from client key, date and two-decimal amount, or
        // known payments would not be recognised.
        const QString paymentKey = clientKey + QLatin1Char('|') + date + QLatin1Char('|') + amountText(amount);
        if (paymentKeys_.contains(paymentKey)) {
            ++count.skipped;
            continue;
        }
        QStringList noteParts;
        for (const char* field : {"note", "method"})
            if (const QString text = cell(plan, row, field); !text.isEmpty()) noteParts << text;
        const QString note = noteParts.join(QStringLiteral(" · "));
        double left = amount;
        // A payment of 500 against invoices with 300 and 400 open puts 300 on the first and 200 on
        // the second, which keeps 200 open. The list is a copy, so settling an invoice does not
        // disturb the loop.
        for (std::size_t i : openDocsOf(clientKey)) {
            if (left <= kInstTolerance) break;
            InstDocument& d = *documents_[i];
            const double share = std::min(left, d.remaining());
            InstPayment p;
            p.id = nextPaymentId();
            p.label = texts_.label;
            p.amount = share;
            p.paidDate = date;
            p.note = note;
            d.payments.push_back(std::move(p));
            if (d.remaining() <= kInstTolerance) d.paymentMode = QStringLiteral("full");
            // Only stored documents are marked as changed; those made by this run are handed over
            // whole by addedDocuments, and marking them would write them twice.
            if (i < storedDocuments_) touchedDocuments_.insert(i);
            left -= share;
        }
        paymentKeys_.insert(paymentKey);
        // What no invoice can take is not stored anywhere, only reported: 800 against 700 open
        // warns of 100.00. A client without open invoices gets the whole amount in the warning.
        if (left > kInstTolerance)
            result_.warnings << party + QStringLiteral(": ") + w("imp_w_payment_exceeds") + QStringLiteral(" (") + amountText(left) + QLatin1Char(')');
        ++count.added;
    }
}

// Stores no customer record: a balance becomes an invoice for the part the client's open invoices
// do not already explain. Rows with no balance, or a balance of 0, count as skipped.
void InstImportRun::customersStage(const SheetPlan& plan) {
    KindCount& count = result_.of(ImportKind::customers);
    for (std::size_t r = 0; r < plan.dataCount(); ++r) {
        tick();
        const SheetRow row = plan.dataRow(r);
        const QString name = cell(plan, row, "name");
        if (name.isEmpty()) continue;
        const std::optional<double> balance = number(plan, row, "balance");
        if (!balance || *balance == 0) {
            ++count.skipped;
            continue;
        }
        const QString clientKey = ImportValues::key(name);
        // One opening balance per client: the reference is saved on the invoice, so neither a
        // second row nor a later import adds another.
        const QString ref = QStringLiteral("OPEN|") + clientKey;
        if (knownRefs_.contains(ref)) {
            ++count.skipped;
            continue;
        }
        // With a balance of 500 and 300 still open on invoices, the opening invoice is for 200.
        double owed = 0;
        for (std::size_t i : openDocsOf(clientKey)) owed += documents_[i]->remaining();
        const double difference = *balance - owed;
        // A balance below what the invoices say is not forced onto them; the invoices stand and
        // the user is warned.
        if (difference < -kInstTolerance) {
            result_.warnings << name + QStringLiteral(": ") + w("imp_w_balance_below_invoices");
            ++count.skipped;
            continue;
        }
        if (difference <= kInstTolerance) {
            ++count.skipped;
            continue;
        }
        InstDocLine line;
        line.description = w("imp_w_opening_balance");
        line.unitPrice = difference;
        InstDocument d;
        d.id = newId_();
        d.docType = QStringLiteral("invoice");
        d.status = QStringLiteral("sent");
        d.clientName = name;
        d.clientPhone = cell(plan, row, "phone");
        d.issueDate = runDateText_;
        d.lines = {std::move(line)};
        d.paymentMode = QStringLiteral("deferred");
        d.notes = w("imp_w_opening_balance");
        d.importBatch = batchId_;
        d.importRef = ref;
        d.createdAt = runDateText_;
        addDocument(std::move(d));
        knownRefs_.insert(ref);
        ++count.added;
    }
}

void InstImportRun::expensesStage(const SheetPlan& plan) {
    KindCount& count = result_.of(ImportKind::expenses);
    for (std::size_t r = 0; r < plan.dataCount(); ++r) {
        tick();
        const SheetRow row = plan.dataRow(r);
        const std::optional<double> amount = number(plan, row, "amount");
        if (!amount || *amount == 0) continue;
        const QString category = cell(plan, row, "category");
        QString title = cell(plan, row, "title");
        // The title falls back to the category as written, then to the import's label. This comes
        // before the signature, which must be made from the title that is stored.
        if (title.isEmpty()) title = category.isEmpty() ? texts_.label : category;
        const QString date = dateText(plan, row);
        const QString sig = importSignature(title, date, *amount);
        // Catches an expense from an earlier import and also a row repeated within this workbook.
        if (expenseSigs_.contains(sig)) {
            ++count.skipped;
            continue;
        }
        expenseSigs_.insert(sig);
        Json expense = Json::object();
        expense["title"] = u8(title);
        // Stored without its sign, so -50 in the sheet becomes an expense of 50.
        expense["amount"] = std::fabs(*amount);
        expense["category"] = u8(expenseCategory(ImportValues::key(category), false));
        expense["date"] = u8(date);
        // This mark is the only link between the expense and its batch: run() compares only marked
        // expenses, and planInstUndo removes by it.
        expense["importBatch"] = u8(batchId_);
        addedExpenses_.push_back(std::move(expense));
        ++count.added;
    }
}

// Keyed by position in the list the run was built from, so the result fits only that same list.
// Products that were merely read are left out and stay as stored.
std::map<std::size_t, Json> InstImportRun::changedProducts() const {
    std::map<std::size_t, Json> out;
    for (std::size_t i : touchedProducts_) out.emplace(i, products_[i]->toMap());
    return out;
}

std::map<std::size_t, Json> InstImportRun::changedDocuments() const {
    std::map<std::size_t, Json> out;
    for (std::size_t i : touchedDocuments_) out.emplace(i, documents_[i]->toMap());
    return out;
}

// Everything past the stored count was made by this run, in the order it was added, and is
// therefore decoded; the entries that may be empty all lie before it.
std::vector<Json> InstImportRun::addedProducts() const {
    std::vector<Json> out;
    for (std::size_t i = storedProducts_; i < products_.size(); ++i) out.push_back(products_[i]->toMap());
    return out;
}

std::vector<Json> InstImportRun::addedDocuments() const {
    std::vector<Json> out;
    for (std::size_t i = storedDocuments_; i < documents_.size(); ++i) out.push_back(documents_[i]->toMap());
    return out;
}

// What an undo needs later. prevProducts holds the updated products as they were, by id; added
// rows are found by their own batch mark, so createdProducts is not read by planInstUndo.
Json InstImportRun::batchRecord(const QString& fileName) const {
    Json counts = Json::object();
    for (ImportKind kind : kAllKinds) {
        if (kind == ImportKind::skip) continue;
        const KindCount& c = result_.of(kind);
        // Kinds where rows were only skipped are left out of the record.
        if (c.added + c.updated >= 1) counts[u8(kindName(kind))] = c.toJson();
    }
    Json created = Json::array();
    for (const QString& id : createdProducts_) created.push_back(u8(id));
    return Json{{"id", u8(batchId_)}, {"date", u8(runDateText_)}, {"file", u8(fileName)}, {"counts", std::move(counts)},
                {"prevProducts", prevProducts_}, {"createdProducts", std::move(created)}};
}

// ---- Undo ---------------------------------------------------------------------------------------

InstUndoPlan planInstUndo(InstListsView lists, const std::vector<Json>& batches, const QString& batchId, const Clock& clock) {
    InstUndoPlan plan;
    const json::IdMatch isBatch(batchId);
    for (std::size_t i = 0; i < batches.size() && !plan.batchAt; ++i)
        if (batches[i].is_object() && isBatch(batches[i])) plan.batchAt = i;
    // An undone batch is treated like a missing one, so a second undo cannot put earlier product
    // states over newer ones.
    if (!plan.batchAt || json::boolean(batches[*plan.batchAt], "undone")) {
        plan.batchAt.reset();
        return plan;
    }
    plan.found = true;
    const Json& record = batches[*plan.batchAt];
    // The underscore ends the id, so undoing "IMP17" does not touch a payment "IMP171_0".
    const QString paymentPrefix = batchId + QLatin1Char('_');

    // Documents: the batch's payments go from every one; its own go unless used or edited since.
    for (std::size_t i = 0; i < lists.documents.size(); ++i) {
        std::optional<InstDocument> d = InstDocument::fromMap(lists.documents[i], clock);
        if (!d) continue;  // carried as stored
        const auto before = d->payments.size();
        std::erase_if(d->payments, [&](const InstPayment& p) { return p.id.startsWith(paymentPrefix); });
        bool changed = d->payments.size() != before;
        if (d->importBatch == batchId) {
            // Asked after the batch's own payments are gone, so what is left was recorded some
            // other way. Such a payment, or an edit since the import, keeps the invoice.
            if (d->payments.empty() && !d->modifiedAt) {
                plan.documentsRemoved.insert(i);
                ++plan.removed;
                continue;
            }
            // The kept invoice no longer belongs to the batch, but its importRef stays, so
            // importing the same number again still skips it.
            d->importBatch.reset();
            changed = true;
            ++plan.kept;
        }
        // Documents the batch did not touch are not rewritten, which leaves their stored form as
        // it is.
        if (changed) plan.documentsChanged.emplace(i, d->toMap());
    }
    for (std::size_t i = 0; i < lists.expenses.size(); ++i)
        if (lists.expenses[i].is_object() && json::text(lists.expenses[i], "importBatch") == batchId) {
            plan.expensesRemoved.insert(i);
            ++plan.removed;
        }

    // The products a remaining document names (read from the stored maps, so a document this
    // version cannot read still holds on to its products).
    QSet<QString> used;
    for (std::size_t i = 0; i < lists.documents.size(); ++i) {
        // A document on its way out no longer holds its products, so this pass has to follow the
        // loop that decides which documents go.
        if (plan.documentsRemoved.contains(i)) continue;
        const Json* lines = json::field(lists.documents[i], "lines");
        if (!lines || !lines->is_array()) continue;
        for (const Json& line : *lines)
            if (line.is_object())
                if (const Json* id = json::field(line, "productId"); id && id->is_string()) used.insert(json::text(line, "productId"));
    }
    // The earlier maps by product id, read once (an ordered object's look-up walks its members).
    QHash<QString, const Json*> earlierOf;
    // The hash points into the batch record, which outlives it here because batches is only read.
    if (const Json* prev = json::field(record, "prevProducts"); prev && prev->is_object())
        for (auto it = prev->begin(); it != prev->end(); ++it) earlierOf.insert(QString::fromStdString(it.key()), &*it);
    for (std::size_t i = 0; i < lists.products.size(); ++i) {
        std::optional<InstProduct> p = InstProduct::fromMap(lists.products[i], clock);
        if (!p) continue;
        if (const auto earlier = earlierOf.constFind(p->id); earlier != earlierOf.constEnd())
            if (std::optional<InstProduct> restored = InstProduct::fromMap(**earlier, clock)) {
                // The whole earlier state comes back, not just the fields the sheet had set.
                p = std::move(restored);
                plan.productsChanged[i] = p->toMap();
            }
        // Tested on the restored product: one the batch only updated carries its earlier mark
        // again and stays, while one the batch created still has this batch's mark.
        if (p->importBatch != batchId) continue;
        if (!used.contains(p->id)) {
            // A position must not be both changed and removed, so a restored state is dropped when
            // the product goes.
            plan.productsChanged.erase(i);
            plan.productsRemoved.insert(i);
            // The ids let the caller also clear what is kept beside the products, such as their
            // dated lots.
            plan.productIdsRemoved << p->id;
            ++plan.removed;
        } else {
            // A remaining document still names this product, so it stays as an ordinary one
            // without the batch mark and counts as kept.
            p->importBatch.reset();
            plan.productsChanged[i] = p->toMap();
            ++plan.kept;
        }
    }
    return plan;
}

}  // namespace kavlo::import
