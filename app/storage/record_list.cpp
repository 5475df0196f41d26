#include "storage/record_list.h"

#include "store/in_parts.h"
#include "store/row_sync.h"
#include "store/row_text.h"
#include "utils/json_read.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <stdexcept>

namespace {

// A row's record from its stored text, as readers get it (without the engine's bookkeeping). The
// store checked every stored row when it read the text,
// so this fails only on a fault; an empty record then stands in, and as the row counts as
// untouched, a save still writes its stored text.
Json readStoredRow(std::string_view text) {
    try {
        return store::readRow(text);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "a stored row could not be read:" << e.what();
        return Json::object();
    }
}

}  // namespace

TrackedRows::TrackedRows(const TrackedRows& other) {
    const std::lock_guard hold(other.reading_);
    rows_ = other.rows_;
    baseOf_ = other.baseOf_;
    tracking_ = other.tracking_;
    trackedImage_ = other.trackedImage_;
    source_ = other.source_;
    unread_.store(other.unread_.load(std::memory_order_acquire), std::memory_order_release);
}

TrackedRows::TrackedRows(TrackedRows&& other) noexcept
    : rows_(std::move(other.rows_)),
      baseOf_(std::move(other.baseOf_)),
      tracking_(other.tracking_),
      trackedImage_(std::move(other.trackedImage_)),
      source_(std::move(other.source_)),
      unread_(other.unread_.exchange(0, std::memory_order_acq_rel)) {
    other.rows_.clear();
    other.baseOf_.clear();
    other.tracking_ = false;
}

TrackedRows& TrackedRows::operator=(const TrackedRows& other) {
    if (this != &other) *this = TrackedRows(other);
    return *this;
}

TrackedRows& TrackedRows::operator=(TrackedRows&& other) noexcept {
    if (this == &other) return *this;
    rows_ = std::move(other.rows_);
    baseOf_ = std::move(other.baseOf_);
    tracking_ = other.tracking_;
    trackedImage_ = std::move(other.trackedImage_);
    source_ = std::move(other.source_);
    unread_.store(other.unread_.exchange(0, std::memory_order_acq_rel), std::memory_order_release);
    other.rows_.clear();
    other.baseOf_.clear();
    other.tracking_ = false;
    return *this;
}

TrackedRows TrackedRows::unreadOver(const store::ImagePtr& image) {
    TrackedRows rows;
    if (!image) return rows;
    const std::size_t count = image->rows.size();
    // Room for the rows a session adds (a sale goes in at the front): the first sale of a run
    // would otherwise move the whole vector to fresh memory on the window.
    const std::size_t room = count + count / 16 + 64;
    rows.rows_.reserve(room);
    rows.baseOf_.reserve(room);
    rows.rows_.assign(count, Json(Json::value_t::discarded));
    rows.tracking_ = true;
    rows.trackedImage_ = image;
    rows.baseOf_.resize(count);
    for (std::size_t i = 0; i < count; ++i) rows.baseOf_[i] = static_cast<std::int64_t>(i);
    if (count != 0) rows.source_ = image;
    rows.unread_.store(count, std::memory_order_release);
    return rows;
}

std::size_t TrackedRows::checked(std::size_t i) const {
    if (i >= rows_.size()) throw std::out_of_range("TrackedRows::at");
    return i;
}

void TrackedRows::readRow(std::size_t i) const {
    const std::lock_guard hold(reading_);
    if (i >= rows_.size() || !isUnread(rows_[i])) return;
    rows_[i] = readStoredRow(source_->rows[static_cast<std::size_t>(baseOf_[i])]);
    if (unread_.fetch_sub(1, std::memory_order_acq_rel) == 1) source_.reset();
}

void TrackedRows::readAll(const std::vector<std::int64_t>* keep) const {
    const std::lock_guard hold(reading_);
    if (unread_.load(std::memory_order_acquire) == 0) return;
    QElapsedTimer timer;
    timer.start();
    std::vector<std::size_t> unread;
    std::size_t bytes = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!isUnread(rows_[i])) continue;
        if (keep && i < keep->size() && (*keep)[i] >= 0) {
            ++kept;
            continue;
        }
        unread.push_back(i);
        bytes += source_->rows[static_cast<std::size_t>(baseOf_[i])].size();
    }
    store::inParts(
        unread.size(),
        [this, &unread](std::size_t from, std::size_t to) {
            for (std::size_t k = from; k < to; ++k) {
                const std::size_t i = unread[k];
                rows_[i] = readStoredRow(source_->rows[static_cast<std::size_t>(baseOf_[i])]);
            }
        },
        bytes);
    unread_.store(kept, std::memory_order_release);
    if (kept == 0) source_.reset();
    // Walking a big list parses it: the benchmark of the real program looks for these on the window.
    if (unread.size() >= 1000)
        qCDebug(kavloStore).noquote() << "rows parsed for a walk of the list:" << unread.size() << "in" << timer.elapsed()
                                      << "ms" << (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()
                                                      ? "on the window's thread" : "on a worker");
}

void TrackedRows::fillUnread(std::size_t i, Json row) {
    const std::lock_guard hold(reading_);
    if (i >= rows_.size() || !isUnread(rows_[i])) return;
    rows_[i] = std::move(row);
    if (unread_.fetch_sub(1, std::memory_order_acq_rel) == 1) source_.reset();
}

void TrackedRows::adoptParsed(TrackedRows&& parsed) {
    if (unreadCount() == 0 || !parsed.tracking_ || parsed.unreadCount() != 0) return;
    const std::lock_guard hold(reading_);
    const store::ImagePtr image = parsed.trackedImage_.lock();
    if (!source_ || source_ != image) return;
    // Image row -> the parsed record for it.
    std::vector<Json*> byImageRow(source_->rows.size(), nullptr);
    for (std::size_t j = 0; j < parsed.rows_.size() && j < parsed.baseOf_.size(); ++j) {
        const std::int64_t k = parsed.baseOf_[j];
        if (k >= 0 && static_cast<std::size_t>(k) < byImageRow.size()) byImageRow[static_cast<std::size_t>(k)] = &parsed.rows_[j];
    }
    std::size_t left = unread_.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < rows_.size() && left != 0; ++i) {
        if (!isUnread(rows_[i])) continue;
        Json*& from = byImageRow[static_cast<std::size_t>(baseOf_[i])];
        if (!from) continue;
        rows_[i] = std::move(*from);
        from = nullptr;
        --left;
    }
    unread_.store(left, std::memory_order_release);
    if (left == 0) source_.reset();
}

void TrackedRows::insert(std::size_t pos, Json row) {
    pos = std::min(pos, rows_.size());
    const bool tracked = tracking_;
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(row));
    if (tracked) baseOf_.insert(baseOf_.begin() + static_cast<std::ptrdiff_t>(pos), -1);
}

void TrackedRows::erase(std::size_t from, std::size_t to) {
    to = std::min(to, rows_.size());
    if (from >= to) return;
    if (unreadCount() != 0) {
        const std::lock_guard hold(reading_);
        std::size_t gone = 0;
        for (std::size_t i = from; i < to; ++i) gone += isUnread(rows_[i]) ? 1 : 0;
        if (gone != 0 && unread_.fetch_sub(gone, std::memory_order_acq_rel) == gone) source_.reset();
    }
    const bool tracked = tracking_;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from), rows_.begin() + static_cast<std::ptrdiff_t>(to));
    if (tracked)
        baseOf_.erase(baseOf_.begin() + static_cast<std::ptrdiff_t>(from), baseOf_.begin() + static_cast<std::ptrdiff_t>(to));
}

void TrackedRows::trackAgainst(const store::ImagePtr& image) {
    if (unreadCount() != 0) readAll();  // the rows' texts are looked up by the old indices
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
    // Touched and new rows stay touched, now read as the image's row at their position.
    for (std::size_t i = 0; i < baseOf_.size(); ++i) {
        const auto at = static_cast<std::int64_t>(i);
        baseOf_[i] = baseOf_[i] >= 0 || store::StoredList::isChangedInPlace(baseOf_[i]) ? at : store::StoredList::touchedMark(at);
    }
    // A row not parsed yet is untouched, so its text is the new image's row at its position.
    if (unreadCount() != 0) {
        const std::lock_guard hold(reading_);
        source_ = image;
    }
}

bool RecordList::revertToBase() {
    if (!baseImage_) return false;
    const std::size_t n = baseImage_->rows.size();
    TrackedRows back = TrackedRows::unreadOver(baseImage_);
    if (const std::vector<std::int64_t>* known = rows.knownRows(baseImage_)) {
        const std::vector<std::int64_t> at = *known;
        std::vector<Json> current = rows.takeAsTheyStand();
        std::vector<char> have(n, 0);
        // Untouched rows parsed already are moved back; the others are parsed again from the base
        // when reached.
        for (std::size_t i = 0; i < at.size() && i < current.size(); ++i) {
            const std::int64_t j = at[i];
            if (j < 0 || static_cast<std::size_t>(j) >= n || have[static_cast<std::size_t>(j)] ||
                TrackedRows::isUnread(current[i]))
                continue;
            back.fillUnread(static_cast<std::size_t>(j), std::move(current[i]));
            have[static_cast<std::size_t>(j)] = 1;
        }
    }
    rows = std::move(back);
    return true;
}

std::optional<std::string> RecordList::base() const {
    if (!baseImage_) return std::nullopt;
    return store::plainText(store::joinRows(baseImage_->rows));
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
