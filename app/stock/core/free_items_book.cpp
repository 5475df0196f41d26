/*
 * Remembers the names of free lines with their last price, cost and unit, and offers them again
 * for a typed text. rememberLines and remove each load the whole list, change it and save it,
 * while suggest works on a list the caller already holds and writes nothing. Matching and
 * searching both go through norm, so a change to its folding also changes which stored entries
 * count as the same name.
 */
#include "stock/core/free_items_book.h"

#include "books/books.h"
#include "books/books_change.h"
#include "books/storage_keys.h"
#include "models/audit.h"
#include "stock/core/invoice_lines.h"
#include "stock/core/stock_time.h"

#include <algorithm>

namespace kavlo::stock {

namespace {

// The list is read whole and saved whole, as a change of that list alone.
void saveItems(books::Books& books, RecordList& items) {
    books::BooksChange change(books);
    change.include(books::keys::freeItems, items);
    change.mergeWithStored();
    change.commit();
}

// The letters folded together, written as code points (sources outside the text table hold no
// Arabic letters).
constexpr char16_t kAlef = 0x0627;
constexpr char16_t kAlefHamzaAbove = 0x0623;
constexpr char16_t kAlefHamzaBelow = 0x0625;
constexpr char16_t kAlefMadda = 0x0622;
constexpr char16_t kTehMarbuta = 0x0629;
constexpr char16_t kHeh = 0x0647;
constexpr char16_t kAlefMaksura = 0x0649;
constexpr char16_t kYeh = 0x064A;

bool isFreeLineToRemember(const Json& line) {
    return line.is_object() && !InvoiceLines::isTracked(line) && !json::textForm(line, "name").trimmed().isEmpty();
}

}  // namespace

QString FreeItemsBook::norm(const QString& text) {
    QString out = text.trimmed().toLower();
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // Each letter is replaced by exactly one other, so the length stays the same while the
        // loop runs. U+0623 and U+0625 both become U+0627, which makes the two spellings equal.
        if (u == kAlefHamzaAbove || u == kAlefHamzaBelow || u == kAlefMadda) c = QChar(kAlef);
        else if (u == kTehMarbuta) c = QChar(kHeh);
        else if (u == kAlefMaksura) c = QChar(kYeh);
    }
    return out.simplified();
}

RecordList FreeItemsBook::load(books::Books& books) { return books.read(books::keys::freeItems); }

void FreeItemsBook::rememberLines(books::Books& books, const std::vector<Json>& lines, const Clock* clock) {
    // These point into the caller's lines, which stay unchanged during the call.
    std::vector<const Json*> picked;
    for (const Json& line : lines)
        if (isFreeLineToRemember(line)) picked.push_back(&line);
    if (picked.empty()) return;

    RecordList items = load(books);
    const std::string stamp = nowText(clock).toStdString();
    for (const Json* line : picked) {
        const QString name = json::textForm(*line, "name").trimmed();
        const QString key = norm(name);
        auto found = std::find_if(items.begin(), items.end(), [&](const Json& e) {
            // A deleted entry is not revived: a line with its name gets a new entry beside it.
            return e.is_object() && !Audit::isDeleted(e) && norm(json::textForm(e, "name")) == key;
        });
        Json fresh;
        const bool isNew = found == items.end();
        if (isNew) {
            fresh = Json::object();
            // The name is written only for a new entry, so the first spelling stays when a later
            // line differs in case or letter forms.
            fresh["name"] = name.toStdString();
            fresh["uses"] = 0;
        }
        // For a new name this refers to fresh, which is moved into the list at the end of the
        // round, so entry must not be used after that.
        Json& entry = isNew ? fresh : items[static_cast<std::size_t>(found - items.begin())];
        if (const auto price = json::numberOpt(*line, "price")) {
            entry["price"] = *price;
        } else if (!entry.contains("price")) {
            // A line without a price keeps the price remembered earlier; null is written only
            // where the entry has no "price" key yet.
            entry["price"] = nullptr;
        }
        if (const auto cost = json::numberOpt(*line, "cost")) entry["cost"] = *cost;
        const QString unit = json::textForm(*line, "unit");
        if (!unit.isEmpty()) entry["unit"] = unit.toStdString();
        // Counts lines, not units or saves: two lines with the same new name in one call take it
        // from 0 to 2.
        entry["uses"] = json::truncated(entry, "uses").value_or(0) + 1;
        entry["lastUsed"] = stamp;
        // This also gives an id to an older entry stored without one, which remove could not find
        // otherwise.
        if (!json::hasText(entry, "id")) entry["id"] = Audit::newId(clock).toStdString();
        // Appended at once, so a later line of this call with the same folded name finds it.
        if (isNew) items.rows.push_back(std::move(fresh));
    }
    saveItems(books, items);
}

std::vector<Json> FreeItemsBook::suggest(const std::vector<Json>& items, const QString& query) {
    const QString q = norm(query);
    // Every name starts with the empty text, so without this a blank query would suggest the whole
    // list.
    if (q.isEmpty()) return {};
    std::vector<const Json*> starting;
    std::vector<const Json*> containing;
    for (const Json& e : items) {
        if (!e.is_object() || Audit::isDeleted(e)) continue;
        const QString name = norm(json::textForm(e, "name"));
        if (name.startsWith(q)) starting.push_back(&e);
        else if (name.contains(q)) containing.push_back(&e);
    }
    auto byUses = [](const Json* a, const Json* b) {
        return json::truncated(*a, "uses").value_or(0) > json::truncated(*b, "uses").value_or(0);
    };
    std::stable_sort(starting.begin(), starting.end(), byUses);
    std::stable_sort(containing.begin(), containing.end(), byUses);
    std::vector<Json> out;
    for (const auto* group : {&starting, &containing}) {
        for (const Json* e : *group) {
            // The limit spans both groups: with 5 names that start with the text and 6 that
            // contain it, 5 and then 3 are returned.
            if (static_cast<int>(out.size()) == kMaxSuggestions) return out;
            out.push_back(*e);
        }
    }
    return out;
}

void FreeItemsBook::remove(books::Books& books, const QString& id) {
    RecordList items = load(books);
    // An entry without an "id" is never removed here, even when the id passed in is empty.
    items.rows.eraseIf([&](const Json& e) { return json::field(e, "id") && json::textForm(e, "id") == id; });
    saveItems(books, items);
}

}  // namespace kavlo::stock
