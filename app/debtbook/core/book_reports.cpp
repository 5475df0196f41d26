/*
 * Computes figures from stored JSON records without changing them. BookReports walks the accounts:
 * monthly fills the buckets that monthKeys lays out, and overdue combines the stored balance with
 * the last movement. BookReminders covers a reminder from start to end: dueAt gives the moment,
 * make stores it as text, and isDue, sorted and dateText read that text back.
 */
#include "debtbook/core/book_reports.h"

#include "models/audit.h"

#include <algorithm>
#include <cmath>

namespace kavlo::debtbook {

namespace BookReports {

std::vector<QString> monthKeys(const QDateTime& now) {
    const QDate first(now.date().year(), now.date().month(), 1);
    std::vector<QString> keys;
    // Steps by calendar months, so the keys can cross a year end: a date in February 2025 gives
    // 2024-09 up to 2025-02.
    for (int back = 5; back >= 0; --back) keys.push_back(first.addMonths(-back).toString(QStringLiteral("yyyy-MM")));
    return keys;
}

std::vector<MonthMovement> monthly(const std::vector<Json>& accounts, const Currency& currency, const QDateTime& now) {
    std::vector<MonthMovement> months;
    for (const QString& key : monthKeys(now)) months.push_back({key, 0.0, 0.0});
    for (const Json& account : accounts) {
        if (!account.is_object() || DebtBook::isDeleted(account)) continue;
        const Json* list = json::field(account, "transactions");
        if (!list || !list->is_array()) continue;
        for (const Json& e : *list) {
            if (!e.is_object() || DebtBook::currencyOf(e) != currency) continue;
            const QString date = json::text(e, "date");
            if (date.size() < 7) continue;
            const QString key = date.left(7);
            // Entries older than the six buckets, or dated in a later month, match none and are
            // dropped.
            const auto it = std::find_if(months.begin(), months.end(), [&](const MonthMovement& m) { return m.month == key; });
            if (it == months.end()) continue;
            const double amount = json::number(e, "amount");
            // The two sides are summed apart and not netted: +50 and -20 in one month give inn 50
            // and out 20.
            if (amount >= 0) it->inn += amount;
            else it->out += -amount;
        }
    }
    return months;
}

std::vector<std::size_t> overdue(const std::vector<Json>& accounts, const Currency& currency, timetext::Instant now) {
    constexpr qint64 kThirtyDays = 30LL * 86'400'000'000LL;
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const Json& a = accounts[i];
        if (!a.is_object() || DebtBook::isDeleted(a)) continue;
        if (!(DebtBook::balanceOf(a, currency) > 0)) continue;
        const auto last = DebtBook::lastMovement(a);
        // Exactly 30 days already counts; a last date in the future does not. lastMovement takes
        // no currency, so a recent entry in another currency also keeps the account off this list.
        if (!last || now.microsSinceEpoch - last->microsSinceEpoch >= kThirtyDays) out.push_back(i);
    }
    return out;
}

}  // namespace BookReports

namespace BookReminders {

QDateTime dueAt(const QDate& day, const std::optional<QTime>& time) {
    // Seconds of the picked time are dropped: 14:30:45 becomes 14:30.
    const QTime at = time ? QTime(time->hour(), time->minute()) : QTime(9, 0);
    return QDateTime(day, at, Qt::LocalTime);
}

Json make(const Json& account, const QDateTime& due, const QString& note, const Clock* clock) {
    Json r = Json::object();
    r["id"] = Audit::newId(clock).toStdString();
    r["customerId"] = json::idOf(account).toStdString();
    r["name"] = json::text(account, "name").toStdString();
    r["date"] = timetext::localIso(due).toStdString();
    r["note"] = note.trimmed().toStdString();
    r["done"] = false;
    return r;
}

bool isDue(const Json& reminder, timetext::Instant now) {
    if (!reminder.is_object() || json::boolean(reminder, "done")) return false;
    const auto when = timetext::parseIso(json::text(reminder, "date"));
    return when && *when <= now;
}

int dueCount(const std::vector<Json>& reminders, timetext::Instant now) {
    return static_cast<int>(std::count_if(reminders.begin(), reminders.end(), [&](const Json& r) { return isDue(r, now); }));
}

std::vector<Json> sorted(const std::vector<Json>& reminders) {
    // Elements that are not objects are left out, so positions here need not match those in the
    // stored list.
    std::vector<Json> out;
    for (const Json& r : reminders)
        if (r.is_object()) out.push_back(r);
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
        // This compares texts, not moments; the two orders agree while the dates share one
        // zero-padded ISO form.
        return json::text(a, "date") < json::text(b, "date");
    });
    return out;
}

QString dateText(const Json& reminder) {
    const auto when = timetext::parseIso(json::text(reminder, "date"));
    if (!when) return QStringLiteral("—");
    const QDateTime local = when->toLocal();
    QString out = local.date().toString(QStringLiteral("yyyy-MM-dd"));
    // Seconds are not looked at, so 00:00:30 also shows as a bare date.
    if (local.time().hour() != 0 || local.time().minute() != 0) out += u' ' + local.time().toString(QStringLiteral("HH:mm"));
    return out;
}

}  // namespace BookReminders

}  // namespace kavlo::debtbook
