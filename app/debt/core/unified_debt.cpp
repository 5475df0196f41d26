/*
 * Ties each credit sale or purchase to an account, works out what is still open on it, and books
 * new payments against those open documents. computeEntries is the shared engine: it reads the
 * stored amounts, then spreads earlier account payments over the open documents in memory, without
 * changing a record. Its entries point into the callers' vectors, so those must not grow or move
 * while entries are in use. applyPayment starts from fresh entries, stores the shares in the
 * documents and the account, then lowers the balance; for sales it first stores the shares of
 * earlier payments as receipts.
 */
#include "debt/core/unified_debt.h"

#include "books/party_names.h"
#include "models/audit.h"
#include "store/store_error.h"
#include "payments/core/invoice_payments.h"
#include "payments/core/party_payments.h"
#include "utils/clock.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <cmath>

namespace kavlo::debt {

using payments::InvoicePayments;
using payments::PartyPayments;

namespace {

timetext::Instant nowFrom(const Clock* clock) { return clock ? clock->now() : SystemClock().now(); }

// A finite number as a double; anything else 0.
double num(const Json& object, std::string_view key) {
    const Json* v = json::field(object, key);
    if (!v || !v->is_number()) return 0;
    const double d = v->get<double>();
    return std::isfinite(d) ? d : 0;
}

using json::textForm;

// Worked out once in the local zone, so in New York this is 31 December 1969.
const QDate& epochDay() {
    static const QDate day = QDateTime::fromMSecsSinceEpoch(0).date();
    return day;
}

// A date-time text read as the engine reads it: unreadable is the epoch.
struct Moment {
    // Microseconds since the epoch.
    timetext::Instant at;
    // The local calendar day of the instant; whether a payment may reach a document is decided on
    // days, not times.
    QDate day;
    // A payment with an unreadable date is left out of the spreading, while a document with one
    // stays in and counts as the oldest.
    bool readable = false;
};

// Local midnight of a day when the day has no clock change (then every time of it is midnight plus
// its clock time); none on the days a clock change happens. Kept per day: reading a local time
// through the system's zone costs far more than the rest of a document.
std::optional<qint64> uniformMidnightMs(const QDate& day) {
    static QHash<qint64, std::optional<qint64>> days;
    const auto it = days.constFind(day.toJulianDay());
    // An empty optional is a kept answer too, so a day with a clock change is also tested just
    // once.
    if (it != days.constEnd()) return *it;
    const qint64 start = QDateTime(day, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    const qint64 next = QDateTime(day.addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    const QDateTime back = QDateTime::fromMSecsSinceEpoch(start, Qt::LocalTime);
    std::optional<qint64> out;
    // The length test drops days of 23 or 25 hours (82,800,000 or 90,000,000 ms); the read-back
    // test asks that midnight exists on that day at all.
    if (next - start == 86'400'000 && back.date() == day && back.time() == QTime(0, 0)) out = start;
    days.insert(day.toJulianDay(), out);
    return out;
}

// The stored shape "yyyy-MM-dd[(T| )HH:mm[:ss[(.|,)fraction]]]" without a zone, read without the
// regular expression and the zone lookup; none for anything else (read the full way then).
std::optional<Moment> quickMoment(std::string_view t) {
    // Gives -1 for a non-digit or a range past the end, so callers may ask without checking the
    // length: "2025-03-07T10:00:1" fails at its seconds.
    const auto digits = [&t](std::size_t at, std::size_t n) -> int {
        if (at + n > t.size()) return -1;
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (t[i] < '0' || t[i] > '9') return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    if (t.size() < 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    const int y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2);
    if (y < 0 || mo < 0 || d < 0) return std::nullopt;
    const QDate day(y, mo, d);
    if (!day.isValid()) return std::nullopt;
    int h = 0, mi = 0, sec = 0;
    qint64 micros = 0;
    std::size_t at = 10;
    if (at < t.size()) {
        // The length is tested before position 13 is read. Hours without minutes are refused here
        // and go to the full parser.
        if ((t[at] != 'T' && t[at] != ' ') || t.size() < 16 || t[13] != ':') return std::nullopt;
        h = digits(11, 2);
        mi = digits(14, 2);
        if (h < 0 || mi < 0) return std::nullopt;
        at = 16;
        if (at < t.size()) {
            if (t[at] != ':') return std::nullopt;
            sec = digits(17, 2);
            if (sec < 0) return std::nullopt;
            at = 19;
            if (at < t.size()) {
                if ((t[at] != '.' && t[at] != ',') || at + 1 >= t.size()) return std::nullopt;
                // Each digit is worth a tenth of the one before: ".25" gives 2 * 100000 + 5 *
                // 10000 = 250000 microseconds. After six digits the place is 0, so further ones
                // are still checked but add nothing.
                int place = 100000;
                for (std::size_t i = at + 1; i < t.size(); ++i) {
                    if (t[i] < '0' || t[i] > '9') return std::nullopt;
                    if (place > 0) micros += (t[i] - '0') * place;
                    place /= 10;
                }
            }
        }
    }
    if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
    const std::optional<qint64> midnight = uniformMidnightMs(day);
    if (!midnight) return std::nullopt;
    // Adding clock time to midnight holds only because uniformMidnightMs refused days with a clock
    // change; 10:00:00 is 36,000,000 ms after it.
    const qint64 ms = *midnight + (h * 3600 + mi * 60 + sec) * 1000LL;
    return Moment{timetext::Instant{ms * 1000 + micros}, day, true};
}

// Tries the quick reading first and the full parser second. There the day comes from the instant
// in local time, not from the written digits, so a text with a zone may land on a neighbouring
// day.
Moment momentOf(const Json* value) {
    if (!value || !value->is_string()) return {timetext::Instant{0}, epochDay(), false};
    const std::string& raw = value->get_ref<const std::string&>();
    if (std::optional<Moment> quick = quickMoment(raw)) return *quick;
    const QString text = QString::fromStdString(raw);
    const std::optional<timetext::Instant> at = timetext::parseIso(text);
    if (!at) return {timetext::Instant{0}, epochDay(), false};
    return {*at, at->toLocal().date(), true};
}

QDate dayOf(const QDateTime& when) { return when.toLocalTime().date(); }

// Oldest first, then by name. The spreading of earlier payments and applyPayment both sort with
// this, so they settle documents in the same order; with a stable sort, full ties keep the list's
// order.
bool entryBefore(const DebtEntry* a, const DebtEntry* b) {
    if (a->date != b->date) return a->date < b->date;
    return a->name < b->name;
}

// A "docNo" counts only as non-empty text. Of the other fields the first that is not null wins,
// even when its text is empty.
QString docName(const Json& doc) {
    const Json* docNo = json::field(doc, "docNo");
    if (docNo && docNo->is_string() && !docNo->get_ref<const std::string&>().empty()) return textForm(docNo);
    for (const char* key : {"invoiceName", "invoiceSerial", "supplier"}) {
        const Json* v = json::field(doc, key);
        if (v && !v->is_null()) return textForm(v);
    }
    return {};
}

// Returns one entry per active credit document, in the order of docs. A document with nothing open
// stays in with due 0, and one that no account claims stays in with a null party.
std::vector<DebtEntry> computeEntries(bool isSupplier, std::vector<Json>& parties, std::vector<Json>& docs) {
    // 1. Lookups over the active parties.
    QHash<QString, Json*> byId;
    // Document id to the account whose transactions name it. insert replaces, so when two accounts
    // name one document the later in the list wins.
    QHash<QString, Json*> byDoc;
    // Sum of return credits per source sale, gathered over all active accounts.
    QHash<QString, double> returnCredits;
    const char* docKey = isSupplier ? "purchaseId" : "invoiceId";
    for (Json& party : parties) {
        if (!party.is_object() || !UnifiedDebt::active(party)) continue;
        if (const QString id = json::idOf(party); !id.isEmpty()) byId.insert(id, &party);
        const Json* txs = json::field(party, "transactions");
        if (!txs || !txs->is_array()) continue;
        for (const Json& tx : *txs) {
            if (!tx.is_object()) continue;
            const QString ref = textForm(tx, docKey);
            if (!ref.isEmpty()) byDoc.insert(ref, &party);
            if (!isSupplier && json::text(tx, "kind") == QLatin1String("seller_return_credit")) {
                const QString src = textForm(tx, "srcInvoiceId");
                // The sign is turned: a stored -30 adds a credit of 30, which later brings a
                // remaining 100 down to 70.
                if (!src.isEmpty()) returnCredits[src] += -num(tx, "amount");
            }
        }
    }
    // By name key, only needed for purchases that name no supplier id.
    QHash<QString, std::vector<Json*>> byName;
    // Keeps every supplier under a name, not just one, so that a shared name can be told from a
    // unique one.
    if (isSupplier) {
        for (Json& party : parties) {
            if (!party.is_object() || !UnifiedDebt::active(party)) continue;
            byName[UnifiedDebt::nameKey(json::text(party, "name"))].push_back(&party);
        }
    }

    // 2-6. The credit documents with their parties, open amounts and dates.
    std::vector<DebtEntry> out;
    for (Json& doc : docs) {
        if (!doc.is_object() || !UnifiedDebt::active(doc)) continue;
        const QString status = isSupplier ? json::text(doc, "status") : InvoicePayments::statusOf(doc);
        const QString partyId = textForm(doc, isSupplier ? "supplierId" : "customerId");
        bool paidSale = false;
        if (isSupplier) {
            if (status != QLatin1String("received") || !json::boolean(doc, "onCredit")) continue;
        } else if (status == QLatin1String("paid")) {
            // A paid sale matters only when it names a customer. The flag allows the lookup below
            // to fall back on that customer id, which an open sale does not get.
            if (partyId.isEmpty()) continue;
            paidSale = true;
        } else if (status != QLatin1String("debt") && status != QLatin1String("partial")) {
            continue;
        }
        const QString docId = textForm(doc, "id");

        Json* party = nullptr;
        // A supplier id on the purchase settles the matter alone: if no active supplier has it,
        // the party stays null and neither the transactions nor the name is tried.
        if (isSupplier && !partyId.isEmpty()) {
            party = byId.value(partyId, nullptr);
        } else {
            party = docId.isEmpty() ? nullptr : byDoc.value(docId, nullptr);
            if (!party && paidSale) party = byId.value(partyId, nullptr);
            if (!party && isSupplier) {
                const auto it = byName.constFind(UnifiedDebt::nameKey(json::text(doc, "supplier")));
                // Only a unique name ties a purchase to a supplier; with two active suppliers of
                // that name the party stays null.
                if (it != byName.constEnd() && it->size() == 1) party = it->front();
            }
        }

        // A purchase of 500 with 200 allocated has 300 open; a sale takes its remaining amount
        // less the credits for returns.
        double open = isSupplier ? num(doc, "total") - num(doc, "debtAllocated")
                                 : InvoicePayments::remainingOf(doc) - returnCredits.value(docId, 0.0);
        // Credits above the remaining amount leave the document closed; a negative due would
        // otherwise count against the others in later sums.
        if (open < 0) open = 0;

        const Json* dateValue = json::field(doc, "date");
        if (isSupplier) {
            // A purchase is dated by its receipt when that field is filled, because this date
            // decides which payments may reach it.
            const Json* received = json::field(doc, "receivedDate");
            if (received && !received->is_null()) dateValue = received;
        }
        const Moment when = momentOf(dateValue);

        DebtEntry entry;
        entry.doc = &doc;
        entry.party = party;
        entry.date = when.at;
        entry.day = when.day;
        entry.name = docName(doc);
        entry.due = open;
        out.push_back(std::move(entry));
    }

    // 7. Earlier account payments, oldest first, against each party's open documents.
    QHash<Json*, std::vector<DebtEntry*>> groups;
    // Pointers into out are taken only now that it is complete, since a push_back could move the
    // entries.
    for (DebtEntry& e : out) {
        if (e.party && e.due > 0) groups[e.party].push_back(&e);
    }
    // The hash gives the groups in no fixed order, which does not matter: each entry and each
    // payment belongs to one account.
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        std::vector<DebtEntry*>& open = group.value();
        std::stable_sort(open.begin(), open.end(), entryBefore);

        struct Payment {
            Json* tx;
            Moment when;
        };
        std::vector<Payment> payments;
        Json* txs = group.key()->contains("transactions") ? &(*group.key())["transactions"] : nullptr;
        if (!txs || !txs->is_array()) continue;
        for (Json& tx : *txs) {
            if (!tx.is_object() || json::text(tx, "kind") != QLatin1String("payment")) continue;
            const Json* amount = json::field(tx, "amount");
            // Payments are stored as negative amounts; anything else under this kind is passed
            // over.
            if (!amount || !amount->is_number() || !(amount->get<double>() < 0)) continue;
            // applyPayment marks its payments "debtDistributed" because their shares are already
            // in the documents; spreading them again would count the money twice.
            if (json::boolean(tx, "historyOnly") || json::boolean(tx, "debtDistributed")) continue;
            payments.push_back({&tx, momentOf(json::field(tx, "date"))});
        }
        std::stable_sort(payments.begin(), payments.end(),
                         [](const Payment& a, const Payment& b) { return a.when.at < b.when.at; });

        // Shared by all payments of the account, so each goes on where the last one stopped. With
        // 60 and 50 open, a payment of 80 closes the first and leaves 30; the next of 20 leaves
        // 10.
        std::size_t cursor = 0;
        for (const Payment& p : payments) {
            if (!p.when.readable) continue;
            // The part already stored as receipts on invoices is taken off, since the documents'
            // remaining amounts reflect it.
            double available = std::abs(num(*p.tx, "amount")) - num(*p.tx, "debtAppliedToInvoices");
            while (cursor < open.size() && available > UnifiedDebt::kPassTolerance) {
                DebtEntry& e = *open[cursor];
                // Documents are in date order, so no later one can be due for this payment either.
                // The cursor stays, so a newer payment can still reach this document; one of the
                // same day counts.
                if (e.day > p.when.day) break;
                const double share = std::min(available, e.due);
                if (!isSupplier) {
                    const QString id = textForm(*p.tx, "id");
                    // The target is the receipt's whole amount on this sale, not the new share: 30
                    // already stored and a share of 20 make 50. materializePriorReceipts can then
                    // add only the difference.
                    const double already = id.isEmpty() ? 0.0 : InvoicePayments::priorPartyAmount(*e.doc, id);
                    e.receipts.push_back({p.tx, share + already});
                }
                e.paid += share;
                e.due -= share;
                // The share is the smaller of the two amounts, so either this document closes and
                // the cursor moves, or the payment is used up and the loop ends.
                if (e.due < UnifiedDebt::kPassTolerance) ++cursor;
                available -= share;
            }
        }
    }
    return out;
}

}  // namespace

// What the document itself records plus the share given in memory: 200 allocated and 50 from
// earlier payments show as 250.
double DebtEntry::paidAmount(bool isSupplier) const {
    if (!doc) return paid;
    return (isSupplier ? num(*doc, "debtAllocated") : InvoicePayments::paidOf(*doc)) + paid;
}

QString UnifiedDebt::nameKey(const QString& name) { return books::PartyNames::key(name); }

std::vector<std::size_t> UnifiedDebt::matchIndexes(const QString& name, const std::vector<Json>& parties) {
    std::vector<std::size_t> out;
    const QString key = nameKey(name);
    // A name with an empty key matches nothing, rather than other parties whose key is empty too.
    if (key.isEmpty()) return out;
    for (std::size_t i = 0; i < parties.size(); ++i) {
        const Json& p = parties[i];
        // The name first: most rows differ by it, and a missing "status" costs a walk of every member.
        if (p.is_object() && books::PartyNames::keyOf(p) == key && books::PartyNames::activeStored(p)) out.push_back(i);
    }
    return out;
}

// The pointers go into parties and hold until it grows; createParty compares them by address.
std::vector<const Json*> UnifiedDebt::matches(const QString& name, const std::vector<Json>& parties) {
    std::vector<const Json*> out;
    for (std::size_t i : matchIndexes(name, parties)) out.push_back(&parties[i]);
    return out;
}

// Any status other than these two words counts as active.
bool UnifiedDebt::active(const Json& record) {
    const QString status = json::text(record, "status");
    return status != QLatin1String("deleted") && status != QLatin1String("trashed");
}

double UnifiedDebt::balance(const Json& party) {
    const Json* b = json::field(party, "balance");
    // The presence of "balance" decides, not its value: one that is not a number gives 0 and does
    // not fall back to "debt".
    if (b) return num(party, "balance");
    return num(party, "debt");
}

double UnifiedDebt::total(const std::vector<Json>& parties) {
    double sum = 0;
    for (const Json& p : parties) {
        if (!p.is_object() || !active(p)) continue;
        // An account in credit does not offset the others: balances of 100 and -30 add up to 100.
        sum += std::max(0.0, balance(p));
    }
    return sum;
}

QString UnifiedDebt::dueFor(const Json* party, const Clock* clock) {
    const QString term = party ? json::text(*party, "debtTerm") : QString();
    // "month" means the end of the month in which this is called: on 10 February 2025 it gives
    // 2025-02-28.
    if (term == QLatin1String("month")) {
        const QDate today = nowFrom(clock).toLocal().date();
        return timetext::isoDate(QDate(today.year(), today.month(), today.daysInMonth()));
    }
    // A readable date is handed back as written, not reformatted; any other word gives an empty
    // text.
    if (!term.isEmpty() && timetext::parseIso(term)) return term;
    return {};
}

std::vector<DebtEntry> UnifiedDebt::entriesToRead(bool isSupplier, const std::vector<Json>& parties,
                                                 const std::vector<Json>& docs) {
    // computeEntries only reads; the pointers it hands back are typed for the callers that change
    // records through them, which this one does not.
    return computeEntries(isSupplier, const_cast<std::vector<Json>&>(parties), const_cast<std::vector<Json>&>(docs));
}

// Returns indexes into docs. The party must be an element of parties, not a copy, because entries
// are matched to it by address.
std::vector<std::size_t> UnifiedDebt::docsOf(bool isSupplier, const std::vector<Json>& parties,
                                             const std::vector<Json>& docs, const Json& party) {
    // A document can only be tied to the party through the documents its own entries name, its id
    // on the document, or (a purchase naming no supplier id) its name. Those few are handed to the
    // engine with every party, so which party wins a document named by two stays the engine's call.
    const char* refField = isSupplier ? "purchaseId" : "invoiceId";
    QSet<QString> named;
    if (const Json* txs = json::field(party, "transactions"); txs && txs->is_array()) {
        for (const Json& tx : *txs) {
            if (!tx.is_object()) continue;
            const QString ref = textForm(tx, refField);
            if (!ref.isEmpty()) named.insert(ref);
        }
    }
    const QString partyId = json::idOf(party);
    const QString partyName = isSupplier ? UnifiedDebt::nameKey(json::text(party, "name")) : QString();
    std::vector<std::size_t> candidates;
    // Runs in step with candidates, so a position in one is the same position in the other.
    std::vector<Json> copies;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        const Json& doc = docs[i];
        if (!doc.is_object()) continue;
        const QString docParty = textForm(doc, isSupplier ? "supplierId" : "customerId");
        // This is a wide net only: a document let in here by its customer id can still go to
        // another account, and the engine's answer below decides.
        bool maybe = !partyId.isEmpty() && docParty == partyId;
        if (!maybe && !named.isEmpty()) {
            const QString docId = textForm(doc, "id");
            maybe = !docId.isEmpty() && named.contains(docId);
        }
        if (!maybe && isSupplier && docParty.isEmpty())
            maybe = UnifiedDebt::nameKey(json::text(doc, "supplier")) == partyName;
        if (!maybe) continue;
        candidates.push_back(i);
        copies.push_back(doc);
    }
    std::vector<std::size_t> out;
    if (candidates.empty()) return out;
    // The entry's distance from the start of copies gives its place in candidates: with candidates
    // 3 and 8, an entry for the second copy yields 8.
    for (const DebtEntry& entry : entriesToRead(isSupplier, parties, copies))
        if (entry.party == &party) out.push_back(candidates[static_cast<std::size_t>(entry.doc - copies.data())]);
    return out;
}

std::vector<DebtEntry> UnifiedDebt::entries(bool isSupplier, std::vector<Json>& parties, std::vector<Json>& docs) {
    return computeEntries(isSupplier, parties, docs);
}

// Keeps one result per side and returns a copy of it, whose pointers still lead into the caller's
// lists. The caller must raise the version after changing a record in place, since neither
// addresses nor sizes show that.
std::vector<DebtEntry> DebtEntryCache::entries(bool isSupplier, std::vector<Json>& parties, std::vector<Json>& docs,
                                               quint64 version) {
    Slot& slot = isSupplier ? suppliers_ : customers_;
    // The data addresses are compared as well as the vectors' own, because a reallocation leaves
    // the kept pointers dangling while the vector stays where it was.
    const std::array<const void*, 4> identity{&parties, &docs, parties.data(), docs.data()};
    const std::array<std::size_t, 2> sizes{parties.size(), docs.size()};
    if (slot.valid && slot.version == version && slot.identity == identity && slot.sizes == sizes) return slot.result;
    slot.result = computeEntries(isSupplier, parties, docs);
    slot.valid = true;
    slot.version = version;
    slot.identity = identity;
    slot.sizes = sizes;
    return slot.result;
}

// Also drops the kept pointers into the lists, so the next call computes afresh.
void DebtEntryCache::clear() {
    customers_ = Slot{};
    suppliers_ = Slot{};
}

// Whole days are compared, so a payment at 09:00 may settle an invoice made at 15:00 the same day.
bool UnifiedDebt::payableOn(const DebtEntry& entry, const QDateTime& when) { return !(entry.day > dayOf(when)); }

// Stores the shares that computeEntries gave to earlier payments as receipts on the sale, so that
// the record agrees with the entry's due.
void UnifiedDebt::materializePriorReceipts(DebtEntry& entry, const Clock* clock) {
    if (!entry.party || !entry.doc) return;
    for (const DebtReceipt& r : entry.receipts) {
        Json& receipt = *r.receipt;
        // The id links the stored receipt to the payment and is how priorPartyAmount finds it
        // again, so the payment must have one first.
        const QString id = Audit::ensureId(receipt, clock);
        const double before = InvoicePayments::priorPartyAmount(*entry.doc, id);
        const double left = std::abs(num(receipt, "amount")) - num(receipt, "debtAppliedToInvoices");
        // With a target of 50, 30 already stored and 25 left on the payment, 20 is added. Once the
        // target is reached the difference is 0 and nothing more is stored.
        const double amount = std::min(r.target - before, left);
        if (!(amount > kRecordTolerance)) continue;
        InvoicePayments::AddOptions options;
        options.date = timetext::parseIso(json::text(receipt, "date"));
        options.note = json::text(receipt, "note");
        options.priorPartyReceiptId = id;
        options.clock = clock;
        InvoicePayments::add(*entry.doc, json::text(receipt, "box"), amount, options);
        // Read again so that the payment's counter grows by what the sale gained, whatever figure
        // was asked for.
        const double after = InvoicePayments::priorPartyAmount(*entry.doc, id);
        receipt["debtAppliedToInvoices"] = num(receipt, "debtAppliedToInvoices") + (after - before);
    }
    // The targets are used up, so a second call on this entry does nothing.
    entry.receipts.clear();
}

// Both refusals come before the first write, so a refused payment leaves the records unchanged.
// The party must be an element of parties, as entries are matched by address.
void UnifiedDebt::applyPayment(bool isSupplier, std::vector<Json>& parties, std::vector<Json>& docs, Json& party,
                               double amount, const QString& box, const QDateTime& date, const QString& note,
                               const DebtActor& actor) {
    const double owed = balance(party);
    const Json* txs = json::field(party, "transactions");
    // A stored "transactions" that is not a list is left as it is rather than replaced.
    const bool txsUsable = !txs || txs->is_null() || txs->is_array();
    if (!std::isfinite(amount) || !(amount > 0) || aboveBalance(amount, owed) || box.trimmed().isEmpty() ||
        !party.is_object() || !active(party) || !txsUsable) {
        throw StateError(StateRefusal::invalidPayment, "invalid payment");
    }

    std::vector<DebtEntry> all = computeEntries(isSupplier, parties, docs);
    // Points into all, which must stay untouched until the payment is booked.
    std::vector<DebtEntry*> kept;
    for (DebtEntry& e : all) {
        if (e.party == &party && e.due > 0) kept.push_back(&e);
    }
    std::stable_sort(kept.begin(), kept.end(), entryBefore);

    // The open amount of documents dated after the payment's day, which this payment cannot
    // settle.
    double later = 0;
    for (const DebtEntry* e : kept) {
        if (!payableOn(*e, date)) later += e->due;
    }
    // With 100 owed and 40 of it on newer documents, a payment may be at most 60, give or take the
    // tolerance.
    if (amount > std::max(0.0, owed - later) + kRecordTolerance) throw StateError(StateRefusal::paymentPredatesDebt, "payment predates debt");

    // The sale loop walks this list and the new entries are appended to it, so it must exist
    // first. txs is not used after this.
    if (!txs || txs->is_null()) party["transactions"] = Json::array();
    const timetext::Instant at = timetext::Instant::fromDateTime(date);
    const QDate payDay = dayOf(date);

    double remaining = amount;
    for (DebtEntry* e : kept) {
        if (remaining < kRecordTolerance) break;
        if (e->day > payDay) continue;
        const double share = std::min(remaining, e->due);
        // A purchase just counts its share; the account itself gets one payment entry for the full
        // amount further down.
        if (isSupplier) {
            (*e->doc)["debtAllocated"] = num(*e->doc, "debtAllocated") + share;
        } else {
            const QString saleId = textForm(*e->doc, "id");
            Json* debtTx = nullptr;
            if (!saleId.isEmpty()) {
                for (Json& tx : party["transactions"]) {
                    if (tx.is_object() && textForm(tx, "invoiceId") == saleId) {
                        debtTx = &tx;
                        break;
                    }
                }
            }
            // A sale without a transaction on the account takes no share. The money stays in
            // remaining and goes to the next document or onto the account.
            if (!debtTx) continue;
            // Earlier payments go in before the new one: the share was cut from a due that already
            // counts them.
            materializePriorReceipts(*e, actor.clock);
            InvoicePayments::AddOptions options;
            options.date = at;
            options.note = note;
            options.clock = actor.clock;
            // The same share goes to both sides of the books: as a receipt on the sale and off the
            // account's transaction for it, which stops at 0.
            InvoicePayments::add(*e->doc, box, share, options);
            (*debtTx)["amount"] = std::max(0.0, num(*debtTx, "amount") - share);
        }
        remaining -= share;
    }

    // Appending waits until the loop is done, because receipts in the entries point into this list
    // and growth could move its elements.
    Json& list = party["transactions"];
    // If a customer pays 100 and sales take 70, the payment entry is 30 and the settlement below
    // 70. A supplier's entry holds the full 100.
    const double onAccount = isSupplier ? amount : remaining;
    if (onAccount > kRecordTolerance) {
        Json payment = PartyPayments::newPayment(box, at, note, onAccount, actor.staff);
        // Keeps computeEntries from spreading this payment over the documents at the next reading.
        payment["debtDistributed"] = true;
        list.push_back(std::move(payment));
    }
    // Records what went straight to sales. Its "amount" is 0, as the sales' own transactions were
    // already lowered; the figure is kept in "settledAmount".
    if (!isSupplier && amount - remaining > kRecordTolerance) {
        Json settlement = Json::object();
        settlement["kind"] = "invoice_settlement";
        settlement["amount"] = 0.0;
        settlement["settledAmount"] = amount - remaining;
        settlement["date"] = json::str(timetext::localIso(at));
        settlement["note"] = json::str(note);
        settlement["box"] = json::str(box);
        list.push_back(std::move(settlement));
    }
    // Uses the balance read at the start. The floor of 0 catches a payment that lies above it by a
    // rounding difference.
    party[isSupplier ? "debt" : "balance"] = std::max(0.0, owed - amount);
}

// Adds an account to one side, either new or as the counterpart of existing, a record on the other
// side. Returns its index, as the push may move the vector.
std::size_t UnifiedDebt::createParty(std::vector<Json>& customers, std::vector<Json>& suppliers, bool isSupplier,
                                     const QString& name, const QString& phone, Json* existing, const Clock* clock) {
    std::vector<Json>& own = isSupplier ? suppliers : customers;
    const std::vector<Json>& other = isSupplier ? customers : suppliers;
    // A name with an empty key is refused with the same error as a taken one.
    if (nameKey(name).isEmpty() || !matchIndexes(name, own).empty()) throw StateError(StateRefusal::duplicateParty, "duplicate party");
    const std::vector<const Json*> otherMatches = matches(name, other);
    if (!existing) {
        // A namesake on the other side must be passed in as existing; the record given must be one
        // of those matches, by address.
        if (!otherMatches.empty()) throw StateError(StateRefusal::duplicateParty, "duplicate party");
    } else if (std::find(otherMatches.begin(), otherMatches.end(), existing) == otherMatches.end()) {
        throw StateError(StateRefusal::duplicateParty, "duplicate party");
    }

    const QString existingPhone = existing ? json::text(*existing, "phone").trimmed() : QString();
    const QString givenPhone = phone.trimmed();
    // The phone on the existing record wins; the given one only fills a gap.
    QString newPhone = existingPhone.isEmpty() ? givenPhone : existingPhone;
    // Also true when there is no existing record, so a new party's phone is checked as well. The
    // check precedes every write, so a bad number leaves existing unchanged.
    const bool phoneForExisting = existingPhone.isEmpty() && !givenPhone.isEmpty();
    if (phoneForExisting && !dialNumber(givenPhone)) throw FormatError("Invalid contact number");

    Json party = Json::object();
    if (existing) {
        if (phoneForExisting) (*existing)["phone"] = json::str(givenPhone);
        // Both records share one id, which is created on the existing record if it has none.
        party["id"] = json::str(Audit::ensureId(*existing, clock));
        party["name"] = json::str(json::text(*existing, "name"));
    } else {
        party["id"] = json::str(Audit::newId(clock));
        party["name"] = json::str(name.simplified());
    }
    party["phone"] = json::str(newPhone);
    party[isSupplier ? "debt" : "balance"] = 0.0;
    party["transactions"] = Json::array();
    party["createdAt"] = json::str(timetext::localIso(nowFrom(clock)));
    own.push_back(std::move(party));
    return own.size() - 1;
}

std::optional<QString> UnifiedDebt::dialNumber(const QString& phone) {
    QString cleaned;
    for (const QChar ch : phone.trimmed()) {
        const char16_t c = ch.unicode();
        // Arabic-Indic and Persian digits become Western ones by their distance from zero: U+0665
        // gives '5'.
        if (c >= 0x0660 && c <= 0x0669) {
            cleaned.append(QChar(u'0' + (c - 0x0660)));
        } else if (c >= 0x06F0 && c <= 0x06F9) {
            cleaned.append(QChar(u'0' + (c - 0x06F0)));
        } else if (ch.isSpace() || c == u'(' || c == u')' || c == u'.' || c == u'-') {
            continue;
        } else {
            // Letters and other signs are kept on purpose, so that the pattern below refuses the
            // number instead of dialling a shortened one.
            cleaned.append(ch);
        }
    }
    // An optional leading plus and 3 to 15 digits: "(050) 123-4567" passes as "0501234567", while
    // a plus in the middle fails.
    static const QRegularExpression dialable(QStringLiteral("^\\+?[0-9]{3,15}$"));
    if (!dialable.match(cleaned).hasMatch()) return std::nullopt;
    return cleaned;
}

}  // namespace kavlo::debt
