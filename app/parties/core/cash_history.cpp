/*
 * Turns the shop's record lists into one list of box movements, and works out the cards and totals
 * shown beside it. In `cashHistory` a loop per source applies that source's own rules for what
 * counts as money moved, fills a row with views and indexes into the record, and passes it to one
 * shared box filter. When the sources are done, the rows get packed date keys and are sorted. The
 * small readers at the top turn missing or wrongly typed fields into empty text, 0 or false, so
 * the loops need no type checks per field.
 */
#include "parties/core/cash_history.h"

#include "payments/core/invoice_payments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kavlo::parties {

using payments::PaymentBoxes;

namespace {

// The history walks every record of a year: fields are read as views of the stored texts, without
// a text conversion per field.
constexpr std::string_view kCash = "cash";

// The view points into the string held by the record, so it must not outlive it. A missing field
// and one of another type both read as empty text.
std::string_view textOf(const Json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

// Narrows the view without copying, so the result still points into the record. Only the four
// ASCII blanks listed are cut; other Unicode spaces stay part of the text.
std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A number stored as text counts 0. Non-finite values also become 0, because a single NaN would
// spoil a whole sum.
double numberOf(const Json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return 0;
    const double v = it->get<double>();
    return std::isfinite(v) ? v : 0.0;
}

bool flagOf(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

bool removed(const Json& record) {
    const std::string_view status = textOf(record, "status");
    return status == "trashed" || status == "deleted";
}

// For cash movements, expenses and purchases, where a blank box means the cash box. Sale and party
// rows don't use it: without a box they are left out.
std::string_view boxOr(const Json& record, const char* key) {
    const std::string_view b = trimmed(textOf(record, key));
    return b.empty() ? kCash : b;
}

// What a sale without a payments list brought in. With total 100 and paidAmount 30, a missing
// status or "paid" gives 100, "debt" gives 0 and any other status gives 30. The key is looked up
// first because only a missing status means paid; one that isn't text reads as empty and takes
// paidAmount.
double collected(const Json& sale) {
    const auto it = sale.find("paymentStatus");
    const std::string_view status = it == sale.end() ? std::string_view("paid") : textOf(sale, "paymentStatus");
    if (status == "paid") return numberOf(sale, "total");
    if (status == "debt") return 0;
    return numberOf(sale, "paidAmount");
}

}  // namespace

std::vector<CashHistoryRow> cashHistory(const CashLists& lists, const std::optional<QString>& box) {
    std::vector<CashHistoryRow> rows;
    const auto sizeOf = [](const std::vector<Json>* list) { return list ? list->size() : 0; };
    // Cash counts twice because a transfer gives two rows. Sales with several payments and party
    // entries can exceed this guess; the vector then simply grows.
    rows.reserve(sizeOf(lists.cash) * 2 + sizeOf(lists.sales) + sizeOf(lists.expenses) + sizeOf(lists.purchases));
    const std::string wanted = box ? box->toStdString() : std::string();
    const auto add = [&](const CashHistoryRow& row) {
        // The filter works on rows, not records, so a transfer seen from one box shows only that
        // box's side.
        if (box && row.box != wanted) return;
        rows.push_back(row);
    };
    using Kind = CashHistoryRow::Kind;
    if (lists.cash)
        for (std::size_t i = 0; i < lists.cash->size(); ++i) {
            const Json& m = (*lists.cash)[i];
            if (!m.is_object()) continue;
            CashHistoryRow row;
            row.kind = Kind::tx;
            row.source = i;
            row.date = textOf(m, "date");
            row.amount = numberOf(m, "amount");
            const std::string_view type = textOf(m, "type");
            if (type == "transfer") {
                const std::string_view from = trimmed(textOf(m, "fromBox"));
                const std::string_view to = trimmed(textOf(m, "toBox"));
                if (from.empty() || to.empty() || !(row.amount > 0)) continue;
                row.transfer = true;
                // Copied before box and direction are set, so both sides share source, date and
                // amount. A transfer of 50 from "cash" to "b1" gives "cash" out 50, then "b1" in
                // 50, and the stable sort keeps that order.
                CashHistoryRow out = row;
                out.box = from;
                out.in = false;
                add(out);
                row.box = to;
                row.in = true;
                add(row);
                continue;
            }
            row.box = boxOr(m, "box");
            // Any type other than "in", even a missing one, counts as money out.
            row.in = type == "in";
            add(row);
        }
    if (lists.expenses)
        for (std::size_t i = 0; i < lists.expenses->size(); ++i) {
            const Json& e = (*lists.expenses)[i];
            if (!e.is_object() || removed(e) || !(numberOf(e, "amount") > 0)) continue;
            CashHistoryRow row;
            row.kind = Kind::expense;
            row.source = i;
            row.box = boxOr(e, "paymentMethod");
            row.date = textOf(e, "date");
            row.amount = numberOf(e, "amount");
            add(row);
        }
    if (lists.purchases)
        for (std::size_t i = 0; i < lists.purchases->size(); ++i) {
            const Json& p = (*lists.purchases)[i];
            // Goods bought on credit took nothing from a box when received, so they give no row
            // here.
            if (!p.is_object() || removed(p) || textOf(p, "status") != "received" || flagOf(p, "onCredit") ||
                !(numberOf(p, "total") > 0))
                continue;
            CashHistoryRow row;
            row.kind = Kind::purchase;
            row.source = i;
            row.box = boxOr(p, "paymentMethod");
            row.date = textOf(p, "receivedDate");
            if (row.date.empty()) row.date = textOf(p, "date");
            row.amount = numberOf(p, "total");
            add(row);
        }
    if (lists.sales)
        for (std::size_t i = 0; i < lists.sales->size(); ++i) {
            const Json& s = (*lists.sales)[i];
            if (!s.is_object() || textOf(s, "status") == "trashed") continue;
            const auto pays = s.find("payments");
            // A filled payments list replaces the sale's own method and amount. Even when none of
            // its entries passes the checks below, the `continue` after the loop keeps the sale
            // from being counted again through `collected`.
            if (pays != s.end() && pays->is_array() && !pays->empty()) {
                for (std::size_t k = 0; k < pays->size(); ++k) {
                    const Json& p = (*pays)[k];
                    if (!p.is_object() || flagOf(p, "priorPartyReceipt")) continue;
                    const std::string_view method = trimmed(textOf(p, "method"));
                    const double amount = numberOf(p, "amount");
                    if (method.empty() || !(amount > 0)) continue;
                    CashHistoryRow row;
                    row.kind = Kind::sale;
                    row.source = i;
                    // The place in the stored array, skipped entries included, so it can index the
                    // record directly.
                    row.entry = int(k);
                    row.box = method;
                    row.date = textOf(p, "date");
                    if (row.date.empty()) row.date = textOf(s, "date");
                    row.in = true;
                    row.amount = amount;
                    add(row);
                }
                continue;
            }
            const std::string_view method = trimmed(textOf(s, "paymentMethod"));
            const double amount = collected(s);
            if (method.empty() || !(amount > 0)) continue;
            CashHistoryRow row;
            row.kind = Kind::sale;
            row.source = i;
            row.box = method;
            row.date = textOf(s, "date");
            row.in = true;
            row.amount = amount;
            add(row);
        }
    // Customers are walked before suppliers, which decides their order on equal dates. The flag
    // picks the list and, further down, the direction.
    for (const bool supplier : {false, true}) {
        const std::vector<Json>* parties = supplier ? lists.suppliers : lists.customers;
        if (!parties) continue;
        for (std::size_t i = 0; i < parties->size(); ++i) {
            const Json& party = (*parties)[i];
            if (!party.is_object()) continue;
            const auto list = party.find("transactions");
            if (list == party.end() || !list->is_array()) continue;
            for (std::size_t k = 0; k < list->size(); ++k) {
                const Json& t = (*list)[k];
                if (!t.is_object() || textOf(t, "kind") != "payment") continue;
                const std::string_view b = trimmed(textOf(t, "box"));
                if (b.empty()) continue;
                CashHistoryRow row;
                row.kind = Kind::party;
                row.source = i;
                row.entry = int(k);
                row.supplier = supplier;
                row.box = b;
                row.date = textOf(t, "date");
                row.in = !supplier;
                // The direction comes from the list, so the stored sign is dropped: a supplier
                // payment of -75 becomes 75 going out.
                row.amount = std::abs(numberOf(t, "amount"));
                add(row);
            }
        }
    }
    // Newest first by the text of the date, rows without one last (an empty date is the smallest
    // text); equal dates keep the order the sources were walked in. The first 16 bytes of each date
    // are packed into two numbers that compare as the text does, so most comparisons read no text.
    const auto pack = [](std::string_view text, std::size_t from) {
        std::uint64_t v = 0;
        // The first byte ends up highest, so comparing numbers compares the text from its start.
        // Missing bytes are 0, which puts a prefix below any longer text: "AB" packs to
        // 0x4142000000000000. Without the unsigned cast, a byte above 127 could be sign-extended
        // and overwrite the bytes before it.
        for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | (from + i < text.size() ? std::uint8_t(text[from + i]) : 0u);
        return v;
    };
    // The keys must be set before the sort, which compares them first.
    for (CashHistoryRow& row : rows) {
        row.head = pack(row.date, 0);
        row.next = pack(row.date, 8);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const CashHistoryRow& x, const CashHistoryRow& y) {
        if (x.head != y.head) return x.head > y.head;
        if (x.next != y.next) return x.next > y.next;
        // Both dates fit in the two keys, which were equal, so there is nothing left to compare;
        // false both ways leaves their order alone.
        if (x.date.size() <= 16 && y.date.size() <= 16) return false;
        // One date may be shorter than 16 bytes, and `substr` throws when it starts past the end,
        // hence the `min`. "2024-05-01T10:30:45" beats "2024-05-01T10:30" because ":45" is above
        // the empty rest.
        return x.date.substr(std::min<std::size_t>(16, x.date.size())) > y.date.substr(std::min<std::size_t>(16, y.date.size()));
    });
    return rows;
}

std::vector<QString> shownBoxes(const payments::BoxBalances& balances, const std::vector<payments::BankAccount>& banks) {
    std::vector<QString> boxes = PaymentBoxes::allBoxes(banks);
    // The absolute value lets an overdrawn box show too: -5 gets a card, 0.003 doesn't. The search
    // covers keys already appended, so none is added twice.
    for (const auto& [key, value] : balances.entries)
        if (std::find(boxes.begin(), boxes.end(), key) == boxes.end() && std::abs(value) > 0.004) boxes.push_back(key);
    return boxes;
}

// Counts what was sold, not what was collected: an unpaid sale of 100 adds 100 here, though
// without payments it has no row in `cashHistory`.
double salesTotal(const std::vector<Json>& sales) {
    double total = 0;
    for (const Json& s : sales)
        if (s.is_object() && textOf(s, "status") != "trashed") total += numberOf(s, "total");
    return total;
}

// Amounts are added with their sign, so -20 lowers the sum, while `cashHistory` lists only
// expenses above 0.
double expensesTotal(const std::vector<Json>& expenses) {
    double total = 0;
    for (const Json& e : expenses)
        if (e.is_object()) total += numberOf(e, "amount");
    return total;
}

}  // namespace kavlo::parties
