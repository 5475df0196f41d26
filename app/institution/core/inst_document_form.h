#pragma once
// The document editor's form, without widgets: a working copy of one quote or invoice, the five
// header texts, the lines, the totals, whether anything changed since the form was opened or last
// saved (a fingerprint of what the editor shows), and the save: its checks, the stock check of an
// invoice against the products as stored now, the serial of a simple sale, and the write itself.
//
// The save never writes the working copy over the stored one. It hands the store an edit: inside
// the write's turn the stored document of the id is read again; when what the editor may change
// (header, contract, dates, lines, tax) or its status differs from the copy the editor opened, or
// the document went to the trash, the save is refused (changed on another device) and nothing is
// written; otherwise only the editor's fields are written over the stored copy, so whatever else
// was recorded meanwhile (payments, a serial) stays.
//
// Numbers typed in the editor are digits with at most one ".": no sign, no exponent, no comma. An
// unreadable price or tax rate refuses the save (or the line) with a message; nothing is dropped.

#include "institution/core/inst_documents.h"
#include "institution/core/inst_lots.h"
#include "institution/core/inst_records.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class Clock;
class TextMap;

namespace kavlo::books {
class Books;
}

namespace kavlo::institution {

// A number as the editor's number fields take it: trimmed, digits with at most one "." and at least
// one digit, finite. Anything else (a sign, an exponent, a comma, blanks only) is nothing.
std::optional<double> readDecimal(const QString& text);
// A quantity or a rate on screen: no decimals when whole, else one (3, 2.5, 1.3 for 1.26).
QString qtyText(double quantity);

// ---- A line of the line sheet ---------------------------------------------------------------------

enum class LineError {
    pickProduct,          // product mode without a product
    descriptionRequired,  // a blank description
    qtyNotPositive,       // a quantity that is not a number above 0
    priceInvalid,         // a unit price typed that is not a number
};
struct LineDraft {
    bool productMode = false;
    std::optional<QString> productId;
    QString description;
    QString qty;    // as typed
    QString price;  // as typed; blank is 0
    QString unit;
};
// The line the sheet saves, checked in that order.
Result<InstDocLine, LineError> lineOf(const LineDraft& draft);

// ---- The form ---------------------------------------------------------------------------------------

struct FormTexts {
    QString clientName;
    QString clientPhone;
    QString projectName;
    QString notes;
    QString taxRate;
};

struct FormTotals {
    double subtotal = 0;
    double rate = 0;  // the tax field's rate (0 while it does not read)
    double tax = 0;
    double total = 0;
};

enum class SaveError {
    clientRequired,    // a formal document with a blank client name
    noLines,           // a document without lines
    taxInvalid,        // a tax rate that is not a number from 0 to 100
    stockChanged,      // an invoice asks more of a product than its stock allows (`items`)
    stockRefused,      // expiry-tracked stock refused by the store (`items`)
    changedElsewhere,  // the stored document changed (or went to the trash) since the editor read it
    unreadableStored,  // the stored document or lots cannot be read: nothing written over them
    failed,            // the store could not write
};
struct SaveRefusal {
    SaveError error = SaveError::failed;
    QStringList items;
    // A serial given before the write was refused (a simple sale): kept by the form, reused later.
    std::optional<QString> serial;
};

// What one save writes, made from the form by `saveRequest`; a value, so the write runs on when the
// editor is closed meanwhile.
struct SaveRequest {
    InstDocument document;                  // the working copy with the header copied in
    std::optional<InstDocument> openedOn;   // the stored copy the edit was made on; none: a new document
    bool simpleSale = false;                // gets its serial at this save
    bool checkStock = false;                // an invoice of an institution that keeps inventory
    std::optional<QString> actor;           // none for a document opened as new
};

class InstDocumentForm {
public:
    // A copy of `existing`, or a new document of `docType` (a new id, the issue date now).
    InstDocumentForm(const QString& docType, const std::optional<InstDocument>& existing, bool canProducts,
                     bool canServices, const Clock& clock);

    const InstDocument& document() const { return doc_; }
    InstDocument& document() { return doc_; }
    FormTexts texts;

    bool canProducts() const { return canProducts_; }
    bool canServices() const { return canServices_; }
    bool isQuote() const { return doc_.isQuote(); }
    // An invoice of an institution that keeps inventory and has no projects.
    bool isSimpleSale() const { return doc_.isInvoice() && canProducts_ && !canServices_; }
    // Opened without a document and never saved since.
    bool isNew() const { return openedAsNew_ && !savedOnce_; }
    bool savedOnce() const { return savedOnce_; }
    const std::optional<InstDocument>& openedOn() const { return openedOn_; }

    QString fingerprint() const;
    bool dirty() const { return fingerprint() != baseline_; }
    void takeBaseline() { baseline_ = fingerprint(); }

    // The profile's default tax on a new document whose tax field is blank ("taxEnabled" "1" and a
    // "defaultTaxRate" above 0); a form that was clean stays clean.
    void applyDefaultTax(const TextMap& profile);

    FormTotals totals() const;

    void addLine(InstDocLine line);
    void replaceLine(std::size_t index, InstDocLine line);
    void removeLine(std::size_t index);
    // One more unit of the product: its first product line grows by 1, else a new line of 1.
    void addProductLine(const InstProduct& product);
    // One new line per product picked, in the order given (a product already on the document gets a
    // second line).
    void addPicked(const std::vector<std::pair<InstProduct, double>>& picked);
    // A simple-sale row's quantity as typed: 0 when it does not read.
    void setLineQty(std::size_t index, const QString& typed);

    // The checks of a save in their order, then the request (actor: the user's name when the form
    // was opened on a stored document, else none).
    Result<SaveRequest, SaveRefusal> saveRequest(const std::optional<QString>& actor) const;
    // After a refused save: keep what the save gave already (the header texts are in the working copy,
    // the serial of a simple sale).
    void refused(const SaveRefusal& refusal);
    // After a successful save: the written document is the copy the next edit is made on, the form
    // is clean.
    void saved(const InstDocument& written);
    // The stored document got its serial (a first print): the working copy and the opened copy say so.
    void serialGiven(const QString& serial);

private:
    InstDocument doc_;
    std::optional<InstDocument> openedOn_;
    bool canProducts_ = false;
    bool canServices_ = false;
    bool openedAsNew_ = false;
    bool savedOnce_ = false;
    QString baseline_;
};

// ---- The save ---------------------------------------------------------------------------------------

// The active products (not deleted) among product rows (a copy a worker reads), by lower-case name.
std::vector<InstProduct> activeProductsIn(const std::vector<Json>& rows, const Clock& clock);
// The active products among those `named` (product id -> quantity), in activeProductsIn's order.
std::vector<InstProduct> activeProductsNamed(const std::vector<Json>& rows, const Quantities& named, const Clock& clock);
// The institution's dated lots as stored, as of today, read and parsed on workers.
QCoro::Task<InstLots> readLotsNow(books::Books& books, const Clock& clock);
// The active products and the dated lots as stored now, read and worked out on workers (the stock
// the editor opens with, a save checks against and the editor shows after it). Store errors are
// thrown.
struct StockNow {
    std::vector<InstProduct> products;
    InstLots lots;
};
QCoro::Task<StockNow> readStockNow(books::Books& books, const Clock& clock);
// What a document may hold of a product: its sellable stock (an expiry-tracked product only its
// unexpired dated stock) plus what the document holds already (`held`, its "stockApplied").
double availableOf(const InstProduct& product, const Quantities& held, const InstLots& lots);
// The products the document's lines ask more of than is available, as "name (available)", in the
// products' order; empty when the stock covers every line.
QStringList stockShortages(const std::vector<InstProduct>& products, const InstDocument& document, const InstLots& lots);

// The edit a save hands the store: refused when the stored copy's editable fields or status are no
// longer those of `openedOn` (or it went to the trash, or a new document's id is taken); otherwise
// the stored copy with the edited fields written over it (its serial kept, else the edit's).
Result<InstDocument, DocRefusal> applyEdit(const std::optional<InstDocument>& openedOn, const InstDocument& edited,
                                           const std::optional<InstDocument>& stored);

// The save: the stock check against the products stored now, the serial of a simple sale, then the
// write of the edit (with the actor). Answers the document as written.
QCoro::Task<Result<InstDocument, SaveRefusal>> saveDocumentForm(DocBooks in, SaveRequest request);

}  // namespace kavlo::institution
