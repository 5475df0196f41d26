#pragma once
// What the unified debt screen shows, worked out from the shop's four lists once per data version:
// each side's active accounts with their keys, the engine's entries with the account each belongs
// to, the counts and earliest due dates per account, the side totals and the search text of every
// invoice and account. A keystroke, a side toggle or an opened account then only filters and picks
// from what is kept; a change of the lists (the holder raises its version) works it all out again.

#include "debt/core/unified_debt.h"
#include "utils/json_util.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavlo::debt {

// The key that names a record across rebuilds and reloads: its "id" when not empty, else its
// "docNo", else the lower-case hex SHA-256 of "name|phone|date|createdAt|note|amount|invoiceSerial".
QString recordKey(const Json& record);

// The amount as "#,##0.##" (groups of three with commas, a point, at most two decimals, Western
// digits), a blank and the currency: 1234.5 -> "1,234.5 USD", -50 -> "-50 USD".
QString moneyText(double value, const QString& currency);

// Where an invoice stands with its due date.
struct DueState {
    enum Kind { paid, none, overdue, today, later };
    Kind kind = none;
    QDate date;  // overdue, today, later
};
// Nothing open: paid; "debtDueDate" not a date (absent, empty, "month", a word): none; else the
// date's day against `today`.
DueState dueStateOf(double open, const Json& doc, const QDate& today);

// A due text read as a calendar day ("2025-03-07T10:00:00" reads as 7 March 2025), or none.
std::optional<QDate> dueDayOf(const QString& text);

// The "transactions" of an account shown as activity: its amount, its name and its day.
struct Movement {
    const Json* record = nullptr;
    double amount = 0;  // a settlement: minus its "settledAmount"; else its "amount"
    bool settlement = false;
    QString note;       // trimmed
    QString day;        // yyyy-MM-dd, or "" when the date does not read
    QString key;        // recordKey of the movement
};
// The map entries of the account's "transactions", newest date text first.
std::vector<Movement> movementsOf(const Json& party);

class DebtBookView {
public:
    struct Lists {
        const std::vector<Json>* customers = nullptr;
        const std::vector<Json>* suppliers = nullptr;
        const std::vector<Json>* sales = nullptr;
        const std::vector<Json>* purchases = nullptr;
    };

    struct Account {
        const Json* record = nullptr;
        QString key;
        double balance = 0;
        int openInvoices = 0;
        std::optional<QDate> nextDue;  // the earliest readable "debtDueDate" of its open documents
        QString haystack;              // normalised search text (record fields and the balance)
    };
    struct Invoice {
        DebtEntry entry;
        int account = -1;  // index in accounts, -1: needs review
        QString docKey;    // recordKey of the document
        // Normalised search text of an open invoice (document fields, names, open amount), the due
        // label added at search; made at the side's first search, empty when paid (never searched).
        mutable QString haystack;
    };
    struct Side {
        std::vector<Account> accounts;           // the active parties, in list order
        std::vector<Invoice> invoices;           // newest first
        std::vector<int> accountsByName;         // indexes into accounts, by "name"
        QHash<QString, int> accountByKey;        // first account with the key
        std::vector<std::vector<int>> invoicesOf;  // per account, indexes into invoices (newest first)
        double total = 0;
        bool isSupplier = false;
        mutable bool searchable = false;  // the invoices' search texts are made
    };

    // The figures of one side for these lists at this data version; worked out again when the
    // version or the lists differ from the last call for that side.
    const Side& side(bool isSupplier, const Lists& lists, quint64 version);
    void clear();

    // Book invoices: open (due above 0) and matching the query (blank: all), newest first. The
    // due label's words, given by the caller, take part in the search.
    static std::vector<int> openInvoices(const Side& side, const QString& query,
                                         const std::function<QString(const Invoice&)>& dueWords = {});
    // Accounts matching the query, by name.
    static std::vector<int> matchingAccounts(const Side& side, const QString& query);
    // Every word of the normalised query occurs in the text.
    static bool matchesWords(const QString& haystack, const QStringList& words);
    static QStringList queryWords(const QString& query);

private:
    struct Slot {
        bool valid = false;
        quint64 version = 0;
        const void* parties = nullptr;
        const void* docs = nullptr;
        std::size_t partyCount = 0;
        std::size_t docCount = 0;
        Side side;
    };
    Slot customers_;
    Slot suppliers_;
};

}  // namespace kavlo::debt
