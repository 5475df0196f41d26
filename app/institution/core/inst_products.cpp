/*
 * Carries out the product writes: each takes a turn in the WriteLane, opens a BooksChange, edits
 * what it read in memory and ends in a single commitChange. Texts kept beside the product list go
 * through Beside, which remembers the text as read and stages a write that throws StateError when
 * the stored text has moved on since. A save runs checkProductForm before it touches a row, then
 * builds the product, its lots and its side entry in that order, because the last two need the
 * product's id and quantity. A refusal found on the way returns before the commit.
 */
#include "institution/core/inst_products.h"

#include "books/books_change.h"
#include "books/storage_keys.h"
#include "institution/core/inst_lots.h"
#include "institution/core/inst_product_meta.h"
#include "institution/core/inst_write_lane.h"
#include "models/audit.h"
#include "stock/core/stock_expiry.h"
#include "store/store_error.h"
#include "utils/clock.h"
#include "utils/time_text.h"
#include "utils/typed_number.h"

#include <algorithm>
#include <cmath>

namespace kavlo::institution {

namespace keys = books::keys;

namespace {

// Answers the index of the first row with this id, so a duplicate further down is never reached.
// Rows that are not objects are stepped over, since they have no "id" to compare.
std::optional<std::size_t> productAt(const TrackedRows& rows, const QString& id) {
    const std::vector<Json>& all = rows.view();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].is_object() && json::textForm(all[i], "id") == id) return i;
    return std::nullopt;
}

// A missing date counts as invalid here, so callers that allow none must test for that first.
bool validDate(const std::optional<QString>& date) { return date && stock::StockExpiry::normalize(*date); }

// A text of the change written only when nothing stored it since it was read.
void putUnchanged(books::BooksChange& change, books::StorageKey key, std::optional<std::string> before, std::string after,
                  const char* what) {
    change.putText(key, [before = std::move(before), after = std::move(after), what](const std::optional<std::string>& stored) {
        if (stored != before) throw StateError(StateRefusal::changedElsewhere, what);
        return std::optional<std::string>(after);
    });
}

// What a write read of a text kept beside the lists, and writes back when it changed.
template <typename State>
struct Beside {
    books::StorageKey key;
    std::optional<std::string> before;
    State state;

    // Members are initialised in the order they are declared, so `before` must stay declared ahead
    // of `state`, which is built from it.
    Beside(books::Books& books, books::StorageKey k) : key(k), before(books.text(k)), state(before) {}
    Beside(books::Books& books, books::StorageKey k, const QDate& today) : key(k), before(books.text(k)), state(before, today) {}

    // False when the state changed over a stored text that could not be read.
    bool finish(books::BooksChange& change, const char* what) {
        // An untouched state stages nothing, so a text that could not be read blocks a write only
        // when there was something to change in it.
        if (!state.changed()) return true;
        const std::optional<std::string> after = state.text();
        if (!after) return false;
        putUnchanged(change, key, before, *after, what);
        return true;
    }
};

// A StateError means a stored text no longer matched what was read; other exceptions become a
// plain failure.
DocRefusal productWriteRefusal(const std::exception& error) {
    if (dynamic_cast<const StateError*>(&error)) return {DocError::changedElsewhere, {}};
    return {DocError::failed, {}};
}

// Leaves the check at ok, which is how the caller tells a refused write from a failed form check.
ProductRefusal refused(DocError error) { return ProductRefusal{ProductCheck::ok, error}; }

}  // namespace

double formNumber(const QString& text) { return typed::parseNumber(text.trimmed()).value_or(0); }

qint64 formCartonSize(const QString& text) { return typed::parseWhole(text.trimmed()).value_or(0); }

// The order decides which refusal is answered when several apply. With a buy price of 10 and an
// empty sell price, the sell price reads 0 and the answer is sellBelowBuy.
ProductCheck checkProductForm(const ProductForm& form, const std::vector<InstProduct>& liveProducts) {
    const QString name = form.name.trimmed();
    if (name.isEmpty()) return ProductCheck::nameRequired;
    const double buy = formNumber(form.buyPrice);
    const double sell = formNumber(form.sellPrice);
    // Written as a negated comparison so that a value that is not a number would be refused too.
    if (!(buy > 0)) return ProductCheck::buyPriceRequired;
    if (sell == buy) return ProductCheck::sellEqualsBuy;
    if (sell < buy) return ProductCheck::sellBelowBuy;
    const QString key = name.toLower();
    // A new form has no id, so a match with any live product refuses it; an edited one skips the
    // row with its own id.
    for (const InstProduct& p : liveProducts)
        if (p.name.trimmed().toLower() == key && (!form.id || p.id != *form.id)) return ProductCheck::duplicateName;
    if (form.cartonMode && formCartonSize(form.cartonSize) < 2) return ProductCheck::cartonSize;
    // saveProduct dereferences `counted` without a test of its own and relies on this line having
    // refused an empty one.
    if (!form.counted || !std::isfinite(*form.counted) || *form.counted < 0) return ProductCheck::quantityInvalid;
    // With 10 at the start and 12 counted, a tracked product needs a date for the 2 added; with 10
    // or fewer counted, none is asked for.
    const bool added = *form.counted > form.startingQty;
    if (form.tracked && added && !form.addedExpiry) return ProductCheck::expiryDateRequired;
    if (form.tracked && added && !validDate(form.addedExpiry)) return ProductCheck::expiryDateInvalid;
    // The older stock's date is optional, and it is judged only when there is an undated quantity
    // to give it to.
    if (form.tracked && form.undatedExpiry && form.undatedQty > 0 && !validDate(form.undatedExpiry))
        return ProductCheck::expiryDateInvalid;
    return ProductCheck::ok;
}

QCoro::Task<Result<InstProduct, ProductRefusal>> saveProduct(DocBooks in, ProductForm form, std::optional<QString> actor) {
    WriteLane& lane = WriteLane::of(in.books);
    co_await lane.turn();
    // The turn is held until the coroutine ends, across the wait for the commit, so the rows read
    // below are not changed by another write in the same lane.
    const WriteLane::Turn turn(lane);
    books::BooksChange change(in.books);
    RecordList& rows = change.list(keys::instProducts);

    std::vector<InstProduct> live;
    std::optional<InstProduct> stored;
    std::optional<std::size_t> at;
    // One pass finds the edited row and gathers the live products for the name check. Products
    // marked deleted are left out of that list, so their names can be used again.
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        const Json& row = std::as_const(rows.rows)[i];
        std::optional<InstProduct> p = InstProduct::fromMap(row, in.clock);
        const bool same = form.id && row.is_object() && json::textForm(row, "id") == *form.id;
        if (same && !at) {
            // An edit over a stored product this version cannot read would lose what it holds.
            if (!p) co_return fail(refused(DocError::unreadableStored));
            at = i;
            // Copied before the move below empties `p`.
            stored = p;
        }
        if (p && !p->isDeleted()) live.push_back(std::move(*p));
    }
    if (const ProductCheck check = checkProductForm(form, live); check != ProductCheck::ok)
        co_return fail(ProductRefusal{check, DocError::failed});

    const QString now = timetext::localIso(in.clock.now());
    InstProduct product;
    if (stored) {
        // Starting from the stored product keeps what the sheet does not hold, such as "docNo",
        // "importBatch" and "createdAt".
        product = *stored;
        product.status = QStringLiteral("active");
        if (actor) {
            product.modifiedBy = *actor;
            product.modifiedAt = now;
        }
    } else {
        // A form id that matched no row is kept for the product added here.
        product.id = form.id.value_or(QString::number(in.clock.now().microsSinceEpoch));
        product.createdAt = now;
    }
    product.name = form.name.trimmed();
    product.code = form.code.trimmed();
    product.category = form.category.trimmed();
    product.unit = form.unit.trimmed();
    product.notes = form.notes.trimmed();
    product.buyPrice = formNumber(form.buyPrice);
    product.sellPrice = formNumber(form.sellPrice);
    product.qty = *form.counted;
    product.minQty = std::max(0.0, formNumber(form.minQty));
    if (at) rows.rows[*at] = product.toMap();
    else rows.rows.push_back(product.toMap());

    // Held in optionals so that reading the texts can throw inside the try while the states live
    // on for the steps below.
    std::optional<Beside<InstLots>> lots;
    std::optional<Beside<InstProductMeta>> meta;
    try {
        lots.emplace(in.books, keys::instExpiry, in.clock.nowLocal().date());
        meta.emplace(in.books, keys::instProductMeta);
    } catch (const std::exception& e) {
        co_return fail(refused(productWriteRefusal(e).error));
    }

    InstLots& l = lots->state;
    // Set only on a difference, so a save that leaves tracking alone does not touch the lot state
    // for it.
    if (l.isTracked(product.id) != form.tracked) l.setTracked(product.id, form.tracked);
    // Dating the older stock comes first, so that its lot is already there if the lower count
    // below trims the lots.
    if (form.tracked && form.undatedExpiry && form.undatedQty > 0) l.addLot(product.id, *form.undatedExpiry, form.undatedQty, in.clock);
    // From 10 at the start, a count of 14 adds a lot of 4, while a count of 7 trims the lots to 7.
    // An equal count does neither.
    if (product.qty > form.startingQty && form.tracked && form.addedExpiry)
        l.addLot(product.id, *form.addedExpiry, product.qty - form.startingQty, in.clock, form.lotNo);
    else if (product.qty < form.startingQty)
        l.trimTo(product.id, product.qty);

    InstProductMeta& m = meta->state;
    // Without carton mode the size is nothing, which removes a "cartonSize" stored earlier; in
    // carton mode the form check has already ensured 2 or more.
    const std::optional<qint64> carton = form.cartonMode ? std::optional<qint64>(formCartonSize(form.cartonSize)) : std::nullopt;
    bool entryReadable = m.setShelf(product.id, form.shelfId) && m.setCartonSize(product.id, carton);
    if (entryReadable && form.catalogsShown) {
        QStringList ids;
        // Keeps memberships the sheet could not show. With stored catalogues A, B and C, of which
        // A and B are live, choosing only B gives C, B: A was deselected and C is left as it was.
        for (const QString& id : m.catalogsOf(product.id))
            if (!form.liveCatalogIds.contains(id)) ids << id;
        ids << form.selectedCatalogs;
        entryReadable = m.setCatalogs(product.id, ids);
    }
    // Both texts are staged before the commit, so an entry or text that cannot be read refuses the
    // product row as well.
    if (!entryReadable || !lots->finish(change, "the dated lots changed while the product was saved") ||
        !meta->finish(change, "the products' side table changed while the product was saved"))
        co_return fail(refused(DocError::unreadableStored));

    if (Result<void, DocRefusal> written = co_await commitChange(change); !written) co_return fail(refused(written.error().error));
    // The local product was copied into the row before the commit, so its number is read back from
    // the row, found again by id.
    if (const std::optional<std::size_t> i = productAt(rows.rows, product.id))
        product.docNo = json::text(std::as_const(rows.rows)[*i], "docNo");
    co_return product;
}

QCoro::Task<Result<void, DocRefusal>> deleteProduct(DocBooks in, QString productId, QString actor) {
    WriteLane& lane = WriteLane::of(in.books);
    co_await lane.turn();
    const WriteLane::Turn turn(lane);
    books::BooksChange change(in.books);
    RecordList& rows = change.list(keys::instProducts);
    const std::optional<std::size_t> at = productAt(rows.rows, productId);
    if (!at) {
        change.drop();
        co_return success;
    }
    // The stored map itself is stamped, not one rebuilt by toMap, so keys that InstProduct does
    // not know survive the deletion. The fromMap call serves only as a test that the product is
    // readable.
    Json stamped = std::as_const(rows.rows)[*at];
    if (!InstProduct::fromMap(stamped, in.clock)) {
        change.drop();
        co_return fail(DocRefusal{DocError::unreadableStored, {}});
    }
    Audit::stampDeleted(stamped, actor, QStringLiteral("deleted"), &in.clock);
    rows.rows[*at] = std::move(stamped);
    co_return co_await commitChange(change);
}

QCoro::Task<Result<void, DocRefusal>> setCatalogMembership(DocBooks in, QStringList productIds, QString catalogId, bool member) {
    WriteLane& lane = WriteLane::of(in.books);
    co_await lane.turn();
    const WriteLane::Turn turn(lane);
    books::BooksChange change(in.books);
    std::optional<Beside<InstProductMeta>> meta;
    try {
        meta.emplace(in.books, keys::instProductMeta);
    } catch (const std::exception& e) {
        change.drop();
        co_return fail(productWriteRefusal(e));
    }
    bool readable = true;
    // One entry that refuses the change refuses the whole call, for the other products too.
    for (const QString& id : productIds) {
        QStringList ids = meta->state.catalogsOf(id);
        // Adding a catalogue the product already has changes nothing in its order, since
        // setCatalogs keeps the first of equal ids.
        if (member) ids << catalogId;
        else ids.removeAll(catalogId);
        // The setter stands before `&&` so that it runs for each product, even after an earlier
        // one was refused.
        readable = meta->state.setCatalogs(id, ids) && readable;
    }
    if (!readable || !meta->finish(change, "the products' side table changed while catalogues were set")) {
        change.drop();
        co_return fail(DocRefusal{DocError::unreadableStored, {}});
    }
    co_return co_await commitChange(change);
}

}  // namespace kavlo::institution
