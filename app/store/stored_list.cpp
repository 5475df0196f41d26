#include "store/stored_list.h"

#include "store/row_text.h"

#include <unordered_map>

namespace store {

StoredList::StoredList(QString key, const std::vector<Json>& rows) : key_(std::move(key)) {
    entries_.reserve(rows.size());
    for (const Json& row : rows) append(row);
}

StoredList StoredList::fromRows(QString key, const std::vector<Json>& rows, ImagePtr base, std::int64_t baseVersion) {
    StoredList list(std::move(key));
    if (!base) {
        for (const Json& row : rows) list.append(row);
        return list;
    }
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(base->rows.size());
    for (std::size_t i = 0; i < base->rows.size(); ++i) index.emplace(base->rows[i], i);
    list.entries_.reserve(rows.size());
    for (const Json& row : rows) {
        std::string text = json::dump(row);
        Entry e;
        if (const auto it = index.find(text); it != index.end()) {
            e.text = base->rows[it->second];
            e.baseIndex = static_cast<std::int64_t>(it->second);
        } else {
            e.edited = std::make_unique<Json>(row);
        }
        list.entries_.push_back(std::move(e));
    }
    list.base_ = std::move(base);
    list.baseVersion_ = baseVersion;
    return list;
}

ImagePtr StoredList::imageOf(std::string text, std::string_view what) {
    auto owned = std::make_shared<const std::string>(std::move(text));
    ScannedRows scanned = scanRows(*owned, what);
    auto image = std::make_shared<ListImage>();
    image->buffers.push_back(owned);
    if (scanned.repaired) image->buffers.push_back(std::move(scanned.repaired));
    image->rows = std::move(scanned.rows);
    return image;
}

std::string StoredList::text(std::size_t i) const {
    const Entry& e = entries_.at(i);
    return e.edited ? json::dump(*e.edited) : std::string(e.text);
}

Json StoredList::row(std::size_t i) const {
    const Entry& e = entries_.at(i);
    if (e.edited) return *e.edited;
    return Json::parse(e.text.begin(), e.text.end());
}

Json& StoredList::edit(std::size_t i) {
    Entry& e = entries_.at(i);
    if (!e.edited) e.edited = std::make_unique<Json>(Json::parse(e.text.begin(), e.text.end()));
    return *e.edited;
}

void StoredList::append(Json row) { insert(entries_.size(), std::move(row)); }

void StoredList::insert(std::size_t pos, Json row) {
    Entry e;
    e.edited = std::make_unique<Json>(std::move(row));
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(std::min(pos, entries_.size())), std::move(e));
}

void StoredList::erase(std::size_t pos) { entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos)); }

std::vector<Json> StoredList::rows() const {
    std::vector<Json> out;
    out.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) out.push_back(row(i));
    return out;
}

std::string StoredList::encode() const {
    std::vector<std::string> edited;
    edited.reserve(entries_.size());
    std::vector<std::string_view> views;
    views.reserve(entries_.size());
    for (const Entry& e : entries_) {
        if (e.edited) {
            edited.push_back(json::dump(*e.edited));
            views.push_back(edited.back());
        } else {
            views.push_back(e.text);
        }
    }
    return joinRows(views);
}

void StoredList::rebase(ImagePtr image, std::int64_t version) {
    // Entries are reused in place: a save of one row in a big list allocates nothing here.
    entries_.resize(image->rows.size());
    for (std::size_t i = 0; i < image->rows.size(); ++i) {
        Entry& e = entries_[i];
        const auto index = static_cast<std::int64_t>(i);
        if (e.baseIndex == index && !e.edited && e.text.data() == image->rows[i].data() && e.text.size() == image->rows[i].size())
            continue;  // already so
        e.text = image->rows[i];
        e.baseIndex = index;
        e.edited.reset();
    }
    base_ = std::move(image);
    baseVersion_ = version;
}

}  // namespace store
