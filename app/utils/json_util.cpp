#include "utils/json_util.h"

#include <cmath>

namespace json {

std::optional<Json> parse(std::string_view text) {
    if (nestedDeeperThan(text)) return std::nullopt;
    Json v = Json::parse(text.begin(), text.end(), nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

std::string dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const Json* field(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end()) return nullptr;
    return &*it;
}

QString text(const Json& object, std::string_view key, const QString& fallback) {
    const Json* f = field(object, key);
    return f && f->is_string() ? qstr(f->get_ref<const std::string&>()) : fallback;
}

std::optional<double> numberOpt(const Json& object, std::string_view key) {
    const Json* f = field(object, key);
    if (!f || !f->is_number()) return std::nullopt;
    return f->get<double>();
}

double number(const Json& object, std::string_view key, double fallback) {
    return numberOpt(object, key).value_or(fallback);
}

qint64 integer(const Json& object, std::string_view key, qint64 fallback) {
    const Json* f = field(object, key);
    if (!f) return fallback;
    if (f->is_number_integer()) return f->get<qint64>();
    if (f->is_number_float()) {
        const double d = f->get<double>();
        if (std::isfinite(d) && std::floor(d) == d) return static_cast<qint64>(d);
    }
    return fallback;
}

bool boolean(const Json& object, std::string_view key, bool fallback) {
    const Json* f = field(object, key);
    return f && f->is_boolean() ? f->get<bool>() : fallback;
}

bool hasText(const Json& object, std::string_view key) {
    const Json* f = field(object, key);
    return f && f->is_string() && !f->get_ref<const std::string&>().empty();
}

}  // namespace json
