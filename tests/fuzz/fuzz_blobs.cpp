// libFuzzer target over everything that decodes or merges a stored or pulled text: the parse,
// the store's list and map decoding, the engine's row splitting, the three-way merges and the
// sync merge.
//
// The input is up to three texts separated by the byte 0x1E: base, mine (local) and theirs
// (remote); a missing part is empty. Besides "no crash, no sanitizer report" it checks what
// must hold for any text:
// - a parsed value prints to a text that parses back to the same print;
// - merging a list or a map with itself (base, mine and theirs all equal) changes nothing;
// - a merge of equal local and remote texts is that text, and the sync's merge of two lists gives
//   the rows the merge of the decoded lists gives;
// - rows the engine splits out of a text parse, and joined they are the text the books' encoder
//   writes for the same rows.

#include "storage/blob_decode.h"
#include "storage/blob_merge.h"
#include "storage/record_list.h"
#include "store/store_error.h"
#include "sync/sync_merge.h"
#include "store/row_merge.h"
#include "store/row_sync.h"
#include "store/row_text.h"
#include "utils/json_util.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void roundTrip(std::string_view text) {
    const auto value = json::parse(text);
    if (!value) return;
    const std::string printed = json::dump(*value);
    const auto again = json::parse(printed);
    check(again.has_value());
    check(json::dump(*again) == printed);
}

void mergeWithItself(std::string_view text) {
    if (auto rows = blob_decode::rows(text)) {
        const std::vector<Json> merged = BlobMerge::mergeList(*rows, *rows, *rows);
        check(merged.size() == rows->size());
        for (std::size_t i = 0; i < merged.size(); ++i) check(BlobMerge::sameText(merged[i], (*rows)[i]));
        check(RecordList::encodeRows(merged) == RecordList::encodeRows(*rows));
    }
    if (auto map = blob_decode::textMap(text)) {
        check(BlobMerge::sameText(BlobMerge::mergeMap(*map, *map, *map), *map));
    }
}

void splitRows(std::string_view text) {
    store::ScannedRows scanned;
    try {
        scanned = store::scanRows(text, "fuzzed");
    } catch (const StoreError&) {
        return;  // not a list of records: refused, which is all that is asked
    }
    std::vector<Json> rows;
    for (const std::string_view row : scanned.rows) {
        const auto value = json::parse(row);
        check(value.has_value() && value->is_object());
        rows.push_back(*value);
    }
    check(store::joinRows(scanned.rows) == RecordList::encodeRows(rows));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::array<std::string, 3> parts;  // base, local, remote
    std::size_t part = 0;
    for (const char c : input) {
        if (c == '\x1E' && part + 1 < parts.size()) ++part;
        else parts[part] += c;
    }
    const std::string& base = parts[0];
    const std::string& local = parts[1];
    const std::string& remote = parts[2];

    roundTrip(input);
    for (const std::string& p : parts) {
        roundTrip(p);
        mergeWithItself(p);
        splitRows(p);
    }

    const auto baseRows = blob_decode::rows(base);
    const auto localRows = blob_decode::rows(local);
    const auto remoteRows = blob_decode::rows(remote);
    if (localRows && remoteRows) {
        const std::string decoded = RecordList::encodeRows(
            BlobMerge::mergeList(baseRows.value_or(std::vector<Json>{}), *remoteRows, *localRows));
        // The sync merges lists on their row texts: the same rows as the merge of the decoded lists,
        // for rows without the engine's bookkeeping (rows with it merge by what each side has seen).
        const auto bookkeeping = [](const std::string& text) { return text.find("_sync") != std::string::npos; };
        if (local != remote && !local.empty() && !remote.empty() && !bookkeeping(base) && !bookkeeping(local) &&
            !bookkeeping(remote))
            check(SyncMerge::merge("kavlo_sales", baseRows ? std::optional<std::string>(base) : std::nullopt, local, remote) ==
                  decoded);
    }
    const auto baseMap = blob_decode::textMap(base);
    const auto localMap = blob_decode::textMap(local);
    const auto remoteMap = blob_decode::textMap(remote);
    if (localMap && remoteMap) {
        (void)json::dump(BlobMerge::mergeMap(baseMap.value_or(Json::object()), *remoteMap, *localMap));
    }

    // Rows carrying bookkeeping, hostile or not, merge without throwing: a malformed one is none.
    if (localRows && remoteRows) {
        // The scans are kept: a row repaired while scanning is a view into its scan's own buffer.
        const auto scan = [](const std::string& text) -> std::optional<store::ScannedRows> {
            try {
                return store::scanRows(text, "fuzzed");
            } catch (const StoreError&) {
                return std::nullopt;
            }
        };
        const std::optional<store::ScannedRows> bs = scan(base), ls = scan(local), rs = scan(remote);
        const std::vector<std::string_view> none;
        const std::vector<std::string_view>& b = bs ? bs->rows : none;
        const std::vector<std::string_view>& l = ls ? ls->rows : none;
        const std::vector<std::string_view>& r = rs ? rs->rows : none;
        store::Tombstones gone = store::Tombstones::read(base);
        store::SeenRules seen;
        seen.replica = store::Replica{"fuzz", 7};
        seen.gone = &gone;
        store::MadeRows made;
        for (const char* key : {"kavlo_customers", "kavlo_inventory", "kavlo_book_accounts", "kavlo_stock_moves"}) {
            (void)store::mergeRows({&b, nullptr}, {&r, nullptr}, {&l, nullptr}, nullptr, &store::fieldRulesFor(key), &made, &seen);
            (void)store::mergeAligned(b, r, l, &store::fieldRulesFor(key), &made, &seen);
        }
        for (std::size_t i = 0; i < l.size(); ++i) {
            const std::string_view* stored = i < r.size() ? &r[i] : nullptr;
            (void)store::stampRow(l[i], stored, seen.replica, store::fieldRulesFor("kavlo_customers"));
            (void)store::plainRow(l[i]);
        }
    }
    (void)store::mergeTombstones(remote, local, "2026-01-01T10:00:00.000");

    for (const char* key : {"kavlo_sales", "kavlo_invoice_seq"}) {
        (void)SyncMerge::merge(key, base, local, remote);
        (void)SyncMerge::merge(key, std::nullopt, local, remote);
        check(SyncMerge::merge(key, base, local, local) == local);
    }
    return 0;
}
