#include "storage/record_list.h"

#include "store/row_text.h"
#include "utils/json_read.h"

#include <algorithm>

void TrackedRows::insert(std::size_t pos, Json row) {
    pos = std::min(pos, rows_.size());
    const bool tracked = tracking_;
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(row));
    if (tracked) baseOf_.insert(baseOf_.begin() + static_cast<std::ptrdiff_t>(pos), -1);
}

void TrackedRows::erase(std::size_t from, std::size_t to) {
    to = std::min(to, rows_.size());
    if (from >= to) return;
    const bool tracked = tracking_;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from), rows_.begin() + static_cast<std::ptrdiff_t>(to));
    if (tracked)
        baseOf_.erase(baseOf_.begin() + static_cast<std::ptrdiff_t>(from), baseOf_.begin() + static_cast<std::ptrdiff_t>(to));
}

void TrackedRows::trackAgainst(const store::ImagePtr& image) {
    if (!image) {
        untrack();
        return;
    }
    tracking_ = true;
    trackedImage_ = image;
    baseOf_.resize(rows_.size());
    for (std::size_t i = 0; i < baseOf_.size(); ++i) baseOf_[i] = static_cast<std::int64_t>(i);
}

void TrackedRows::rebase(const store::ImagePtr& image) {
    if (!image || !tracking_ || baseOf_.size() != rows_.size()) {
        untrack();
        return;
    }
    trackedImage_ = image;
    for (std::size_t i = 0; i < baseOf_.size(); ++i)
        if (baseOf_[i] >= 0 || baseOf_[i] == kChangedInPlace) baseOf_[i] = static_cast<std::int64_t>(i);
}

bool RecordList::revertToBase() {
    if (!baseImage_) return false;
    const store::RowChunks& image = baseImage_->rows;
    const std::size_t n = image.size();
    std::vector<Json> back(n);
    std::vector<char> have(n, 0);
    if (const std::vector<std::int64_t>* known = rows.knownRows(baseImage_)) {
        std::vector<Json> current = rows.take();
        for (std::size_t i = 0; i < known->size(); ++i) {
            const std::int64_t j = (*known)[i];
            if (j < 0 || static_cast<std::size_t>(j) >= n || have[static_cast<std::size_t>(j)]) continue;
            back[static_cast<std::size_t>(j)] = std::move(current[i]);
            have[static_cast<std::size_t>(j)] = 1;
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        if (have[j]) continue;
        const std::string_view text = image[j];
        back[j] = json::read(text);
    }
    rows = std::move(back);
    rows.trackAgainst(baseImage_);
    return true;
}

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
