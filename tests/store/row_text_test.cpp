// Rows kept as texts: split, checked and repaired so that every row is exactly what json::dump
// writes for it; row keys and conflict identities as the decoded rules give them.
#include "storage/blob_merge.h"
#include "store/store_error.h"
#include "store/row_text.h"
#include "store_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

using store::scanRows;

// Gives the reference the scans are measured against: each record on its own through json::dump,
// in list order.
std::vector<std::string> dumps(const std::vector<Json>& rows) {
    std::vector<std::string> out;
    for (const Json& row : rows) out.push_back(json::dump(row));
    return out;
}

// Copies the rows into strings of their own, so a result can be compared with dumps() and kept
// after the scan that gave it is gone.
std::vector<std::string> texts(const store::ScannedRows& scanned) {
    return {scanned.rows.begin(), scanned.rows.end()};
}

TEST(RowText, EncodedListsSplitIntoTheirRowsAndJoinBackByteForByte) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const auto rows = store_test::records(400, seed);
        const std::string text = store_test::encode(rows);
        const auto scanned = scanRows(text, "k");
        EXPECT_FALSE(scanned.repaired) << "rows written by the encoder need no repair";
        EXPECT_EQ(texts(scanned), dumps(rows));
        EXPECT_EQ(store::joinRows(scanned.rows), text);
    }
}

// Texts another program may have written: each row must come out as the encoder writes it.
TEST(RowText, RowsNotWrittenAsTheEncoderWritesAreRepaired) {
    // Valid JSON throughout, since each row is parsed below and the result used unchecked. The
    // last row is the counter-example: already in the encoder's form, it must come through
    // unchanged.
    const std::vector<std::string> rows = {
        R"({ "id": "a" })",               // spaces
        R"({"n":"caf\u00e9"})",           // an escape the encoder does not write
        R"({"n":"\u001F\u0008"})",        // upper-case hex, a short form written long
        R"({"n":"a\/b"})",                // an escaped slash
        R"({"p":1.50})",                  // a trailing zero
        R"({"p":1e5})",                   // an exponent
        R"({"p":0.00001})",               // printed as 1e-05
        R"({"p":12345678901234567.0})",   // printed with an exponent
        R"({"p":0.30000000000000004441})",  // more digits than the shortest form
        R"({"p":-0})",                    // parsed as the integer 0
        R"({"p":18446744073709551616})",  // past uint64: becomes a double
        R"({"p":-9223372036854775809})",  // past int64: becomes a double
        R"({"a":1,"a":2})",               // a repeated member
        R"({"t":true,"f":false,"z":null,"e":{},"l":[]})",  // already canonical
    };
    // White space goes before, between and after the rows, so a row that kept some of it would
    // differ from its expected text.
    std::string text = "[\n";
    for (std::size_t i = 0; i < rows.size(); ++i) text += (i ? " ,\n " : " ") + rows[i];
    text += "\n]\n";
    const auto scanned = scanRows(text, "k");
    ASSERT_EQ(scanned.rows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The expected text comes from a parse and a dump rather than by hand, so it follows the
        // encoder: {"p":1.50} has to come out as {"p":1.5}.
        const std::string expected = json::dump(*json::parse(rows[i]));
        EXPECT_EQ(scanned.rows[i], expected) << rows[i];
        // Checked both ways: a row must be called canonical exactly when dumping it gives the same
        // bytes, so refusing the last row fails as surely as accepting the first.
        EXPECT_EQ(store::isCanonicalRow(rows[i]), rows[i] == expected) << rows[i];
    }
}

TEST(RowText, DoublesOfEveryKindAreRecognisedExactlyWhenTheEncoderWouldPrintThem) {
    // Fixed seeds, so a failing number turns up again on the next run.
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::mt19937 small(5);
    for (int i = 0; i < 200000; ++i) {
        double value = 0;
        // Even turns take 64 random bits as a double, which reaches exponents and long fractions
        // of every size; odd turns take a number from the shared helper.
        if (i % 2 == 0) {
            const std::uint64_t b = bits(rng);
            std::memcpy(&value, &b, sizeof value);
            // Infinities and NaN have no JSON form, so there is no printed number to recognise.
            if (!std::isfinite(value)) continue;
        } else {
            value = store_test::someDouble(small);
        }
        const std::string row = json::dump(Json{{"v", value}});
        ASSERT_TRUE(store::isCanonicalRow(row)) << row;
        // The same number with a trailing zero, or as an exponent, is never taken as it is.
        const std::string padded = row.substr(0, row.size() - 1) + (row.find('e') == std::string::npos ? "0}" : "}");
        // {"v":1.5} becomes {"v":1.50} and must be refused. A row printed with an exponent was
        // left as it is, so there is nothing to refuse and it is skipped; the key "v" holds no
        // 'e', so only the number can decide this.
        if (padded != row) EXPECT_FALSE(store::isCanonicalRow(padded)) << padded;
    }
}

TEST(RowText, TextsThatAreNotListsOfRecordsAreReportedWithTheirKey) {
    // One text for each way to fail: not a list, an element that is no record (first or later), a
    // member without a value, a missing end, text after the end, no JSON at all, and a byte that
    // is not UTF-8.
    for (const char* text : {"{}", "[1]", "[{},2]", "[{\"a\":}]", "[{\"a\":1}", "[{\"a\":1}] x", "nonsense",
                             "[{\"a\":\"\xff\"}]"}) {
        try {
            scanRows(text, "shop/kavlo_sales");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const StoreError& e) {
            // The message has to carry the key passed to scanRows, which tells the reader which
            // stored text is broken.
            EXPECT_NE(std::string(e.what()).find("shop/kavlo_sales"), std::string::npos) << e.what();
        }
    }
    // An empty text and a list holding only spaces are no errors: both mean no rows.
    EXPECT_TRUE(scanRows("", "k").rows.empty());
    EXPECT_TRUE(scanRows(" [ ] ", "k").rows.empty());
}

// Split into parts checked on several threads, a text gives the very rows, repairs and errors of
// the one-thread way, whatever the cuts land on: records holding lists of objects and texts
// holding "},{" (both look like the seam between two records), spaces, rows another program wrote.
TEST(RowText, TextsSplitInPartsGiveTheSameRowsAndErrorsAsOneThread) {
    std::vector<Json> rows = store_test::records(300, 4);
    for (std::size_t i = 0; i < rows.size(); i += 7) rows[i]["note"] = "a},{\"id\":\"fake\"},{";
    // These lines encode as [{},{"x":[{},{}]}], which puts "},{" at two depths inside one record.
    for (std::size_t i = 3; i < rows.size(); i += 11)
        rows[i]["lines"] = Json::array({Json::object(), Json{{"x", Json::array({Json::object(), Json::object()})}}});
    const std::string canonical = store_test::encode(rows);
    std::string spaced = canonical;
    // Loosens only the seams before records whose text begins with such an id. The "},{" inside
    // the notes does not match, because its quotes are escaped in the encoded text.
    for (std::size_t at = spaced.find("},{\"id\":\"r1"); at != std::string::npos; at = spaced.find("},{\"id\":\"r1", at + 8))
        spaced.replace(at, 3, "} ,\n {");
    std::string foreign = canonical;
    // A space before one colon near the end leaves a single row to repair. The records must hold a
    // "qty" member: without one, rfind finds nothing and replace throws.
    foreign.replace(foreign.rfind("\"qty\":"), 6, "\"qty\" :");
    // The bad byte sits 40 bytes before the end, so earlier parts can be in order while the text
    // as a whole must still be refused.
    const std::string badUtf8Late = canonical.substr(0, canonical.size() - 40) + "\xff" + canonical.substr(canonical.size() - 40);
    const std::string cutShort = canonical.substr(0, canonical.size() - 1);
    const std::string trailing = canonical + " x";
    const std::string bom = "\xEF\xBB\xBF  " + canonical + "\n";

    struct Case {
        const char* name;
        // A reference, so the strings above have to outlive the cases.
        const std::string& text;
    };
    for (const Case& c : {Case{"canonical", canonical}, Case{"spaced", spaced}, Case{"foreign", foreign},
                          Case{"bad utf-8 late", badUtf8Late}, Case{"cut short", cutShort},
                          Case{"text after", trailing}, Case{"byte-order mark", bom}}) {
        // Stays empty when the one-thread scan refuses the text; oneError then holds the message
        // that every split must repeat.
        std::optional<std::vector<std::string>> one;
        std::string oneError;
        try {
            one = texts(scanRows(c.text, "k"));
        } catch (const StoreError& e) {
            oneError = e.what();
        }
        // Different part counts move the cuts to other places in the same text.
        for (std::size_t parts : {2u, 3u, 5u, 8u, 64u}) {
            SCOPED_TRACE(std::string(c.name) + ", parts " + std::to_string(parts));
            try {
                const auto split = store::scanRowsInParts(c.text, "k", parts);
                ASSERT_TRUE(one) << "accepted what one thread refused: " << oneError;
                EXPECT_EQ(texts(split), *one);
            } catch (const StoreError& e) {
                EXPECT_FALSE(one) << e.what();
                EXPECT_EQ(std::string(e.what()), oneError);
            }
        }
    }
    // The loop only compares the two ways with each other, so a mistake they share would pass;
    // this ties the split rows to the encoder's own.
    EXPECT_EQ(texts(store::scanRowsInParts(canonical, "k", 8)), dumps(rows));
}

// A text split against the rows it mostly holds gives scanRows' rows, or nothing when it is not
// that close or holds a row scanRows would have to repair or refuse.
TEST(RowText, TextsCloseToKnownRowsSplitLikeScanRowsOrAreLeftToIt) {
    const auto rows = store_test::records(200, 6);
    const auto known = dumps(rows);
    // Views into known, which must stay alive and unchanged while they are used.
    const std::vector<std::string_view> like(known.begin(), known.end());
    auto changedAt = [&](std::vector<int> at) {
        auto copy = rows;
        for (int i : at) copy[static_cast<std::size_t>(i)]["note"] = "changed \u00e9";
        return store_test::encode(copy);
    };
    auto without = [&](int i) {
        auto copy = rows;
        copy.erase(copy.begin() + i);
        return store_test::encode(copy);
    };
    auto removed = [&](std::vector<int> at) {
        auto copy = rows;
        // Erases from the highest index down, so the lower ones still point at the rows meant; the
        // indexes must be given in ascending order.
        for (auto i = at.rbegin(); i != at.rend(); ++i) copy.erase(copy.begin() + *i);
        return store_test::encode(copy);
    };
    auto addedFirst = [&](int n) {
        auto copy = rows;
        for (int i = 0; i < n; ++i) copy.insert(copy.begin(), Json{{"id", "new-" + std::to_string(i)}, {"note", std::string(60, 'n')}});
        return copy;
    };
    // Indexes count in the list as handed in: after three rows added at the start, 10 is the row
    // that was 7.
    auto changedAfter = [&](std::vector<Json> copy, std::vector<int> at) {
        for (int i : at) copy[static_cast<std::size_t>(i)]["note"] = "changed";
        return store_test::encode(copy);
    };
    const std::string moved = [&] {
        auto copy = rows;
        // Puts rows 50 to 119 ahead of rows 0 to 49, then two distant rows change places. Every
        // row is still a known one, so the case allows no others.
        std::rotate(copy.begin(), copy.begin() + 50, copy.begin() + 120);
        std::swap(copy[3], copy[190]);
        return store_test::encode(copy);
    }();
    const std::string twice = [&] {
        auto copy = rows;
        // Row 40 now stands at 10 and again at 41. Both copies match a known row, so neither may
        // count as another.
        copy.insert(copy.begin() + 10, rows[40]);
        return store_test::encode(copy);
    }();
    // Rows alike in their first bytes: the first of them is found, the others are checked.
    std::string sharedStarts = "[" + known[0];
    std::vector<std::string> sameStart;
    // The three differ only in "n", after an id of 60 equal letters. The text lists them as 2, 0,
    // 1 while the known rows have 0, 1, 2.
    for (int i = 0; i < 3; ++i) sameStart.push_back(json::dump(Json{{"id", std::string(60, 'z')}, {"n", i}}));
    const std::vector<std::string> knownWithSame = [&] {
        auto all = known;
        all.insert(all.end(), sameStart.begin(), sameStart.end());
        return all;
    }();
    sharedStarts += "," + sameStart[2] + "," + sameStart[0] + "," + sameStart[1] + "]";
    std::string spaced = "[ ";
    for (std::size_t i = 0; i < known.size(); ++i) spaced += (i ? " ,\n " : "") + known[i];
    spaced += " ]\n";
    std::string foreign = store_test::encode(rows);
    foreign.replace(foreign.rfind("\"qty\":"), 6, "\"qty\" :");
    // Begins with all of a known row but its closing brace and then goes on, so matching the start
    // alone would cut it wrongly.
    const std::string prefixOfRow = "[" + known[0].substr(0, known[0].size() - 1) + ",\"x\":1}]";

    struct Case {
        const char* name;
        std::string text;
        // How many rows of the text may be missing from the known ones. Known rows missing from
        // the text do not count, as the removal cases with 0 show.
        std::size_t maxOthers;
        bool taken;
    };
    // Limits of 3 and 2 for the same three changes pin the boundary. Where the form is at fault
    // the limit is generous (500 for about 200 rows), so the count cannot be the reason for the
    // refusal.
    const Case cases[] = {
        {"the same rows", store_test::encode(rows), 0, true},
        {"a few changed", changedAt({3, 77, 199}), 3, true},
        {"more changed than allowed", changedAt({3, 77, 199}), 2, false},
        {"a row removed early", without(2), 0, true},
        {"rows removed early and late", removed({0, 1, 2, 150, 199}), 0, true},
        {"rows added at the end", store_test::encode([&] { auto c = rows; c.push_back(Json{{"id", "x"}}); return c; }()), 1, true},
        {"rows added at the start", store_test::encode(addedFirst(5)), 5, true},
        {"more rows added at the start than allowed", store_test::encode(addedFirst(5)), 4, false},
        {"rows added at the start, others changed after", changedAfter(addedFirst(3), {10, 11, 12}), 6, true},
        {"rows moved", moved, 0, true},
        {"a row twice", twice, 0, true},
        {"rows sharing their start", sharedStarts, 1, true},
        {"spaces between rows", spaced, 0, true},
        {"a row not written canonically", foreign, 500, false},
        {"a known row's start inside a longer row", prefixOfRow, 0, false},
        {"an empty list", " [ ] ", 0, true},
        {"text after the list", store_test::encode(rows) + "x", 10, false},
        {"a byte-order mark", "\xEF\xBB\xBF" + store_test::encode(rows), 0, true},
        {"not a list", "{}", 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string_view> likeWithSame(knownWithSame.begin(), knownWithSame.end());
        const auto split = store::scanRowsLike(c.text, c.text == sharedStarts ? likeWithSame : like, c.maxOthers);
        ASSERT_EQ(split.has_value(), c.taken);
        // A text left to scanRows has no rows to compare; one that is taken must give exactly its
        // rows.
        if (split) EXPECT_EQ(texts(*split), texts(scanRows(c.text, "k")));
    }
}

TEST(RowText, RowKeysFollowTheDecodedRules) {
    std::vector<Json> rows = store_test::records(300, 9);
    // Ids where reading the text could part from the decoded value: empty, null, the number 5
    // beside the text "5", an escaped quote, and an object beside a text spelled just like it.
    rows.push_back(Json{{"id", ""}, {"docNo", "D1"}});
    rows.push_back(Json{{"id", nullptr}, {"name", "n"}});
    rows.push_back(Json{{"id", 5}});
    rows.push_back(Json{{"id", "5"}});
    rows.push_back(Json{{"id", "a\"b"}});
    rows.push_back(Json{{"id", Json{{"x", 1}}}});
    rows.push_back(Json{{"id", "{\"x\":1}"}});
    rows.push_back(Json{{"docNo", 1.5}, {"id", "late"}});
    rows.push_back(Json{{"name", 7}});
    const auto ds = dumps(rows);
    const std::vector<std::string_view> views(ds.begin(), ds.end());
    // The keys read from the encoded texts must equal, in order, those BlobMerge gives for the
    // decoded records.
    EXPECT_EQ(store::rowKeys(views), BlobMerge::rowKeys(rows));
}

}  // namespace
