/*
 * Applies the rows of the imported sheets to the shop's lists in memory: each cell is read through
 * its plan's column mapping, names are matched to stored records by key, and the outcome is kept
 * as edited or appended rows in the RunLists, with counts, warnings and stock effects beside them.
 * The constructor builds the name indexes, and run then takes products, parties, documents,
 * customer balances, payments and expenses in that order, because later stages rely on what
 * earlier ones made. batchRecord reads the gathered results, so it belongs after run. A dry run
 * takes the same path to the same counts, but gathers no stock effects and posts no credit sales
 * to customer accounts.
 */
#include "import/core/import_run.h"

#include "books/sale_record_format.h"
#include "debt/core/unified_debt.h"
#include "import/core/import_values.h"
#include "l10n/kavlo_localizations.h"
#include "models/audit.h"
#include "utils/time_text.h"

#include <QLocale>

#include <cmath>
#include <string_view>

namespace kavlo::import {

namespace {

// An unpaid rest up to this size counts as paid, so rounding noise in doubles makes no debt: 0.1 +
// 0.2 - 0.3 leaves about 5e-17 and is ignored, while a rest of 0.01 is still owed.
constexpr double kTolerance = 0.004;

std::string s(const QString& text) { return text.toStdString(); }

qint64 whole(double v) { return qint64(std::llround(v)); }  // halves away from zero

// "quantity" or "sold" as a whole number; missing counts 0.
qint64 wholeField(const Json& record, const char* key) { return whole(json::number(record, key)); }

bool deleted(const Json& record) { return Audit::statusOf(record) == u"deleted"; }

// A column as a spreadsheet names it: "A", "Z", "AA".
QString columnName(int column) {
    QString name;
    // Letters have no zero digit, so 1 is taken off before each division by 26. Column 27 starts
    // as c = 28: 27 % 26 gives "B", then c = 1 gives "A", so the name is "AB".
    for (int c = column + 1; c > 0; c = (c - 1) / 26) name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

}  // namespace

Json KindCount::toJson() const { return Json{{"added", added}, {"updated", updated}, {"skipped", skipped}}; }

// The mark by which a payment or expense is known again. It keeps the name's key, the first ten
// characters of the date text and the amount without its sign, so 50 and -50 on one day at
// different hours give the same mark, ending in "50.00".
QString importSignature(const QString& name, const QString& dateText, double amount) {
    const double a = std::fabs(amount);
    return ImportValues::key(name) + QLatin1Char('|') + dateText.left(10) + QLatin1Char('|') + QString::number(a == 0 ? 0.0 : a, 'f', 2);
}

// Finds the category by looking for known words anywhere in the key. The table's order decides
// between several hits: "loyer electric" gives "rent", as that row comes first. An empty key or
// one without a hit gives "other".
QString expenseCategory(const QString& key, bool withSalaries) {
    if (key.isEmpty()) return QStringLiteral("other");
    const std::pair<const char*, const char*> patterns[] = {
        {"\u0627\u064A\u062C\u0627\u0631|\u0643\u0631\u0627\u0621|loyer|rent", "rent"},
        {"\u0643\u0647\u0631\u0628\u0627\u0621|\u0645\u0627\u0621|\u0627\u0646\u062A\u0631\u0646\u062A|\u0647\u0627\u062A\u0641|electric|eau|internet|utilit|telephone", "utilities"},
        {"\u0635\u064A\u0627\u0646\u0647|\u0627\u0635\u0644\u0627\u062D|entretien|repar|mainten", "maintenance"},
        {"\u0631\u0627\u062A\u0628|\u0631\u0648\u0627\u062A\u0628|\u0627\u062C\u0648\u0631|salaire|salar|wage", "salaries"},
    };
    for (const auto& [words, category] : patterns) {
        // The string_view makes this a comparison of text; two plain char pointers would be
        // compared by address. Without salaries, a wage word matches nothing and ends as "other".
        if (!withSalaries && category == std::string_view("salaries")) continue;
        for (const QString& word : QString::fromUtf8(words).split(QLatin1Char('|')))
            if (key.contains(word)) return QString::fromLatin1(category);
    }
    for (const char* known : {"rent", "utilities", "maintenance", "salaries", "other"})
        if (key == QLatin1String(known) && (withSalaries || key != u"salaries")) return key;
    return QStringLiteral("other");
}

// ---- RunList ------------------------------------------------------------------------------------

const Json& RunList::at(std::size_t i) const {
    // One index runs over the stored rows and then the added ones: with 3 stored rows, index 4 is
    // added_[1]. A stored row that was edited is read from its changed copy, so later stages see
    // the edits of earlier ones.
    if (i >= stored_->size()) return added_[i - stored_->size()];
    const auto it = changed_.find(i);
    return it == changed_.end() ? (*stored_)[i] : it->second;
}

// Copies a stored row the first time it is edited and gives that same copy afterwards, so edits
// add up and the stored list itself is never altered. An added row belongs to the run and is
// edited in place.
Json& RunList::edit(std::size_t i) {
    if (i >= stored_->size()) return added_[i - stored_->size()];
    auto [it, fresh] = changed_.try_emplace(i);
    if (fresh) it->second = (*stored_)[i];
    return it->second;
}

// The returned index keeps its meaning for the rest of the run, as rows are added only at the end
// and none is removed; the name indexes depend on that.
std::size_t RunList::append(Json row) {
    added_.push_back(std::move(row));
    return size() - 1;
}

// ---- The run ------------------------------------------------------------------------------------

ImportRun::ImportRun(ShopListsView lists, ImportTexts texts, ImportOptions options, bool dryRun, QString batchId,
                     QDateTime runDate, std::function<QString()> newId)
    : inventory(lists.inventory), customers(lists.customers), suppliers(lists.suppliers), sales(lists.sales),
      purchases(lists.purchases), expenses(lists.expenses), texts_(std::move(texts)), options_(options), dryRun_(dryRun),
      batchId_(std::move(batchId)), batch_(s(batchId_)), runDate_(std::move(runDate)), runDateText_(timetext::localIso(runDate_)),
      newId_(std::move(newId)) {
    result_.batchId = batchId_;
    for (std::size_t i = 0; i < inventory.size(); ++i) indexProduct(i);
    // Each side points at a list inside this very object, so a copied or moved run would still
    // have sides that work on the old object's lists.
    customerSide_ = {&customers, "balance", {}};
    supplierSide_ = {&suppliers, "debt", {}};
    indexParties(customerSide_);
    indexParties(supplierSide_);
}

// The first product with a key keeps it, and later ones with the same key are not reachable by
// name. Deleted products are left out, so a sheet row with such a name makes a new product instead
// of reviving the old one.
void ImportRun::indexProduct(std::size_t i) {
    const Json& p = inventory.at(i);
    if (deleted(p)) return;
    const QString key = ImportValues::key(json::text(p, "name"));
    if (!productByKey_.contains(key)) productByKey_.insert(key, i);
}

// Unlike products, parties of the same name are all kept under the key, so that existingParty can
// see that a name is shared and ask the phone to decide. Inactive parties and those with an empty
// key cannot be matched.
void ImportRun::indexParties(PartySide& side) {
    for (std::size_t i = 0; i < side.list->size(); ++i) {
        const Json& party = side.list->at(i);
        if (!debt::UnifiedDebt::active(party)) continue;
        const QString key = debt::UnifiedDebt::nameKey(json::text(party, "name"));
        if (!key.isEmpty()) side.byKey[key].push_back(i);
    }
}

// A column that is not mapped, or that lies past the end of a short row, reads as empty text, the
// same as an empty cell.
QString ImportRun::cell(const SheetPlan& plan, const SheetRow& row, const char* key) const {
    const std::optional<int> column = plan.colOf(QString::fromLatin1(key));
    if (!column || *column >= row.size()) return {};
    return trimmed(row[*column]);
}

// A missing number is nullopt and not 0, and callers rely on the difference: a product row without
// a quantity leaves the stock alone, while a quantity of 0 brings it down to 0.
std::optional<double> ImportRun::number(const SheetPlan& plan, const SheetRow& row, const char* key) const {
    const std::optional<int> column = plan.colOf(QString::fromLatin1(key));
    if (!column || *column >= row.size()) return std::nullopt;
    return ImportValues::number(row[*column], row.kind(*column));
}

// Tells whether a mapped cell of the row holds a formula without a saved value, and counts such
// cells and rows for the final warning. A formula in an unmapped column does not matter. Since it
// counts as it checks, it must be called once per row, or the warning's numbers grow too high.
bool ImportRun::unsaved(const SheetPlan& plan, const SheetRow& row) {
    int cells = 0;
    for (std::size_t k = 0; k < row.cellCount(); ++k) {
        if (row.kindAt(k) != CellKind::unsavedFormula || !plan.fieldOf(row.columnAt(k))) continue;
        // One plan's rows are handled together in a single stage, so comparing with the last entry
        // is enough to find the plan's own. The entry keeps a pointer, so the plans must stay in
        // place until unsavedWarnings has read them.
        if (unsaved_.empty() || unsaved_.back().plan != &plan) unsaved_.push_back(Unsaved{&plan, 0, 0, {}});
        unsaved_.back().columns.insert(row.columnAt(k));
        ++cells;
    }
    if (cells == 0) return false;
    unsaved_.back().cells += cells;
    ++unsaved_.back().rows;
    return true;
}

void ImportRun::unsavedWarnings() {
    QStringList said;
    for (const Unsaved& sheet : unsaved_) {
        const QStringList headers = sheet.plan->headers();
        QStringList columns;
        for (int column : sheet.columns) {
            const QString header = column < headers.size() ? trimmed(headers[column]) : QString();
            // A column without a heading is named by its letter, so index 2 is shown as "C".
            columns << (header.isEmpty() ? columnName(column) : header);
        }
        // The numbers first, the file's own texts last: those are put in as they are.
        said << KavloLocalizations::fill(w("unsaved_formulas"), {{"n", QString::number(sheet.cells)},
                                                                 {"count", QString::number(sheet.rows)},
                                                                 {"fields", QLocale(texts_.language).createSeparatedList(columns)},
                                                                 {"name", sheet.plan->sheet->name}});
    }
    // Said first: the other warnings may run long, and this one asks for the file to be saved again.
    result_.warnings = said + result_.warnings;
}

// Without a lookup function the text is empty, so warnings still appear but carry only the name
// and punctuation around it.
QString ImportRun::w(const char* key) const { return texts_.t ? texts_.t(QStringLiteral("imp_w_") + QLatin1String(key)) : QString(); }

std::optional<std::size_t> ImportRun::findProduct(const QString& name) const {
    const auto it = productByKey_.find(ImportValues::key(name));
    if (it == productByKey_.end()) return std::nullopt;
    return it.value();
}

// Gives the product a document line names, making it if the name is unknown. The two prices count
// only for a new product; a found one keeps its own. A new one starts with no stock, and is
// indexed at once so that the next line with this name finds it.
std::size_t ImportRun::ensureProduct(const QString& name, std::optional<double> buy, std::optional<double> sell) {
    if (const std::optional<std::size_t> found = findProduct(name)) return *found;
    Json product = Json::object();
    product["name"] = s(trimmed(name));
    product["buyPrice"] = buy.value_or(0.0);
    product["sellPrice"] = sell.value_or(0.0);
    product["sellPrice2"] = 0.0;
    product["sellPrice3"] = 0.0;
    product["quantity"] = 0;
    product["sold"] = 0;
    product["importBatch"] = batch_;
    const std::size_t i = inventory.append(product);
    indexProduct(i);
    createdProducts_ << trimmed(name);
    createdProductNames_.insert(trimmed(name));
    ++result_.of(ImportKind::products).added;
    // Announces the new product with a quantity of 0: a document line creates the product but
    // moves no stock.
    if (!dryRun_) effects.push_back(StockEffect{product, 0, true, std::nullopt, 0});
    return i;
}

// Looks a party up by name, with the phone to settle doubts. It returns an index for a sure match,
// nullopt if the name is free to be created, and throws PartyConflict when neither can be said: an
// empty key, a name known only on the other side, or candidates the phone does not narrow to one.
std::optional<std::size_t> ImportRun::existingParty(bool isCustomer, const QString& name, const QString& phone) const {
    const PartySide& own = isCustomer ? customerSide_ : supplierSide_;
    const PartySide& other = isCustomer ? supplierSide_ : customerSide_;
    const QString key = debt::UnifiedDebt::nameKey(name);
    if (key.isEmpty()) throw PartyConflict{};
    const auto found = own.byKey.find(key);
    // A name held only by the other side is refused, so a supplier does not gain a customer twin
    // through an import. If both sides hold the name, this side's party is used.
    if (found == own.byKey.end() || found->empty()) {
        if (other.byKey.contains(key) && !other.byKey.value(key).empty()) throw PartyConflict{};
        return std::nullopt;
    }
    const std::vector<std::size_t>& candidates = found.value();
    const QString wanted = phone.trimmed();
    // A single namesake is taken unless both phones are given and differ. With "55" stored and
    // "66" in the row, the search below finds no match and the row ends as a conflict.
    if (candidates.size() == 1) {
        const QString has = json::text(own.list->at(candidates[0]), "phone").trimmed();
        if (has.isEmpty() || wanted.isEmpty() || has == wanted) return candidates[0];
    }
    if (!wanted.isEmpty()) {
        std::optional<std::size_t> match;
        int matches = 0;
        for (std::size_t i : candidates)
            if (json::text(own.list->at(i), "phone").trimmed() == wanted) match = i, ++matches;
        // Exactly one party may have the wanted phone; two namesakes with the same phone remain
        // ambiguous.
        if (matches == 1) return match;
    }
    throw PartyConflict{};
}

// Finds the party or makes it with a zero balance and no entries. PartyConflict passes through
// before anything is appended, so a caller that catches it has no half-made party to remove.
std::size_t ImportRun::ensureParty(bool isCustomer, const QString& name, const QString& phone) {
    if (const std::optional<std::size_t> found = existingParty(isCustomer, name, phone)) return *found;
    PartySide& side = isCustomer ? customerSide_ : supplierSide_;
    Json party = Json::object();
    party["name"] = s(trimmed(name));
    party["phone"] = s(phone);
    party["id"] = s(newId_());
    party[side.balanceField] = 0.0;
    party["transactions"] = Json::array();
    party["importBatch"] = batch_;
    const std::size_t i = side.list->append(std::move(party));
    // The new party joins the index at once, so a later row or document with this name lands on it
    // instead of creating another.
    side.byKey[debt::UnifiedDebt::nameKey(name)].push_back(i);
    ++result_.of(isCustomer ? ImportKind::customers : ImportKind::suppliers).added;
    return i;
}

// The amount is a change, not the balance to reach: callers pass the wanted balance less the
// present one. The entry and the balance move by the same amount to stay in step, and a change of
// 0 leaves the party unedited.
void ImportRun::addOpening(bool isCustomer, std::size_t index, double amount, const QString& note, const QString& date) {
    if (amount == 0) return;
    PartySide& side = isCustomer ? customerSide_ : supplierSide_;
    Json& party = side.list->edit(index);
    // Entries that are missing or not an array are replaced by an empty array, as push_back would
    // throw on another kind of value.
    if (!party.contains("transactions") || !party["transactions"].is_array()) party["transactions"] = Json::array();
    party["transactions"].push_back(Json{{"amount", amount}, {"note", s(note)}, {"date", s(date)}, {"kind", "opening"}, {"importBatch", batch_}});
    party[side.balanceField] = json::number(party, side.balanceField) + amount;
}

void ImportRun::skipParty(ImportKind kind, const QString& name) {
    ++result_.of(kind).skipped;
    const QString why = w("ambiguous");
    result_.warnings << name + QStringLiteral(u" — ") + why;
}

QString ImportRun::partyId(bool isCustomer, std::size_t index) {
    RunList& list = isCustomer ? customers : suppliers;
    // A party is given a text id of its own where it has none (a number is not kept).
    if (json::hasText(list.at(index), "id")) return json::idOf(list.at(index));
    const QString id = newId_();
    list.edit(index)["id"] = s(id);
    return id;
}

void ImportRun::run(const std::vector<SheetPlan>& plans) {
    // Looked up before any stage runs, because purchases and payments must know whether a sheet
    // states the balances itself, wherever that sheet stands among the plans.
    for (const SheetPlan& plan : plans) {
        if (plan.kind == ImportKind::customers && plan.has(QStringLiteral("balance"))) customerBalanceSheet_ = true;
        if (plan.kind == ImportKind::suppliers && plan.has(QStringLiteral("balance"))) supplierBalanceSheet_ = true;
    }
    // Products go first, so that document lines find the sheet's products with their full data
    // instead of creating bare ones.
    for (const SheetPlan& plan : plans)
        if (plan.kind == ImportKind::products) productsStage(plan);
    // Parties go before documents and payments, so that those attach to accounts with the phone
    // and note from the sheets.
    for (const SheetPlan& plan : plans)
        if (plan.kind == ImportKind::customers || plan.kind == ImportKind::suppliers) partiesStage(plan);

    // Numbers of documents taken by earlier imports, so the same file imported twice adds its
    // numbered documents once. The kind is part of the entry, which keeps sale 12 and purchase 12
    // apart.
    for (const RunList* list : {&sales, &purchases})
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Json& doc = list->at(i);
            if (json::hasText(doc, "importRef"))
                importedRefs_.insert(json::text(doc, "importKind") + QLatin1Char('|') + json::text(doc, "importRef"));
        }
    for (const SheetPlan& plan : plans)
        if (plan.kind == ImportKind::sales || plan.kind == ImportKind::purchases) documentsStage(plan);
    // Must follow the documents: the credit sales just posted are then part of the balance, and
    // the opening entry covers only what is left to reach the stated figure.
    customerBalances();

    // Only payments that carry an import batch are gathered, so one entered by hand does not block
    // an equal row of the sheet.
    for (const RunList* list : {&customers, &suppliers})
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Json& party = list->at(i);
            const Json* entries = json::field(party, "transactions");
            if (!entries || !entries->is_array()) continue;
            for (const Json& entry : *entries)
                if (json::text(entry, "kind") == u"payment" && json::field(entry, "importBatch"))
                    paymentSigs_.insert(importSignature(json::text(party, "name"), json::text(entry, "date"), json::number(entry, "amount")));
        }
    for (const SheetPlan& plan : plans)
        if (plan.kind == ImportKind::customerPayments || plan.kind == ImportKind::supplierPayments) paymentsStage(plan);

    // As with payments, only expenses that came from an import can make a row count as a repeat.
    for (std::size_t i = 0; i < expenses.size(); ++i) {
        const Json& e = expenses.at(i);
        if (json::field(e, "importBatch"))
            expenseSigs_.insert(importSignature(json::text(e, "title"), json::text(e, "date"), json::number(e, "amount")));
    }
    for (const SheetPlan& plan : plans)
        if (plan.kind == ImportKind::expenses) expensesStage(plan);
    unsavedWarnings();
}

void ImportRun::productsStage(const SheetPlan& plan) {
    for (std::size_t r = 0; r < plan.dataCount(); ++r) {
        tick();
        const SheetRow row = plan.dataRow(r);
        // Checked before any cell is used, since a formula without its value would otherwise pass
        // for an empty cell and the product would be stored with a wrong price or stock.
        if (unsaved(plan, row)) {
            ++result_.of(ImportKind::products).skipped;
            continue;
        }
        const QString name = cell(plan, row, "name");
        if (name.isEmpty()) continue;
        const std::optional<double> buy = number(plan, row, "buyPrice"), sell = number(plan, row, "sellPrice"),
                                    wholesale = number(plan, row, "wholesale"), qty = number(plan, row, "quantity"),
                                    minStock = number(plan, row, "minStock");
        const QString code = cell(plan, row, "code"), barcode = cell(plan, row, "barcode"), unit = cell(plan, row, "unit");
        if (!buy && !sell) result_.warnings << name + QStringLiteral(": ") + w("no_price");
        const std::optional<std::size_t> found = findProduct(name);
        if (!found) {
            if (qty && *qty < 0) result_.warnings << name + QStringLiteral(": ") + w("negative_qty");
            // A negative quantity gives a warning and a start at 0; the product itself is still
            // added.
            const qint64 quantity = qty && *qty >= 0 ? whole(*qty) : 0;
            Json product = Json::object();
            product["name"] = s(name);
            product["buyPrice"] = buy.value_or(0.0);
            // Without a selling price the buying price stands in: a row with only a buying price
            // of 12 sells at 12. With neither, both are 0.
            product["sellPrice"] = sell ? *sell : buy.value_or(0.0);
            product["sellPrice2"] = wholesale.value_or(0.0);
            product["sellPrice3"] = 0.0;
            product["quantity"] = quantity;
            product["sold"] = 0;
            if (!barcode.isEmpty()) product["barcode"] = s(barcode);
            if (!code.isEmpty()) product["code"] = s(code);
            if (!unit.isEmpty()) product["unit"] = s(unit);
            if (minStock && *minStock > 0) product["lowStockThreshold"] = whole(*minStock);
            product["importBatch"] = batch_;
            const std::size_t i = inventory.append(product);
            indexProduct(i);
            createdProducts_ << name;
            createdProductNames_.insert(name);
            ++result_.of(ImportKind::products).added;
            if (!dryRun_) {
                effects.push_back(StockEffect{product, 0, true, std::nullopt, 0});
                // Follows the product's own effect, so the product is announced before its stock.
                // The quantity is both the change and the level reached, as the stock starts from
                // 0.
                if (quantity >= 1) effects.push_back(StockEffect{product, quantity, false, quantity, buy.value_or(0.0)});
            }
            continue;
        }
        const QString storedName = json::text(inventory.at(*found), "name");
        // A product made in this run is not updated by a later row of the same name, even when
        // existing products are to be updated: the first row is added and the second counts as
        // skipped.
        if (options_.existingProducts == ExistingMode::skip || createdProductNames_.contains(storedName)) {
            ++result_.of(ImportKind::products).skipped;
            continue;
        }
        Json& product = inventory.edit(*found);
        const std::string key = s(storedName);
        // The values are kept before the first change only. If a second row changes the same
        // product again, the record still holds what was there before the import. A field the
        // product lacked is left out rather than kept as empty.
        if (!prevKept_.contains(storedName)) {
            prevKept_.insert(storedName);
            Json prev = Json::object();
            for (const char* field : {"buyPrice", "sellPrice", "sellPrice2", "barcode", "code", "unit", "lowStockThreshold"})
                if (product.contains(field)) prev[field] = product[field];
            prev["left"] = wholeField(product, "quantity") - wholeField(product, "sold");
            // Appended without the object's own look-up (it walks every member): the name is new.
            prevProducts_.get_ref<Json::object_t&>().emplace_back(key, std::move(prev));
        }
        // Each field is written only if its cell has a value, so an empty cell never clears what
        // is stored.
        if (buy) product["buyPrice"] = *buy;
        if (sell) product["sellPrice"] = *sell;
        if (wholesale) product["sellPrice2"] = *wholesale;
        if (!barcode.isEmpty()) product["barcode"] = s(barcode);
        if (!code.isEmpty()) product["code"] = s(code);
        if (!unit.isEmpty()) product["unit"] = s(unit);
        if (minStock && *minStock > 0) product["lowStockThreshold"] = whole(*minStock);
        if (qty) {
            const qint64 target = whole(*qty);
            // The sheet states what is on the shelf, which is quantity less sold. With quantity
            // 50, sold 20 and a sheet figure of 35, 30 are on hand, so quantity rises by 5 to 55
            // and sold stays untouched.
            const qint64 onHand = wholeField(product, "quantity") - wholeField(product, "sold");
            if (target != onHand) {
                product["quantity"] = wholeField(product, "quantity") + (target - onHand);
                if (!dryRun_) effects.push_back(StockEffect{product, target - onHand, false, target, json::number(product, "buyPrice")});
            }
        }
        product["importUpdated"] = batch_;
        ++result_.of(ImportKind::products).updated;
    }
}

// Adds or updates the parties of one sheet. A supplier's stated balance is applied at once, while
// a customer's is set aside for customerBalances, since credit sales handled later still move it.
void ImportRun::partiesStage(const SheetPlan& plan) {
    const bool isCustomer = plan.kind == ImportKind::customers;
    RunList& list = isCustomer ? customers : suppliers;
    for (std::size_t r = 0; r < plan.dataCount(); ++r) {
        tick();
        const SheetRow row = plan.dataRow(r);
        if (unsaved(plan, row)) {
            ++result_.of(plan.kind).skipped;
            continue;
        }
        const QString name = cell(plan, row, "name");
        if (name.isEmpty()) continue;
        const QString phone = cell(plan, row, "phone"), note = cell(plan, row, "note");
        const std::optional<double> balance = number(plan, row, "balance");
        std::optional<std::size_t> found;
        try {
            found = existingParty(isCustomer, name, phone);
        } catch (const PartyConflict&) {
            skipParty(plan.kind, name);
            continue;
        }
        // The last balance given for a customer wins and is applied once: rows of 100 and then 80
        // give 80. The order list keeps the order in which customers were first met.
        const auto remember = [&](std::size_t i) {
            if (!balanceOf_.contains(i)) balanceOrder_.push_back(i);
            balanceOf_[i] = *balance;
        };
        // The batch id separates a party stored earlier from one made by a previous row of this
        // run. The second kind goes further down, so the choice to skip existing parties does not
        // touch it.
        if (found && json::text(list.at(*found), "importBatch") != batchId_) {
            if (options_.existingParties == ExistingMode::skip) {
                ++result_.of(plan.kind).skipped;
                continue;
            }
            Json& party = list.edit(*found);
            if (!phone.isEmpty()) party["phone"] = s(phone);
            if (balance) {
                // Only the difference is entered: a debt of 300 and a stated 450 give an adjusting
                // entry of 150.
                if (isCustomer) remember(*found);
                else addOpening(false, *found, *balance - json::number(list.at(*found), "debt"), w("balance_adjust"), runDateText_);
            }
            list.edit(*found)["importUpdated"] = batch_;
            ++result_.of(plan.kind).updated;
            continue;
        }
        std::size_t i;
        // A repeated row for a party made in this run counts as skipped, yet its phone, note and
        // balance are still taken below.
        if (found) {
            i = *found;
            ++result_.of(plan.kind).skipped;
        } else {
            i = ensureParty(isCustomer, name, phone);
        }
        Json& party = list.edit(i);
        if (!phone.isEmpty()) party["phone"] = s(phone);
        if (!note.isEmpty()) party["note"] = s(note);
        if (balance) {
            if (isCustomer) remember(i);
            else if (*balance != 0) addOpening(false, i, *balance - json::number(list.at(i), "debt"), w("opening_balance"), runDateText_);
        }
    }
}

// Builds sales or purchases in two passes. The first groups the rows by invoice number; the second
// turns each group into one record, creating products and parties as needed. Two passes are needed
// because the rows of an invoice may lie apart, and one bad row anywhere refuses the whole
// document.
void ImportRun::documentsStage(const SheetPlan& plan) {
    const bool isSale = plan.kind == ImportKind::sales;
    const QString kind = kindName(plan.kind);
    // Rows grouped by invoice number, groups in the order first met; a row without a number is a
    // document of its own.
    std::vector<std::pair<QString, std::vector<std::size_t>>> documents;
    QHash<QString, std::size_t> groupOf;
    // The documents one of whose rows holds a formula without a saved value: none of them is taken.
    QSet<QString> refused;
    int unnumbered = 0;
    for (std::size_t r = 0; r < plan.dataCount(); ++r) {
        tick();
        const SheetRow row = plan.dataRow(r);
        const bool notSaved = unsaved(plan, row);
        // A blank row is passed over unless it holds an unsaved formula, in which case it must
        // still refuse its document.
        if (row.blank() && !notSaved) continue;
        QString key = cell(plan, row, "invoiceNo");
        // The running number gives each row without an invoice number a group of its own: "#0",
        // "#1" and so on.
        if (key.isEmpty()) key = QStringLiteral("#") + QString::number(unnumbered++);
        if (notSaved) refused.insert(key);
        const auto it = groupOf.find(key);
        if (it == groupOf.end()) {
            groupOf.insert(key, documents.size());
            documents.push_back({key, {r}});
        } else {
            documents[it.value()].second.push_back(r);
        }
    }

    for (const auto& [key, rows] : documents) {
        // A key starting with "#" yields no reference, so that document is not compared with
        // earlier imports and is stored without importRef.
        const std::optional<QString> ref = key.startsWith(QLatin1Char('#')) ? std::nullopt : std::optional<QString>(key);
        if (refused.contains(key) || (ref && importedRefs_.contains(kind + QLatin1Char('|') + *ref))) {
            ++result_.of(plan.kind).skipped;
            continue;
        }
        const SheetRow first = plan.dataRow(rows.front());
        // The date, like the party, comes from the group's first row; a date that cannot be read
        // becomes the moment of the run.
        const QDateTime date = ImportValues::date(cell(plan, first, "date")).value_or(runDate_);
        const QString dateText = timetext::localIso(date);
        const QString party = cell(plan, first, "party");
        std::optional<double> total, paid, remaining;
        QString method;
        struct Line {
            QString product;
            qint64 qty;
            double price;
            double total;
        };
        std::vector<Line> lines;
        double sum = 0;
        for (std::size_t r : rows) {
            const SheetRow row = plan.dataRow(r);
            // The last total in the group wins, while paid, remaining and method keep the first
            // value found. This suits sheets that repeat the figures on each row as well as those
            // that give them once.
            if (const auto t = number(plan, row, "total")) total = t;
            if (!paid) paid = number(plan, row, "paid");
            if (!remaining) remaining = number(plan, row, "remaining");
            if (method.isEmpty()) method = cell(plan, row, "method");
            const QString product = cell(plan, row, "product");
            // A row without a product still gives its totals above, but adds no line.
            if (product.isEmpty()) continue;
            std::optional<double> qty = number(plan, row, "qty");
            // A missing or zero quantity counts as 1, which also keeps the division below from
            // dividing by zero.
            if (!qty || *qty == 0) qty = 1;
            std::optional<double> price = number(plan, row, "price");
            const std::optional<double> lineTotal = number(plan, row, "lineTotal");
            // A missing price is worked out from the line total: 30 for 4 pieces gives 7.5. Where
            // the sheet has a line total, it is also taken as the amount instead of price times
            // quantity.
            if (!price && lineTotal) price = *lineTotal / *qty;
            const double amount = lineTotal ? *lineTotal : price.value_or(0.0) * *qty;
            lines.push_back(Line{product, whole(*qty), price.value_or(0.0), amount});
            sum += amount;
        }
        const double docTotal = total.value_or(sum);
        // The stated rest comes first, then total less paid; with neither, the document counts as
        // fully paid. A total of 100 with 60 paid leaves 40, and a total of 100 with a rest of 25
        // means 75 was paid.
        const double rest = remaining ? *remaining : paid ? docTotal - *paid : 0.0;
        const double paidAmount = paid ? *paid : docTotal - rest;
        // Only a named party can owe: an unpaid document without a name keeps its payment state
        // but touches no account.
        const bool credit = rest > kTolerance && !party.isEmpty();
        if (credit) {
            try {
                // Called just for its exception, before any product or party is created, so a
                // refused document leaves nothing behind. The later ensureParty call repeats this
                // lookup on unchanged parties and therefore does not throw.
                existingParty(isSale, party);
            } catch (const PartyConflict&) {
                skipParty(plan.kind, party);
                continue;
            }
        }
        Json items = Json::array();
        for (const Line& line : lines) {
            // A price in a sale is a selling price and one in a purchase a buying price, so a
            // product created here gets only the price the document can tell.
            const std::size_t p = ensureProduct(line.product, isSale ? std::nullopt : std::optional<double>(line.price),
                                                isSale ? std::optional<double>(line.price) : std::nullopt);
            // The line takes the name as the inventory spells it, so that it refers to the stored
            // product even if the sheet writes it differently.
            const std::string stored = s(json::text(inventory.at(p), "name"));
            if (isSale) items.push_back(Json{{"name", stored}, {"qty", line.qty}, {"price", line.price}, {"total", line.total}});
            else items.push_back(Json{{"product", stored}, {"quantity", line.qty}, {"price", line.price}, {"total", line.total}});
        }
        // A document with only a total gets a single line for the whole amount under the general
        // label; with a total of 0 as well it is dropped without being counted. The sale line's
        // cost equals its price, so it shows no profit.
        if (lines.empty()) {
            if (docTotal == 0) continue;
            if (isSale)
                items.push_back(Json{{"name", s(texts_.label)}, {"qty", 1}, {"price", docTotal}, {"total", docTotal}, {"cost", docTotal}});
            else
                items.push_back(Json{{"product", s(texts_.label)}, {"quantity", 1}, {"price", docTotal}, {"total", docTotal}});
        }
        const QString labelled = ref ? trimmed(texts_.label + QLatin1Char(' ') + *ref) : texts_.label;
        // Noted only once the document is sure to be stored, so that a further sheet of the same
        // kind with this number is skipped.
        if (ref) importedRefs_.insert(kind + QLatin1Char('|') + *ref);
        if (isSale) {
            books::SaleFields sale;
            sale.id = newId_();
            sale.items.assign(items.begin(), items.end());
            sale.total = docTotal;
            sale.now = dateText;
            sale.importBatch = batch_;
            sale.importKind = kind;
            sale.importRef = ref;
            if (!method.isEmpty()) sale.importMethod = method;
            sale.invoiceName = party.isEmpty() ? labelled : party;
            sale.customerName = party;
            sale.paymentStatus = rest > kTolerance ? (paidAmount > kTolerance ? QStringLiteral("partial") : QStringLiteral("debt"))
                                                   : QStringLiteral("paid");
            // A rest larger than the total would make the paid part negative: 100 with a rest of
            // 120 gives -20, stored as 0.
            sale.paidAmount = paidAmount < 0 ? 0.0 : paidAmount;
            if (credit) {
                const std::size_t p = ensureParty(true, party);
                const QString partyName = json::text(customers.at(p), "name");
                sale.customerName = partyName;
                sale.customerId = partyId(true, p);
                if (sale.invoiceName == party) sale.invoiceName = partyName;
                // The unpaid part on the customer's account, tied to the sale.
                const double collected = sale.paymentStatus == QLatin1String("debt") ? 0.0 : sale.paidAmount;
                // With a total of 100 and 30 paid, 70 goes on the account. A sale marked "debt"
                // posts its full total, even if a trace within the tolerance was paid.
                const double unpaid = docTotal - collected;
                if (!dryRun_ && unpaid > 0) {
                    Json& customer = customers.edit(p);
                    if (!customer.contains("transactions") || !customer["transactions"].is_array()) customer["transactions"] = Json::array();
                    customer["transactions"].push_back(Json{{"amount", unpaid}, {"note", s(sale.invoiceName)}, {"date", s(dateText)}, {"invoiceId", s(sale.id)}});
                    customer["balance"] = json::number(customer, "balance") + unpaid;
                }
            }
            sales.append(books::SaleRecordFormat::newSale(sale, books::SaleWriter::import));
            ++result_.of(plan.kind).added;
            continue;
        }
        Json doc = Json::object();
        doc["id"] = s(newId_());
        doc["items"] = std::move(items);
        doc["total"] = docTotal;
        doc["date"] = s(dateText);
        doc["importBatch"] = batch_;
        doc["importKind"] = s(kind);
        if (ref) doc["importRef"] = s(*ref);
        if (!method.isEmpty()) doc["importMethod"] = s(method);
        doc["supplier"] = s(party);
        doc["onCredit"] = rest > kTolerance;
        doc["status"] = "received";
        doc["note"] = s(labelled);
        if (!credit) {
            purchases.append(std::move(doc));
            ++result_.of(plan.kind).added;
            continue;
        }
        const std::size_t p = ensureParty(false, party);
        doc["supplierId"] = s(partyId(false, p));
        doc["supplier"] = s(json::text(suppliers.at(p), "name"));
        // The part already settled: a total of 200 with a rest of 50 gives 150.
        if (docTotal > rest) doc["debtAllocated"] = docTotal - rest;
        // Read before the document is moved into the list, as it is needed afterwards to tie the
        // account entry to the purchase.
        const std::string purchaseId = doc["id"].get<std::string>();
        purchases.append(std::move(doc));
        // Where a supplier sheet states balances, the debt is already set from it, and adding this
        // rest would count it twice.
        if (!supplierBalanceSheet_) {
            Json& supplier = suppliers.edit(p);
            const std::size_t before = supplier.contains("transactions") && supplier["transactions"].is_array() ? supplier["transactions"].size() : 0;
            addOpening(false, p, rest, labelled, dateText);
            Json& after = suppliers.edit(p);
            // The entry just added is the last one and gets the purchase's id. The comparison with
            // the earlier size makes sure an older entry is not tied to it by mistake.
            if (after["transactions"].size() > before) after["transactions"].back()["purchaseId"] = purchaseId;
        }
        ++result_.of(plan.kind).added;
    }
}

// Brings each remembered customer to the stated balance. If the sheet says 500 and a credit sale
// of this run has put 120 on a new account, the opening entry is 380 and the balance ends at 500.
void ImportRun::customerBalances() {
    for (std::size_t i : balanceOrder_)
        addOpening(true, i, balanceOf_[i] - json::number(customers.at(i), "balance"), w("opening_balance"), runDateText_);
}

void ImportRun::paymentsStage(const SheetPlan& plan) {
    const bool isCustomer = plan.kind == ImportKind::customerPayments;
    // When a sheet states the balances, payments are listed in the account but do not lower it
    // again.
    const bool historyOnly = isCustomer ? customerBalanceSheet_ : supplierBalanceSheet_;
    RunList& list = isCustomer ? customers : suppliers;
    for (std::size_t r = 0; r < plan.dataCount(); ++r) {
        tick();
        const SheetRow row = plan.dataRow(r);
        if (unsaved(plan, row)) {
            ++result_.of(plan.kind).skipped;
            continue;
        }
        const QString party = cell(plan, row, "party");
        const std::optional<double> amount = number(plan, row, "amount");
        // Rows without a party or an amount, such as headings and empty lines, are passed over
        // without being counted.
        if (party.isEmpty() || !amount || *amount == 0) continue;
        const QString dateText = timetext::localIso(ImportValues::date(cell(plan, row, "date")).value_or(runDate_));
        const QString sig = importSignature(party, dateText, *amount);
        // This also catches repeats within the sheet: two equal payments by one party on the same
        // day are taken as one.
        if (paymentSigs_.contains(sig)) {
            ++result_.of(plan.kind).skipped;
            continue;
        }
        // Noted before the party is looked up, so an equal row for an ambiguous party counts as
        // skipped without a second warning.
        paymentSigs_.insert(sig);
        std::size_t i;
        try {
            i = ensureParty(isCustomer, party);
        } catch (const PartyConflict&) {
            skipParty(plan.kind, party);
            continue;
        }
        QStringList parts;
        for (const char* key : {"note", "method"})
            if (const QString text = cell(plan, row, key); !text.isEmpty()) parts << text;
        const QString note = parts.isEmpty() ? texts_.label : parts.join(QStringLiteral(u" · "));
        Json& account = list.edit(i);
        if (!account.contains("transactions") || !account["transactions"].is_array()) account["transactions"] = Json::array();
        // A payment always lowers what is owed, whatever sign the sheet uses: both 50 and -50
        // become -50.
        Json entry{{"amount", -std::fabs(*amount)}, {"note", s(note)}, {"date", s(dateText)}, {"kind", "payment"}, {"importBatch", batch_}};
        if (historyOnly) entry["historyOnly"] = true;
        account["transactions"].push_back(std::move(entry));
        const char* field = isCustomer ? "balance" : "debt";
        // A balance of 200 and a payment of 50 leave 150; a payment kept for history only leaves
        // 200.
        if (!historyOnly) account[field] = json::number(account, field) - std::fabs(*amount);
        ++result_.of(plan.kind).added;
    }
}

void ImportRun::expensesStage(const SheetPlan& plan) {
    for (std::size_t r = 0; r < plan.dataCount(); ++r) {
        tick();
        const SheetRow row = plan.dataRow(r);
        if (unsaved(plan, row)) {
            ++result_.of(ImportKind::expenses).skipped;
            continue;
        }
        const std::optional<double> amount = number(plan, row, "amount");
        if (!amount || *amount == 0) continue;
        QString title = cell(plan, row, "title");
        const QString categoryText = cell(plan, row, "category");
        const QString categoryKey = ImportValues::key(categoryText);
        // Without a title, the category's own text names the expense, or the general label if
        // there is no category. This comes before the signature, which must use the title that is
        // stored.
        if (title.isEmpty()) title = categoryKey.isEmpty() ? texts_.label : categoryText;
        const QString dateText = timetext::localIso(ImportValues::date(cell(plan, row, "date")).value_or(runDate_));
        const QString sig = importSignature(title, dateText, *amount);
        if (expenseSigs_.contains(sig)) {
            ++result_.of(ImportKind::expenses).skipped;
            continue;
        }
        // Added at once, so an equal row further down the sheet is skipped as well.
        expenseSigs_.insert(sig);
        expenses.append(Json{{"title", s(title)}, {"amount", std::fabs(*amount)}, {"category", s(expenseCategory(categoryKey))},
                             {"date", s(dateText)}, {"importBatch", batch_}});
        ++result_.of(ImportKind::expenses).added;
    }
}

// Describes the batch after run has finished. Kinds with only skipped rows are left out of the
// counts. The earlier values of updated products and the names of created ones are stored with it,
// as neither can be read back from the changed inventory in full.
Json ImportRun::batchRecord(const QString& fileName) const {
    Json counts = Json::object();
    for (ImportKind kind : kAllKinds) {
        if (kind == ImportKind::skip) continue;
        const KindCount& c = result_.of(kind);
        if (c.added + c.updated >= 1) counts[s(kindName(kind))] = c.toJson();
    }
    Json created = Json::array();
    for (const QString& name : createdProducts_) created.push_back(s(name));
    return Json{{"id", batch_}, {"date", s(runDateText_)}, {"file", s(fileName)}, {"counts", std::move(counts)},
                {"prevProducts", prevProducts_}, {"createdProducts", std::move(created)}};
}

}  // namespace kavlo::import
