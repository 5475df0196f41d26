/*
 * Derives totals, payment dates, lateness and labels from party records, then gathers them into
 * rows for the lists. The small functions work directly on one record and read a missing or
 * non-finite number as 0, so a damaged entry does not spoil a sum. PartiesView::update calls them
 * for each party and keeps the results; filtered then selects from those rows. So update has to
 * run before filtered, with the same list, because a row refers to its party by index.
 */
#include "parties/core/party_rules.h"

#include "models/audit.h"
#include "parties/core/reports.h"
#include "payments/core/party_payments.h"
#include "search/record_search.h"

#include <cmath>

namespace kavlo::parties {

namespace {

// 24 × 60 × 60 seconds times 1,000,000 microseconds, the unit of the instants subtracted in
// lateSince.
constexpr qint64 kMicrosPerDay = 86'400'000'000LL;
constexpr qint64 kLateAfterDays = 30;

// An entry's date as a sortable local text: 5,000 accounts of 20 entries are compared as texts,
// and only the chosen date is read as a moment.
std::string dateKey(const Json& entry) {
    const auto d = entry.find("date");
    // No date gives an empty key, and the callers skip empty keys, so an undated entry is never
    // chosen as first or last.
    if (d == entry.end() || !d->is_string()) return {};
    return sortableDateKey(d->get_ref<const std::string&>());
}

std::optional<timetext::Instant> momentOf(const std::string& key) {
    if (key.empty()) return std::nullopt;
    return timetext::parseIso(QString::fromStdString(key));
}

bool isSettlement(const Json& entry) {
    const auto kind = entry.find("kind");
    return kind != entry.end() && kind->is_string() && kind->get_ref<const std::string&>() == "invoice_settlement";
}

const Json* transactionsOf(const Json& party) {
    const Json* list = json::field(party, "transactions");
    return list && list->is_array() ? list : nullptr;
}

// One NaN or infinite value would carry over into every sum it is added to, so it counts 0 here.
double finiteNumber(const Json& object, std::string_view key) {
    const double v = json::number(object, key);
    return std::isfinite(v) ? v : 0.0;
}

}  // namespace

// A settlement lowers the account but keeps its value in a field of its own, so the sign is turned
// here: a "settledAmount" of 80 reads as -80.
double statementAmount(const Json& entry) {
    if (!entry.is_object()) return 0;
    if (isSettlement(entry)) return -finiteNumber(entry, "settledAmount");
    return finiteNumber(entry, "amount");
}

double storedTotal(const Json& party, bool isSupplier) {
    return finiteNumber(party, isSupplier ? "debt" : "balance");
}

// The tests run row by row, so the first row passing any of them wins, even if a later row is the
// very same object. Empty ids and numbers are not compared, or two records lacking them would be
// taken for one.
std::optional<std::size_t> liveParty(const std::vector<Json>& parties, const Json& party) {
    const QString id = json::textForm(party, "id");
    const QString docNo = json::textForm(party, "docNo");
    for (std::size_t i = 0; i < parties.size(); ++i) {
        const Json& row = parties[i];
        if (Audit::isDeleted(row)) continue;
        if (&row == &party) return i;
        if (!id.isEmpty() && json::textForm(row, "id") == id) return i;
        if (!docNo.isEmpty() && json::textForm(row, "docNo") == docNo) return i;
    }
    return std::nullopt;
}

std::optional<timetext::Instant> lastPaymentAt(const Json& party, bool isSupplier) {
    const Json* list = transactionsOf(party);
    if (!list) return std::nullopt;
    std::string last;
    for (const Json& entry : *list) {
        if (!entry.is_object()) continue;
        // A settlement counts by its settled amount for customers only; for a supplier just the
        // stored "amount" decides.
        const double amount = isSupplier ? finiteNumber(entry, "amount") : statementAmount(entry);
        if (amount >= 0) continue;
        std::string at = dateKey(entry);
        // The keys have a fixed width, so comparing them as text orders them by time.
        if (!at.empty() && (last.empty() || at > last)) last = std::move(at);
    }
    return momentOf(last);
}

namespace {

// Takes the last payment as an argument so that PartiesView can pass the one it has already worked
// out and the entries are not walked twice. The oldest charge is looked up only for a customer who
// has never paid.
std::optional<qint64> lateSince(const Json& customer, std::optional<timetext::Instant> since, timetext::Instant now) {
    if (storedTotal(customer, false) <= 0) return std::nullopt;
    if (!since) {
        std::string first;
        if (const Json* list = transactionsOf(customer))
            for (const Json& entry : *list) {
                if (!entry.is_object() || finiteNumber(entry, "amount") <= 0) continue;
                std::string at = dateKey(entry);
                if (!at.empty() && (first.empty() || at < first)) first = std::move(at);
            }
        since = momentOf(first);
    }
    if (!since) return std::nullopt;
    // Part days are cut off, so 30 days and 23 hours give 30 and are not late yet, while 31 full
    // days give 31. A date in the future gives zero or less and is not late either.
    const qint64 days = (now.microsSinceEpoch - since->microsSinceEpoch) / kMicrosPerDay;  // cut toward zero
    if (days > kLateAfterDays) return days;
    return std::nullopt;
}

}  // namespace

std::optional<qint64> daysLate(const Json& customer, timetext::Instant now) {
    // Tested here as well as in lateSince, to spare the walk for the last payment when nothing is
    // owed.
    if (storedTotal(customer, false) <= 0) return std::nullopt;
    return lateSince(customer, lastPaymentAt(customer, false), now);
}

// Positive entries are new debt and are left out: -100, +40 and -20 give 120.
double paidTotal(const Json& supplier) {
    double paid = 0;
    if (const Json* list = transactionsOf(supplier))
        for (const Json& entry : *list) {
            if (!entry.is_object()) continue;
            const double amount = finiteNumber(entry, "amount");
            if (amount < 0) paid += -amount;
        }
    return paid;
}

std::vector<std::pair<QString, double>> paymentTotals(const Json* transactions) {
    std::vector<std::pair<QString, double>> totals = payments::PartyPayments::totalsByBox(transactions);
    // The null check belongs here too, because the loop below dereferences the pointer.
    if (!transactions || !transactions->is_array()) return totals;
    for (const Json& entry : *transactions) {
        if (!entry.is_object() || json::text(entry, "kind") != QLatin1String("invoice_settlement")) continue;
        const Json* box = json::field(entry, "box");
        if (!box || !box->is_string() || box->get<std::string>().empty()) continue;
        const QString key = json::qstr(box->get<std::string>());
        // statementAmount gives settlements as negative, while the box totals add up as positive
        // amounts.
        const double settled = std::abs(statementAmount(entry));
        auto at = std::find_if(totals.begin(), totals.end(), [&](const auto& t) { return t.first == key; });
        if (at == totals.end()) totals.emplace_back(key, settled);
        else at->second += settled;
    }
    return totals;
}

// An entry that went through a box shows the box label even if its note is empty, and the
// separator appears only when both are there.
QString entrySubtitle(const Json& entry, const QString& language, const std::vector<payments::BankAccount>& banks) {
    const QString note = json::textForm(entry, "note");
    const bool boxed = payments::PartyPayments::isPayment(entry) ||
                       (entry.is_object() && json::text(entry, "kind") == QLatin1String("invoice_settlement"));
    if (!boxed) return note;
    const QString label = payments::PaymentBoxes::label(json::text(entry, "box").trimmed(), language, banks);
    return note.isEmpty() ? label : label + QStringLiteral(" \u00B7 ") + note;
}

// ---- The list's rows ---------------------------------------------------------------------------------

void PartiesView::update(const std::vector<Json>& parties, quint64 version, timetext::Instant now) {
    // Days late move with the clock: a minute-old answer is still right to the day.
    const qint64 minute = now.microsSinceEpoch / 60'000'000LL;
    // The address and size catch a different list that comes with the same version number. day_
    // holds a minute number, so the rows are also rebuilt when the minute changes.
    if (valid_ && version_ == version && list_ == &parties && size_ == parties.size() && day_ == minute) return;
    valid_ = true;
    version_ = version;
    list_ = &parties;
    size_ = parties.size();
    day_ = minute;
    rows_.clear();
    rows_.reserve(parties.size());
    summary_ = {};
    summary_.count = parties.size();
    for (std::size_t i = 0; i < parties.size(); ++i) {
        const Json& party = parties[i];
        PartyRow row;
        row.index = i;
        row.total = storedTotal(party, isSupplier_);
        row.lastPayment = lastPaymentAt(party, isSupplier_);
        // Accounts below zero are not set off against the others: totals of 100 and -30 give 100.
        if (row.total > 0) summary_.positive += row.total;
        if (isSupplier_) {
            summary_.paid += paidTotal(party);
        } else {
            // Must follow the line that sets lastPayment, which is the starting point for the
            // days.
            row.daysLate = lateSince(party, row.lastPayment, now);
            if (row.daysLate) {
                summary_.overdue += row.total;
                ++summary_.overdueCount;
            }
        }
        rows_.push_back(row);
    }
}

// The pointers lead into rows_ and hold only until the next update that rebuilds it, so callers
// should not keep them.
std::vector<const PartyRow*> PartiesView::filtered(const std::vector<Json>& parties, const QString& query,
                                                   PartyFilter filter) const {
    std::vector<const PartyRow*> out;
    const bool searching = !query.trimmed().isEmpty();
    for (const PartyRow& row : rows_) {
        // The rows may come from an earlier, longer list, so an index past the end is skipped and
        // not read.
        if (row.index >= parties.size()) continue;
        if (searching && !RecordSearch::matches(parties[row.index], query)) continue;
        if (!isSupplier_) {
            if (filter == PartyFilter::owesMe && !(row.total > 0)) continue;
            if (filter == PartyFilter::iOwe && !(row.total < 0)) continue;
            if (filter == PartyFilter::overdue && !row.daysLate) continue;
        }
        out.push_back(&row);
    }
    return out;
}

}  // namespace kavlo::parties
