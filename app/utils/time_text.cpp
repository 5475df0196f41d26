#include "utils/time_text.h"

#include <QRegularExpression>

namespace timetext {

namespace {
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

QString format(const QDateTime& dt, qint64 micros, bool utc) {
    const int subMicros = static_cast<int>(micros - floorDiv(micros, 1000) * 1000);
    QString s = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (subMicros != 0) s += QStringLiteral("%1").arg(subMicros, 3, 10, QLatin1Char('0'));
    if (utc) s += u'Z';
    return s;
}
}  // namespace

qint64 Instant::msecs() const { return floorDiv(microsSinceEpoch, 1000); }

QDateTime Instant::toLocal() const { return QDateTime::fromMSecsSinceEpoch(msecs(), Qt::LocalTime); }

QDateTime Instant::toUtc() const { return QDateTime::fromMSecsSinceEpoch(msecs(), Qt::UTC); }

QString localIso(Instant t) { return format(t.toLocal(), t.microsSinceEpoch, false); }

QString utcIso(Instant t) { return format(t.toUtc(), t.microsSinceEpoch, true); }

QString isoDate(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

std::optional<Instant> parseIso(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(Z|z|[+-]\d{2}:?\d{2})?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    const int h = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int mi = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int sec = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
    QString frac = m.captured(7).left(6);
    while (frac.size() < 6) frac += u'0';
    const qint64 fracMicros = frac.toLongLong();
    const QTime time(h, mi, sec, static_cast<int>(fracMicros / 1000));

    const QString zone = m.captured(8);
    QDateTime dt;
    if (zone.isEmpty()) {
        dt = QDateTime(date, time, Qt::LocalTime);
    } else if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
        dt = QDateTime(date, time, Qt::UTC);
    } else {
        QString z = zone;
        z.remove(u':');
        const int sign = z.startsWith(u'-') ? -1 : 1;
        const int offset = sign * (z.mid(1, 2).toInt() * 3600 + z.mid(3, 2).toInt() * 60);
        dt = QDateTime(date, time, Qt::OffsetFromUTC, offset);
    }
    if (!dt.isValid()) return std::nullopt;
    return Instant{dt.toMSecsSinceEpoch() * 1000 + fracMicros % 1000};
}

Elapsed elapsedSince(Instant then, Instant now) {
    const qint64 seconds = (now.microsSinceEpoch - then.microsSinceEpoch) / 1'000'000;
    if (seconds < 60) return {};
    if (seconds < 3600) return {Elapsed::Unit::minutes, seconds / 60};
    if (seconds < 86400) return {Elapsed::Unit::hours, seconds / 3600};
    return {Elapsed::Unit::days, seconds / 86400};
}

}  // namespace timetext
