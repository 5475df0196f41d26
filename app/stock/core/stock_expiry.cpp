/*
 * Reads expiry values into calendar dates, tells how they stand against a given day, and keeps the
 * alert periods that sort the days left into stages. The date questions all go through parseDate,
 * so a value it refuses is neither expired nor has days left. The periods are stored as one
 * comma-separated text under "days" and pass through clean when saved, when read and again when a
 * stage is chosen.
 */
#include "stock/core/stock_expiry.h"

#include "books/storage_keys.h"
#include "books/books.h"
#include "books/books_change.h"
#include "stock/core/stock_log.h"
#include "utils/typed_number.h"

#include <algorithm>

namespace kavlo::stock {

std::optional<QDate> StockExpiry::parseDate(const QString& value) {
    QString text = value.trimmed();
    if (text.isEmpty()) return std::nullopt;
    // A date with a time keeps its first ten characters: "2025-03-01T08:00:00Z" reads as
    // 2025-03-01.
    if (text.size() > 9) text = text.left(10);
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid() || date.year() < 1900) return std::nullopt;
    // Written back it must be the same text: no rolled-over day, no one-digit month or day.
    if (date.toString(Qt::ISODate).left(10) != text) return std::nullopt;
    return date;
}

std::optional<QDate> StockExpiry::parseDate(const Json& value) { return parseDate(json::textForm(&value)); }

std::optional<QString> StockExpiry::normalize(const QString& value) {
    const auto date = parseDate(value);
    if (!date) return std::nullopt;
    return QStringLiteral("%1-%2-%3")
        .arg(date->year(), 4, 10, QLatin1Char('0'))
        .arg(date->month(), 2, 10, QLatin1Char('0'))
        .arg(date->day(), 2, 10, QLatin1Char('0'));
}

std::optional<QString> StockExpiry::normalize(const Json& value) { return normalize(json::textForm(&value)); }

bool StockExpiry::isExpired(const Json& value, const QDate& today) {
    const auto date = parseDate(value);
    // Strictly before today: goods still count as unexpired on their expiry date itself.
    return date && *date < today;
}

std::optional<qint64> StockExpiry::daysUntil(const Json& value, const QDate& today) {
    const auto date = parseDate(value);
    if (!date) return std::nullopt;
    // Calendar days: a night on which the clocks change is still one day.
    return today.daysTo(*date);
}

bool StockExpiry::isTracked(const Json* product) {
    if (!product || !product->is_object()) return false;
    const Json* flag = json::field(*product, "trackExpiry");
    // Only a JSON true counts; a 1 or the text "true" leaves the product untracked.
    return flag && flag->is_boolean() && flag->get<bool>();
}

// ---- Alert periods ------------------------------------------------------------------------------

std::vector<int> ExpiryAlerts::defaults() { return {90, 60, 30}; }

std::vector<int> ExpiryAlerts::clean(const std::vector<qint64>& numbers) {
    std::vector<int> kept;
    for (const qint64 n : numbers) {
        // Checked before the casts to int below, so an oversized number is dropped, not narrowed
        // into another period.
        if (n < 1 || n > kLongest) continue;
        if (std::find(kept.begin(), kept.end(), int(n)) == kept.end()) kept.push_back(int(n));
    }
    std::sort(kept.begin(), kept.end(), std::greater<>());
    return kept.empty() ? defaults() : kept;
}

// A failed read is logged and answered with the defaults; callers that must know of the failure
// use read, which throws.
std::vector<int> ExpiryAlerts::load(books::Books& books) {
    try {
        return read(books);
    } catch (const std::exception& e) {
        qCWarning(kavloStock).noquote() << "reading the expiry alert periods failed:" << e.what();
    }
    return defaults();
}

std::vector<int> ExpiryAlerts::read(books::Books& books) {
    const QString days = books.map(books::keys::expiryAlerts).load().valueOr(QStringLiteral("days"));
    std::vector<qint64> numbers;
    // A piece that is no whole number becomes 0, which clean drops, so the other periods survive.
    for (const QString& piece : days.split(u',')) numbers.push_back(typed::parseWhole(piece.trimmed()).value_or(0));
    return clean(numbers);
}

void ExpiryAlerts::save(books::Books& books, const std::vector<qint64>& numbers) {
    // The stored map is loaded first so that its other entries are written back with the new
    // periods.
    TextMap map = books.map(books::keys::expiryAlerts).load();
    QStringList pieces;
    for (const int n : clean(numbers)) pieces << QString::number(n);
    map.set(QStringLiteral("days"), pieces.join(u','));
    books::BooksChange change(books);
    change.map(books::keys::expiryAlerts, map);
    change.commit();
}

std::optional<QString> ExpiryAlerts::stageOf(qint64 days, const std::vector<int>& periods) {
    if (days < 0) return QStringLiteral("expired");
    if (days == 0) return QStringLiteral("today");
    std::vector<qint64> asked(periods.begin(), periods.end());
    const std::vector<int> cleaned = clean(asked);
    // Cleaned periods run longest first, so walking backwards finds the shortest one that still
    // covers the days: with 90, 60, 30, 45 days left gives "60", 30 gives "30" and 91 gives none.
    for (auto it = cleaned.rbegin(); it != cleaned.rend(); ++it)
        if (*it >= days) return QString::number(*it);
    return std::nullopt;
}

}  // namespace kavlo::stock
