// Rows kept in shared chunks: images built from runs of an old image's rows and new rows hold
// exactly those rows, share every chunk the change did not reach, and do not fragment when rows
// are appended or edited one save at a time.
#include "store/row_chunks.h"
#include "store/row_text.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using store::RowChunks;

// Row texts that live as long as the test: views into them stand for stored rows.
struct Texts {
    std::vector<std::unique_ptr<std::string>> owned;
    std::string_view make(const std::string& text) {
        owned.push_back(std::make_unique<std::string>(text));
        return *owned.back();
    }
};

void expectHolds(const RowChunks& rows, const std::vector<std::string_view>& model) {
    ASSERT_EQ(rows.size(), model.size());
    EXPECT_EQ(rows.flat(), model);
    std::vector<std::string_view> walked(rows.begin(), rows.end());
    EXPECT_EQ(walked, model);
    for (std::size_t i = 0; i < model.size(); i += 97) EXPECT_EQ(rows[i], model[i]) << "row " << i;
    if (!model.empty()) EXPECT_EQ(rows[model.size() - 1], model.back());
    EXPECT_EQ(store::joinRows(rows), store::joinRows(model));
    // Every chunk but the last holds between the small and the largest size.
    for (std::size_t c = 0; c < rows.chunkCount(); ++c) {
        EXPECT_FALSE(rows.chunk(c).empty());
        EXPECT_LE(rows.chunk(c).size(), RowChunks::kMaxRows) << "chunk " << c;
        if (c + 1 < rows.chunkCount()) EXPECT_GE(rows.chunk(c).size(), RowChunks::kSmallRows) << "chunk " << c;
    }
}

// How many chunks of `after` are not chunks of `before` (copied rather than shared).
std::size_t copiedChunks(const RowChunks& before, const RowChunks& after) {
    std::size_t copied = 0;
    for (std::size_t c = 0; c < after.chunkCount(); ++c) {
        bool shared = false;
        for (std::size_t d = 0; d < before.chunkCount() && !shared; ++d) shared = after.sharesChunk(c, before, d);
        copied += shared ? 0 : 1;
    }
    return copied;
}

TEST(RowChunks, ListsCutIntoChunksHoldTheirRowsInOrder) {
    Texts texts;
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, RowChunks::kChunkRows - 1, RowChunks::kChunkRows,
                                    RowChunks::kChunkRows + 1, 5 * RowChunks::kChunkRows + 17}) {
        SCOPED_TRACE(count);
        std::vector<std::string_view> model;
        for (std::size_t i = 0; i < count; ++i) model.push_back(texts.make("{\"id\":\"r" + std::to_string(i) + "\"}"));
        expectHolds(RowChunks(model), model);
    }
}

// One change made the way a save makes it: the old rows kept as runs around it.
struct Change {
    const char* what;
    std::size_t at;       // where (clamped to the list)
    std::size_t removed;  // old rows dropped at `at`
    std::size_t added;    // new rows put at `at`
    std::size_t maxCopied;  // chunks of the new image that may be copies
};

TEST(RowChunks, AChangeSharesEveryChunkItDoesNotReach) {
    Texts texts;
    const std::size_t count = 40 * RowChunks::kChunkRows + 123;
    std::vector<std::string_view> base;
    for (std::size_t i = 0; i < count; ++i) base.push_back(texts.make("{\"id\":\"r" + std::to_string(i) + "\"}"));
    const RowChunks old(base);
    const Change changes[] = {
        {"one row edited in the middle", 20 * RowChunks::kChunkRows + 5, 1, 1, 1},
        {"the first row edited", 0, 1, 1, 1},
        {"the last row edited", count - 1, 1, 1, 1},
        {"a row appended", count, 0, 1, 1},
        {"three rows appended", count, 0, 3, 1},
        {"a row inserted at a chunk's start", 7 * RowChunks::kChunkRows, 0, 1, 2},
        {"a row removed", 3 * RowChunks::kChunkRows + 9, 1, 0, 1},
        {"the last row removed", count - 1, 1, 0, 1},
        {"a whole chunk's rows replaced", 10 * RowChunks::kChunkRows, RowChunks::kChunkRows, RowChunks::kChunkRows, 2},
        {"rows across a chunk boundary edited", 12 * RowChunks::kChunkRows - 2, 4, 4, 2},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        std::vector<std::string_view> model(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(change.at));
        RowChunks::Builder b;
        b.keep(old, 0, change.at);
        for (std::size_t k = 0; k < change.added; ++k) {
            const std::string_view row = texts.make("{\"id\":\"new" + std::to_string(k) + "\"}");
            model.push_back(row);
            b.add(row);
        }
        const std::size_t rest = change.at + change.removed;
        b.keep(old, rest, count - rest);
        model.insert(model.end(), base.begin() + static_cast<std::ptrdiff_t>(rest), base.end());
        const RowChunks made = b.finish();
        expectHolds(made, model);
        EXPECT_LE(copiedChunks(old, made), change.maxCopied);
        expectHolds(old, base);  // the old image is untouched
    }
}

TEST(RowChunks, RowsAppendedAndEditedOneAtATimeKeepFewChunksAndShareTheRest) {
    Texts texts;
    std::mt19937 rng(11);
    std::vector<std::string_view> model;
    RowChunks rows;
    for (int save = 0; save < 3 * static_cast<int>(RowChunks::kMaxRows); ++save) {
        RowChunks::Builder b;
        const std::string_view row = texts.make("{\"n\":" + std::to_string(save) + "}");
        if (save % 3 == 2 && !model.empty()) {
            // An edit in place.
            const std::size_t i = std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng);
            b.keep(rows, 0, i);
            b.add(row);
            b.keep(rows, i + 1, model.size() - i - 1);
            model[i] = row;
        } else if (save % 7 == 5 && !model.empty()) {
            // A removal.
            const std::size_t i = std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng);
            b.keep(rows, 0, i);
            b.keep(rows, i + 1, model.size() - i - 1);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            b.keep(rows, 0, model.size());
            b.add(row);
            model.push_back(row);
        }
        RowChunks made = b.finish();
        EXPECT_LE(copiedChunks(rows, made), 2u) << "save " << save;
        rows = std::move(made);
        if (save % 500 == 0) expectHolds(rows, model);
    }
    expectHolds(rows, model);
    EXPECT_LE(rows.chunkCount(), model.size() / RowChunks::kSmallRows + 1);
}

}  // namespace
