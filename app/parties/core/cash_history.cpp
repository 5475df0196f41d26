#include "parties/core/cash_history.h"

#include "models/audit.h"
#include "payments/core/invoice_payments.h"

#include <algorithm>
#include <cmath>

namespace kavlo::parties {

using payments::PaymentBoxes;

namespace {

double finite(const Json& o, std::string_view key) {
    const double v = json::number(o, key);
    return std::isfinite(v) ? v : 0.0;
}

bool removed(const Json& record) {
    const QString status = Audit::statusOf(record);
    return status == QLatin1String("trashed") || status == QLatin1String("deleted");
}

QString boxOr(const Json& record, std::string_view key) {
    const QString b = json::text(record, key).trimmed();
    return b.isEmpty() ? QStringLiteral("cash") : b;
}

}  // namespace

std::vector<CashHistoryRow> cashHistory(const CashLists& lists, const std::optional<QString>& box) {
    std::vector<CashHistoryRow> rows;
    const auto add = [&](CashHistoryRow row) {
        if (box && row.box != *box) return;
        rows.push_back(std::move(row));
    };
    using Kind = CashHistoryRow::Kind;
    if (lists.cash)
        for (std::size_t i = 0; i < lists.cash->size(); ++i) {
            const Json& m = (*lists.cash)[i];
            CashHistoryRow row;
            row.kind = Kind::tx;
            row.source = i;
            row.date = json::text(m, "date");
            row.amount = finite(m, "amount");
            if (json::text(m, "type") == QLatin1String("transfer")) {
                row.from = json::text(m, "fromBox").trimmed();
                row.to = json::text(m, "toBox").trimmed();
                if (row.from.isEmpty() || row.to.isEmpty() || !(row.amount > 0)) continue;
                CashHistoryRow out = row;
                out.box = row.from;
                out.in = false;
                add(out);
                row.box = row.to;
                row.in = true;
                add(row);
                continue;
            }
            row.box = boxOr(m, "box");
            row.in = json::text(m, "type") == QLatin1String("in");
            add(row);
        }
    if (lists.expenses)
        for (std::size_t i = 0; i < lists.expenses->size(); ++i) {
            const Json& e = (*lists.expenses)[i];
            if (removed(e) || !(finite(e, "amount") > 0)) continue;
            CashHistoryRow row;
            row.kind = Kind::expense;
            row.source = i;
            row.box = boxOr(e, "paymentMethod");
            row.date = json::text(e, "date");
            row.amount = finite(e, "amount");
            add(row);
        }
    if (lists.purchases)
        for (std::size_t i = 0; i < lists.purchases->size(); ++i) {
            const Json& p = (*lists.purchases)[i];
            if (removed(p) || json::text(p, "status") != QLatin1String("received") || json::boolean(p, "onCredit") ||
                !(finite(p, "total") > 0))
                continue;
            CashHistoryRow row;
            row.kind = Kind::purchase;
            row.source = i;
            row.box = boxOr(p, "paymentMethod");
            row.date = json::hasText(p, "receivedDate") ? json::text(p, "receivedDate") : json::text(p, "date");
            row.amount = finite(p, "total");
            add(row);
        }
    if (lists.sales)
        for (std::size_t i = 0; i < lists.sales->size(); ++i) {
            const Json& s = (*lists.sales)[i];
            if (Audit::statusOf(s) == QLatin1String("trashed")) continue;
            const Json* pays = json::field(s, "payments");
            if (pays && pays->is_array() && !pays->empty()) {
                for (std::size_t k = 0; k < pays->size(); ++k) {
                    const Json& p = (*pays)[k];
                    if (!p.is_object() || json::boolean(p, "priorPartyReceipt")) continue;
                    const QString method = json::text(p, "method").trimmed();
                    const double amount = finite(p, "amount");
                    if (method.isEmpty() || !(amount > 0)) continue;
                    CashHistoryRow row;
                    row.kind = Kind::sale;
                    row.source = i;
                    row.entry = int(k);
                    row.box = method;
                    row.date = json::hasText(p, "date") ? json::text(p, "date") : json::text(s, "date");
                    row.in = true;
                    row.amount = amount;
                    add(row);
                }
                continue;
            }
            const QString method = json::text(s, "paymentMethod").trimmed();
            const double amount = PaymentBoxes::collectedOf(s);
            if (method.isEmpty() || !(amount > 0)) continue;
            CashHistoryRow row;
            row.kind = Kind::sale;
            row.source = i;
            row.box = method;
            row.date = json::text(s, "date");
            row.in = true;
            row.amount = amount;
            add(row);
        }
    for (const bool supplier : {false, true}) {
        const std::vector<Json>* parties = supplier ? lists.suppliers : lists.customers;
        if (!parties) continue;
        for (std::size_t i = 0; i < parties->size(); ++i) {
            const Json* list = json::field((*parties)[i], "transactions");
            if (!list || !list->is_array()) continue;
            for (std::size_t k = 0; k < list->size(); ++k) {
                const Json& t = (*list)[k];
                if (!t.is_object() || json::text(t, "kind") != QLatin1String("payment")) continue;
                const QString b = json::text(t, "box").trimmed();
                if (b.isEmpty()) continue;
                CashHistoryRow row;
                row.kind = Kind::party;
                row.source = i;
                row.entry = int(k);
                row.supplier = supplier;
                row.box = b;
                row.date = json::text(t, "date");
                row.in = !supplier;
                row.amount = std::abs(finite(t, "amount"));
                add(row);
            }
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const CashHistoryRow& a, const CashHistoryRow& b) {
        if (a.date.isEmpty() != b.date.isEmpty()) return b.date.isEmpty();
        return a.date > b.date;
    });
    return rows;
}

std::vector<QString> shownBoxes(const payments::BoxBalances& balances, const std::vector<payments::BankAccount>& banks) {
    std::vector<QString> boxes = PaymentBoxes::allBoxes(banks);
    for (const auto& [key, value] : balances.entries)
        if (std::find(boxes.begin(), boxes.end(), key) == boxes.end() && std::abs(value) > 0.004) boxes.push_back(key);
    return boxes;
}

double salesTotal(const std::vector<Json>& sales) {
    double total = 0;
    for (const Json& s : sales)
        if (Audit::statusOf(s) != QLatin1String("trashed")) total += finite(s, "total");
    return total;
}

double expensesTotal(const std::vector<Json>& expenses) {
    double total = 0;
    for (const Json& e : expenses) total += finite(e, "amount");
    return total;
}

}  // namespace kavlo::parties
