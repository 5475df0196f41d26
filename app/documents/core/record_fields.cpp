/*
 * Typed readers for JSON records. They look the key up through one shared helper, which folds a
 * missing field and a null into the same answer, then check the type before converting. A wrong
 * type throws instead of taking the fallback, so a caller can also use a read purely as a check.
 */
#include "documents/core/record_fields.h"

#include "documents/core/document_error.h"

#include <cmath>

namespace kavlo::documents::fields {

namespace {
const Json* present(const Json& record, std::string_view key) {
    if (!record.is_object()) throw DocumentError(DocumentErrorCode::badField, QStringLiteral("record"));
    const Json* value = json::field(record, key);
    return value && !value->is_null() ? value : nullptr;
}
// Marked noreturn because the readers convert straight after their check; the length is passed
// since a string_view need not end in a null character.
[[noreturn]] void wrong(std::string_view key) {
    throw DocumentError(DocumentErrorCode::badField, QString::fromUtf8(key.data(), qsizetype(key.size())));
}
}  // namespace

QString text(const Json& record, std::string_view key, const QString& fallback) {
    const Json* value = present(record, key);
    if (!value) return fallback;
    if (!value->is_string()) wrong(key);
    return QString::fromStdString(value->get<std::string>());
}

std::optional<double> number(const Json& record, std::string_view key) {
    const Json* value = present(record, key);
    if (!value) return std::nullopt;
    if (!value->is_number()) wrong(key);
    const double v = value->get<double>();
    // NaN and infinity pass the type test above, so they are refused here.
    if (!std::isfinite(v)) wrong(key);
    return v;
}

double number(const Json& record, std::string_view key, double fallback) {
    // A stored 0 is kept; the fallback replaces a missing or null field.
    return number(record, key).value_or(fallback);
}

std::vector<Json> objects(const Json& record, std::string_view key) {
    const Json* value = present(record, key);
    if (!value) return {};
    if (!value->is_array()) wrong(key);
    std::vector<Json> out;
    out.reserve(value->size());
    for (const Json& element : *value) {
        // One bad element fails the whole list, and the error carries the list's key, not the
        // element's position.
        if (!element.is_object()) throw DocumentError(DocumentErrorCode::badLine, QString::fromUtf8(key.data(), qsizetype(key.size())));
        out.push_back(element);
    }
    return out;
}

QString trimmed(const TextMap& map, const char* key) { return map.valueOr(QString::fromLatin1(key)).trimmed(); }

}  // namespace kavlo::documents::fields
