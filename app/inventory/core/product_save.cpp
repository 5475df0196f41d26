/*
 * Turns typed product forms into stored rows and changes rows already stored: edits, trash marks,
 * catalogue membership and shelves. The coroutines hand a synchronous function to runStockChange,
 * which reads the books again, opens the change and writes only when the result passes the test
 * given with it. For a save, checkProductForm validates the text, then applyProductSave finds the
 * row, refuses clashes, writes the record and lets the ledger and the lots follow the same
 * difference in stock. Rows are looked up inside the run, because positions found before the
 * reload may have moved.
 */
#include "inventory/core/product_save.h"

#include "stock/core/catalog_book.h"
#include "stock/core/shelf_store.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_expiry.h"
#include "stock/core/stock_ledger.h"
#include "models/audit.h"
#include "utils/time_text.h"
#include "utils/typed_number.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace kavlo::inventory {

namespace {

// A row left wholly empty is no error: the check skips it and no pack is made from it.
bool blank(const ProductForm::PackRow& row) {
    return row.name.trimmed().isEmpty() && row.factor.trimmed().isEmpty() && row.price.trimmed().isEmpty() &&
           row.wholesale.trimmed().isEmpty();
}

// A pack holds at least 2 pieces, since a factor of 1 would be the single piece again. Anything
// from 2 to kMaxFactor passes; other text gives nothing.
std::optional<qint64> factorOf(const QString& text) {
    const std::optional<qint64> f = typed::parseWhole(text.trimmed());
    if (!f || *f < 2 || *f > stock::ProductPack::kMaxFactor) return std::nullopt;
    return f;
}

// A price typed: finite, 0 or more (a decimal comma reads as a point).
std::optional<double> priceOf(const QString& text) {
    const std::optional<double> v = typed::parseNumber(text, typed::kDecimalComma);
    if (!v || *v < 0) return std::nullopt;
    return v;
}

ProductSaveResult refusal(ProductField field, QString key, std::vector<std::pair<QString, QString>> args = {}) {
    ProductSaveResult r;
    r.outcome = InventoryOutcome::refused;
    r.field = field;
    r.message = {std::move(key), std::move(args)};
    return r;
}

}  // namespace

// Stops at the first failing field, in the order name, count, packs, prices. The parsed prices and
// packs are complete only when ok is set, so callers test that first.
ProductFormCheck checkProductForm(const ProductForm& form, std::optional<qint64> counted, const QString& baseName) {
    ProductFormCheck c;
    auto fail = [&c](ProductField field, QString key, std::vector<std::pair<QString, QString>> args = {}) {
        c.field = field;
        c.message = {std::move(key), std::move(args)};
        return c;
    };
    if (form.name.trimmed().isEmpty()) return fail(ProductField::name, QStringLiteral("product_name_required"));
    if (!counted || *counted < 0) return fail(ProductField::stock, QStringLiteral("qty_whole_error"));
    bool packError = false;
    // Each typed row gets an entry in packErrors, an empty one when it is fine or blank, so the
    // positions there match the form's rows. That is why the loop goes on after an error.
    for (const ProductForm::PackRow& row : form.packs) {
        InventoryMessage error;
        if (!blank(row)) {
            if (row.name.trimmed().isEmpty())
                error = {QStringLiteral("pack_name_error"), {}};
            else if (!factorOf(row.factor))
                error = {QStringLiteral("pack_factor_error"), {{QStringLiteral("{unit}"), baseName}}};
        }
        // Read before the next line moves the error away.
        packError = packError || !error.key.isEmpty();
        c.packErrors.push_back(std::move(error));
    }
    // The form's own message is the first row's error; the others stay in packErrors.
    if (packError) {
        c.field = ProductField::packs;
        for (const InventoryMessage& m : c.packErrors)
            if (!m.key.isEmpty()) {
                c.message = m;
                break;
            }
        return c;
    }
    const std::optional<double> buy = typed::parseNumber(form.buyPrice, typed::kDecimalComma);
    const std::optional<double> sell = typed::parseNumber(form.sellPrice, typed::kDecimalComma);
    // Written as a negated comparison so that a value which is not a number is refused too.
    if (!buy || !(*buy > 0)) return fail(ProductField::prices, QStringLiteral("buy_price_required"));
    // With a buy price of 10, a sell price of 10 gives the "equal" message, while 9 or unreadable
    // text gives the general one.
    if (!sell || !(*sell > *buy))
        return fail(ProductField::prices,
                    sell && *sell == *buy ? QStringLiteral("price_equal_error") : QStringLiteral("price_error"));
    for (const QString* extra : {&form.sellPrice2, &form.sellPrice3})
        if (!extra->trimmed().isEmpty() && !priceOf(*extra)) return fail(ProductField::prices, QStringLiteral("price_error"));
    for (const ProductForm::PackRow& row : form.packs) {
        // Blank rows are dropped here, so positions in packs need not match the form's rows.
        if (blank(row)) continue;
        // The factor can be read without a test: the first loop has already sent back a form in
        // which a filled row has a bad one.
        stock::ProductPack pack{row.name.trimmed(), *factorOf(row.factor), priceOf(row.price), priceOf(row.wholesale)};
        c.packs.push_back(std::move(pack));
    }
    c.buyPrice = *buy;
    c.sellPrice = *sell;
    c.ok = true;
    return c;
}

// Every refusal comes before the first change to the list, the ledger or the lots, so a refused
// save leaves all three untouched. Keep new checks above the point where the record is put into
// the list.
ProductSaveResult applyProductSave(RecordList& list, InventoryServices& services, const ProductSaveRequest& req) {
    std::vector<Json> const& rows = list.rows.view();
    const QString name = req.form.name.trimmed();
    const ProductFormCheck form = checkProductForm(req.form, req.counted, QString());
    if (!form.ok) return refusal(form.field, form.message.key, form.message.args);

    // The row the save replaces, found again in the list as stored now.
    std::optional<std::size_t> target;
    // An id, when given, decides alone; the stored name is tried only for a row without one. With
    // neither, the save makes a new product.
    if (!req.storedId.isEmpty()) {
        for (std::size_t i = 0; i < rows.size() && !target; ++i)
            if (json::textForm(rows[i], "id") == req.storedId) target = i;
    } else if (!req.storedName.isEmpty()) {
        for (std::size_t i = 0; i < rows.size() && !target; ++i)
            if (json::text(rows[i], "name").trimmed() == req.storedName) target = i;
    }

    // Unique name (letter case and outer blanks ignored, the trash included) and barcode; the row
    // itself may change the case or spacing of its own name.
    const QString nameKey = name.toLower();
    const QString barcode = req.form.barcode.trimmed();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (target && i == *target) continue;
        if (json::text(rows[i], "name").trimmed().toLower() == nameKey)
            return refusal(ProductField::duplicate, QStringLiteral("duplicate_item"));
        // An empty barcode is not compared, so many products may go without one.
        if (!barcode.isEmpty() && json::text(rows[i], "barcode") == barcode)
            return refusal(ProductField::duplicate, QStringLiteral("duplicate_item"));
    }

    const Json* stored = target ? &rows[*target] : nullptr;
    const qint64 storedSold = stored ? json::whole(*stored, "sold") : 0;
    const qint64 storedOnHand = stored ? json::whole(*stored, "quantity") - storedSold : 0;
    // A count nobody typed must not undo stock moved since the sheet opened. If the sheet opened
    // at 10 and 3 were sold meanwhile, the stored 7 is kept and nothing is added. A negative
    // stored figure is not kept this way; the sheet's count replaces it.
    const bool untouched = stored && !req.countTyped && req.counted == req.initialCount && storedOnHand >= 0;
    const qint64 onHand = untouched ? storedOnHand : req.counted;
    qint64 quantity = 0;
    // The row stores quantity and sold, not what is on hand, so the sold pieces are added back: 15
    // sold and 20 counted give a quantity of 35. A sum too large for 64 bits is refused instead of
    // wrapping round.
    if (__builtin_add_overflow(storedSold, onHand, &quantity))
        return refusal(ProductField::stock, QStringLiteral("stock_count_error"));
    // The one difference that the ledger and the lots follow below. With 27 stored, 15 sold and 20
    // counted, on hand goes from 12 to 20 and this is 8; a lower count makes it negative.
    const qint64 added = onHand - storedOnHand;
    const bool hadRow = stored != nullptr;
    const double storedBuy = stored ? json::number(*stored, "buyPrice") : 0;
    const std::optional<QString> expiry = stock::StockExpiry::normalize(req.expiry);
    // A date is needed only when pieces come in; lowering the count or editing other fields passes
    // without one.
    if (req.trackExpiry && added >= 1 && !expiry)
        return refusal(ProductField::expiry, QStringLiteral("expiry_missing_inline"));

    // The record: every field of the stored row, then what the sheet writes.
    Json record = stored ? *stored : Json::object();
    record["name"] = json::str(name);
    record["trackExpiry"] = req.trackExpiry;
    record["barcode"] = json::str(barcode);
    record["buyPrice"] = form.buyPrice;
    record["sellPrice"] = form.sellPrice;
    // The check has already refused filled boxes that do not parse, so the erase branch is for
    // empty ones. A typed 0 is kept as 0.
    for (const auto& [key, text] : {std::pair{"sellPrice2", &req.form.sellPrice2}, std::pair{"sellPrice3", &req.form.sellPrice3}}) {
        if (const std::optional<double> v = priceOf(*text))
            record[key] = *v;
        else
            record.erase(key);
    }
    if (const QString unit = req.form.unit.trimmed(); unit.isEmpty())
        record.erase("unit");
    else
        record["unit"] = json::str(unit);
    if (form.packs.empty()) {
        record.erase("packs");
    } else {
        Json packs = Json::array();
        for (const stock::ProductPack& p : form.packs) packs.push_back(p.toJson());
        record["packs"] = std::move(packs);
    }
    record["quantity"] = quantity;
    record["sold"] = storedSold;
    // Text that is no whole number counts as 0, which removes the threshold from the record.
    const qint64 threshold = typed::parseWhole(req.form.lowStock.trimmed()).value_or(0);
    if (threshold > 0)
        record["lowStockThreshold"] = threshold;
    else
        record.erase("lowStockThreshold");
    if (req.imageFile.isEmpty())
        record.erase("imagePath");
    else
        record["imagePath"] = json::str(req.imageFile);
    // The older shelf text goes with every save, so from then on shelfId alone names the shelf and
    // moveLegacyShelves finds nothing to move in this row.
    record.erase("shelfLocation");
    if (req.shelfId)
        record["shelfId"] = json::str(*req.shelfId);
    else
        record.erase("shelfId");
    // When the sheet did not show the catalogues, the selection says nothing about them and the
    // record's membership stays as it was.
    if (req.catalogsShown) {
        QStringList ids;
        // Ids of catalogues that are not live could not be chosen in the sheet, so they are
        // carried over. Stored A and X, with A and B live and B selected, gives X and B.
        for (const QString& id : stock::CatalogBook::idsOf(record))
            if (!req.liveCatalogIds.contains(id)) ids << id;
        ids << req.selectedCatalogs;
        stock::CatalogBook::setIds(record, ids);
    }

    // `stored` points into the list: not read after the row is replaced.
    stored = nullptr;
    std::size_t index = 0;
    if (target) {
        index = *target;
        list.rows[index] = std::move(record);
    } else {
        index = list.rows.size();
        list.rows.push_back(std::move(record));
    }
    const Json& written = list.rows.view()[index];
    // An existing row logs the difference, a new one its whole count as the opening stock.
    if (hadRow)
        services.ledger.record(written, added, stock::StockMoveType::adjust);
    else
        services.ledger.record(written, onHand, stock::StockMoveType::create);

    stock::StockBatchStore& lots = services.lots;
    // Lots are found by name, so the rename comes first: the calls below already use the new name.
    if (!req.storedName.isEmpty() && req.storedName != name) lots.renameItem(req.storedName, name);
    if (hadRow && storedBuy != form.buyPrice) lots.repriceManual(name, form.buyPrice);
    // The lots move by what the save moved on hand (nothing for an untouched count), never to the
    // product's figure: the lots held here may not yet hold another device's moves of the product.
    if (req.trackExpiry && added >= 1)
        lots.followOnHand(name, storedOnHand, onHand, form.buyPrice, req.batchNumber.trimmed(), *expiry);
    else
        lots.followOnHand(name, storedOnHand, onHand, form.buyPrice);

    ProductSaveResult done;
    done.outcome = InventoryOutcome::done;
    done.index = index;
    return done;
}

QCoro::Task<ProductSaveResult> saveProduct(InventoryServices services, ProductSaveRequest request,
                                           std::function<bool()> stillShown) {
    // Built as a refusal to get the message, then marked failed, so the caller can tell a storage
    // error from a mistake in the form.
    ProductSaveResult failed = refusal(ProductField::none, QStringLiteral("save_failed_retry"));
    failed.outcome = InventoryOutcome::failed;
    // The lambda refers to this coroutine's own parameters, which live until the awaited run ends.
    // The run works on its own copy of the services, whose references name the same books, lots
    // and ledger.
    co_return co_await runStockChange<ProductSaveResult>(
        services, std::move(stillShown),
        [&](InventoryWrite& w) { return applyProductSave(w.products(), services, request); },
        [](const ProductSaveResult& r) { return r.outcome == InventoryOutcome::done; }, failed, ProductSaveResult{});
}

// Marks the row and leaves it in the list with its name and figures; lots and ledger are not
// touched. The name therefore stays taken for applyProductSave's duplicate check.
QCoro::Task<InventoryOutcome> trashProduct(InventoryServices services, QString id, QString name, QString by,
                                           std::function<bool()> stillShown) {
    const auto trash = [&](InventoryWrite& w) {
        RecordList& products = w.products();
        Json probe = Json::object();
        if (!id.isEmpty()) probe["id"] = json::str(id);
        probe["name"] = json::str(name);
        const int at = stock::indexOfItem(products.rows.view(), probe);
        // A product already in the trash is left alone, so the name and time of its first deletion
        // stay.
        if (at < 0 || Audit::isDeleted(products.rows.view()[std::size_t(at)])) return InventoryOutcome::ignored;
        Json& product = products.rows[std::size_t(at)];
        Audit::ensureId(product);
        product["status"] = "deleted";
        product["deletedBy"] = json::str(by);
        product["deletedAt"] = json::str(timetext::localIso(services.books.now()));
        return InventoryOutcome::done;
    };
    co_return co_await runStockChange<InventoryOutcome>(
        services, std::move(stillShown), trash, [](InventoryOutcome o) { return o == InventoryOutcome::done; },
        InventoryOutcome::failed, InventoryOutcome::ignored);
}

// Handles all the keys in one change, so the memberships are written together or not at all. A
// product no longer found is skipped and the rest go on.
QCoro::Task<InventoryOutcome> setCatalogMembership(InventoryServices services, std::vector<ProductKey> keys, QString catalogId,
                                                   bool add, std::function<bool()> stillShown) {
    const auto change = [&](InventoryWrite& w) {
        RecordList& products = w.products();
        bool changed = false;
        for (const ProductKey& key : keys) {
            Json probe = Json::object();
            if (!key.id.isEmpty()) probe["id"] = json::str(key.id);
            probe["name"] = json::str(key.name.trimmed());
            const int at = stock::indexOfItem(products.rows.view(), probe);
            if (at < 0) continue;
            const QStringList before = stock::CatalogBook::idsOf(products.rows.view()[std::size_t(at)]);
            // True when there is nothing to do: adding to a catalogue the product is in, or
            // removing it from one it is not in. If every key ends here, the result is ignored and
            // nothing is written.
            if (add == before.contains(catalogId)) continue;
            Json& product = products.rows[std::size_t(at)];
            if (add) stock::CatalogBook::addTo(product, catalogId);
            else stock::CatalogBook::removeFrom(product, catalogId);
            changed = true;
        }
        return changed ? InventoryOutcome::done : InventoryOutcome::ignored;
    };
    co_return co_await runStockChange<InventoryOutcome>(
        services, std::move(stillShown), change, [](InventoryOutcome o) { return o == InventoryOutcome::done; },
        InventoryOutcome::failed, InventoryOutcome::ignored);
}

// Replaces the free shelf text of older rows with the id of a shelf, reusing a shelf of that name
// or making one.
QCoro::Task<InventoryOutcome> moveLegacyShelves(InventoryServices services, stock::ShelfStore& shelves,
                                                std::function<bool()> stillShown) {
    try {
        shelves.load(true);
    } catch (const std::exception&) {
        co_return InventoryOutcome::failed;
    }
    const auto needs = [&shelves](const std::vector<Json>& products) {
        for (const Json& p : products)
            if (!json::textForm(p, "shelfLocation").trimmed().isEmpty() && !shelves.idOf(p)) return true;
        return false;
    };
    // A first look at the list as it stands in memory, to avoid opening a change for nothing. It
    // settles no row: the run below tests each one again after the reload.
    if (!needs(services.books.list(books::keys::inventory).list().rows.view())) co_return InventoryOutcome::ignored;
    bool shelvesChanged = false;
    const auto move = [&](InventoryWrite& w) {
        RecordList& products = w.products();
        bool changed = false;
        for (std::size_t i = 0; i < products.rows.size(); ++i) {
            const Json& p = products.rows.view()[i];
            const QString legacy = json::textForm(p, "shelfLocation").trimmed();
            // A product with a shelf id, even of a removed shelf, keeps its old text.
            if (legacy.isEmpty() || !json::textForm(p, "shelfId").isEmpty()) continue;
            QString id;
            if (const Json* shelf = shelves.byName(legacy)) {
                id = json::textForm(*shelf, "id");
            } else if (const std::optional<Json> made = shelves.create(legacy)) {
                id = json::textForm(*made, "id");
                shelvesChanged = true;
            } else {
                // When no shelf can be made for the text, this product keeps it and the others
                // still move.
                continue;
            }
            shelves.write(products.rows[i], id);
            changed = true;
        }
        if (shelvesChanged) {
            // The shelves first: a product never names a shelf that is not stored.
            try {
                shelves.save();
            } catch (const std::exception&) {
                // This comes before the run's own write, so runStockChange drops the product edits
                // as well.
                return InventoryOutcome::failed;
            }
        }
        return changed ? InventoryOutcome::done : InventoryOutcome::ignored;
    };
    // stillShown is copied here, not moved as in the other use cases, because it is asked again
    // below.
    const InventoryOutcome outcome = co_await runStockChange<InventoryOutcome>(
        services, stillShown, move, [](InventoryOutcome o) { return o == InventoryOutcome::done; },
        InventoryOutcome::failed, InventoryOutcome::ignored);
    // The shelves belong to the screen that asked: read again only while it is there.
    if (outcome == InventoryOutcome::failed && shelvesChanged && (!stillShown || stillShown())) {
        // After a failure, shelves made in this run may be in memory without being stored, so the
        // store is read again. A second error is swallowed, as the outcome already says failed.
        try {
            shelves.load(true);
        } catch (const std::exception&) {
        }
    }
    co_return outcome;
}

// A product with the same name, whatever its letter case, is handed back as it is, before the
// prices are looked at. Only a new name needs valid prices.
OrderProductResult applyOrderProduct(RecordList& products, InventoryServices& services, const OrderProductForm& form) {
    OrderProductResult r;
    const QString name = form.name.trimmed();
    if (name.isEmpty()) return r;
    for (const Json& row : products.rows) {
        if (json::text(row, "name").trimmed().toLower() != name.toLower()) continue;
        r.outcome = InventoryOutcome::done;
        r.existed = true;
        r.name = json::text(row, "name").trimmed();
        r.record = row;
        return r;
    }
    const std::optional<double> buy = typed::parseNumber(form.buyPrice, typed::kDecimalComma);
    const std::optional<double> sell = typed::parseNumber(form.sellPrice, typed::kDecimalComma);
    r.outcome = InventoryOutcome::refused;
    if (!buy || !(*buy > 0)) {
        r.message = {QStringLiteral("buy_price_required"), {}};
        return r;
    }
    if (!sell || !(*sell > *buy)) {
        r.message = {sell && *sell == *buy ? QStringLiteral("price_equal_error") : QStringLiteral("price_error"), {}};
        return r;
    }
    Json record = Json::object();
    record["name"] = json::str(name);
    record["trackExpiry"] = true;
    record["buyPrice"] = *buy;
    record["sellPrice"] = *sell;
    // An empty extra price is stored as 0 here, where applyProductSave leaves the key out.
    // salePrices skips both, so they show alike.
    record["sellPrice2"] = priceOf(form.sellPrice2).value_or(0.0);
    record["sellPrice3"] = priceOf(form.sellPrice3).value_or(0.0);
    record["quantity"] = 0;
    record["sold"] = 0;
    if (const qint64 level = typed::parseWhole(form.lowStock.trimmed()).value_or(0); level > 0) record["lowStockThreshold"] = level;
    // Copied, not moved, because the result hands the same record back below.
    products.rows.push_back(record);
    services.ledger.record(products.rows.view().back(), 0, stock::StockMoveType::create, {}, QStringLiteral("purchases"));
    r.outcome = InventoryOutcome::done;
    r.name = name;
    r.record = std::move(record);
    return r;
}

QCoro::Task<OrderProductResult> addProductFromOrder(InventoryServices services, OrderProductForm form,
                                                    std::function<bool()> stillShown) {
    OrderProductResult failed;
    failed.outcome = InventoryOutcome::failed;
    failed.message = {QStringLiteral("save_failed_retry"), {}};
    // A product that already existed is a success with nothing to write, so the test sends it back
    // without a write.
    co_return co_await runStockChange<OrderProductResult>(
        services, std::move(stillShown), [&](InventoryWrite& w) { return applyOrderProduct(w.products(), services, form); },
        [](const OrderProductResult& r) { return r.outcome == InventoryOutcome::done && !r.existed; }, failed,
        OrderProductResult{});
}

// Accepts a bare file name only: "p.jpg" is looked up in the documents folder, while "a/p.jpg" or
// "C:p.jpg" gives an empty text. So does a name with no file behind it, or one that names a
// folder.
QString productImageFile(const Json& product, const QString& documentsDir) {
    const QString stored = json::text(product, "imagePath").trimmed();
    if (stored.isEmpty() || stored.contains(QLatin1Char('/')) || stored.contains(QLatin1Char('\\')) ||
        stored.contains(QLatin1String("..")) || stored.contains(QLatin1Char(':')) || documentsDir.isEmpty())
        return {};
    const QString path = QDir(documentsDir).filePath(stored);
    return QFileInfo(path).isFile() ? path : QString();
}

// Keeps the last part of the path, "p.jpg" from "/docs/p.jpg", which is the form productImageFile
// accepts and does not depend on where a device keeps its documents.
QString storedImageName(const QString& path) { return path.isEmpty() ? QString() : QFileInfo(path).fileName(); }

}  // namespace kavlo::inventory
