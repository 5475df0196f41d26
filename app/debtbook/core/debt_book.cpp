/*
 * Reads and changes account records in which the entry list and the stored balance hold the same
 * sum twice. addEntry, editEntry and deleteEntry therefore pair each change of the list with a
 * call to addToBalance for the same difference, and transfer is two addEntry calls. closeAccount
 * rewrites the list alone, because its closing entry stands for the sum of the entries it drops.
 * Readers pick entries through currencyOf and take balances as stored, without adding the entries
 * up again.
 */
#include "debtbook/core/debt_book.h"

#include "models/audit.h"
#include "utils/clock.h"

#include <algorithm>
#include <cmath>

namespace kavlo::debtbook::DebtBook {

namespace {

// Null stands for both a missing and a mistyped list. Readers use this form because it leaves the
// account as it is, while entriesList creates the field.
const Json* entriesField(const Json& account) {
    const Json* list = json::field(account, "transactions");
    return list && list->is_array() ? list : nullptr;
}

// A value that is not an array is replaced by an empty one. editEntry and deleteEntry call this
// after findEntry has found the id, so there the list is known to be an array.
Json& entriesList(Json& account) {
    Json& list = account["transactions"];
    if (!list.is_array()) list = Json::array();
    return list;
}

// Two empty optionals compare equal, which is how entries without a currency match a request for
// the base currency.
bool sameCurrency(const Currency& a, const Currency& b) { return a == b; }

// The only place a balance changes.
void addToBalance(Json& account, const Currency& currency, double delta) {
    // The base balance is kept as the plain double sum: 0.1 plus 0.2 is stored as
    // 0.30000000000000004 here, but as 0.3 in a named currency, which goes through round6.
    if (!currency) {
        account["balance"] = json::number(account, "balance") + delta;
        return;
    }
    const std::string key = currency->toStdString();
    const Json* stored = json::field(account, "balances");
    // Starts from a copy of the whole map so the other currencies survive when it is written back;
    // a missing or mistyped map starts empty.
    Json balances = stored && stored->is_object() ? *stored : Json::object();
    balances[key] = round6(json::number(balances, key) + delta);
    account["balances"] = std::move(balances);
}

// Gives the position of the first match, or -1. The position holds only until the list is next
// changed.
int findEntry(const Json& account, const QString& entryId) {
    const Json* list = entriesField(account);
    if (!list) return -1;
    const json::IdMatch id(entryId);
    for (std::size_t i = 0; i < list->size(); ++i)
        if (id((*list)[i])) return static_cast<int>(i);
    return -1;
}

// The sign is dropped because the statement names the direction in words. Halves round away from
// zero, so 12.5 and -12.5 both give "13".
QString wholeAmount(double value) { return QString::number(std::round(std::fabs(value)), 'f', 0); }

// A zone-less "yyyy-MM-dd[( |T)HH:mm[:ss[.f]]]" text as a number that orders like the moment it
// names (yyyyMMddHHmmss), read without a time-zone lookup; nothing for any other form.
std::optional<qint64> naiveKey(const std::string& s) {
    // Gives -1 when the range runs past the end or holds a non-digit, so the range checks below
    // also catch short and malformed texts.
    auto digits = [&](std::size_t at, std::size_t n) -> int {
        if (at + n > s.size()) return -1;
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return -1;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    const int y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2);
    // The order matters: s[4] and s[7] are read only after the day has parsed, which proves the
    // text has at least 10 characters.
    if (y < 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || s[4] != '-' || s[7] != '-') return std::nullopt;
    int h = 0, mi = 0, sec = 0;
    std::size_t end = 10;
    // A bare date keeps hour, minute and second at 0 and so orders as midnight.
    if (s.size() > 10) {
        if (s[10] != 'T' && s[10] != ' ') return std::nullopt;
        h = digits(11, 2);
        mi = digits(14, 2);
        if (h < 0 || h > 23 || mi < 0 || mi > 59 || s.size() < 16 || s[13] != ':') return std::nullopt;
        end = 16;
        if (s.size() > 16) {
            if (s[16] != ':') return std::nullopt;
            sec = digits(17, 2);
            if (sec < 0 || sec > 59) return std::nullopt;
            end = 19;
            if (s.size() > 19) {
                // The fraction must be digits but does not enter the key, which resolves to whole
                // seconds. A "Z" or an offset at this place ends the attempt, and lastMovement
                // then parses the text in full.
                if (s[19] != '.' && s[19] != ',') return std::nullopt;
                for (std::size_t i = 20; i < s.size(); ++i)
                    if (s[i] < '0' || s[i] > '9') return std::nullopt;
                end = s.size();
            }
        }
    }
    if (end != s.size()) return std::nullopt;
    // The checks above let through days such as 30 February; the calendar test rejects them.
    if (!QDate(y, mo, d).isValid()) return std::nullopt;
    // Two decimal digits per part: "2025-03-04 05:06" becomes 20250304050600. The value does not
    // fit 32 bits, so the year is widened before the first multiplication.
    return ((((qint64(y) * 100 + mo) * 100 + d) * 100 + h) * 100 + mi) * 100 + sec;
}

}  // namespace

double signedAmount(bool owesMe, double amount) { return owesMe ? std::fabs(amount) : -std::fabs(amount); }

double round6(double value) { return QString::number(value, 'f', 6).toDouble(); }

Currency currencyOf(const Json& entry) {
    const Json* c = json::field(entry, "currency");
    // The type test has to come first, since get_ref throws on a value that is not a string.
    if (!c || !c->is_string() || c->get_ref<const std::string&>().empty()) return std::nullopt;
    return QString::fromStdString(c->get_ref<const std::string&>());
}

bool isInvoiceEntry(const Json& entry) {
    const Json* v = json::field(entry, "invoiceId");
    // A null invoiceId counts as no invoice, but any other value, even 0 or an empty text, ties
    // the entry to one.
    return v && !v->is_null();
}

bool isDeleted(const Json& account) { return Audit::isDeleted(account); }

double balanceOf(const Json& account, const Currency& currency) {
    if (!currency) return json::number(account, "balance");
    const Json* balances = json::field(account, "balances");
    if (!balances || !balances->is_object()) return 0.0;
    return json::number(*balances, currency->toStdString());
}

// The first appearance fixes a currency's place: entries in USD, base, EUR with balances for EUR
// and GBP give base, USD, EUR, GBP. The base is listed even when the account has no entries.
std::vector<Currency> currenciesOf(const Json& account) {
    std::vector<Currency> out{std::nullopt};
    auto add = [&](const Currency& c) {
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    };
    if (const Json* list = entriesField(account)) {
        for (const Json& e : *list)
            if (e.is_object()) add(currencyOf(e));
    }
    const Json* balances = json::field(account, "balances");
    if (balances && balances->is_object()) {
        for (auto it = balances->begin(); it != balances->end(); ++it) add(QString::fromStdString(it.key()));
    }
    return out;
}

// These are copies, so writing to them does not reach the account; changes go by entry id through
// editEntry or deleteEntry.
std::vector<Json> entriesOf(const Json& account, const Currency& currency) {
    std::vector<Json> out;
    if (const Json* list = entriesField(account)) {
        for (const Json& e : *list)
            if (e.is_object() && sameCurrency(currencyOf(e), currency)) out.push_back(e);
    }
    // Newest first by the date text; entries of one date text keep the order they were added in.
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
        return json::text(a, "date") > json::text(b, "date");
    });
    return out;
}

// Uses the same filter as entriesOf, so the two agree in number, without the copying and sorting.
int entryCount(const Json& account, const Currency& currency) {
    int n = 0;
    if (const Json* list = entriesField(account)) {
        for (const Json& e : *list)
            if (e.is_object() && sameCurrency(currencyOf(e), currency)) ++n;
    }
    return n;
}

std::optional<timetext::Instant> lastMovement(const Json& account) {
    const Json* list = entriesField(account);
    if (!list) return std::nullopt;
    // Zone-less texts (what this program writes) order as their moments do, so only the latest of
    // them is turned into a moment; texts with a zone are read one by one.
    std::optional<qint64> bestKey;
    // Points into the account's own text, which works because the account is not changed during
    // the scan.
    const std::string* bestText = nullptr;
    std::optional<timetext::Instant> latest;
    for (const Json& e : *list) {
        if (!e.is_object()) continue;
        const Json* d = json::field(e, "date");
        if (!d || d->is_null()) continue;
        if (d->is_string()) {
            const std::string& text = d->get_ref<const std::string&>();
            if (const std::optional<qint64> key = naiveKey(text)) {
                if (!bestKey || *key > *bestKey) {
                    bestKey = key;
                    bestText = &text;
                }
                continue;
            }
        }
        // A date that is not a string, such as a number, is tried in its JSON text form.
        const QString text = d->is_string() ? QString::fromStdString(d->get_ref<const std::string&>())
                                            : QString::fromStdString(d->dump());
        if (const auto when = timetext::parseIso(text); when && (!latest || *when > *latest)) latest = when;
    }
    // The best zone-less text still has to be compared as a moment with the best of the dates that
    // were parsed one by one.
    if (bestText) {
        if (const auto when = timetext::parseIso(QString::fromStdString(*bestText)); when && (!latest || *when > *latest))
            latest = when;
    }
    return latest;
}

Totals totals(const std::vector<Json>& accounts, const Currency& currency) {
    Totals t;
    for (const Json& a : accounts) {
        if (!a.is_object() || isDeleted(a)) continue;
        // Accounts are not netted against each other: balances of 50 and -20 give owesMe 50 and
        // iOwe 20.
        const double b = balanceOf(a, currency);
        if (b > 0) t.owesMe += b;
        else if (b < 0) t.iOwe += -b;
    }
    return t;
}

QString statementText(const Json& account, const Currency& currency, const StatementLabels& labels) {
    QString out = json::text(account, "name") + u'\n';
    std::vector<Json> entries = entriesOf(account, currency);
    std::reverse(entries.begin(), entries.end());
    for (const Json& e : entries) {
        QString date = json::text(e, "date");
        if (date.size() >= 10) date = date.left(10);
        const double amount = json::number(e, "amount");
        QString line = date + QStringLiteral("  ") + (amount >= 0 ? labels.owesMe : labels.iOwe) + u' ' + wholeAmount(amount);
        const QString note = json::text(e, "note");
        if (!note.isEmpty()) line += QStringLiteral("  — ") + note;
        out += line + u'\n';
    }
    // The closing line shows the stored balance, not a sum of the lines above. A balance of -120
    // prints as 120 with the iOwe label, and zero takes the owesMe label.
    const double balance = balanceOf(account, currency);
    out += labels.balance + QStringLiteral(": ") + wholeAmount(balance) + u' ' + labels.currency + QStringLiteral(" (") +
           (balance >= 0 ? labels.owesMe : labels.iOwe) + QStringLiteral(")\n");
    return out;
}

std::size_t findOrCreate(RecordList& accounts, const QString& name, const QString& phone, const Clock* clock) {
    // Both sides are trimmed and lowercased, so " Sara" finds "sara". The first active match wins;
    // a deleted account of that name is passed over and a new one is made.
    const QString key = name.trimmed().toLower();
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const Json& a = std::as_const(accounts.rows)[i];
        if (!a.is_object() || isDeleted(a)) continue;
        if (json::text(a, "name").trimmed().toLower() != key) continue;
        // A phone already stored is kept; one made of spaces alone counts as missing.
        if (!phone.isEmpty() && json::text(a, "phone").trimmed().isEmpty()) accounts.rows[i]["phone"] = phone.toStdString();
        return i;
    }
    Json account = Json::object();
    account["name"] = name.trimmed().toStdString();
    account["phone"] = phone.toStdString();
    // Zero and an empty list agree from the start. "balances" is left out until addToBalance first
    // needs it.
    account["balance"] = 0.0;
    account["transactions"] = Json::array();
    Audit::ensureId(account, clock);
    accounts.rows.push_back(std::move(account));
    return accounts.size() - 1;
}

Json addEntry(Json& account, const Currency& currency, const QDateTime& date, const QString& note, bool owesMe,
              double amount, const QString& kind, const Json& extra, const Clock* clock) {
    const double value = signedAmount(owesMe, amount);
    Json entry = Json::object();
    entry["id"] = Audit::newId(clock).toStdString();
    entry["amount"] = value;
    entry["note"] = note.toStdString();
    entry["date"] = timetext::localIso(date).toStdString();
    entry["kind"] = kind.toStdString();
    if (currency) entry["currency"] = currency->toStdString();
    if (extra.is_object()) {
        // Extra fields are written last and replace fields of the same name. They must not carry
        // "amount" or "currency", because the balance below moves by the arguments.
        for (auto it = extra.begin(); it != extra.end(); ++it) entry[it.key()] = it.value();
    }
    // The list receives a copy, so later changes to the returned entry do not reach the account.
    entriesList(account).push_back(entry);
    addToBalance(account, currency, value);
    return entry;
}

std::optional<EntryRefusal> editEntry(Json& account, const QString& entryId, const QDateTime& date, const QString& note,
                                      bool owesMe, double amount) {
    const int at = findEntry(account, entryId);
    if (at < 0) return EntryRefusal::notFound;
    Json& entry = entriesList(account)[static_cast<std::size_t>(at)];
    if (isInvoiceEntry(entry)) return EntryRefusal::invoiceEntry;
    const double old = json::number(entry, "amount");
    const double value = signedAmount(owesMe, amount);
    // The old amount must be read before it is overwritten. Turning +100 into 40 owed by me gives
    // -40 - 100 = -140, which takes a balance of 100 to -40.
    addToBalance(account, currencyOf(entry), value - old);
    entry["amount"] = value;
    entry["note"] = note.toStdString();
    entry["date"] = timetext::localIso(date).toStdString();
    return std::nullopt;
}

std::optional<EntryRefusal> deleteEntry(Json& account, const QString& entryId) {
    const int at = findEntry(account, entryId);
    if (at < 0) return EntryRefusal::notFound;
    Json& list = entriesList(account);
    const Json& entry = list[static_cast<std::size_t>(at)];
    if (isInvoiceEntry(entry)) return EntryRefusal::invoiceEntry;
    // Amount and currency are read before the erase, after which this reference would no longer
    // name the removed entry. Deleting an entry of -30 adds 30 to the balance.
    addToBalance(account, currencyOf(entry), -json::number(entry, "amount"));
    list.erase(list.begin() + at);
    return std::nullopt;
}

void closeAccount(Json& account, const Currency& currency, const QString& note, const QDateTime& now, const Clock* clock) {
    const Json* list = entriesField(account);
    if (!list) return;
    Json kept = Json::array();
    double sum = 0;
    for (const Json& e : *list) {
        // Entries of +100 and -30 plus an invoice entry of +50 become the invoice entry and a
        // closing of +70, so the balance of 120 still fits. An earlier closing entry is summed
        // like the others, so closing again keeps the total.
        if (e.is_object() && sameCurrency(currencyOf(e), currency) && !isInvoiceEntry(e)) {
            sum += json::number(e, "amount");
            continue;
        }
        kept.push_back(e);
    }
    // The tolerance absorbs floating-point residue: 0.1 + 0.2 - 0.3 leaves about 5.6e-17, which
    // should not produce an entry.
    if (std::fabs(sum) > 1e-6) {
        Json closing = Json::object();
        closing["id"] = Audit::newId(clock).toStdString();
        closing["amount"] = round6(sum);
        closing["note"] = note.toStdString();
        closing["date"] = timetext::localIso(now).toStdString();
        closing["kind"] = "closing";
        if (currency) closing["currency"] = currency->toStdString();
        kept.push_back(std::move(closing));
    }
    // Replaced only after the loop, because list points at the array being replaced here.
    account["transactions"] = std::move(kept);
}

void transfer(Json& from, Json& to, const Currency& currency, double amount, const QDateTime& now, const Clock* clock) {
    // The double braces build an object with one pair; addEntry ignores an extra that is not an
    // object.
    const Json ref = {{"transferRef", Audit::newId(clock).toStdString()}};
    const QString kind = QStringLiteral("transfer");
    // The first call lowers one balance and the second raises the other by the same amount: 100
    // and 20 with a transfer of 30 become 70 and 50. Neither balance is checked beforehand, so
    // from may go below zero.
    addEntry(from, currency, now, QStringLiteral("→ ") + json::text(to, "name"), false, amount, kind, ref, clock);
    addEntry(to, currency, now, QStringLiteral("← ") + json::text(from, "name"), true, amount, kind, ref, clock);
}

}  // namespace kavlo::debtbook::DebtBook
