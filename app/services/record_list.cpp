#include "services/record_list.h"

std::string RecordList::encodeRows(const std::vector<Json>& rows) {
    // The same text as dumping the rows as one array, without building that array first.
    std::string out;
    out.reserve(rows.size() * 256 + 2);
    out += '[';
    bool first = true;
    for (const Json& row : rows) {
        if (!first) out += ',';
        first = false;
        out += json::dump(row);
    }
    out += ']';
    return out;
}

std::optional<QString> TextMap::value(const QString& key) const {
    const auto it = entries.find(json::str(key));
    if (it == entries.end() || !it->is_string()) return std::nullopt;
    return json::qstr(it->get_ref<const std::string&>());
}

void TextMap::set(const QString& key, const QString& value) { entries[json::str(key)] = json::str(value); }

void TextMap::remove(const QString& key) { entries.erase(json::str(key)); }

bool TextMap::contains(const QString& key) const { return entries.contains(json::str(key)); }
