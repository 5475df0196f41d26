/*
 * Keeps the editor's working copy of a document, reads typed text into numbers and lines, and
 * saves the result over the stored copy. The header texts live apart from doc_ until saveRequest
 * checks them and puts them into a copy for the save. saveDocumentForm takes that request through
 * loading, the stock check, a serial for a simple sale, and a write decided by applyEdit on the
 * copy stored at that moment. The form takes the outcome back through saved or refused, which must
 * run before the next save so that it rests on the right copy and serial.
 */
#include "institution/core/inst_document_form.h"

#include "books/books.h"
#include "books/storage_keys.h"
#include "institution/core/inst_lots.h"
#include "storage/record_list.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/off_thread.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kavlo::institution {

namespace keys = books::keys;

namespace {

// The tax field's text of a stored rate: a whole rate with one decimal (19.0), else as it is.
QString rateFieldText(double rate) {
    // 19 gives "19.0" and 7.5 gives "7.5"; 15 digits keep binary rounding noise out of a rate such
    // as 19.6.
    if (rate == std::floor(rate)) return QString::number(rate, 'f', 1);
    return QString::number(rate, 'g', 15);
}

QString dumpOf(const Json& map, const char* key) {
    const Json* value = json::field(map, key);
    // "-" alone is not valid JSON, so an absent member never compares equal to a dumped value.
    return value ? QString::fromStdString(json::dump(*value)) : QStringLiteral("-");
}

// What the editor may change of a document, as one value to compare.
void writeEditable(InstDocument& into, const InstDocument& from) {
    // Status, serial, payments and applied stock are left out and so keep their stored values. A
    // new editable field has to be added here, or its edits are lost when an existing document is
    // saved.
    into.clientName = from.clientName;
    into.clientPhone = from.clientPhone;
    into.projectName = from.projectName;
    into.contractId = from.contractId;
    into.issueDate = from.issueDate;
    into.dueDate = from.dueDate;
    into.lines = from.lines;
    into.taxRate = from.taxRate;
    into.notes = from.notes;
}

SaveRefusal saveRefusalOf(const DocRefusal& refusal) {
    // The serial is left empty here, since the store's refusal does not carry one;
    // saveDocumentForm fills it in.
    switch (refusal.error) {
    case DocError::stockRefused: return {SaveError::stockRefused, refusal.items, {}};
    case DocError::unreadableStored: return {SaveError::unreadableStored, {}, {}};
    case DocError::changedElsewhere: return {SaveError::changedElsewhere, {}, {}};
    case DocError::failed: break;
    }
    return {SaveError::failed, {}, {}};
}

}  // namespace

std::optional<double> readDecimal(const QString& text) {
    // Takes "3", "3.", ".5" and "3.25"; refuses "-1", "1e5", "1,5" and blank text. With no sign
    // allowed, a value returned is never negative, which the rate and price checks count on.
    static const QRegularExpression number(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    // A very long run of digits passes the pattern but overflows a double.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString qtyText(double quantity) {
    // The comparison is exact, unlike documentQuantityText: 2 gives "2", but 2.9999999999 gives
    // "3.0".
    if (quantity == std::floor(quantity)) return QString::number(quantity, 'f', 0);
    return QString::number(quantity, 'f', 1);
}

Result<InstDocLine, LineError> lineOf(const LineDraft& draft) {
    // The checks stop at the first failure, so a draft with several faults reports one, in this
    // order.
    if (draft.productMode && (!draft.productId || draft.productId->isEmpty())) return fail(LineError::pickProduct);
    if (draft.description.trimmed().isEmpty()) return fail(LineError::descriptionRequired);
    const std::optional<double> qty = readDecimal(draft.qty);
    if (!qty || *qty <= 0) return fail(LineError::qtyNotPositive);
    // A blank price means 0, while a text such as "abc" empties the optional and is refused.
    std::optional<double> price = 0.0;
    if (!draft.price.trimmed().isEmpty()) price = readDecimal(draft.price);
    if (!price) return fail(LineError::priceInvalid);
    InstDocLine line;
    line.kind = draft.productMode ? QStringLiteral("product") : QStringLiteral("service");
    // A service line carries no product id, even when the draft still holds one from an earlier
    // choice.
    if (draft.productMode) line.productId = draft.productId;
    line.description = draft.description.trimmed();
    line.qty = *qty;
    line.unitPrice = *price;
    line.unit = draft.unit;
    return line;
}

// ---- The form -------------------------------------------------------------------------------------

InstDocumentForm::InstDocumentForm(const QString& docType, const std::optional<InstDocument>& existing, bool canProducts,
                                   bool canServices, const Clock& clock)
    : doc_(existing ? *existing : InstDocument::make(docType, clock)),
      openedOn_(existing),
      canProducts_(canProducts),
      canServices_(canServices),
      openedAsNew_(!existing) {
    texts.clientName = doc_.clientName;
    texts.clientPhone = doc_.clientPhone;
    texts.projectName = doc_.projectName;
    texts.notes = doc_.notes;
    // A rate of 0 leaves the field blank, which totals and saveRequest read as 0 again.
    texts.taxRate = doc_.taxRate > 0 ? rateFieldText(doc_.taxRate) : QString();
    // Taken last, because fingerprint reads the texts filled just above.
    takeBaseline();
}

QString InstDocumentForm::fingerprint() const {
    // Trimming keeps outer spaces from counting as a change. The rate is compared as typed, so
    // "19" and "19.0" differ here.
    QStringList parts{texts.clientName.trimmed(), texts.clientPhone.trimmed(), texts.projectName.trimmed(),
                      texts.notes.trimmed(), texts.taxRate.trimmed()};
    // The serial is not among the members compared, so receiving one does not make the form look
    // edited.
    const Json map = doc_.toMap();
    for (const char* key : {"status", "contractId", "issueDate", "dueDate", "lines", "paymentMode", "payments", "payMethod",
                            "sellerId"})
        parts << dumpOf(map, key);
    return parts.join(u'|');
}

void InstDocumentForm::applyDefaultTax(const TextMap& profile) {
    // The profile's rate is only a starting value: an existing document, one already saved, or a
    // rate already typed keeps what it has.
    if (!openedAsNew_ || savedOnce_ || !texts.taxRate.trimmed().isEmpty()) return;
    if (profile.valueOr(QStringLiteral("taxEnabled")).trimmed() != QLatin1String("1")) return;
    const std::optional<double> rate = readDecimal(profile.valueOr(QStringLiteral("defaultTaxRate")));
    if (!rate || *rate <= 0) return;
    // Asked before the rate goes in, since the rate itself changes the fingerprint. The baseline
    // moves only for a form without edits; otherwise the user's own changes would be taken into it
    // and no longer count as unsaved.
    const bool clean = !dirty();
    doc_.taxRate = *rate;
    texts.taxRate = rateFieldText(*rate);
    if (clean) takeBaseline();
}

FormTotals InstDocumentForm::totals() const {
    FormTotals t;
    t.subtotal = doc_.subtotal();
    // A half-typed or unreadable rate counts as 0 so the totals can be shown while typing. A
    // subtotal of 200 at 19 gives a tax of 38 and a total of 238.
    t.rate = readDecimal(texts.taxRate).value_or(0);
    t.tax = t.subtotal * t.rate / 100;
    t.total = t.subtotal + t.tax;
    return t;
}

void InstDocumentForm::addLine(InstDocLine line) { doc_.lines.push_back(std::move(line)); }

void InstDocumentForm::replaceLine(std::size_t index, InstDocLine line) {
    // An index past the end is ignored, as in removeLine and setLineQty.
    if (index < doc_.lines.size()) doc_.lines[index] = std::move(line);
}

void InstDocumentForm::removeLine(std::size_t index) {
    if (index < doc_.lines.size()) doc_.lines.erase(doc_.lines.begin() + std::ptrdiff_t(index));
}

namespace {

InstDocLine productLine(const InstProduct& product, double qty) {
    // Name, unit and price are copied into the line, so it keeps them when the product is changed
    // later.
    InstDocLine line;
    line.kind = QStringLiteral("product");
    line.description = product.name;
    line.productId = product.id;
    line.qty = qty;
    line.unit = product.unit;
    line.unitPrice = product.sellPrice;
    return line;
}

}  // namespace

void InstDocumentForm::addProductLine(const InstProduct& product) {
    for (InstDocLine& line : doc_.lines) {
        if (line.isProduct() && line.productId == product.id) {
            // The first line of this product grows by one and keeps its own price and description,
            // even where the product's have changed.
            line.qty += 1;
            return;
        }
    }
    doc_.lines.push_back(productLine(product, 1));
}

void InstDocumentForm::addPicked(const std::vector<std::pair<InstProduct, double>>& picked) {
    // Unlike addProductLine, a picked product gets a line of its own even when the document
    // already has one for it.
    for (const auto& [product, qty] : picked)
        if (qty > 0) doc_.lines.push_back(productLine(product, qty));
}

void InstDocumentForm::setLineQty(std::size_t index, const QString& typed) {
    // Unreadable or blank text sets the quantity to 0; the former quantity is not kept.
    if (index < doc_.lines.size()) doc_.lines[index].qty = readDecimal(typed).value_or(0);
}

Result<SaveRequest, SaveRefusal> InstDocumentForm::saveRequest(const std::optional<QString>& actor) const {
    // A simple sale may be saved without a client.
    if (!isSimpleSale() && texts.clientName.trimmed().isEmpty()) return fail(SaveRefusal{SaveError::clientRequired, {}, {}});
    if (doc_.lines.empty()) return fail(SaveRefusal{SaveError::noLines, {}, {}});
    std::optional<double> rate = 0.0;
    if (!texts.taxRate.trimmed().isEmpty()) rate = readDecimal(texts.taxRate);
    // Only the upper limit needs a test, as readDecimal gives no negatives: blank passes as 0, 100
    // passes, 100.5 is refused.
    if (!rate || *rate > 100) return fail(SaveRefusal{SaveError::taxInvalid, {}, {}});
    SaveRequest request;
    // The texts are written over a copy, so the working document stays as it was until refused or
    // saved is called.
    request.document = doc_;
    request.document.clientName = texts.clientName.trimmed();
    request.document.clientPhone = texts.clientPhone.trimmed();
    request.document.projectName = texts.projectName.trimmed();
    request.document.notes = texts.notes.trimmed();
    request.document.taxRate = *rate;
    request.openedOn = openedOn_;
    request.simpleSale = isSimpleSale();
    request.checkStock = doc_.isInvoice() && canProducts_;
    // openedAsNew_ is not cleared by saved, so a document begun in this form carries no actor on
    // its later saves either.
    if (!openedAsNew_) request.actor = actor;
    return request;
}

void InstDocumentForm::refused(const SaveRefusal& refusal) {
    // The header texts went into the working copy before the store was asked, as a later save will.
    doc_.clientName = texts.clientName.trimmed();
    doc_.clientPhone = texts.clientPhone.trimmed();
    doc_.projectName = texts.projectName.trimmed();
    doc_.notes = texts.notes.trimmed();
    // An unreadable rate leaves the last good one in the working copy, while the field keeps the
    // typed text.
    if (const std::optional<double> rate = readDecimal(texts.taxRate)) doc_.taxRate = *rate;
    // Keeps a serial given before the write failed. The next request then has one, and
    // saveDocumentForm does not ask for another number.
    if (refusal.serial) doc_.serial = *refusal.serial;
}

void InstDocumentForm::saved(const InstDocument& written) {
    // Both copies become what the store wrote, so the next save is compared with this version and
    // not with the one first opened.
    doc_ = written;
    openedOn_ = written;
    savedOnce_ = true;
    texts.clientName = written.clientName;
    texts.clientPhone = written.clientPhone;
    texts.projectName = written.projectName;
    texts.notes = written.notes;
    // The typed rate stays as typed when it says the stored one (19 and 19.0 alike).
    if (readDecimal(texts.taxRate).value_or(0) != written.taxRate)
        texts.taxRate = written.taxRate > 0 ? rateFieldText(written.taxRate) : QString();
    takeBaseline();
}

void InstDocumentForm::serialGiven(const QString& serial) {
    // The opened copy gets it too, so the two do not differ by a serial the user never edited.
    doc_.serial = serial;
    if (openedOn_) openedOn_->serial = serial;
}

// ---- The save ---------------------------------------------------------------------------------------

std::vector<InstProduct> activeProductsIn(const std::vector<Json>& rows, const Clock& clock) {
    std::vector<InstProduct> out;
    for (const Json& row : rows) {
        std::optional<InstProduct> product = InstProduct::fromMap(row, clock);
        if (product && !product->isDeleted()) out.push_back(std::move(*product));
    }
    // Names that differ only in case count as equal and keep their order in the stored list.
    std::stable_sort(out.begin(), out.end(),
                     [](const InstProduct& a, const InstProduct& b) { return a.name.toLower() < b.name.toLower(); });
    return out;
}

std::vector<InstProduct> activeProductsNamed(const std::vector<Json>& rows, const Quantities& named, const Clock& clock) {
    std::vector<InstProduct> out;
    if (named.empty()) return out;
    for (const Json& row : rows) {
        const QString id = json::idOf(row);
        // The id is tested before the row is parsed, so the cost of fromMap is paid only for
        // products the document names.
        if (id.isEmpty() || std::none_of(named.begin(), named.end(), [&id](const auto& e) { return e.first == id; })) continue;
        std::optional<InstProduct> product = InstProduct::fromMap(row, clock);
        if (product && !product->isDeleted()) out.push_back(std::move(*product));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const InstProduct& a, const InstProduct& b) { return a.name.toLower() < b.name.toLower(); });
    return out;
}

QCoro::Task<InstLots> readLotsNow(books::Books& books, const Clock& clock) {
    // A busy institution's 50,000 lots: their text (megabytes) read and parsed on workers.
    const QDate today = clock.nowLocal().date();
    std::optional<std::string> text = co_await books.textAsync(keys::instExpiry);
    co_return co_await offthread::run([text = std::move(text), today]() mutable {
        InstLots lots(text, today);
        text.reset();  // freed here, not on the window
        return lots;
    });
}

QCoro::Task<StockNow> readStockNow(books::Books& books, const Clock& clock) {
    // A copy of the products read and parsed on workers (a busy institution's 20,000 products and
    // 50,000 lots held the window 100 ms where they were worked through on it).
    auto products = std::make_shared<RecordList>(co_await books.readAsync(keys::instProducts));
    StockNow now;
    now.lots = co_await readLotsNow(books, clock);
    now.products = co_await offthread::run([products = std::move(products)]() mutable {
        // A clock of the worker's own: the records only ask it for an id a stored row lacks.
        const SystemClock workerClock;
        std::vector<InstProduct> active = activeProductsIn(products->rows.view(), workerClock);
        products.reset();  // freed here, not on the window
        return active;
    });
    co_return now;
}

double availableOf(const InstProduct& product, const Quantities& held, const InstLots& lots) {
    // What the document already took is added back: with 5 sellable and 3 held, 8 are available,
    // so raising its line from 3 to 8 passes and 9 does not.
    return lots.sellable(product.id, product.qty) + quantityOf(held, product.id);
}

QStringList stockShortages(const std::vector<InstProduct>& products, const InstDocument& document, const InstLots& lots) {
    const Quantities needed = document.productQuantities();
    QStringList items;
    for (const InstProduct& product : products) {
        const double want = quantityOf(needed, product.id);
        if (want <= 0) continue;
        const double available = availableOf(product, document.stockApplied, lots);
        // Needing exactly what is available is no shortage. The entry shows the amount on offer,
        // such as "Paper (8)", not the amount missing.
        if (want > available) items << product.name + QStringLiteral(" (") + qtyText(available) + u')';
    }
    return items;
}

Result<InstDocument, DocRefusal> applyEdit(const std::optional<InstDocument>& openedOn, const InstDocument& edited,
                                           const std::optional<InstDocument>& stored) {
    const DocRefusal changed{DocError::changedElsewhere, {}};
    if (!stored) {
        // Opened on a stored document that is not there any more.
        if (openedOn) return fail(changed);
        // Nothing was opened and nothing is stored: this is the first write, so the edited
        // document goes in whole.
        return edited;
    }
    // A stored copy under the id of a form opened as new is refused as well, since there is no
    // opened version to compare it with.
    if (!openedOn || !stillAsShown(*openedOn, stored)) return fail(changed);
    // Starting from the stored copy keeps payments and other changes made while the editor was
    // open.
    InstDocument out = *stored;
    writeEditable(out, edited);
    // A stored serial wins; the edited one only fills a blank, as after a simple sale received its
    // number just before this write.
    if (out.serial.trimmed().isEmpty()) out.serial = edited.serial;
    return out;
}

QCoro::Task<Result<InstDocument, SaveRefusal>> saveDocumentForm(DocBooks in, SaveRequest request) {
    // Kept outside the steps below so that a failed write can still report the number already
    // given.
    std::optional<QString> serialGiven;
    try {
        // Read and parsed on workers: the stored copy looked up below would otherwise be the first
        // read of every document, on the window.
        co_await loadDocuments(in.books);
        if (request.checkStock) {
            // What the document holds is read from its stored copy: the stock it took when last written.
            InstDocument held = request.document;
            // The stock taken may have changed since the form opened, and an outdated figure would
            // add back too much or too little in availableOf. With no stored copy, the request's
            // own figure stands.
            if (const std::optional<InstDocument> stored = documentById(in, request.document.id))
                held.stockApplied = stored->stockApplied;
            held.lines = request.document.lines;
            // Only the products the lines name are checked: found in the products read above, and the
            // lots parsed on a worker only when there is one.
            const std::vector<InstProduct> named =
                activeProductsNamed(in.books.list(keys::instProducts).list().rows.view(), held.productQuantities(), in.clock);
            QStringList items;
            if (!named.empty()) {
                const InstLots lots = co_await readLotsNow(in.books, in.clock);
                items = stockShortages(named, held, lots);
            }
            // Refused before the serial step, so a shortage found here uses up no number.
            if (!items.isEmpty()) co_return fail(SaveRefusal{SaveError::stockChanged, items, {}});
        }
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "the stock of a document could not be read:" << e.what();
        // A failed read stops the save; it is not taken as enough stock.
        co_return fail(SaveRefusal{SaveError::failed, {}, {}});
    }
    // Other documents are saved without a serial and can receive theirs in documentPdf.
    if (request.simpleSale && request.document.serial.trimmed().isEmpty()) {
        Result<QString, DocRefusal> serial = co_await assignSerial(in, request.document);
        if (!serial) co_return fail(saveRefusalOf(serial.error()));
        serialGiven = *serial;
    }
    const QString id = request.document.id;
    // The edit owns copies because it runs later, inside the store's turn, on the copy stored by
    // then. The write can therefore still be refused for stock or for a change made after the
    // checks above.
    DocumentEdit edit = [openedOn = request.openedOn, edited = request.document](const std::optional<InstDocument>& stored) {
        return applyEdit(openedOn, edited, stored);
    };
    Result<InstDocument, DocRefusal> written = co_await saveDocumentEdit(in, id, std::move(edit), request.actor);
    if (!written) {
        SaveRefusal refusal = saveRefusalOf(written.error());
        // Handed back so that InstDocumentForm::refused can keep the serial for the next try.
        refusal.serial = serialGiven;
        co_return fail(refusal);
    }
    co_return *written;
}

}  // namespace kavlo::institution
