#pragma once
// The debt book's operations over its stored records: people's accounts ("kavlo_book_accounts")
// with signed, dated entries in one base currency and any number of other currencies.
//
// Formats (every other device reads them):
//   account  {"name", "phone", "balance", "transactions": [...], "id", ...}; "balances" {currency:
//            number} once an entry of another currency was made; "status" "deleted" takes it out.
//   entry    {"id", "amount", "note", "date", "kind", ["currency"], then fields this version does not
//            know, kept}; the base currency has no name: an entry without "currency", the account's
//            "balance". Other currencies are free texts compared exactly, each with its own balance
//            in "balances", rounded to 6 decimals. No conversion between currencies.
// A positive amount or balance: the person owes me; a negative one: I owe the person. The sign
// comes from the direction, never from the typed number.
//
// Every operation keeps, for each currency, the balance equal to the sum of its entries, and
// changes the account maps in place; the caller writes them (BookKeeper). Reading is forgiving:
// a missing or mistyped amount or balance reads as 0, "balances" that is not a map as empty, an
// element of "transactions" that is not a map is ignored by every figure and kept by every change.

#include "storage/record_list.h"
#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class Clock;

namespace kavlo::debtbook {

// A currency of the book: a text, or nothing for the base currency.
using Currency = std::optional<QString>;

// Why an entry was not changed.
enum class EntryRefusal {
    notFound,      // no entry of that id (deleted here or on another device)
    invoiceEntry,  // tied to an invoice: edited from the invoices only
};

struct Totals {
    double iOwe = 0;    // sum of -balance over negative balances
    double owesMe = 0;  // sum of the positive balances
    double net() const { return owesMe - iOwe; }
};

// The labels the statement text is written with (from the user's language).
struct StatementLabels {
    QString currency;  // the currency's label (the app's currency code for the base)
    QString balance;
    QString iOwe;
    QString owesMe;
};

namespace DebtBook {

// The stored amount of a typed number: |amount| owed to me, -|amount| owed by me.
double signedAmount(bool owesMe, double amount);

// The 6-decimal rounding of other currencies' balances (formatted with 6 digits, read back).
double round6(double value);

// ---- Reading ---------------------------------------------------------------------------------

// The entry's "currency" when it is a non-empty text, else the base currency.
Currency currencyOf(const Json& entry);
bool isInvoiceEntry(const Json& entry);
bool isDeleted(const Json& account);
// The balance of a currency (0 when missing or not a number).
double balanceOf(const Json& account, const Currency& currency);
// The base currency first, then each entry's currency in entry order, then the keys of "balances".
std::vector<Currency> currenciesOf(const Json& account);
// Copies of the entries of one currency, newest first by their date text.
std::vector<Json> entriesOf(const Json& account, const Currency& currency);
// How many entries of one currency the account has.
int entryCount(const Json& account, const Currency& currency);
// The latest readable "date" over every entry; nothing when none reads.
std::optional<timetext::Instant> lastMovement(const Json& account);
// Over the accounts not marked deleted.
Totals totals(const std::vector<Json>& accounts, const Currency& currency);
// The plain text statement to share: the name, one line per entry oldest first, the balance line.
QString statementText(const Json& account, const Currency& currency, const StatementLabels& labels);

// ---- Changing ------------------------------------------------------------------------------

// The active account whose trimmed name equals `name` ignoring case (an empty phone there takes
// `phone`), else a new account appended to the list. Answers its index.
std::size_t findOrCreate(RecordList& accounts, const QString& name, const QString& phone = {},
                         const Clock* clock = nullptr);
// Appends an entry and moves the currency's balance; answers the entry.
Json addEntry(Json& account, const Currency& currency, const QDateTime& date, const QString& note, bool owesMe,
              double amount, const QString& kind = QStringLiteral("book"), const Json& extra = Json::object(),
              const Clock* clock = nullptr);
// Changes amount, note and date of an entry (never its currency or kind) and moves the balance by
// the difference; nothing changes on a refusal.
std::optional<EntryRefusal> editEntry(Json& account, const QString& entryId, const QDateTime& date,
                                      const QString& note, bool owesMe, double amount);
// Removes an entry and takes its amount off the balance; nothing changes on a refusal.
std::optional<EntryRefusal> deleteEntry(Json& account, const QString& entryId);
// Replaces the currency's entries (not those tied to invoices) by one "closing" entry of their sum
// at the end of the list; no entry when the sum is within 1e-6 of 0. Balances are not touched.
void closeAccount(Json& account, const Currency& currency, const QString& note, const QDateTime& now,
                  const Clock* clock = nullptr);
// Moves a debt of |amount|: -|amount| on `from` with the note "→ " + to's name, +|amount| on `to`
// with "← " + from's name, kind "transfer", one date and one shared "transferRef".
void transfer(Json& from, Json& to, const Currency& currency, double amount, const QDateTime& now,
              const Clock* clock = nullptr);

}  // namespace DebtBook

}  // namespace kavlo::debtbook
