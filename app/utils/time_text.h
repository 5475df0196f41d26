#pragma once
// The stored time texts. Records and update times use local ISO-8601 without a zone:
// "2024-03-05T14:07:09.120" (milliseconds always), "2024-03-05T14:07:09.120456" (microseconds only
// when they are not zero); UTC texts end in "Z". These texts are compared as texts by other
// devices, so every writer goes through here.

#include <QDateTime>
#include <QString>

#include <optional>

namespace timetext {

// A moment with microsecond precision (QDateTime keeps milliseconds only).
struct Instant {
    qint64 microsSinceEpoch = 0;

    static Instant fromDateTime(const QDateTime& dt) { return Instant{dt.toMSecsSinceEpoch() * 1000}; }
    QDateTime toLocal() const;
    QDateTime toUtc() const;
    qint64 msecs() const;
    auto operator<=>(const Instant&) const = default;
};

QString localIso(Instant t);   // "yyyy-MM-ddTHH:mm:ss.mmm[uuu]" in local time, no zone
QString utcIso(Instant t);     // the same in UTC with "Z"
inline QString localIso(const QDateTime& t) { return localIso(Instant::fromDateTime(t)); }
inline QString utcIso(const QDateTime& t) { return utcIso(Instant::fromDateTime(t)); }

// Reads "yyyy-MM-dd", "yyyy-MM-ddTHH:mm[:ss[.fraction]]" (a space may stand for "T") with an
// optional "Z" or "+hh:mm"/"-hh:mm"; no zone means local time. Fractions of up to 6 digits count
// (more are cut). Nothing for anything else.
std::optional<Instant> parseIso(const QString& text);

// "yyyy-MM-dd" of a local date (expiry dates and other date-only fields).
QString isoDate(const QDate& date);

// How long ago a moment was, in the largest whole unit an "... ago" text names. Screens word it
// from the text table ("5 min ago", "5m ago"); this only counts.
struct Elapsed {
    enum class Unit { justNow, minutes, hours, days };
    Unit unit = Unit::justNow;
    qint64 count = 0;  // whole units, cut towards zero; 0 for justNow

    auto operator<=>(const Elapsed&) const = default;
};

// Under a minute (or a moment after `now`, as from a clock set back) just now; under an hour the
// minutes; under a day the hours; then the days.
Elapsed elapsedSince(Instant then, Instant now);

}  // namespace timetext
