#pragma once
// The rules of the local alerts, as plain functions over loaded records: each check walks its
// list once and hands every alert it finds to a sink, in record order. The notification service
// loads the lists, runs the checks in their fixed order and stores what the sink receives; the
// functions themselves touch no database, preference or clock.
//
// A field of an unexpected kind (a text where a number or a list belongs) throws
// `NotificationFieldError`; the service lets that end the pass, as it does any other error.

#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace notification_checks {

struct Alert {
    QString key;    // the 24-hour mark is kept per key
    QString title;
    QString body;
    QString category;  // "merchant" or "institution"
};
using Sink = std::function<void(const Alert&)>;

class NotificationFieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What every check reads besides its records.
struct CheckTime {
    QString language;
    timetext::Instant now;
    QDate today;  // the local date of `now`

    static CheckTime at(timetext::Instant now, const QString& language);
};

// ---- Reading fields ---------------------------------------------------------------------------
// A number; absent or null gives the fallback, any other kind throws.
double numberField(const Json& record, std::string_view key, double fallback = 0.0);
// A list; absent or null gives nothing, any other kind throws.
const Json* listField(const Json& record, std::string_view key);
// A field's text form: texts as they are, numbers and booleans printed, absent or null empty.
QString textField(const Json& record, std::string_view key);

// ---- Shared pieces ----------------------------------------------------------------------------
// A stored date ("yyyy-MM-dd", possibly followed by a time) as a calendar date: the trimmed text's
// first 10 characters, a year from 1900, and the date must read back as that very text (so
// 2024-02-30 and 2024-3-5 are refused).
std::optional<QDate> parseStoredDate(const Json& value);
// Thresholds in days: 1..730, no repeats, largest first; 90, 60, 30 when none is left.
std::vector<int> cleanThresholds(const std::vector<int>& days);
// The "days" text of the expiry-alert settings ("90,60,30"), each piece trimmed (an unreadable
// piece counts as 0), cleaned.
std::vector<int> thresholdsFromText(const QString& days);
// "expired", "today", or the smallest threshold that is at least `days` ("30", "60" ...);
// nothing when the lot is further away than every threshold.
std::optional<QString> expiryBucket(int days, const std::vector<int>& thresholds);
// "expired", "expires today" or "{days} days left" in the language.
QString expiryStatus(int days, const QString& language);
// Whole days from `from` to `to`, truncated toward zero.
qint64 wholeDaysBetween(timetext::Instant from, timetext::Instant to);
// An amount rounded to a whole number, without decimals ("-30", "500").
QString wholeAmountText(double amount);
// A quantity as a whole number when it has no fraction, else with 2 decimals.
QString quantityText(double quantity);

// ---- The checks ---------------------------------------------------------------------------------
// Low stock: remaining = quantity − sold (each cut to a whole number), alert when
// 1 <= remaining <= lowStockThreshold (cut, 5 when absent).
void lowStock(const std::vector<Json>& products, const CheckTime& time, const Sink& sink);

// Shop expiry over the stock lots of the products whose "trackExpiry" is true (matched by name).
void shopExpiry(const std::vector<Json>& products, const std::vector<Json>& lots, const std::vector<int>& thresholds,
                const CheckTime& time, const Sink& sink);

// The institution's dated lots ("inst_expiry": {"tracked", "lots", "allocs"}).
struct InstExpiryState {
    QHash<QString, bool> tracked;  // product id -> tracked
    std::vector<Json> lots;

    // An empty, unreadable or partly unreadable text keeps what could be read before the fault.
    static InstExpiryState fromText(const std::optional<std::string>& text);
};
// Institution expiry over the active products (status not "deleted", by lower-case name) that are
// tracked and in stock; each product's lots with something left, earliest expiry first.
void institutionExpiry(const InstExpiryState& state, const std::vector<Json>& products,
                       const std::vector<int>& thresholds, const CheckTime& time, const Sink& sink);

// Where an employee's next pay day is kept: the first of `fields` that is present and not null
// is read (the shop keeps "nextPayDate", else "payDate"; the institution keeps "salaryDate").
struct PayDateFields {
    std::vector<std::string_view> fields;
    static PayDateFields shop();
    static PayDateFields institution();
};
// Salary due today, or in 1 to 3 days.
void salaries(const std::vector<Json>& employees, const PayDateFields& payDate, const QString& category,
              const CheckTime& time, const Sink& sink);

// A customer's "balance" (or a supplier's "debt") above 0 whose last payment, else first debt,
// lies more than 30 days back.
void customerOverdue(const std::vector<Json>& customers, const CheckTime& time, const Sink& sink);
void supplierOverdue(const std::vector<Json>& suppliers, const CheckTime& time, const Sink& sink);

// Debt-book reminders not done whose date has come.
void bookReminders(const std::vector<Json>& reminders, const CheckTime& time, const Sink& sink);

// Contracts ending within 7 days (date-times; one that ended under a day ago still counts as 0).
void contractsExpiring(const std::vector<Json>& contracts, const CheckTime& time, const Sink& sink);

// Bank and cash accounts whose balance (opening, deposits and transfers in, less withdrawals and
// transfers out) is below 0.
void negativeBalances(const std::vector<Json>& accounts, const CheckTime& time, const Sink& sink);

}  // namespace notification_checks
