#include "books/numbered_lists.h"

#include <array>
#include <cstring>
#include <string>

namespace kavlo::books {

namespace {

// A stock move carries a number only when it is a count ("adjust"); sales and receipts do not.
bool isCount(const Json& move) {
    const Json* type = json::field(move, "type");
    return type && type->is_string() && type->get_ref<const std::string&>() == "adjust";
}

constexpr std::array<NumberedList, 9> kTable{{
    {keys::sales, "sales_invoice"},
    {keys::inventory, "product"},
    {keys::purchases, "purchase_invoice"},
    {keys::quotes, "quotation"},
    {keys::customers, "customer"},
    {keys::suppliers, "supplier"},
    {keys::expenses, "expense"},
    {keys::sellerReturns, "sales_return"},
    {keys::stockMoves, "inventory_adjustment", &isCount},
}};

const NumberedList* entryOf(StorageKey key) {
    for (const NumberedList& n : kTable)
        if (n.key == key) return &n;
    return nullptr;
}

}  // namespace

std::span<const NumberedList> numberedLists() { return kTable; }

const DocSeries* seriesOf(StorageKey key) {
    const NumberedList* n = entryOf(key);
    return n ? &DocSeriesRegistry::series(QString::fromLatin1(n->series)) : nullptr;
}

std::optional<ListNumbering> numberingOf(StorageKey key) {
    const NumberedList* n = entryOf(key);
    if (!n) return std::nullopt;
    const DocSeries* series = &DocSeriesRegistry::series(QString::fromLatin1(n->series));
    if (!n->numbers) return ListNumbering{series, {}};
    return ListNumbering{nullptr, [series, numbers = n->numbers](const Json& row) -> const DocSeries* {
                             return numbers(row) ? series : nullptr;
                         }};
}

int numberRows(StorageKey key, TrackedRows& rows, Json& counters, DocNumbering::ListNumbers* read) {
    const std::optional<ListNumbering> numbering = numberingOf(key);
    if (!numbering) return 0;
    return DocNumbering::stampWith(rows, numbering->series, numbering->seriesOf, counters, read);
}

}  // namespace kavlo::books
