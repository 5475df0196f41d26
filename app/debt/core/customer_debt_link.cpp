/*
 * Moves a sale's debt onto its customer's account, and picks in advance the customer a credit sale
 * would charge. The linking functions all run one template, which takes the sale's old entries
 * off, works out what is still open, finds or makes the customer and appends a new entry, so a
 * balance ends up moved by the difference between old and new. The sale is changed as well: it
 * receives the id of the customer it was linked to. creditCustomer only reads, and throws on a
 * name clash that the template would settle with a "name (phone)" account.
 */
#include "debt/core/customer_debt_link.h"

#include "debt/core/unified_debt.h"
#include "l10n/kavlo_localizations.h"
#include "models/audit.h"
#include "payments/core/invoice_payments.h"
#include "utils/clock.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kavlo::debt {

using payments::InvoicePayments;

namespace {

// A stored NaN or infinity counts as 0 here, so one bad number cannot spread through the balance
// sums.
double num(const Json& object, std::string_view key) {
    const double v = json::number(object, key);
    return std::isfinite(v) ? v : 0;
}

using json::textForm;

QString phoneOf(const Json& customer) { return json::text(customer, "phone").trimmed(); }

QString entryNote(const Json& sale, const QString& language) {
    const Json* serial = json::field(sale, "invoiceSerial");
    if (serial && !serial->is_null()) {
        QString text = textForm(sale, "invoiceSerial");
        // 17 significant digits are enough to read any double back unchanged, so a fractional
        // serial loses nothing in the note.
        if (text.isEmpty() && serial->is_number_float()) text = QString::number(serial->get<double>(), 'g', 17);
        if (!text.isEmpty()) return KavloLocalizations::t(language, "invoice_number") + u' ' + text;
    }
    const QString name = json::text(sale, "invoiceName").trimmed();
    return name.isEmpty() ? KavloLocalizations::t(language, "invoices") : name;
}

}  // namespace

namespace {

// Customers are read through a const view and changed only where an entry goes or comes, so a
// tracked list saves just those customers.
template <class Rows>
void reconcileIn(Rows& customers, Json& sale, const QString& language, const Clock* clock, bool fresh = false) {
    const auto& view = std::as_const(customers);
    const QString saleId = json::idOf(sale);
    // Without an id the entry could not be found again to be removed, so such a sale is not linked
    // at all.
    if (saleId.isEmpty()) return;
    const json::IdMatch onSale(saleId, "invoiceId");

    // The old entry goes first, wherever it is (a new sale has none).
    for (std::size_t c = 0; !fresh && c < view.size(); ++c) {
        const Json& reading = view[c];
        if (!reading.is_object()) continue;
        const auto held = reading.find("transactions");
        if (held == reading.end() || !held->is_array()) continue;
        const bool holds = std::any_of(held->begin(), held->end(), [&](const Json& tx) {
            return tx.is_object() && onSale(tx);
        });
        if (!holds) continue;
        Json& customer = customers[c];
        Json& txs = customer["transactions"];
        double removed = 0;
        bool any = false;
        for (auto it = txs.begin(); it != txs.end();) {
            if (it->is_object() && onSale(*it)) {
                // The sum comes from the entries themselves, not from the sale, whose open amount
                // may have changed since they were written. With a balance of 300, an old entry of
                // 100 and 40 now open, the balance goes to 200 here and to 240 at the end.
                removed += num(*it, "amount");
                any = true;
                it = txs.erase(it);
            } else {
                ++it;
            }
        }
        if (any) customer["balance"] = num(customer, "balance") - removed;
    }

    // This test stands after the removal, so a sale put in the trash still has its debt taken off.
    if (json::text(sale, "status") == QLatin1String("trashed")) return;
    const double open = InvoicePayments::remainingOf(sale) + InvoicePayments::priorPartyAmount(sale);
    // Written as a negation so that NaN stops here too; "open <= 0" would let it through into the
    // balance.
    if (!(open > 0)) return;
    QString name = json::text(sale, "customerName").trimmed();
    const QString phone = json::text(sale, "customerPhone").trimmed();
    if (name.isEmpty()) return;

    // The id on the sale decides first. When it leads to no customer, or to a deleted one, the
    // search goes on by name and phone.
    std::optional<std::size_t> found;
    const QString customerId = json::text(sale, "customerId").trimmed();
    if (!customerId.isEmpty()) {
        const json::IdMatch isCustomer(customerId);
        for (std::size_t i = 0; i < customers.size(); ++i) {
            if (view[i].is_object() && isCustomer(view[i]) && !Audit::isDeleted(view[i])) {
                found = i;
                break;
            }
        }
    }
    // Kept outside the block because a non-empty list with nothing found means, further down, that
    // the name is already borne by someone else.
    std::vector<std::size_t> candidates;
    if (!found) {
        candidates = UnifiedDebt::matchIndexes(name, view);
        if (!phone.isEmpty()) {
            for (std::size_t i : candidates) {
                if (phoneOf(view[i]) == phone) {
                    found = i;
                    break;
                }
            }
            // A single namesake without a phone is taken to be the same customer, and receives the
            // sale's phone below.
            if (!found && candidates.size() == 1 && phoneOf(view[candidates.front()]).isEmpty()) {
                found = candidates.front();
            }
        } else if (candidates.size() == 1) {
            found = candidates.front();
        }
    }

    bool created = false;
    if (found) {
        // Only a blank phone is filled in. A customer found by id may have another phone, and that
        // one stays.
        if (!phone.isEmpty() && phoneOf(view[*found]).isEmpty()) customers[*found]["phone"] = json::str(phone);
    } else {
        // With "Rana" on file under phone 111, a sale to "Rana" with phone 222 goes to "Rana
        // (222)". The second look then finds that account again for later sales, instead of making
        // another one each time.
        if (!candidates.empty()) {
            if (phone.isEmpty()) return;  // ambiguous: nobody is charged
            name = name + QStringLiteral(" (") + phone + u')';
        }
        // Nobody bears the name: nobody bears it on a second look either.
        const std::vector<std::size_t> again = candidates.empty() ? candidates : UnifiedDebt::matchIndexes(name, view);
        if (again.size() > 1) return;
        if (again.size() == 1) {
            if (phoneOf(view[again.front()]) != phone) return;
            found = again.front();
        } else {
            Json customer = Json::object();
            customer["name"] = json::str(name);
            customer["phone"] = json::str(phone);
            customer["balance"] = 0.0;
            customer["transactions"] = Json::array();
            customers.push_back(std::move(customer));
            found = customers.size() - 1;
            created = true;
        }
    }

    // Taken only now, because the push_back above can move a vector's elements and leave an
    // earlier reference dangling.
    Json& customer = customers[*found];
    // A stored "transactions" that is not a list is left as it is: no entry rather than a lost text.
    if (customer.contains("transactions") && !customer["transactions"].is_array() && !customer["transactions"].is_null()) {
        if (created) customers.pop_back();
        return;
    }
    // With the id on the sale, the next run finds this customer directly, even after a change of
    // name.
    sale["customerId"] = json::str(Audit::ensureId(customer, clock));
    if (!customer.contains("transactions") || customer["transactions"].is_null()) customer["transactions"] = Json::array();

    Json entry = Json::object();
    entry["amount"] = static_cast<double>(open);
    entry["note"] = json::str(entryNote(sale, language));
    const QString date = json::text(sale, "date");
    entry["date"] = json::str(date.isEmpty() ? timetext::localIso(clock ? clock->now() : SystemClock().now()) : date);
    entry["invoiceId"] = json::str(saleId);
    customer["transactions"].push_back(std::move(entry));
    customer["balance"] = num(customer, "balance") + open;
}

}  // namespace

void reconcileInvoiceCustomerDebt(std::vector<Json>& customers, Json& sale, const QString& language, const Clock* clock) {
    reconcileIn(customers, sale, language, clock);
}

void reconcileInvoiceCustomerDebt(TrackedRows& customers, Json& sale, const QString& language, const Clock* clock) {
    reconcileIn(customers, sale, language, clock);
}

void linkNewInvoiceCustomerDebt(TrackedRows& customers, Json& sale, const QString& language, const Clock* clock) {
    reconcileIn(customers, sale, language, clock, true);
}

std::optional<std::size_t> creditCustomer(const std::vector<Json>& customers, const QString& name, const QString& phone,
                                          const std::vector<Json>& suppliers, const std::optional<QString>& customerId) {
    // A name that gives an empty key cannot be matched to anyone, so it is refused before the
    // search.
    if (UnifiedDebt::nameKey(name).isEmpty()) throw CreditPartyConflict{};
    const std::vector<std::size_t> candidates = UnifiedDebt::matchIndexes(name, customers);
    const QString wanted = phone.trimmed();
    // A phone missing on either side is no contradiction; only two different phones are.
    const auto agrees = [&](std::size_t i) {
        const QString p = phoneOf(customers[i]);
        return p.isEmpty() || wanted.isEmpty() || p == wanted;
    };

    const QString id = customerId.value_or(QString());
    if (!id.isEmpty()) {
        std::vector<std::size_t> hits;
        // The id is looked for among the namesakes only, so an id belonging to a customer with
        // another name is a conflict, not a match.
        for (std::size_t i : candidates) {
            if (textForm(customers[i], "id") == id && agrees(i)) hits.push_back(i);
        }
        if (hits.size() == 1) return hits.front();
        throw CreditPartyConflict{};
    }
    if (candidates.size() == 1 && agrees(candidates.front())) return candidates.front();
    // The name is taken, so only an exact phone borne by one namesake settles it. With namesakes
    // under 111 and 222, asking for 222 gives the second, while no phone or 333 throws.
    if (!candidates.empty()) {
        std::vector<std::size_t> hits;
        if (!wanted.isEmpty()) {
            for (std::size_t i : candidates) {
                if (phoneOf(customers[i]) == wanted) hits.push_back(i);
            }
        }
        if (hits.size() == 1) return hits.front();
        throw CreditPartyConflict{};
    }
    // No customer bears the name, but a supplier does: a new customer is not to be made under it.
    if (!UnifiedDebt::matchIndexes(name, suppliers).empty()) throw CreditPartyConflict{};
    return std::nullopt;
}

}  // namespace kavlo::debt
