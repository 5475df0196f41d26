#include "institution/core/inst_staff_rows.h"

#include "institution/core/institution_state.h"
#include "storage/blob_merge.h"
#include "utils/typed_number.h"

#include <cmath>

namespace kavlo::institution {

bool sameRecord(const Json& now, const Json& seen) {
    if (BlobMerge::sameText(now, seen)) return true;
    // Numbered by a save since it was seen: the same record when nothing else differs.
    if (!now.is_object() || !seen.is_object() || json::hasText(seen, "docNo") || !json::hasText(now, "docNo")) return false;
    Json unnumbered = now;
    unnumbered.erase("docNo");
    Json seenUnnumbered = seen;
    seenUnnumbered.erase("docNo");
    return BlobMerge::sameText(unnumbered, seenUnnumbered);
}

std::optional<std::size_t> locateRow(const TrackedRows& rows, const RowRef& ref) {
    if (ref.index < rows.size() && sameRecord(rows[ref.index], ref.seen)) return ref.index;
    const std::vector<Json>& all = rows.view();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (sameRecord(all[i], ref.seen)) return i;
    return std::nullopt;
}

std::optional<std::size_t> locateRow(const TrackedRows& rows, const RowRef& ref, bool byNumber) {
    if (const std::optional<std::size_t> at = locateRow(rows, ref)) return at;
    const QString number = json::text(ref.seen, "docNo");
    if (!byNumber || number.isEmpty()) return std::nullopt;
    const std::vector<Json>& all = rows.view();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].is_object() && json::text(all[i], "docNo") == number) return i;
    return std::nullopt;
}

RowRef refAt(const TrackedRows& rows, std::size_t index) { return RowRef{index, rows[index]}; }

std::optional<double> typedNumber(const QString& text) {
    const std::optional<double> value = typed::parseNumber(text.trimmed(), typed::kStrict);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<double> positiveAmount(const QString& text) {
    const std::optional<double> value = typedNumber(text);
    if (!value || !(*value > 0)) return std::nullopt;
    return value;
}

QCoro::Task<Result<void, InstListError>> saveList(InstitutionState& state, books::StorageKey key) {
    // Saved first, then the screens redraw: a long page drawn again (an account's thousand
    // movements) does not hold the save back, and the window is free while the worker writes.
    const QStringList failed = co_await state.saveAll();
    emit state.changed();
    if (!failed.contains(key.name())) co_return Result<void, InstListError>{};
    // Kept in memory for the next save, or read again after another device's change of the same record.
    co_return fail(state.unsaved().contains(key.name()) ? InstListError::saveFailed : InstListError::changed);
}

QCoro::Task<Result<RowRef, InstListError>> changeRow(InstitutionState& state, books::StorageKey key, RowRef ref,
                                                    RowChange apply, bool again) {
    std::optional<std::size_t> at = locateRow(state.list(key).rows, ref, again);
    if (!at) co_return fail(InstListError::changed);
    for (int attempt = 0;; ++attempt) {
        TrackedRows& rows = state.list(key).rows;
        Json row = std::as_const(rows)[*at];
        const QString number = json::text(row, "docNo");
        if (const std::optional<InstListError> refused = apply(row)) co_return fail(*refused);
        rows[*at] = row;
        const RowRef after{*at, row};
        const Result<void, InstListError> saved = co_await saveList(state, key);
        if (saved) co_return after;
        if (saved.error() != InstListError::changed || !again || attempt >= 2 || number.isEmpty())
            co_return fail(saved.error());
        // The list was read again: the same record, by its number, takes the change once more.
        at = locateRow(state.list(key).rows, RowRef{*at, after.seen}, true);
        if (!at) co_return fail(InstListError::changed);
    }
}

}  // namespace kavlo::institution
