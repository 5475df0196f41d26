#include "sync/pulled_records_check.h"

#include "books/record_requirements.h"
#include "store/list_store.h"
#include "store/row_merge.h"
#include "store/row_sync.h"
#include "store/row_text.h"
#include "store/store_error.h"
#include "utils/log.h"
#include "utils/off_thread.h"

#include <cstring>
#include <optional>

namespace pulled_check {

namespace {

// The text a row holding the record of `key` (a bare row key) carries for it, so rows that cannot
// be that record are passed over by a search of their bytes: the "id" member, the bookkeeping's
// "k", the "docNo" member. Nothing for a key made of the row's whole text.
std::optional<std::string> markOf(std::string_view key, std::string_view row) {
    const auto member = [](const char* name, std::string_view raw) -> std::optional<std::string> {
        return "\"" + std::string(name) + "\":" + std::string(raw);
    };
    if (key.starts_with("id:")) {
        if (const auto raw = store::memberValue(row, "id")) return member("id", *raw);
    } else if (key.starts_with("k:")) {
        return member("k", json::dump(Json(std::string(key.substr(2)))));
    } else if (key.starts_with("doc:")) {
        if (const auto raw = store::memberValue(row, "docNo")) return member("docNo", *raw);
    }
    return std::nullopt;
}

bool holds(std::string_view row, const std::string& mark) {
    return memmem(row.data(), row.size(), mark.data(), mark.size()) != nullptr;
}

}  // namespace

std::vector<std::string> emptiedRecords(std::string_view listKey, const std::vector<std::string_view>& local,
                                        const std::vector<std::string_view>& pulled) {
    std::vector<std::string> out;
    // The rows both share at the start and at the end, by their bytes.
    const std::size_t shorter = std::min(local.size(), pulled.size());
    std::size_t head = 0;
    while (head < shorter && local[head] == pulled[head]) ++head;
    std::size_t tail = 0;
    while (tail < shorter - head && local[local.size() - 1 - tail] == pulled[pulled.size() - 1 - tail]) ++tail;
    if (head + tail == pulled.size()) return out;

    const std::size_t localEnd = local.size() - tail;
    std::vector<std::string> middleKeys;
    middleKeys.reserve(localEnd - head);
    for (std::size_t i = head; i < localEnd; ++i) middleKeys.push_back(store::bareRowKey(local[i]));
    const store::KeyIndex middle(middleKeys);

    // The local record of a pulled row's key: among the rows between first, then (a record moved,
    // or sent twice) among the shared rows that carry its mark.
    const auto localOf = [&](const std::string& key, std::string_view row) -> std::optional<std::string_view> {
        if (const std::size_t at = middle.find(key); at != store::KeyIndex::npos) return local[head + at];
        const std::optional<std::string> mark = markOf(key, row);
        if (!mark) return std::nullopt;
        for (std::size_t i = 0; i < local.size(); ++i) {
            if (i == head) i = localEnd;
            if (i >= local.size()) break;
            if (holds(local[i], *mark) && store::bareRowKey(local[i]) == key) return local[i];
        }
        return std::nullopt;
    };

    for (std::size_t i = head; i < pulled.size() - tail; ++i) {
        const std::string_view row = pulled[i];
        std::string key = store::bareRowKey(row);
        if (key.starts_with("c:")) continue;  // a record named by its whole text has no other text
        const std::optional<std::string_view> mine = localOf(key, row);
        if (!mine || *mine == row) continue;
        if (kavlo::books::lostWhatItsKindRequires(listKey, store::readRow(*mine), store::readRow(row))) out.push_back(std::move(key));
    }
    return out;
}

QCoro::Task<bool> emptiesLocalRecords(store::ListStore& lists, QString key, std::shared_ptr<const std::string> pulled,
                                      std::shared_ptr<store::ScannedRows> pulledRows) {
    const std::string listKey = key.toStdString();
    if (store::isTombstoneKey(listKey)) co_return false;
    // The rows held here: those the store keeps in memory (the last read or written), else the text.
    store::ImagePtr image = lists.rowsInMemory(key);
    std::shared_ptr<const std::string> localText;
    if (!image) {
        if (!lists.textStart(key)) co_return false;
        auto read = lists.textAsync(key);
        std::optional<store::ListStore::PushText> text = co_await std::move(read);
        if (!text) co_return false;
        localText = std::make_shared<const std::string>(std::move(text->text));
    }
    auto check = [listKey, pulled, pulledRows, image, localText]() -> std::vector<std::string> {
        try {
            std::vector<std::string_view> local;
            store::ScannedRows localScan;
            if (image) {
                local = image->rows.flat();
            } else {
                localScan = store::scanRows(*localText, listKey);
                local = localScan.rows;
            }
            store::ScannedRows pulledScan;
            if (!pulledRows) pulledScan = store::scanRows(*pulled, listKey);
            return emptiedRecords(listKey, local, pulledRows ? pulledRows->rows : pulledScan.rows);
        } catch (const StoreError&) {
            return {};  // a text that is not a list of records is the shape check's to refuse
        }
    };
    // Up to here both lists are read in a few milliseconds; bigger ones off the UI thread.
    constexpr std::size_t kCheckOffThreadFrom = 1 << 20;
    const std::size_t localBytes = localText ? localText->size() : 0;
    std::vector<std::string> emptied;
    if (pulled->size() < kCheckOffThreadFrom && localBytes < kCheckOffThreadFrom &&
        (!image || image->rows.size() < 1024)) {
        emptied = check();
    } else {
        emptied = co_await offthread::run(offthread::workPool(), std::move(check));
    }
    if (emptied.empty()) co_return false;
    qCWarning(kavloSync).noquote() << "a pulled list empties" << emptied.size() << "records held here, the first"
                                   << QString::fromStdString(emptied.front()) << "; the pulled text is kept aside:" << key;
    co_return true;
}

}  // namespace pulled_check
