#include "store/stored_list.h"

#include "store/in_parts.h"
#include "store/memory_release.h"
#include "store/row_sync.h"
#include "store/row_text.h"
#include "utils/json_read.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace store {

StoredList::StoredList(QString key, const std::vector<Json>& rows) : key_(std::move(key)) {
    entries_.reserve(rows.size());
    for (const Json& row : rows) append(row);
}

namespace {

// The rows' texts: a save must tell its few changed rows from the rest, and encoding every row is
// most of that work. The rows are only read meanwhile (the caller waits). With `only`, the texts
// of those rows, in that order.
std::vector<std::string> encodedRows(const std::vector<Json>& rows, const std::vector<std::size_t>* only = nullptr) {
    const std::size_t count = only ? only->size() : rows.size();
    std::vector<std::string> texts(count);
    inParts(count, [&rows, &texts, only](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) texts[k] = json::dump(rows[only ? (*only)[k] : k]);
    });
    return texts;
}

}  // namespace

StoredList StoredList::fromRows(QString key, const std::vector<Json>& rows, ImagePtr base, std::int64_t baseVersion,
                                const std::vector<std::int64_t>* known) {
    StoredList list(std::move(key));
    if (!base) {
        for (const Json& row : rows) list.append(row);
        return list;
    }
    if (known && known->size() != rows.size()) known = nullptr;
    const std::vector<std::string_view> baseRows = base->rows.flat();
    const auto knownAt = [&](std::size_t i) -> std::int64_t {
        if (!known) return -1;
        const std::int64_t at = (*known)[i];
        return at >= 0 && static_cast<std::size_t>(at) < baseRows.size() ? at : -1;
    };
    // Only the rows not known to be untouched are encoded and looked for among the base's.
    std::vector<std::size_t> unknown;
    if (known) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (knownAt(i) < 0) unknown.push_back(i);
    }
    const std::vector<std::string> texts = encodedRows(rows, known ? &unknown : nullptr);
    // Most rows sit where they were, or shifted by the rows added or removed before them: each row
    // is first compared with the base row after the last one matched; an index of the base rows
    // is built only when that misses. With known rows, only the base rows no known row stands for
    // are indexed (a changed row's old text, a removed row): usually a handful, not the whole list.
    std::unordered_map<std::string_view, std::size_t> index;
    bool indexed = false;
    const auto lookup = [&](std::string_view text) -> std::optional<std::size_t> {
        if (!indexed) {
            std::vector<bool> claimed;
            if (known) {
                claimed.assign(baseRows.size(), false);
                for (std::size_t i = 0; i < rows.size(); ++i)
                    if (const std::int64_t at = knownAt(i); at >= 0) claimed[static_cast<std::size_t>(at)] = true;
            }
            for (std::size_t i = 0; i < baseRows.size(); ++i)
                if (claimed.empty() || !claimed[i]) index.emplace(baseRows[i], i);
            indexed = true;
        }
        const auto it = index.find(text);
        if (it == index.end()) return std::nullopt;
        return it->second;
    };
    list.entries_.reserve(rows.size());
    std::size_t next = 0;  // the base row after the last one matched
    std::size_t encoded = 0;  // the next of `texts`
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (const std::int64_t at = knownAt(i); at >= 0) {
            Entry e;
            e.text = baseRows[static_cast<std::size_t>(at)];
            e.baseIndex = at;
            next = static_cast<std::size_t>(at) + 1;
            list.entries_.push_back(std::move(e));
            continue;
        }
        const std::string& text = texts[encoded++];
        std::optional<std::size_t> at;
        if (next < baseRows.size() && baseRows[next] == text) {
            at = next;
        } else {
            at = lookup(text);
        }
        Entry e;
        if (at) {
            e.text = baseRows[*at];
            e.baseIndex = static_cast<std::int64_t>(*at);
            next = *at + 1;
        } else {
            e.edited = std::make_unique<Json>(rows[i]);
            // A changed row stands for the base row it was read as (its stored form is replaced).
            if (known) {
                const std::int64_t origin = originOf((*known)[i]);
                if (origin >= 0 && static_cast<std::size_t>(origin) < baseRows.size()) e.baseIndex = origin;
            }
        }
        list.entries_.push_back(std::move(e));
    }
    // The rows' changes as the list records them: edited rows, and every row when some untouched
    // row does not stand at its own base position.
    for (std::size_t i = 0; i < list.entries_.size() && !list.moved_; ++i) {
        const Entry& e = list.entries_[i];
        if (e.edited) {
            list.changed_.push_back(i);
        } else if (e.baseIndex != static_cast<std::int64_t>(i)) {
            list.moved_ = true;
        }
    }
    if (list.moved_) list.changed_.clear();
    list.base_ = std::move(base);
    list.baseVersion_ = baseVersion;
    return list;
}

ImagePtr StoredList::imageOf(std::string text, std::string_view what) {
    auto owned = sharedText(std::move(text));
    ScannedRows scanned = scanRows(*owned, what);
    auto image = std::make_shared<ListImage>();
    image->buffers.add(owned);
    if (scanned.repaired) image->buffers.add(std::move(scanned.repaired));
    image->rows = RowChunks(scanned.rows);
    return image;
}

std::string StoredList::text(std::size_t i) const {
    const Entry& e = entries_.at(i);
    return e.edited ? json::dump(*e.edited) : std::string(e.text);
}

Json StoredList::row(std::size_t i) const {
    const Entry& e = entries_.at(i);
    if (e.edited) return *e.edited;
    return readRow(e.text);
}

Json& StoredList::edit(std::size_t i) {
    Entry& e = entries_.at(i);
    if (!e.edited) {
        e.edited = std::make_unique<Json>(readRow(e.text));
        noteChanged(i);
    }
    return *e.edited;
}

void StoredList::append(Json row) { insert(entries_.size(), std::move(row)); }

void StoredList::insert(std::size_t pos, Json row) {
    Entry e;
    e.edited = std::make_unique<Json>(std::move(row));
    if (pos >= entries_.size()) {
        noteChanged(entries_.size());
        entries_.push_back(std::move(e));
        return;
    }
    moved_ = true;
    changed_.clear();
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(e));
}

void StoredList::erase(std::size_t pos) {
    if (pos >= entries_.size()) throw std::out_of_range("StoredList::erase");
    if (pos + 1 == entries_.size()) {
        // The last row: the others keep their positions.
        if (const auto it = std::find(changed_.begin(), changed_.end(), pos); it != changed_.end()) changed_.erase(it);
    } else {
        moved_ = true;
        changed_.clear();
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
}

void StoredList::clear() {
    entries_.clear();
    changed_.clear();
    moved_ = false;
}

std::vector<Json> StoredList::rows() const {
    std::vector<Json> out(entries_.size());
    std::size_t bytes = 0;
    for (const Entry& e : entries_) bytes += e.text.size();
    inParts(
        out.size(),
        [this, &out](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) out[i] = row(i);
        },
        bytes);
    return out;
}

namespace {
// Rows differ early (an id, a number) or in length; hashing a row's ends keeps building the index
// of 100,000 rows far below reading them.
struct RowEndsHash {
    std::size_t operator()(std::string_view t) const noexcept {
        const std::hash<std::string_view> h;
        const std::size_t head = h(t.substr(0, 96));
        const std::size_t tail = h(t.substr(t.size() > 32 ? t.size() - 32 : 0));
        return head ^ (tail * 1099511628211ULL) ^ t.size();
    }
};
}  // namespace

std::vector<std::int64_t> StoredList::sameRowsIn(const ListImage& before, const std::vector<char>& usable) const {
    const std::size_t count = entries_.size();
    std::vector<std::int64_t> fromBefore(count, -1);
    const std::vector<std::string_view> old = before.rows.flat();
    const auto usableAt = [&](std::size_t k) { return k < old.size() && k < usable.size() && usable[k]; };
    std::unordered_map<std::string_view, std::int64_t, RowEndsHash> index;
    bool indexed = false;
    std::size_t hint = 0;  // rows mostly keep their order: the next old row is tried first
    for (std::size_t i = 0; i < count; ++i) {
        const Entry& e = entries_[i];
        if (e.edited) continue;
        std::int64_t found = -1;
        if (usableAt(hint) && old[hint] == e.text) {
            found = static_cast<std::int64_t>(hint);
        } else {
            if (!indexed) {
                index.reserve(old.size());
                for (std::size_t k = 0; k < old.size(); ++k)
                    if (usableAt(k)) index.emplace(old[k], static_cast<std::int64_t>(k));
                indexed = true;
            }
            if (const auto it = index.find(e.text); it != index.end()) found = it->second;
        }
        if (found >= 0) {
            fromBefore[i] = found;
            hint = static_cast<std::size_t>(found) + 1;
        }
    }
    return fromBefore;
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

void StoredList::rebase(ImagePtr image, std::int64_t version, bool own) {
    if (own && !moved_ && image->rows.size() == entries_.size()) {
        // Untouched rows already point at the same texts in the new image: only the changed
        // entries take theirs.
        for (const std::size_t i : changed_) {
            Entry& e = entries_[i];
            e.text = image->rows[i];
            e.baseIndex = static_cast<std::int64_t>(i);
            e.edited.reset();
        }
    } else {
        // Entries are reused in place: a save of one row in a big list allocates nothing here.
        entries_.resize(image->rows.size());
        std::size_t i = 0;
        for (const std::string_view row : image->rows) {
            Entry& e = entries_[i];
            const auto index = static_cast<std::int64_t>(i++);
            if (e.baseIndex == index && !e.edited && e.text.data() == row.data() && e.text.size() == row.size())
                continue;  // already so
            e.text = row;
            e.baseIndex = index;
            e.edited.reset();
        }
    }
    changed_.clear();
    moved_ = false;
    base_ = std::move(image);
    baseVersion_ = version;
}

void Buffers::add(std::shared_ptr<const void> buffer) { head_ = std::make_shared<const Link>(std::move(buffer), std::move(head_)); }

Buffers::Link::~Link() {
    std::shared_ptr<const Link> rest = std::move(next);
    // Only links no other image holds are freed here, each after its successor was taken out.
    while (rest && rest.use_count() == 1) rest = std::move(rest->next);
}

}  // namespace store
