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
#include <unordered_map>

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

    // The pulled rows between, each with its key and its local record among the rows between.
    struct Pulled {
        std::string_view row;
        std::string key;
        std::optional<std::string_view> mine;
    };
    std::vector<Pulled> between;
    std::vector<std::size_t> unmatched;  // of `between`: found nowhere between (new, or moved)
    for (std::size_t i = head; i < pulled.size() - tail; ++i) {
        std::string key = store::bareRowKey(pulled[i]);
        if (key.starts_with("c:")) continue;  // a record named by its whole text has no other text
        const std::size_t at = middle.find(key);
        if (at == store::KeyIndex::npos) unmatched.push_back(between.size());
        between.push_back({pulled[i], std::move(key), at == store::KeyIndex::npos ? std::nullopt : std::optional(local[head + at])});
    }
    // A record moved, or sent twice, has its local record among the shared rows: those that carry
    // its mark (its "id", "k" or "docNo" member) are read for their keys; past a few such records,
    // every shared row is.
    const auto shared = [&](const auto& visit) {
        for (std::size_t i = 0; i < head; ++i) visit(local[i]);
        for (std::size_t i = localEnd; i < local.size(); ++i) visit(local[i]);
    };
    constexpr std::size_t kSearchedUpTo = 2;
    if (unmatched.size() > kSearchedUpTo) {
        std::unordered_map<std::string, std::size_t> wanted;
        for (const std::size_t u : unmatched) wanted.try_emplace(between[u].key, u);
        shared([&](std::string_view row) {
            const auto it = wanted.find(store::bareRowKey(row));
            if (it != wanted.end() && !between[it->second].mine) between[it->second].mine = row;
        });
    } else {
        for (const std::size_t u : unmatched) {
            const std::optional<std::string> mark = markOf(between[u].key, between[u].row);
            if (!mark) continue;
            shared([&](std::string_view row) {
                if (!between[u].mine && holds(row, *mark) && store::bareRowKey(row) == between[u].key) between[u].mine = row;
            });
        }
    }

    for (Pulled& p : between) {
        if (!p.mine || *p.mine == p.row) continue;
        if (kavlo::books::lostWhatItsKindRequires(listKey, store::readRow(*p.mine), store::readRow(p.row)))
            out.push_back(std::move(p.key));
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
