#include "services/record_list.h"

#include "store/row_text.h"

std::optional<std::string> RecordList::base() const {
    if (!baseImage_) return std::nullopt;
    return store::joinRows(baseImage_->rows);
}

std::string RecordList::encodeRows(const std::vector<Json>& rows) {
    // The same text as dumping the rows as one array, without building that array first.
    // One serializer writes every row straight into the output (the texts reach 10^8 bytes).
    std::string out;
    std::size_t estimate = 2;
    for (std::size_t i = 0; i < rows.size() && i < 64; ++i) estimate += json::dump(rows[i]).size() + 1;
    if (!rows.empty()) out.reserve(estimate * rows.size() / std::min<std::size_t>(rows.size(), 64) + 1024);
    nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                              Json::error_handler_t::replace);
    out += '[';
    bool first = true;
    for (const Json& row : rows) {
        if (!first) out += ',';
        first = false;
        writer.dump(row, false, false, 0);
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
