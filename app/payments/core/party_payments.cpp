/*
 * Creates payment entries for party accounts and reads them back as rows, visits or totals by box.
 * The readers share one test, paymentBox, so they agree on which entries are payments. Entries are
 * stored with a minus sign and read back as absolute amounts; whether the money came in or went
 * out follows from the side the party is on, customer or supplier, and not from the sign. The
 * receipt text is built from its own struct and does not touch the stored entries.
 */
#include "payments/core/party_payments.h"

#include "l10n/kavlo_localizations.h"
#include "account/session_actor.h"
#include "utils/money.h"

#include <algorithm>
#include <cmath>

namespace kavlo::payments {

namespace {

// A payment entry's box, trimmed; empty when the entry is no payment.
QString paymentBox(const Json& entry) {
    if (!entry.is_object()) return {};
    if (json::text(entry, "kind") != QLatin1String("payment")) return {};
    // A payment whose box is blank gives the same empty text as an entry that is no payment, so
    // the readers below skip both.
    return json::text(entry, "box").trimmed();
}

}  // namespace

// The sign of the given amount does not matter: 50 and -50 are both stored as -50. The box should
// not be blank, or isPayment will not recognise the new entry.
Json PartyPayments::newPayment(const QString& box, timetext::Instant date, const QString& note, double amount,
                               const SessionActor* actor) {
    Json entry = Json::object();
    // 0 stays 0.0 rather than -0.0.
    entry["amount"] = amount == 0 ? 0.0 : -std::abs(amount);
    entry["note"] = json::str(note);
    entry["date"] = json::str(timetext::localIso(date));
    entry["box"] = json::str(box);
    entry["kind"] = "payment";
    // Stamped last, so the staff keys follow the payment's own keys; without an actor the entry
    // carries none.
    if (actor) actor->stamp(entry);
    return entry;
}

bool PartyPayments::isPayment(const Json& entry) { return !paymentBox(entry).isEmpty(); }

void PartyPayments::forEachBoxPayment(const std::vector<Json>& parties,
                                      const std::function<void(const QString&, double)>& visit) {
    for (const Json& party : parties) forEachBoxPayment(party, visit);
}

// The visitor receives no direction, so the caller applies the sign: the box balances add a
// customer's amounts and subtract a supplier's.
void PartyPayments::forEachBoxPayment(const Json& party, const std::function<void(const QString&, double)>& visit) {
    const Json* txs = json::field(party, "transactions");
    if (!txs || !txs->is_array()) return;
    for (const Json& entry : *txs) {
        const QString box = paymentBox(entry);
        if (box.isEmpty()) continue;
        visit(box, std::abs(json::number(entry, "amount")));
    }
}

// Rows come out grouped by party and are not sorted by date; a caller that wants them in time
// order must sort them.
std::vector<Json> PartyPayments::boxRows(const std::vector<Json>& customers, const std::vector<Json>& suppliers) {
    std::vector<Json> rows;
    const auto walk = [&rows](const std::vector<Json>& parties, bool in) {
        for (const Json& party : parties) {
            const Json* txs = json::field(party, "transactions");
            if (!txs || !txs->is_array()) continue;
            for (const Json& entry : *txs) {
                const QString box = paymentBox(entry);
                if (box.isEmpty()) continue;
                Json row = Json::object();
                row["box"] = json::str(box);
                row["date"] = json::str(json::text(entry, "date"));
                // The amount in the row is absolute, so this flag is what tells money received
                // from money paid out.
                row["in"] = in;
                row["amount"] = std::abs(json::number(entry, "amount"));
                row["name"] = json::str(json::text(party, "name"));
                row["note"] = json::str(json::text(entry, "note"));
                row["party"] = in ? "customer" : "supplier";
                rows.push_back(std::move(row));
            }
        }
    };
    walk(customers, true);
    walk(suppliers, false);
    return rows;
}

// Entries of -30 in cash, -20 in bankily and -10 in cash give cash 40, then bankily 20. The linear
// search over a vector keeps the order of first appearance, which a sorted map would lose.
std::vector<std::pair<QString, double>> PartyPayments::totalsByBox(const Json* transactions) {
    std::vector<std::pair<QString, double>> totals;
    if (!transactions || !transactions->is_array()) return totals;
    for (const Json& entry : *transactions) {
        const QString box = paymentBox(entry);
        if (box.isEmpty()) continue;
        const double amount = std::abs(json::number(entry, "amount"));
        auto it = std::find_if(totals.begin(), totals.end(), [&box](const auto& t) { return t.first == box; });
        if (it == totals.end()) {
            totals.emplace_back(box, amount);
        } else {
            it->second += amount;
        }
    }
    return totals;
}

// The shop and note lines are left out when blank, while the others are always written. The
// remaining figure is printed as given, so the caller must have taken this payment into account
// already.
QString PartyPayments::receiptText(const PaymentReceipt& r) {
    const auto t = [&r](const char* key) { return KavloLocalizations::t(r.language, key); };
    QStringList lines;
    const QString shop = r.shopName.trimmed();
    if (!shop.isEmpty()) lines << shop;
    lines << t(r.isCustomer ? "payment_receipt" : "payment_voucher");
    lines << t("date") + QStringLiteral(": ") + r.date.toLocal().date().toString(QStringLiteral("yyyy-MM-dd"));
    lines << t(r.isCustomer ? "received_from" : "paid_to") + QStringLiteral(": ") + r.partyName;
    lines << t("amount") + QStringLiteral(": ") + money::format(r.amount, r.currency);
    lines << t("payment_method") + QStringLiteral(": ") + r.boxLabel;
    const QString note = r.note.trimmed();
    if (!note.isEmpty()) lines << t("note") + QStringLiteral(": ") + note;
    lines << t("remaining_balance") + QStringLiteral(": ") + money::format(r.remaining, r.currency);
    return lines.join(u'\n');
}

}  // namespace kavlo::payments
