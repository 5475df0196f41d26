/*
 * Reads single fields of JSON records strictly by kind: a value of the wrong kind gives nothing,
 * so each caller picks its own fallback, while textForm gives an empty text instead.
 */
#include "stock/core/field_reading.h"

#include <cmath>
#include <limits>

namespace kavlo::stock::field {

std::optional<qint64> truncated(const Json& record, std::string_view key) {
    const Json* v = json::field(record, key);
    if (!v) return std::nullopt;
    // Tested before the signed case, because is_number_integer is also true for unsigned values
    // and one above the signed maximum would turn negative there.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                : static_cast<qint64>(u);
    }
    if (v->is_number_integer()) return v->get<qint64>();
    if (!v->is_number_float()) return std::nullopt;
    const double d = std::trunc(v->get<double>());
    // Infinity and NaN read as missing and are not clamped.
    if (!std::isfinite(d)) return std::nullopt;
    // 2^63 is the first double beyond the range.
    if (d >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
    // Both limits are tested before the cast, since casting a double outside the range is
    // undefined. Inside it, 2.9 gives 2 and -2.9 gives -2.
    if (d <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

std::optional<double> decimal(const Json& record, std::string_view key) {
    const Json* v = json::field(record, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::optional<QString> text(const Json& record, std::string_view key) {
    const Json* v = json::field(record, key);
    if (!v || !v->is_string()) return std::nullopt;
    return QString::fromStdString(v->get<std::string>());
}

QString textForm(const Json* value) {
    if (!value || value->is_null() || value->is_array() || value->is_object()) return {};
    if (value->is_string()) return QString::fromStdString(value->get<std::string>());
    return QString::fromStdString(json::dump(*value));
}

QString nameKey(const QString& name) { return name.simplified().toLower(); }

}  // namespace kavlo::stock::field
