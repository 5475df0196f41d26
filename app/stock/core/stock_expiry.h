#pragma once
// The expiry-date rules every expiry feature shares, and the user's alert periods.
//
// An expiry date is stored as "yyyy-MM-dd" and compared as a local calendar date. Rules that depend
// on the day take today's date from the caller (the store's clock), so they never read the system
// time themselves.

#include "utils/json_util.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>


namespace kavlo::books {
class Books;
}

namespace kavlo::stock {

class StockExpiry {
public:
    // The calendar date a value names, or nothing. A text longer than 9 characters is read by its
    // first 10 (a time or a zone behind the date is ignored); the rest must be exactly a four-digit
    // year from 1900, a two-digit month and a two-digit day that exist ("2023-02-29", "2024-2-9",
    // "20240209" are nothing). A JSON value is read by its text form (a string as it is, null as
    // the empty text).
    static std::optional<QDate> parseDate(const QString& value);
    static std::optional<QDate> parseDate(const Json& value);
    // "yyyy-MM-dd" of parseDate, or nothing.
    static std::optional<QString> normalize(const QString& value);
    static std::optional<QString> normalize(const Json& value);
    // True exactly when the value is a date before today (today itself is not expired).
    static bool isExpired(const Json& value, const QDate& today);
    // Whole calendar days from today to the date: 0 today, 1 tomorrow, -1 yesterday; nothing for
    // a value that is not a date.
    static std::optional<qint64> daysUntil(const Json& value, const QDate& today);
    // True only when the product's "trackExpiry" is the boolean true.
    static bool isTracked(const Json* product);
};

class ExpiryAlerts {
public:
    static constexpr int kLongest = 730;
    // 90, 60, 30.
    static std::vector<int> defaults();
    // The numbers from 1 to 730, without repeats, largest first; the defaults when none is left.
    static std::vector<int> clean(const std::vector<qint64>& numbers);
    // The stored periods ({"days": "90,60,30"}); an absent or unreadable map, or pieces that are
    // not whole numbers, give what clean() makes of the rest. Never throws on stored data.
    static std::vector<int> load(books::Books& books);
    // The same, with a failed read of the store handed to the caller instead of read as the
    // defaults: the period editor must not offer the defaults as what is stored.
    static std::vector<int> read(books::Books& books);
    // Stores clean(numbers); a failed write reaches the caller.
    static void save(books::Books& books, const std::vector<qint64>& numbers);
    // "expired" before today, "today" on the day, else the smallest period that is at least the
    // days left, in decimal; nothing beyond every period.
    static std::optional<QString> stageOf(qint64 days, const std::vector<int>& periods);
};

}  // namespace kavlo::stock
