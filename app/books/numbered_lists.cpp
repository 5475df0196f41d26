/*
 * Turns a storage key into the numbering its list takes, by a linear search of one constant table
 * that the series and prefix lookups share. A write goes through `numberRows`, which asks
 * `numberingOf` for either one fixed series or a function that picks the series row by row, and
 * hands it to DocNumbering with the rows and the counters. A key outside the table ends each path
 * quietly, with null, an empty list, nothing or 0. Serials have a small table of their own,
 * searched the same way.
 */
#include "books/numbered_lists.h"

#include "books/sale_record_format.h"

#include <array>
#include <cstring>
#include <string>

namespace kavlo::books {

namespace {

// A stock move carries a number only when it is a count ("adjust"); sales and receipts do not.
bool isCount(const Json& move) {
    // The string check comes before `get_ref`, which throws on a value of another type; a move
    // without a text "type" therefore just goes unnumbered.
    const Json* type = json::field(move, "type");
    return type && type->is_string() && type->get_ref<const std::string&>() == "adjust";
}

// An institution document is numbered as a quote when its type says so, else as an invoice.
bool isQuote(const Json& document) {
    const Json* type = json::field(document, "docType");
    return type && type->is_string() && type->get_ref<const std::string&>() == "quote";
}

// A row added here needs the array size raised with it. The third and fourth members are the two
// row tests, so a list of two series passes nullptr for the first.
constexpr std::array<NumberedList, 19> kTable{{
    {keys::sales, "sales_invoice"},
    {keys::inventory, "product"},
    {keys::purchases, "purchase_invoice"},
    {keys::quotes, "quotation"},
    {keys::customers, "customer"},
    {keys::suppliers, "supplier"},
    {keys::expenses, "expense"},
    {keys::sellerReturns, "sales_return"},
    {keys::stockMoves, "inventory_adjustment", &isCount},
    // ---- The institution's lists ----
    {keys::instDocuments, "sales_invoice", nullptr, &isQuote, "quotation"},
    {keys::instProducts, "product"},
    {keys::instEmployees, "employee"},
    {keys::instExpenses, "expense"},
    {keys::contracts, "contract"},
    {keys::banks, "bank_account"},
    {keys::assets, "asset"},
    {keys::instSellerReturns, "sales_return"},
    // ---- The institution's private accounts ----
    {keys::privateAccounts, "private_account"},
    {keys::privateDeals, "private_deal"},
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

QStringList prefixesOf(StorageKey key) {
    const NumberedList* n = entryOf(key);
    if (!n) return {};
    QStringList out{DocSeriesRegistry::series(QString::fromLatin1(n->series)).prefix};
    if (n->otherSeries) out << DocSeriesRegistry::series(QString::fromLatin1(n->otherSeries)).prefix;
    return out;
}

std::optional<ListNumbering> numberingOf(StorageKey key) {
    const NumberedList* n = entryOf(key);
    if (!n) return std::nullopt;
    const DocSeries* series = &DocSeriesRegistry::series(QString::fromLatin1(n->series));
    // Tested before `numbers`, so an entry that set both would have its `numbers` ignored.
    if (n->takesOther) {
        const DocSeries* other = &DocSeriesRegistry::series(QString::fromLatin1(n->otherSeries));
        return ListNumbering{nullptr, [series, other, takesOther = n->takesOther](const Json& row) -> const DocSeries* {
                                 return takesOther(row) ? other : series;
                             }};
    }
    if (!n->numbers) return ListNumbering{series, {}};
    return ListNumbering{nullptr, [series, numbers = n->numbers](const Json& row) -> const DocSeries* {
                             return numbers(row) ? series : nullptr;
                         }};
}

const SerialList* serialListOf(StorageKey key) {
    static const std::array<SerialList, 1> kSerials{{
        {keys::sales, "invoiceSerial", keys::invoiceSerial, &SaleRecordFormat::serialOf},
    }};
    for (const SerialList& s : kSerials)
        if (s.key == key) return &s;
    return nullptr;
}

int numberRows(StorageKey key, TrackedRows& rows, Json& counters, DocNumbering* numbering,
               DocNumbering::ListNumbers* read) {
    const std::optional<ListNumbering> list = numberingOf(key);
    if (!list) return 0;
    // The reading is handed out only when both pointers are given; with either one null the call
    // below runs and `read` stays as it came.
    if (numbering && read) return numbering->stampWith(rows, list->series, list->seriesOf, counters, read);
    return DocNumbering::stampWith(rows, list->series, list->seriesOf, counters);
}

}  // namespace kavlo::books
