/*
 * Builds a readable picture of one side's debts, with its accounts, documents, totals and search
 * texts, and keeps it until the lists change. side() does the building; openInvoices and
 * matchingAccounts then filter the result by the words of a query and return indexes into it. The
 * picture holds pointers into the lists it was built from, so it may be used only while those
 * vectors stay in place and unchanged. The free functions give a record its key, write amounts as
 * text, and work out due days and account movements.
 */
#include "debt/core/debt_book_view.h"

#include "search/record_search.h"
#include "utils/time_text.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

namespace kavlo::debt {

namespace {

// The text form of a field as the key's digest reads it ("" when absent).
QString keyPart(const Json& record, std::string_view field) { return json::textForm(record, field); }

// A number as a decimal text the way the search reads amounts: 150 -> "150.0", 12.5 -> "12.5".
QString decimalText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0.0");
    // 15 digits hide binary noise: 0.1 + 0.2 gives "0.3" and not "0.30000000000000004".
    QString text = QString::number(value, 'g', 15);
    // A value in exponent form, such as "1e+15", is left alone, since ".0" after the exponent
    // would not be a number.
    if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
    return text;
}

QString normalized(const QString& text) { return RecordSearch::normalize(text); }

}  // namespace

// The id wins, then the document number. A record with neither is known by a digest of its
// content, so editing one of those fields gives it another key, and two records alike in all of
// them share one.
QString recordKey(const Json& record) {
    const QString id = json::textForm(record, "id");
    if (!id.isEmpty()) return id;
    const QString docNo = json::textForm(record, "docNo");
    if (!docNo.isEmpty()) return docNo;
    // The order is part of the digest; moving, adding or dropping a field changes the key of every
    // record without id and number.
    static constexpr std::string_view fields[] = {"name", "phone", "date", "createdAt", "note", "amount", "invoiceSerial"};
    QStringList parts;
    // An absent field still takes its place as an empty part, so the same text in "name" and in
    // "phone" gives different digests.
    for (std::string_view f : fields) parts << keyPart(record, f);
    const QByteArray digest = QCryptographicHash::hash(parts.join(u'|').toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

QString moneyText(double value, const QString& currency) {
    if (!std::isfinite(value)) value = 0;
    // Rounded to the cent first, so 0.999 reads 1 and -0.001 reads 0.
    const double cents = std::round(std::abs(value) * 100.0);
    const bool negative = value < 0 && cents > 0;
    // Working in whole cents keeps the two parts consistent. For -1234.5 there are 123450 cents,
    // so whole is 1234, fraction is 50 and the text becomes "-1,234.5".
    const double whole = std::floor(cents / 100.0);
    const int fraction = static_cast<int>(cents - whole * 100.0);
    QString digits = QString::number(whole, 'f', 0);
    QString grouped;
    for (int i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: in 1234567
        // before the 2 (six left) and before the 5 (three left), giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += u',';
        grouped += digits[i];
    }
    QString text = negative ? QStringLiteral("-") + grouped : grouped;
    if (fraction > 0) {
        // Padded to two places so that 5 cents read ".05"; without it they would read as ".5",
        // which is 50 cents.
        QString decimals = QStringLiteral("%1").arg(fraction, 2, 10, QChar(u'0'));
        if (decimals.endsWith(u'0')) decimals.chop(1);
        text += u'.' + decimals;
    }
    return text + u' ' + currency;
}

std::optional<QDate> dueDayOf(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    const std::optional<timetext::Instant> at = timetext::parseIso(text.trimmed());
    if (!at) return std::nullopt;
    // The day is the local one: 23:30 UTC already belongs to the next day in a zone two hours
    // ahead.
    return at->toLocal().date();
}

DueState dueStateOf(double open, const Json& doc, const QDate& today) {
    // Tested before the date, so a settled document is not called overdue, however old its due
    // day.
    if (open <= 0) return {DueState::paid, {}};
    const std::optional<QDate> day = dueDayOf(json::textForm(doc, "debtDueDate"));
    if (!day) return {DueState::none, {}};
    if (*day < today) return {DueState::overdue, *day};
    if (*day == today) return {DueState::today, *day};
    return {DueState::later, *day};
}

// The movements point into the party's own transactions, so the party must outlive them and stay
// unchanged.
std::vector<Movement> movementsOf(const Json& party) {
    std::vector<Movement> out;
    const Json* list = json::field(party, "transactions");
    if (!list || !list->is_array()) return out;
    for (const Json& tx : *list) {
        if (!tx.is_object()) continue;
        Movement m;
        m.record = &tx;
        m.settlement = json::text(tx, "kind") == QLatin1String("invoice_settlement");
        const std::optional<double> amount = json::numberOpt(tx, m.settlement ? "settledAmount" : "amount");
        const double a = amount && std::isfinite(*amount) ? *amount : 0;
        // A settlement lowers the account, so a settledAmount of 40 is shown as -40. A missing or
        // non-finite amount becomes 0 and the movement is still listed.
        m.amount = m.settlement ? -a : a;
        m.note = json::text(tx, "note").trimmed();
        const std::optional<QDate> day = dueDayOf(json::textForm(tx, "date"));
        m.day = day ? day->toString(QStringLiteral("yyyy-MM-dd")) : QString();
        m.key = recordKey(tx);
        out.push_back(std::move(m));
    }
    // Newest first, comparing the stored date texts, which follow time as long as they share one
    // ISO form. Blank dates sink to the end, and equal ones keep their stored order.
    std::stable_sort(out.begin(), out.end(), [](const Movement& a, const Movement& b) {
        return json::textForm(*a.record, "date") > json::textForm(*b.record, "date");
    });
    return out;
}

const DebtBookView::Side& DebtBookView::side(bool isSupplier, const Lists& lists, quint64 version) {
    Slot& slot = isSupplier ? suppliers_ : customers_;
    const std::vector<Json>& parties = *(isSupplier ? lists.suppliers : lists.customers);
    const std::vector<Json>& docs = *(isSupplier ? lists.purchases : lists.sales);
    // The addresses and counts catch a caller passing other lists, but an edit in place is noticed
    // only through the version, which must therefore change with each edit.
    if (slot.valid && slot.version == version && slot.parties == &parties && slot.docs == &docs &&
        slot.partyCount == parties.size() && slot.docCount == docs.size())
        return slot.side;

    Side side;
    // Entries name their party by address, and this map turns it into an account index. Inactive
    // parties are skipped below, so the index is not the row number.
    QHash<const Json*, int> accountOf;
    for (const Json& party : parties) {
        if (!UnifiedDebt::active(party)) continue;
        Account account;
        account.record = &party;
        account.key = recordKey(party);
        account.balance = UnifiedDebt::balance(party);
        account.haystack = RecordSearch::haystack(party, RecordSearch::defaultFields(), {decimalText(account.balance)});
        const int index = static_cast<int>(side.accounts.size());
        accountOf.insert(&party, index);
        // On a duplicate key the first active record wins, the same choice the debt writes make,
        // so what is shown is what gets changed.
        if (!side.accountByKey.contains(account.key)) side.accountByKey.insert(account.key, index);
        // Credit balances do not reduce the total: 100, -30 and 50 add up to 150, not 120.
        if (account.balance > 0) side.total += account.balance;
        side.accounts.push_back(std::move(account));
    }

    std::vector<DebtEntry> entries = UnifiedDebt::entriesToRead(isSupplier, parties, docs);
    side.invoices.reserve(entries.size());
    for (DebtEntry& entry : entries) {
        Invoice invoice;
        // -1 marks a document with no account in this list.
        invoice.account = entry.party ? accountOf.value(entry.party, -1) : -1;
        invoice.docKey = recordKey(*entry.doc);
        invoice.entry = std::move(entry);
        side.invoices.push_back(std::move(invoice));
    }
    // Must come before invoicesOf is filled, because that holds positions in the sorted list. Each
    // account's own invoices are newest first as a result.
    std::stable_sort(side.invoices.begin(), side.invoices.end(),
                     [](const Invoice& a, const Invoice& b) { return a.entry.date > b.entry.date; });

    side.invoicesOf.assign(side.accounts.size(), {});
    for (int i = 0; i < static_cast<int>(side.invoices.size()); ++i) {
        Invoice& invoice = side.invoices[static_cast<std::size_t>(i)];
        if (invoice.account < 0) continue;
        side.invoicesOf[static_cast<std::size_t>(invoice.account)].push_back(i);
        // A paid document stays in its account's list but counts neither as open nor towards the
        // next due day.
        if (invoice.entry.due <= 0) continue;
        Account& account = side.accounts[static_cast<std::size_t>(invoice.account)];
        ++account.openInvoices;
        const std::optional<QDate> due = dueDayOf(json::textForm(*invoice.entry.doc, "debtDueDate"));
        if (due && (!account.nextDue || *due < *account.nextDue)) account.nextDue = due;
    }

    side.accountsByName.resize(side.accounts.size());
    for (std::size_t i = 0; i < side.accounts.size(); ++i) side.accountsByName[i] = static_cast<int>(i);
    // Names are read once up front, so the sort does not go back to the JSON at each comparison.
    std::vector<QString> names(side.accounts.size());
    for (std::size_t i = 0; i < side.accounts.size(); ++i) names[i] = json::textForm(*side.accounts[i].record, "name");
    std::stable_sort(side.accountsByName.begin(), side.accountsByName.end(),
                     [&names](int a, int b) { return names[static_cast<std::size_t>(a)] < names[static_cast<std::size_t>(b)]; });

    side.isSupplier = isSupplier;
    slot.side = std::move(side);
    slot.valid = true;
    slot.version = version;
    slot.parties = &parties;
    slot.docs = &docs;
    slot.partyCount = parties.size();
    slot.docCount = docs.size();
    // The reference leads into the slot, so the next rebuild of this side, or clear(), replaces
    // what it shows.
    return slot.side;
}

void DebtBookView::clear() {
    customers_ = {};
    suppliers_ = {};
}

QStringList DebtBookView::queryWords(const QString& query) {
    return normalized(query).split(u' ', Qt::SkipEmptyParts);
}

// Each word must occur somewhere, in any order and also inside a longer word; an empty list
// matches everything.
bool DebtBookView::matchesWords(const QString& haystack, const QStringList& words) {
    for (const QString& word : words)
        if (!haystack.contains(word)) return false;
    return true;
}

namespace {

// Only open invoices are ever searched; a paid one (most sales of a long-kept book) needs no text.
// Made at the first search, so opening the screen does not pay for it.
void makeSearchTexts(const DebtBookView::Side& side) {
    // The texts are written into a side received as const, so even a search changes it and must
    // not run on two threads at once.
    if (side.searchable) return;
    for (const DebtBookView::Invoice& invoice : side.invoices) {
        if (invoice.entry.due <= 0) continue;
        // The linked account's present name is used when there is one, otherwise the name written
        // on the document.
        const QString partyName =
            invoice.account >= 0 ? json::text(*side.accounts[static_cast<std::size_t>(invoice.account)].record, "name")
                                 : json::text(*invoice.entry.doc, side.isSupplier ? "supplier" : "customerName");
        invoice.haystack = RecordSearch::haystack(*invoice.entry.doc, RecordSearch::defaultFields(),
                                                  {partyName, invoice.entry.name, decimalText(invoice.entry.due)});
    }
    side.searchable = true;
}

}  // namespace

std::vector<int> DebtBookView::openInvoices(const Side& side, const QString& query,
                                            const std::function<QString(const Invoice&)>& dueWords) {
    const QStringList words = queryWords(query);
    if (!words.isEmpty()) makeSearchTexts(side);
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(side.invoices.size()); ++i) {
        const Invoice& invoice = side.invoices[static_cast<std::size_t>(i)];
        if (invoice.entry.due <= 0) continue;
        if (!words.isEmpty() && !matchesWords(invoice.haystack, words)) {
            if (!dueWords) continue;
            // The due words are asked for only when the record's own text falls short. They are
            // joined to it, so in a query like "rana overdue" one word may match the record and
            // the other its due state.
            const QString withDue = invoice.haystack + normalized(dueWords(invoice));
            if (!matchesWords(withDue, words)) continue;
        }
        out.push_back(i);
    }
    return out;
}

std::vector<int> DebtBookView::matchingAccounts(const Side& side, const QString& query) {
    const QStringList words = queryWords(query);
    std::vector<int> out;
    // Walking the name order makes the result sorted by name without another sort.
    for (int i : side.accountsByName)
        if (words.isEmpty() || matchesWords(side.accounts[static_cast<std::size_t>(i)].haystack, words)) out.push_back(i);
    return out;
}

}  // namespace kavlo::debt
