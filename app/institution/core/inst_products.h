#pragma once
// The writes of the institution's products from its inventory: a product saved from its sheet (the
// product, its dated lots and its side entry in one change), a product moved to the trash, products
// put into or taken out of a catalogue. Each is one books::BooksChange over "inst_products" and, as
// it needs them, "inst_expiry" and "inst_product_meta", taken in the same turn as the documents'
// writes (inst_write_lane.h) and committed once.
//
// The sheet's seven checks come first, in their order; the first that fails refuses the save and
// nothing is written. Changing the quantity here never moves stock the way a document does: the
// counted total becomes the product's "qty", and the dated lots follow it (a lot for stock added
// with its date, the lots trimmed when it went down).

#include "institution/core/inst_documents.h"
#include "institution/core/inst_records.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavlo::institution {

// The sheet's checks, in the order they run, and what else refuses a save.
enum class ProductCheck {
    ok,
    nameRequired,        // the trimmed name is empty
    buyPriceRequired,    // the buy price is not above 0 (empty or unreadable reads 0)
    sellEqualsBuy,       // the sell price equals the buy price
    sellBelowBuy,        // the sell price is below the buy price
    duplicateName,       // another live product has the name (trimmed, lower case)
    cartonSize,          // counted by the carton with fewer than 2 pieces per carton
    quantityInvalid,     // the count gives no total (a negative, unreadable or endless figure)
    expiryDateRequired,  // tracked, more stock than before, and no date for what was added
    expiryDateInvalid,   // a date given for a lot is no date
};

// What the product sheet holds when it saves.
struct ProductForm {
    std::optional<QString> id;  // the product edited; none: a new one
    QString name;
    QString code;
    QString category;
    QString unit;
    QString notes;
    QString buyPrice;   // as typed
    QString sellPrice;  // as typed
    QString minQty;     // as typed; empty or unreadable: 0 (no alert)
    bool cartonMode = false;
    QString cartonSize;             // as typed, a whole number
    std::optional<double> counted;  // the counted total in pieces; none when the count gives none
    double startingQty = 0;         // the product's quantity when the sheet opened
    double undatedQty = 0;          // the part of it without a dated lot then
    bool tracked = false;
    std::optional<QString> addedExpiry;    // the date of the stock added here
    QString lotNo;                         // its lot number
    std::optional<QString> undatedExpiry;  // a date for the older stock without one
    std::optional<QString> shelfId;
    // The catalogue chips: written only when they were shown (live catalogues, or a preset one).
    bool catalogsShown = false;
    QSet<QString> liveCatalogIds;
    QStringList selectedCatalogs;
};

// Numbers as the sheet reads them: the trimmed text with a point as the only separator; 0 when it is
// empty, unreadable or endless.
double formNumber(const QString& text);
// The pieces per carton as typed (a whole number), 0 when unreadable.
qint64 formCartonSize(const QString& text);

// The checks over the form and the live products (a product keeps its own name, whatever its case).
ProductCheck checkProductForm(const ProductForm& form, const std::vector<InstProduct>& liveProducts);

struct ProductRefusal {
    ProductCheck check = ProductCheck::ok;  // a failed check; ok when the write itself was refused
    DocError error = DocError::failed;
};

// Saves the product from its sheet: the product (a new one with the current microseconds as its id
// and its creation time, an edited one made active again and stamped with the actor when one is
// given), then the lot state (tracking, a lot for the older stock's date, a lot for the added stock,
// or the lots trimmed to a lower count), then the side entry (shelf, carton size, and the catalogues
// when shown: the memberships of catalogues no longer live stay, then the chosen ones). Answers the
// product as written, numbered.
QCoro::Task<Result<InstProduct, ProductRefusal>> saveProduct(DocBooks in, ProductForm form,
                                                             std::optional<QString> actor = std::nullopt);

// Marks the product deleted ("deletedBy", "deletedAt"); its lots and side entry stay. An unknown id
// writes nothing.
QCoro::Task<Result<void, DocRefusal>> deleteProduct(DocBooks in, QString productId, QString actor);

// Adds the catalogue to the products' side entries (after what they hold), or takes it out of them
// (the "catalogs" key goes when none is left).
QCoro::Task<Result<void, DocRefusal>> setCatalogMembership(DocBooks in, QStringList productIds, QString catalogId,
                                                           bool member);

}  // namespace kavlo::institution
