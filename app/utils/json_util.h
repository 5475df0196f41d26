#pragma once
// Business records are nlohmann::ordered_json objects: key order and the int/double difference
// survive a round trip. These helpers are the one way fields are read: with defaults, never
// throwing, and a field of the wrong kind (a number stored as text, null, a list where a number
// belongs) reads as missing. Records come from other devices too, so an id is read in its text
// form (textForm): "12" and 12 are the same id.

#include "utils/json_limits.h"

#include <QString>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

using Json = nlohmann::ordered_json;

namespace json {

inline std::string str(const QString& s) { return s.toStdString(); }
inline QString qstr(const std::string& s) { return QString::fromStdString(s); }

// Parses a text; nothing when it is not JSON or is nested deeper than kMaxNesting. A leading
// UTF-8 byte-order mark is skipped.
std::optional<Json> parse(std::string_view text);
inline std::optional<Json> parse(const QString& text) { return parse(text.toStdString()); }
// The compact text (no spaces), numbers as they were read.
std::string dump(const Json& value);

// Field access on an object; a missing field, a non-object or another kind gives the default.
const Json* field(const Json& object, std::string_view key);
QString text(const Json& object, std::string_view key, const QString& fallback = {});
// A number (int or double) as a double.
double number(const Json& object, std::string_view key, double fallback = 0.0);
std::optional<double> numberOpt(const Json& object, std::string_view key);
// An integer, or a double with no fraction.
qint64 integer(const Json& object, std::string_view key, qint64 fallback = 0);
bool boolean(const Json& object, std::string_view key, bool fallback = false);
// A non-empty text field.
bool hasText(const Json& object, std::string_view key);
// A number (integer or double) cut towards zero to a whole number, clamped to the 64-bit range;
// nothing when the field is missing or not a number.
std::optional<qint64> truncated(const Json& object, std::string_view key);
inline qint64 whole(const Json& object, std::string_view key, qint64 fallback = 0) {
    return truncated(object, key).value_or(fallback);
}
// A value in its text form: a text as its characters, a number or a boolean as JSON writes it;
// empty for null, a missing value, a list or an object. Ids and other keys are read this way.
QString textForm(const Json* value);
inline QString textForm(const Json& object, std::string_view key) { return textForm(field(object, key)); }

// ---- Record ids ---------------------------------------------------------------------------------
// The one way a record's id is read: its "id" in its text form, so "12" and 12 are the same id (a
// record written by another device or an older version may hold a number). Empty when the record
// has none (absent, null, empty, a list or an object). Reading never changes what is stored: an id
// stored as a number stays a number. (Giving a record a text id where it has none is
// Audit::ensureId's.)
QString idOf(const Json& record);

// Finds records whose id (or another member holding an id, such as "invoiceId") reads as a given
// id, comparing a stored text as it is stored, without making a text of every record.
class IdMatch {
public:
    explicit IdMatch(const QString& id, std::string_view key = "id");
    // True when `record`'s member reads as the id; never for an empty id.
    bool operator()(const Json& record) const;
    bool empty() const { return id_.isEmpty(); }

private:
    QString id_;
    std::string utf8_;
    std::string key_;
};
// Whether the record's id reads as `id` (never for an empty id).
inline bool hasId(const Json& record, const QString& id) { return IdMatch(id)(record); }

}  // namespace json
