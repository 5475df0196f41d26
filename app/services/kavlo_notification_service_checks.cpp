/*
 * Works out the alerts of one pass from lists of JSON records that the caller has already loaded;
 * each check walks its list and hands every finding to the sink, so nothing is stored or returned
 * here. Date, instant and language arrive together in CheckTime, and the checks share no state
 * that changes, so none depends on another having run. They read records through the field
 * helpers, where text is read leniently but a number or list of the wrong kind throws and ends the
 * check, leaving the alerts already handed over with the sink. Each alert key is built from the
 * record's own data, so the same finding gives the same key on the next pass and repeats can be
 * recognised.
 */
#include "services/kavlo_notification_service_checks.h"

#include "books/low_stock.h"
#include "l10n/kavlo_localizations.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace notification_checks {

namespace {

constexpr qint64 kMicrosPerDay = 86'400'000'000;

using L10n = KavloLocalizations;

// Being noreturn, it lets the callers go on to use the field straight after their type test
// without another branch.
[[noreturn]] void wrongKind(std::string_view key, const char* wanted) {
    throw NotificationFieldError("field \"" + std::string(key) + "\" is not " + wanted);
}

qint64 wholeNumber(double value) { return static_cast<qint64>(std::trunc(value)); }

// A record that is not an object has no fields to read.
void requireObject(const Json& record) {
    if (!record.is_object()) throw NotificationFieldError("record is not an object");
}

// Empty text means no date was entered, so it ends here as nothing; callers treat that and
// unreadable text alike and skip the entry.
std::optional<timetext::Instant> parseMoment(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return timetext::parseIso(text);
}

}  // namespace

// The local calendar day is derived once from the same instant, so the checks that count calendar
// days and those that count elapsed time agree even when midnight passes during the work.
CheckTime CheckTime::at(timetext::Instant now, const QString& language) {
    return CheckTime{language, now, now.toLocal().date()};
}

// ---- Fields -----------------------------------------------------------------------------------

double numberField(const Json& record, std::string_view key, double fallback) {
    // A missing or null field takes the fallback, but a number stored as text, such as "5",
    // throws: a wrong amount must not pass silently as zero.
    requireObject(record);
    const Json* f = json::field(record, key);
    if (!f || f->is_null()) return fallback;
    if (!f->is_number()) wrongKind(key, "a number");
    return f->get<double>();
}

// Null stands for an absent list, which callers treat as empty. The pointer leads into the record,
// so the record must outlive its use.
const Json* listField(const Json& record, std::string_view key) {
    requireObject(record);
    const Json* f = json::field(record, key);
    if (!f || f->is_null()) return nullptr;
    if (!f->is_array()) wrongKind(key, "a list");
    return f;
}

// Never throws for a wrong kind: a record that is not an object gives empty text, and other values
// give their JSON text, so an id stored as 17 equals one stored as "17". The checks read the name
// first and skip when it is empty, which keeps such records away from the helpers that throw.
QString textField(const Json& record, std::string_view key) {
    if (!record.is_object()) return {};
    const Json* f = json::field(record, key);
    if (!f || f->is_null()) return {};
    if (f->is_string()) return json::qstr(f->get<std::string>());
    return json::qstr(json::dump(*f));
}

// ---- Shared pieces ----------------------------------------------------------------------------

std::optional<QDate> parseStoredDate(const Json& value) {
    QString text;
    if (value.is_string()) text = json::qstr(value.get<std::string>());
    else if (!value.is_null()) text = json::qstr(json::dump(value));
    // Trimming comes before the length test, since leading spaces would otherwise shift the ten
    // characters that are kept.
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    // Drops a time part: "2025-03-04T10:00:00" becomes "2025-03-04". Shorter text is left as it is
    // and fails the parse below.
    if (text.size() > 9) text = text.left(10);
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid() || date.year() < 1900) return std::nullopt;
    // Writing the date back must give the same text, so a form that the parser accepts but would
    // not write itself is refused.
    if (date.toString(Qt::ISODate) != text) return std::nullopt;
    return date;
}

// Gives the list expiryBucket relies on: values from 1 to 730, without duplicates, largest first
// and never empty. For example 30, 0, 90, 30 becomes 90, 30, while a list with no usable value
// becomes 90, 60, 30.
std::vector<int> cleanThresholds(const std::vector<int>& days) {
    std::vector<int> out;
    for (int d : days) {
        if (d < 1 || d > 730) continue;
        if (std::find(out.begin(), out.end(), d) != out.end()) continue;
        out.push_back(d);
    }
    std::sort(out.begin(), out.end(), std::greater<int>());
    if (out.empty()) out = {90, 60, 30};
    return out;
}

std::vector<int> thresholdsFromText(const QString& days) {
    std::vector<int> numbers;
    if (!days.isEmpty()) {
        for (const QString& piece : days.split(u',')) {
            bool ok = false;
            const int n = piece.trimmed().toInt(&ok);
            // An unreadable piece becomes 0, which cleanThresholds drops as out of range, so "30,
            // x, 7" gives 30, 7.
            numbers.push_back(ok ? n : 0);
        }
    }
    return cleanThresholds(numbers);
}

// Picks the smallest threshold that still covers the days left: with 90, 60, 30, a lot with 45
// days left falls in "60", one with 30 in "30", and one with 95 in none. The bucket becomes part
// of the alert key, so a lot that moves into a tighter bucket has a new key and is not held back
// by its earlier alert.
std::optional<QString> expiryBucket(int days, const std::vector<int>& thresholds) {
    if (days < 0) return QStringLiteral("expired");
    if (days == 0) return QStringLiteral("today");
    // The thresholds run from the largest down: walk them from the smallest up.
    for (auto it = thresholds.rbegin(); it != thresholds.rend(); ++it) {
        if (*it >= days) return QString::number(*it);
    }
    return std::nullopt;
}

QString expiryStatus(int days, const QString& language) {
    if (days < 0) return L10n::t(language, "expiry_expired_status");
    if (days == 0) return L10n::t(language, "expiry_today_status");
    return L10n::plural(language, "count_days_left", days);
}

// Counts full 24-hour spans, not calendar days, and the integer division cuts towards zero: 47
// hours is 1 day. The expiry and salary checks use calendar dates instead.
qint64 wholeDaysBetween(timetext::Instant from, timetext::Instant to) {
    return (to.microsSinceEpoch - from.microsSinceEpoch) / kMicrosPerDay;
}

// Halves round away from zero, so 12.5 shows as 13 and -12.5 as -13.
QString wholeAmountText(double amount) { return QString::number(std::llround(amount)); }

QString quantityText(double quantity) {
    // The size limit keeps the cast to a 64-bit integer in range; infinity equals its own floor,
    // and only this limit stops it. So 3.0 shows as "3" and 2.5 as "2.50".
    if (quantity == std::floor(quantity) && std::abs(quantity) < 1e15) {
        return QString::number(static_cast<qint64>(quantity));
    }
    return QString::number(quantity, 'f', 2);
}

// ---- Low stock --------------------------------------------------------------------------------

void lowStock(const std::vector<Json>& products, const CheckTime& time, const Sink& sink) {
    for (const Json& p : products) {
        const QString name = textField(p, "name");
        if (name.isEmpty()) continue;
        const double quantity = numberField(p, "quantity");
        const double sold = numberField(p, "sold");
        // A product without its own threshold is judged against 5.
        const double threshold = numberField(p, "lowStockThreshold", 5);
        // An empty result means no alert is due; otherwise it is the remaining quantity shown in
        // the message.
        const std::optional<qint64> remaining = kavlo::books::lowStockAlertRemaining(quantity, sold, threshold);
        if (!remaining) continue;
        sink({QStringLiteral("low_stock_") + name, L10n::t(time.language, "notif_title_low_stock"),
              L10n::t(time.language, "notif_body_low_stock", {{"name", name}, {"qty", QString::number(*remaining)}}),
              QStringLiteral("merchant")});
    }
}

// ---- Expiry -----------------------------------------------------------------------------------

namespace {

// Shared end of both expiry checks. The key joins prefix, lot id and bucket, such as "expiry_"
// with lot 12 and bucket 30 giving "expiry_12_30", so each lot is followed on its own. The
// quantity comes in as text because the shop counts whole units while the institution may have
// fractions.
void expiryAlert(const QString& keyPrefix, const QString& lotId, const QString& name, const QString& qty, int days,
                 const std::vector<int>& thresholds, const QString& category, const CheckTime& time,
                 const Sink& sink) {
    const std::optional<QString> bucket = expiryBucket(days, thresholds);
    if (!bucket) return;
    const QString status = expiryStatus(days, time.language);
    sink({keyPrefix + lotId + u'_' + *bucket, L10n::t(time.language, "notif_title_expiry"),
          L10n::t(time.language, "notif_body_expiry", {{"name", name}, {"status", status}, {"qty", qty}}), category});
}

int daysUntil(const QDate& today, const QDate& date) { return static_cast<int>(today.daysTo(date)); }

}  // namespace

void shopExpiry(const std::vector<Json>& products, const std::vector<Json>& lots, const std::vector<int>& thresholds,
                const CheckTime& time, const Sink& sink) {
    // Shop lots refer to their product by name, so the names of products with expiry tracking are
    // gathered first and the lots are then matched against this set.
    QSet<QString> tracked;
    for (const Json& p : products) {
        const Json* flag = json::field(p, "trackExpiry");
        if (!flag || !flag->is_boolean() || !flag->get<bool>()) continue;
        const QString name = textField(p, "name");
        if (!name.isEmpty()) tracked.insert(name);
    }
    if (tracked.isEmpty()) return;
    for (const Json& lot : lots) {
        const QString item = textField(lot, "item");
        if (item.isEmpty() || !tracked.contains(item)) continue;
        // Each side is cut to a whole number before subtracting, so 5.9 less 2.9 is 5 - 2 = 3. A
        // lot consumed beyond its quantity counts as 0 and is skipped below.
        const qint64 open =
            std::max<qint64>(0, wholeNumber(numberField(lot, "qty")) - wholeNumber(numberField(lot, "consumed")));
        if (open < 1) continue;
        const Json* expiry = json::field(lot, "expiry");
        const std::optional<QDate> date = expiry ? parseStoredDate(*expiry) : std::nullopt;
        if (!date) continue;
        expiryAlert(QStringLiteral("expiry_"), textField(lot, "id"), item, QString::number(open),
                    daysUntil(time.today, *date), thresholds, QStringLiteral("merchant"), time, sink);
    }
}

// Reads the saved state without throwing on a wrong shape and returns what was read up to the
// first fault. If "tracked" is not an object, the lots are not read either.
InstExpiryState InstExpiryState::fromText(const std::optional<std::string>& text) {
    InstExpiryState state;
    if (!text || text->empty()) return state;
    const std::optional<Json> root = json::parse(*text);
    if (!root || !root->is_object()) return state;
    if (const Json* tracked = json::field(*root, "tracked"); tracked && !tracked->is_null()) {
        if (!tracked->is_object()) return state;
        for (auto it = tracked->begin(); it != tracked->end(); ++it) {
            // Only a true boolean turns tracking on; other values, such as 1 or "true", are stored
            // as false.
            state.tracked.insert(json::qstr(it.key()), it.value().is_boolean() && it.value().get<bool>());
        }
    }
    if (const Json* lots = json::field(*root, "lots"); lots && !lots->is_null()) {
        if (!lots->is_array()) return state;
        for (const Json& lot : *lots) {
            if (!lot.is_object()) break;  // the lots read before the fault stay
            state.lots.push_back(lot);
        }
    }
    return state;
}

void institutionExpiry(const InstExpiryState& state, const std::vector<Json>& products,
                       const std::vector<int>& thresholds, const CheckTime& time, const Sink& sink) {
    if (state.lots.empty()) return;

    // Each product's lots with something left, earliest expiry text first; one walk over the lots.
    QHash<QString, std::vector<const Json*>> lotsOf;
    for (const Json& lot : state.lots) {
        // The fraction counts here: a lot of 2.5 with 2 consumed still has 0.5 left and stays,
        // where the shop's whole-number count would drop it.
        if (numberField(lot, "qty") - numberField(lot, "consumed") <= 0) continue;
        // The pointers lead into state.lots, which must stay unchanged until the alerts are out.
        lotsOf[textField(lot, "productId")].push_back(&lot);
    }
    for (auto it = lotsOf.begin(); it != lotsOf.end(); ++it) {
        std::stable_sort(it->begin(), it->end(), [](const Json* a, const Json* b) {
            // Dates written year first sort as text in date order; lots with equal text keep their
            // stored order.
            return textField(*a, "expiry") < textField(*b, "expiry");
        });
    }

    struct Active {
        QString lowerName;
        const Json* product;
    };
    std::vector<Active> active;
    for (const Json& p : products) {
        if (textField(p, "status") == QLatin1String("deleted")) continue;
        active.push_back({textField(p, "name").toLower(), &p});
    }
    // The hash has no fixed order, so the order of the alerts comes from this sort of the products
    // by lower-case name, with equal names in stored order.
    std::stable_sort(active.begin(), active.end(),
                     [](const Active& a, const Active& b) { return a.lowerName < b.lowerName; });

    for (const Active& a : active) {
        const Json& p = *a.product;
        const QString id = textField(p, "id");
        if (!state.tracked.value(id, false)) continue;
        // A product with no stock raises nothing, even when its lots still show a remainder.
        if (numberField(p, "qty") <= 0) continue;
        const QString name = textField(p, "name");
        if (name.isEmpty()) continue;
        const auto found = lotsOf.constFind(id);
        if (found == lotsOf.constEnd()) continue;
        for (const Json* lot : *found) {
            const Json* expiry = json::field(*lot, "expiry");
            const std::optional<QDate> date = expiry ? parseStoredDate(*expiry) : std::nullopt;
            if (!date) continue;
            const double remaining = numberField(*lot, "qty") - numberField(*lot, "consumed");
            expiryAlert(QStringLiteral("inst_expiry_"), textField(*lot, "id"), name, quantityText(remaining),
                        daysUntil(time.today, *date), thresholds, QStringLiteral("institution"), time, sink);
        }
    }
}

// ---- Salaries ---------------------------------------------------------------------------------

PayDateFields PayDateFields::shop() { return {{"nextPayDate", "payDate"}}; }

// The order is the priority: salaryDate is asked first, and the two fields shared with the shop
// come after it.
PayDateFields PayDateFields::institution() { return {{"salaryDate", "nextPayDate", "payDate"}}; }

void salaries(const std::vector<Json>& employees, const PayDateFields& payDate, const QString& category,
              const CheckTime& time, const Sink& sink) {
    for (const Json& e : employees) {
        const QString name = textField(e, "name");
        if (name.isEmpty()) continue;
        QString text;
        for (std::string_view field : payDate.fields) {
            const Json* f = json::field(e, field);
            if (!f || f->is_null()) continue;
            // The first field that is not null decides. If it holds no readable date the employee
            // is skipped, and the later fields are not tried.
            text = f->is_string() ? json::qstr(f->get<std::string>()) : QString();
            break;
        }
        const std::optional<timetext::Instant> moment = parseMoment(text);
        if (!moment) continue;
        const QDate payDay = moment->toLocal().date();
        const qint64 d = time.today.daysTo(payDay);
        // The key carries the pay day at midnight, so a changed time on the same day keeps the key
        // while a moved pay day makes a new one.
        const QString dayText = timetext::isoDate(payDay) + QStringLiteral("T00:00:00.000");
        // Counted in local calendar days: a pay day on the 10th gives "due" alerts on the 7th, 8th
        // and 9th and the "today" alert on the 10th. The two kinds have different key prefixes, so
        // the last "due" alert does not hold back the one for today.
        if (d == 0) {
            sink({QStringLiteral("salary_today_") + name + u'_' + dayText,
                  L10n::t(time.language, "notif_title_salary_today"),
                  L10n::t(time.language, "notif_body_salary_today", {{"name", name}}), category});
        } else if (d >= 1 && d <= 3) {
            sink({QStringLiteral("salary_due_") + name + u'_' + dayText, L10n::t(time.language, "notif_title_salary_due"),
                  L10n::t(time.language, "notif_body_salary_due", {{"name", name}, {"days", QString::number(d)}}),
                  category});
        }
    }
}

// ---- Overdue debts ----------------------------------------------------------------------------

namespace {

// Days since the party's last payment (else its first debt); nothing without a dated entry.
std::optional<qint64> daysSinceReference(const Json& party, const CheckTime& time) {
    std::optional<timetext::Instant> lastPayment;
    std::optional<timetext::Instant> firstDebt;
    if (const Json* transactions = listField(party, "transactions")) {
        for (const Json& t : *transactions) {
            const double amount = numberField(t, "amount");
            const std::optional<timetext::Instant> date = parseMoment(textField(t, "date"));
            if (!date) continue;
            // Negative amounts are payments, of which the latest is kept; positive ones are debts,
            // of which the earliest is kept. Zero counts as neither.
            if (amount < 0 && (!lastPayment || *date > *lastPayment)) lastPayment = date;
            if (amount > 0 && (!firstDebt || *date < *firstDebt)) firstDebt = date;
        }
    }
    // Any payment outweighs the debts, even later ones. With debts on 1 January and 10 March 2025
    // and a payment on 1 February, the count on 15 March starts at the payment and gives 42 days.
    const std::optional<timetext::Instant> reference = lastPayment ? lastPayment : firstDebt;
    if (!reference) return std::nullopt;
    return wholeDaysBetween(*reference, time.now);
}

// One walk for customers and suppliers, who differ only in the field holding the amount owed, the
// key prefix and the message texts.
void overdue(const std::vector<Json>& parties, std::string_view amountKey, const QString& keyPrefix,
             const char* titleKey, const char* bodyKey, const CheckTime& time, const Sink& sink) {
    for (const Json& party : parties) {
        const QString name = textField(party, "name");
        if (name.isEmpty()) continue;
        const double amount = numberField(party, amountKey);
        if (amount <= 0) continue;
        const std::optional<qint64> days = daysSinceReference(party, time);
        // Alerts start at 31 full days; 30 days and 23 hours still counts as 30.
        if (!days || *days <= 30) continue;
        sink({keyPrefix + name, L10n::t(time.language, titleKey),
              L10n::t(time.language, bodyKey,
                      {{"name", name}, {"days", QString::number(*days)}, {"amount", wholeAmountText(amount)}}),
              QStringLiteral("merchant")});
    }
}

}  // namespace

void customerOverdue(const std::vector<Json>& customers, const CheckTime& time, const Sink& sink) {
    overdue(customers, "balance", QStringLiteral("cust_overdue_"), "notif_title_customer_overdue",
            "notif_body_customer_overdue", time, sink);
}

void supplierOverdue(const std::vector<Json>& suppliers, const CheckTime& time, const Sink& sink) {
    overdue(suppliers, "debt", QStringLiteral("sup_overdue_"), "notif_title_supplier_due", "notif_body_supplier_due",
            time, sink);
}

// ---- Debt-book reminders ----------------------------------------------------------------------

void bookReminders(const std::vector<Json>& reminders, const CheckTime& time, const Sink& sink) {
    for (const Json& r : reminders) {
        if (json::boolean(r, "done")) continue;
        const std::optional<timetext::Instant> date = parseMoment(textField(r, "date"));
        // Due from its exact moment on, and it stays due on later passes until it is marked done.
        if (!date || *date > time.now) continue;
        QString body = L10n::t(time.language, "book_reminder_due", {{"name", textField(r, "name")}});
        const QString note = textField(r, "note");
        if (!note.isEmpty()) body += QStringLiteral(" — ") + note;
        sink({QStringLiteral("book_reminder_") + textField(r, "id"), L10n::t(time.language, "notif_title_book_reminder"),
              body, QStringLiteral("merchant")});
    }
}

// ---- Contracts --------------------------------------------------------------------------------

void contractsExpiring(const std::vector<Json>& contracts, const CheckTime& time, const Sink& sink) {
    for (const Json& c : contracts) {
        // The title names the contract, with the client standing in when there is no title.
        QString name = json::hasText(c, "title") ? json::text(c, "title") : textField(c, "client");
        if (name.isEmpty()) continue;
        if (!json::hasText(c, "endDate")) continue;
        const std::optional<timetext::Instant> end = parseMoment(json::text(c, "endDate"));
        if (!end) continue;
        const qint64 days = wholeDaysBetween(time.now, *end);
        // Part days are cut off, so an end 7 days and 20 hours away counts as 7 and alerts, while
        // one 8 days away does not.
        if (days < 0 || days > 7) continue;
        // The end moment is part of the key, so an extended contract can alert again for its new
        // end.
        sink({QStringLiteral("contract_expiring_") + name + u'_' + timetext::localIso(*end),
              L10n::t(time.language, "notif_title_contract_expiring"),
              L10n::t(time.language, "notif_body_contract_expiring", {{"name", name}, {"days", QString::number(days)}}),
              QStringLiteral("institution")});
    }
}

// ---- Negative balances ------------------------------------------------------------------------

void negativeBalances(const std::vector<Json>& accounts, const CheckTime& time, const Sink& sink) {
    for (const Json& a : accounts) {
        const QString name = textField(a, "name");
        if (name.isEmpty()) continue;
        // The balance is worked out afresh from the opening amount: 100, then a deposit of 50 and
        // a withdrawal of 200, gives -50 and an alert. Transactions of other types leave it
        // unchanged, though their amounts must still be numbers.
        double balance = numberField(a, "opening");
        if (const Json* transactions = listField(a, "transactions")) {
            for (const Json& t : *transactions) {
                const double amount = numberField(t, "amount");
                const QString type = textField(t, "type");
                if (type == QLatin1String("deposit") || type == QLatin1String("transfer_in")) balance += amount;
                else if (type == QLatin1String("withdraw") || type == QLatin1String("transfer_out")) balance -= amount;
            }
        }
        if (balance >= 0) continue;
        sink({QStringLiteral("neg_balance_") + name, L10n::t(time.language, "notif_title_negative_balance"),
              L10n::t(time.language, "notif_body_negative_balance", {{"name", name}, {"amount", wholeAmountText(balance)}}),
              QStringLiteral("institution")});
    }
}

}  // namespace notification_checks
