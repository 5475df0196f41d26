#include "widgets/stock_count_draft.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

double stockQuantityValue(const StockQuantity& q) {
    return std::holds_alternative<qint64>(q) ? static_cast<double>(std::get<qint64>(q)) : std::get<double>(q);
}

namespace {

// "" reads as 0; ASCII digits only read as that number; anything else (signs, points, other
// digit sets, numbers beyond 64 bits) is invalid.
std::optional<qint64> readWhole(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0;
    qint64 value = 0;
    for (const QChar c : t) {
        if (c < u'0' || c > u'9') return std::nullopt;
        if (__builtin_mul_overflow(value, qint64{10}, &value)) return std::nullopt;
        if (__builtin_add_overflow(value, qint64(c.unicode() - u'0'), &value)) return std::nullopt;
    }
    return value;
}

bool isPlainInteger(const QString& text) {
    if (text.isEmpty()) return false;
    const qsizetype start = text.startsWith(u'-') ? 1 : 0;
    if (start == text.size()) return false;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
    }
    return true;
}

}  // namespace

QString StockCountDraft::format(double number) {
    if (!std::isfinite(number)) return QString::number(number);
    char buf[64];
    const double magnitude = std::fabs(number);
    const auto fmt = (magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e21)) ? std::chars_format::fixed
                                                                                    : std::chars_format::general;
    const auto result = std::to_chars(buf, buf + sizeof(buf), number, fmt);
    QString text = QString::fromLatin1(buf, result.ptr - buf);
    if (text.endsWith(QLatin1String(".0"))) text.chop(2);
    return text;
}

QString StockCountDraft::format(const StockQuantity& number) {
    if (std::holds_alternative<qint64>(number)) return QString::number(std::get<qint64>(number));
    return format(std::get<double>(number));
}

StockCountDraft::StockCountDraft(std::optional<StockQuantity> total, const QList<StockCountUnit>& units,
                                 bool fractional)
    : fractional_(fractional) {
    looseText_ = total ? format(*total) : QString();
    if (!total) return;
    const double value = stockQuantityValue(*total);
    if (!(value > 0) || value < 2) return;

    QList<StockCountUnit> packUnits;
    for (const auto& u : units) {
        if (u.size.value_or(0) > 1) packUnits.append(u);
    }
    if (packUnits.isEmpty()) return;
    std::stable_sort(packUnits.begin(), packUnits.end(),
                     [](const StockCountUnit& a, const StockCountUnit& b) { return *a.size > *b.size; });

    const qsizetype dot = looseText_.indexOf(u'.');
    const QString wholePart = dot < 0 ? looseText_ : looseText_.left(dot);
    const QString decimalPart = dot < 0 ? QString() : looseText_.mid(dot);
    if (!isPlainInteger(wholePart) || looseText_.contains(u'e', Qt::CaseInsensitive)) return;
    bool ok = false;
    qint64 rest = wholePart.toLongLong(&ok);
    if (!ok) return;

    for (const auto& u : packUnits) {
        const qint64 packs = rest / *u.size;
        packTexts_.insert(u.key, QString::number(packs));
        if (packs > 0) rest %= *u.size;
    }
    looseText_ = QString::number(rest) + decimalPart;
}

std::optional<QString> StockCountDraft::packText(const QString& unitKey) const {
    const auto it = packTexts_.constFind(unitKey);
    if (it == packTexts_.constEnd()) return std::nullopt;
    return *it;
}

std::optional<StockQuantity> StockCountDraft::looseValue() const {
    if (!fractional_ || looseText_.trimmed().isEmpty()) {
        const auto whole = readWhole(looseText_);
        if (!whole) return std::nullopt;
        return StockQuantity{*whole};
    }
    // Decimal input: C-locale digits and point, exponent notation allowed.
    bool ok = false;
    const double v = looseText_.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0) return std::nullopt;
    return StockQuantity{v};
}

std::optional<qint64> StockCountDraft::packed(const StockCountUnit& unit) const {
    const auto packs = readWhole(packTexts_.value(unit.key));
    if (!packs) return std::nullopt;
    if (*packs == 0) return 0;
    const qint64 size = unit.size.value_or(0);
    if (size <= 1) return std::nullopt;
    qint64 product = 0;
    // A product beyond 64 bits can never make a total that fits; report it as invalid.
    if (__builtin_mul_overflow(*packs, size, &product)) return std::nullopt;
    return product;
}

std::optional<StockQuantity> StockCountDraft::total(const QList<StockCountUnit>& units) const {
    const auto loose = looseValue();
    if (!loose) return std::nullopt;
    // Every term is non-negative, so once a partial sum leaves the 64-bit range the total cannot
    // come back into it: overflow here means "none", exactly as unbounded arithmetic would.
    qint64 sum = 0;
    for (const auto& u : units) {
        const auto p = packed(u);
        if (!p) return std::nullopt;
        if (__builtin_add_overflow(sum, *p, &sum)) return std::nullopt;
    }
    if (std::holds_alternative<qint64>(*loose)) {
        qint64 result = 0;
        if (__builtin_add_overflow(sum, std::get<qint64>(*loose), &result)) return std::nullopt;
        return StockQuantity{result};
    }
    const double result = static_cast<double>(sum) + std::get<double>(*loose);
    if (!std::isfinite(result)) return std::nullopt;
    return StockQuantity{result};
}

void StockCountDraft::removeUnit(const StockCountUnit& unit) {
    const auto packs = packed(unit);
    const auto loose = looseValue();
    if (packs && *packs > 0 && loose) {
        if (std::holds_alternative<qint64>(*loose)) {
            qint64 result = 0;
            if (!__builtin_add_overflow(*packs, std::get<qint64>(*loose), &result)) {
                looseText_ = format(StockQuantity{result});
                ++revision_;
            }
        } else {
            looseText_ = format(static_cast<double>(*packs) + std::get<double>(*loose));
            ++revision_;
        }
    }
    packTexts_.remove(unit.key);
}
