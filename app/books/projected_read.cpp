#include "books/projected_read.h"

#include "books/books.h"
#include "storage/local_store.h"
#include "store/list_store.h"
#include "store/row_sync.h"
#include "store/row_text.h"
#include "utils/off_thread.h"

#include <algorithm>
#include <future>
#include <memory>
#include <thread>

namespace kavlo::books {

namespace {

// The end of the JSON value starting at p in a canonical row (no spaces), or null when it does
// not end before `end`.
const char* skipValue(const char* p, const char* end) {
    if (p >= end) return nullptr;
    if (*p == '"') {
        for (++p; p < end; ++p) {
            if (*p == '\\') {
                ++p;
            } else if (*p == '"') {
                return p + 1;
            }
        }
        return nullptr;
    }
    if (*p == '{' || *p == '[') {
        int depth = 0;
        for (; p < end; ++p) {
            if (*p == '"') {
                p = skipValue(p, end);
                if (!p) return nullptr;
                --p;
            } else if (*p == '{' || *p == '[') {
                ++depth;
            } else if (*p == '}' || *p == ']') {
                if (--depth == 0) return p + 1;
            }
        }
        return nullptr;
    }
    while (p < end && *p != ',' && *p != '}' && *p != ']') ++p;
    return p;
}

// The row with only the named members: their texts are cut out of the row and parsed together,
// one parse a row (a parse per member costs more than the members themselves). A stored row holds
// each member once, so the walk ends at the last member named (a sale's id and number come before
// its lines).
Json projected(std::string_view row, const std::vector<std::string>& members, std::string& buffer) {
    if (row.size() < 2 || row.front() != '{') return store::projectedRow(row, members);
    buffer.assign(1, '{');
    const char* p = row.data() + 1;
    const char* end = row.data() + row.size() - 1;
    std::size_t found = 0;
    while (p < end && *p == '"' && found < members.size()) {
        const char* keyEnd = skipValue(p, end);
        if (!keyEnd || keyEnd >= end || *keyEnd != ':') return store::projectedRow(row, members);
        const std::string_view key(p + 1, static_cast<std::size_t>(keyEnd - p - 2));
        const char* valueEnd = skipValue(keyEnd + 1, end);
        if (!valueEnd) return store::projectedRow(row, members);
        if (std::find(members.begin(), members.end(), key) != members.end()) {
            if (buffer.size() > 1) buffer += ',';
            buffer.append(p, static_cast<std::size_t>(valueEnd - p));
            ++found;
        }
        p = valueEnd;
        if (p < end && *p == ',') ++p;
    }
    // Not the shape expected: the careful way.
    if (p != end && found < members.size()) return store::projectedRow(row, members);
    buffer += '}';
    Json out = Json::parse(buffer, nullptr, false);
    return out.is_discarded() ? store::projectedRow(row, members) : out;
}

// Each row parsed by `parse(row, buffer)`, split over threads by the texts' size.
template <typename Parse>
std::vector<Json> parsedRows(const std::vector<std::string_view>& rows, const Parse& parse) {
    std::vector<Json> out(rows.size());
    std::size_t bytes = 0;
    for (const std::string_view row : rows) bytes += row.size();
    // One thread per 4 MB of text: a short list is not worth starting threads for.
    constexpr std::size_t kBytesPerThread = 4u << 20;
    const std::size_t wanted = bytes / kBytesPerThread + 1;
    const std::size_t threads =
        std::min({std::size_t{std::max(1u, std::thread::hardware_concurrency())}, wanted, std::max<std::size_t>(rows.size(), 1)});
    const auto part = [&rows, &parse, &out](std::size_t from, std::size_t to) {
        std::string buffer;
        for (std::size_t i = from; i < to; ++i) out[i] = parse(rows[i], buffer);
    };
    if (threads <= 1) {
        part(0, rows.size());
        return out;
    }
    const std::size_t step = (rows.size() + threads - 1) / threads;
    std::vector<std::future<void>> parts;
    for (std::size_t from = step; from < rows.size(); from += step)
        parts.push_back(std::async(std::launch::async, part, from, std::min(rows.size(), from + step)));
    part(0, std::min(rows.size(), step));
    for (auto& p : parts) p.get();  // rethrows a part's error
    return out;
}

}  // namespace

std::vector<Json> projectRows(const std::vector<std::string_view>& rows, const std::vector<std::string>& members,
                              const RowTrim& trim) {
    return parsedRows(rows, [&members, &trim](std::string_view row, std::string& buffer) {
        Json out = projected(row, members, buffer);
        if (trim) trim(out);
        return out;
    });
}

std::optional<std::string_view> memberText(std::string_view row, std::string_view name) { return store::memberValue(row, name); }

std::vector<Json> wholeRows(const std::vector<std::string_view>& rows) {
    return parsedRows(rows, [](std::string_view row, std::string&) { return store::readRow(row); });
}

QCoro::Task<StoredRows> readStoredAsync(const Books& books, StorageKey key, std::vector<std::string> members) {
    store::ListStore& engine = books.store().of(key).lists();
    auto stored = std::make_shared<store::StoredList>(co_await engine.loadAsync(key.name()));
    co_return co_await offthread::run([stored, members = std::move(members)] {
        StoredRows out;
        out.version = stored->baseVersion();
        if (const store::ImagePtr& image = stored->baseImage()) {
            const std::vector<std::string_view> rows = image->rows.flat();
            out.rows = members.empty() ? wholeRows(rows) : projectRows(rows, members);
        }
        return out;
    });
}

QCoro::Task<std::vector<Json>> readProjectedAsync(const Books& books, StorageKey key, std::vector<std::string> members) {
    return readProjectedAsync(books.store(), key, std::move(members));
}

QCoro::Task<std::vector<Json>> readProjectedAsync(LocalStore& store, StorageKey key, std::vector<std::string> members,
                                                  RowTrim trim) {
    store::ListStore& engine = store.of(key).lists();
    auto stored = std::make_shared<store::StoredList>(co_await engine.loadAsync(key.name()));
    co_return co_await offthread::run([stored, members = std::move(members), trim = std::move(trim)] {
        const store::ImagePtr& image = stored->baseImage();
        return image ? projectRows(image->rows.flat(), members, trim) : std::vector<Json>{};
    });
}

}  // namespace kavlo::books
