// Big texts are read by a faster parser, stored rows by a builder that makes each object at its
// size: what either gives must be exactly what the record type's own parser gives, number kinds and
// key order included, and what it cannot read the same way goes to that parser (or fails as it).
#include "utils/json_compact.h"
#include "utils/json_read.h"
#include "utils/json_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// The value with every node's kind, so an unsigned 1 and a signed 1 differ.
std::string typed(const Json& v) {
    std::string out;
    switch (v.type()) {
    case Json::value_t::object:
        out = "{";
        for (auto it = v.begin(); it != v.end(); ++it) out += it.key() + ":" + typed(it.value()) + ",";
        return out + "}";
    case Json::value_t::array:
        out = "[";
        for (const Json& item : v) out += typed(item) + ",";
        return out + "]";
    case Json::value_t::number_unsigned: return "u" + v.dump();
    case Json::value_t::number_integer: return "i" + v.dump();
    case Json::value_t::number_float: return "d" + v.dump();
    default: return v.dump();
    }
}

struct BigCase {
    const char* name;
    std::string fragment;  // placed in an object beside a long text, so the whole passes 1 MB
};

class BigText : public ::testing::TestWithParam<BigCase> {};

TEST_P(BigText, ReadsExactlyAsTheRecordTypesParser) {
    const std::string padding(1100000, 'x');
    const std::string text = std::string("{\"pad\":\"") + padding + "\"," + GetParam().fragment + "}";
    const auto fast = json::parse(text);
    const Json slow = Json::parse(text, nullptr, false);
    ASSERT_EQ(fast.has_value(), !slow.is_discarded());
    if (fast) {
        EXPECT_EQ(typed(*fast), typed(slow));
        EXPECT_EQ(json::dump(*fast), json::dump(slow));
    }
}

// Read where it lies, a big text gives what json::parse gives, wherever it ends in its memory page
// (the fast parser reads past the end only when those bytes are in the same page).
TEST_P(BigText, ReadInPlaceAsParsed) {
    const std::string padding(1100000, 'x');
    const std::string text = std::string("{\"pad\":\"") + padding + "\"," + GetParam().fragment + "}";
    const auto parsed = json::parse(text);
    constexpr std::size_t kPage = 4096;
    std::vector<char> room(text.size() + 4 * kPage);
    const std::uintptr_t aligned = (reinterpret_cast<std::uintptr_t>(room.data()) + kPage - 1) / kPage * kPage;
    for (const std::size_t endInPage : {std::size_t{100}, kPage, kPage - 10}) {
        SCOPED_TRACE(endInPage);
        // The text ends endInPage bytes into a page; the bytes after it hold something else.
        const std::uintptr_t end = aligned + (text.size() / kPage + 1) * kPage + endInPage % kPage;
        char* start = room.data() + (end - text.size() - reinterpret_cast<std::uintptr_t>(room.data()));
        ASSERT_EQ((reinterpret_cast<std::uintptr_t>(start) + text.size()) % kPage, endInPage % kPage);
        std::memcpy(start, text.data(), text.size());
        std::memset(start + text.size(), '"', static_cast<std::size_t>(room.data() + room.size() - (start + text.size())));
        const auto inPlace = json::parseInPlace(std::string_view(start, text.size()));
        ASSERT_EQ(inPlace.has_value(), parsed.has_value());
        if (inPlace) EXPECT_EQ(typed(*inPlace), typed(*parsed));
    }
}

// A stored row read by json::read: the same value as Json::parse, or the same kind of failure.
class RowText : public ::testing::TestWithParam<BigCase> {};

TEST_P(RowText, ReadsExactlyAsTheRecordTypesParser) {
    const std::string text = "{\"name\":\"n\"," + GetParam().fragment + "}";
    const Json slow = Json::parse(text, nullptr, false);
    if (slow.is_discarded()) {
        // The same error as the record type's parser throws (a number too big is out of range).
        int slowId = 0, readId = 0;
        try {
            (void)Json::parse(text);
        } catch (const Json::exception& e) {
            slowId = e.id;
        }
        try {
            (void)json::read(text);
        } catch (const Json::exception& e) {
            readId = e.id;
        }
        EXPECT_NE(slowId, 0);
        EXPECT_EQ(readId, slowId);
        EXPECT_FALSE(json::parse(text).has_value());
        return;
    }
    const Json read = json::read(text);
    EXPECT_EQ(typed(read), typed(slow));
    EXPECT_EQ(json::dump(read), json::dump(slow));
    ASSERT_TRUE(json::parse(text).has_value());
    EXPECT_EQ(typed(*json::parse(text)), typed(slow));
}

const auto kCases = ::testing::Values(
        BigCase{"integers", R"("a":0,"b":5,"c":-3,"d":9223372036854775807,"e":18446744073709551615,"f":-9223372036854775808)"},
        BigCase{"doubles", R"("a":1.0,"b":-0.0,"c":1e-7,"d":0.30000000000000004,"e":4.187572e+21,"f":1E2)"},
        BigCase{"huge", R"("a":1e400)"},
        BigCase{"strings", R"("a":"\u00e9t\u00e9","b":"\ud83d\ude00","c":"line\nbreak \"q\" \\ /","d":"سجل")"},
        BigCase{"lone surrogate", R"("a":"\ud800")"},
        BigCase{"nested", R"("rows":[{"id":"r1","lines":[{"q":1},{"q":2.5}],"ok":true,"none":null},[],{}])"},
        BigCase{"key order", R"("z":1,"a":2,"m":3)"},
        BigCase{"repeated member", R"("k":1,"k":2)"},
        BigCase{"not json", R"("a":01)"},
        BigCase{"members after a list", R"("transactions":[{"id":"e1","amount":-12.6,"note":"","date":"2025-01-02T09:30:00.000","kind":"book","currency":"USD"}],"id":"a1","balances":{"USD":-12.6}})"},
        BigCase{"repeated member after others", R"("k":1,"x":[1,{"y":2}],"k":{"a":[3]})"},
        BigCase{"unfinished", R"("a":[1,2)"},
        BigCase{"trailing text", R"("a":1} x)"});

const auto kCaseName = [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
};

INSTANTIATE_TEST_SUITE_P(Cases, BigText, kCases, kCaseName);
INSTANTIATE_TEST_SUITE_P(Cases, RowText, kCases, kCaseName);

TEST(BigText, AByteOrderMarkAndDeepNestingAreTreatedAsInSmallTexts) {
    const std::string padding(1100000, 'x');
    const std::string body = std::string("{\"pad\":\"") + padding + "\",\"n\":1}";
    const auto withMark = json::parse("\xEF\xBB\xBF" + body);
    ASSERT_TRUE(withMark.has_value());
    EXPECT_EQ((*withMark)["n"], 1);
    std::string deep = "{\"pad\":\"" + padding + "\",\"d\":";
    for (int i = 0; i < 300; ++i) deep += '[';
    for (int i = 0; i < 300; ++i) deep += ']';
    EXPECT_FALSE(json::parse(deep + "}").has_value());
    // The limit is the small texts' own, to the level: the object and 255 lists pass, one more
    // does not; so does a text deeper than the fast parser itself reads (it refuses it).
    const auto nested = [&](int lists) {
        std::string text = "{\"pad\":\"" + padding + "[[\",\"d\":";
        text += std::string(static_cast<std::size_t>(lists), '[') + std::string(static_cast<std::size_t>(lists), ']');
        return text + "}";
    };
    EXPECT_TRUE(json::parse(nested(static_cast<int>(json::kMaxNesting) - 1)).has_value());
    EXPECT_FALSE(json::parse(nested(static_cast<int>(json::kMaxNesting))).has_value());
    EXPECT_FALSE(json::parse(nested(5000)).has_value());
    EXPECT_EQ(json::nestedDeeperThan(nested(static_cast<int>(json::kMaxNesting) - 1)), false);
    EXPECT_EQ(json::nestedDeeperThan(nested(static_cast<int>(json::kMaxNesting))), true);
}

// A push's body: exactly what the record type's dump writes, for big texts with every kind of
// byte that is escaped, and refused as it refuses invalid UTF-8.
TEST(BigText, CompactWritingIsTheRecordTypesDump) {
    std::string every;
    for (int c = 0; c < 0x80; ++c) every += static_cast<char>(c);
    every += "é\xD9\x85\xF0\x9F\x98\x80\x7F";  // two-, three- and four-byte characters, DEL
    std::string big;
    while (big.size() < (1u << 17)) big += every + R"([{"id":"a\"b","n":1}])";
    const Json small = Json::parse(R"({"k":"\u0001\"\\","n":-1.5,"u":18446744073709551615,"b":[true,null]})");
    const Json cases[] = {
        Json(big),
        Json::object({{"workspace_id", "W"}, {"blobs", Json::array({Json::object({{"data", big}, {"key", "kavlo_sales"}})})}}),
        small,
        Json::array({big, small, Json::object()}),
    };
    for (const Json& value : cases) {
        QByteArray out("prefix:");
        json::appendCompact(value, out);
        EXPECT_EQ(out.toStdString(), "prefix:" + value.dump());
    }
    QByteArray out;
    const Json invalid(big + "\xC3(");
    EXPECT_THROW(json::appendCompact(invalid, out), Json::type_error);
    EXPECT_THROW(json::appendCompact(Json::object({{"data", "\xFF"}}), out), Json::type_error);
}

// A text written from its parts (a list's rows and the commas between them) is exactly the text
// written whole, however it is cut, and is refused as the whole is.
TEST(BigText, CompactWritingOfPartsIsTheWholeTextsDump) {
    std::string every;
    for (int c = 0; c < 0x80; ++c) every += static_cast<char>(c);
    every += "é\xD9\x85\xF0\x9F\x98\x80\x7F";
    std::vector<std::string> rows;
    for (int i = 0; rows.size() < 900; ++i) rows.push_back(R"({"id":"a\"b)" + std::to_string(i) + R"(","t":")" + every + R"("})");
    const auto partsOf = [](const std::vector<std::string>& cut) {
        return [cut](const std::function<void(std::string_view)>& take) {
            for (const std::string& part : cut) take(part);
        };
    };
    const auto listOf = [&rows](std::size_t count) {
        std::vector<std::string> parts{"["};
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) parts.emplace_back(",");
            parts.push_back(rows[i]);
        }
        parts.emplace_back("]");
        return parts;
    };
    struct Case {
        const char* name;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"a big list by its rows", listOf(rows.size())},
        {"a small list by its rows", listOf(3)},
        {"an empty list", listOf(0)},
        {"one part", {listOf(rows.size())[0] + rows[0]}},
        {"no part at all", {}},
        // Six bytes written for each byte read: the room made for the usual text grows.
        {"escapes only", {std::string(100000, '\x01'), std::string(50000, '"'), std::string(3, '\\')}},
        // A part of many slices (64 KiB each), an escape at every place a slice or a block may end.
        {"one part of several slices", {[] {
             std::string text;
             while (text.size() < (std::size_t{5} << 19)) text += std::string(15, 'x') + "\"\n" + std::string(7, 'y') + "\\";
             return text;
         }()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string whole;
        for (const std::string& part : c.parts) whole += part;
        QByteArray out("prefix:");
        json::appendCompactText(whole.size(), partsOf(c.parts), out);
        EXPECT_EQ(out.toStdString(), "prefix:" + Json(whole).dump());
    }
    std::vector<std::string> invalid = listOf(rows.size());
    invalid[7] += "\xC3(";
    QByteArray out;
    std::size_t size = 0;
    for (const std::string& part : invalid) size += part.size();
    EXPECT_THROW(json::appendCompactText(size, partsOf(invalid), out), Json::type_error);
    // A part cut inside a character is read with the rest: the whole is valid, so it is written.
    std::vector<std::string> split = listOf(rows.size());
    const std::size_t at = split[1].find("\xD9");
    split.insert(split.begin() + 2, split[1].substr(at + 1));
    split[1].resize(at + 1);
    std::string whole;
    for (const std::string& part : split) whole += part;
    QByteArray written;
    json::appendCompactText(whole.size(), partsOf(split), written);
    EXPECT_EQ(written.toStdString(), Json(whole).dump());
}

// A pull's answer with its long texts read apart: exactly what parseInPlace gives. The reading apart
// takes the answers it can read as the fast parser reads them, whatever its cuts; every other text
// it leaves to parseInPlace (so a malformed answer fails, or is read, just as before).
struct AnswerCase {
    const char* name;
    std::string text;
    bool apart;  // read apart (else left to parseInPlace)
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// Texts with every kind of escape the record type writes, backslashes and quotes in runs of every
// length falling on every offset, characters of every width.
std::string awkwardText(std::size_t size, unsigned seed) {
    static const char* const kPieces[] = {"a", "\\", "\"", "\\\\\"", "é", "ب", "😀", "\n", "\x01", "\x1f", "/", "\t", "xyz"};
    std::uint32_t state = seed;
    std::string raw;
    while (raw.size() < size) {
        state = state * 1664525u + 1013904223u;
        raw += kPieces[(state >> 16) % std::size(kPieces)];
    }
    return raw;
}

// `inside` placed between quotes as it stands (its escapes as written).
std::string quoted(const std::string& inside) { return "\"" + inside + "\""; }

std::string answerOf(const std::vector<std::pair<std::string, std::string>>& blobs) {
    Json answer{{"success", true}, {"blobs", Json::array()}};
    for (const auto& [key, data] : blobs)
        answer["blobs"].push_back(Json{{"db_name", "kavlo"}, {"key", key}, {"data", data}, {"updated_at", "2024-03-05T14:07:09"}});
    return answer.dump();
}

std::vector<AnswerCase> answerCases() {
    // Over 1 MB in all, so parseInPlace reads with the fast parser, as it reads a big answer.
    const std::string sales = Json(awkwardText(700000, 1)).dump(), stock = Json(awkwardText(400000, 2)).dump();
    const std::string salesInside = sales.substr(1, sales.size() - 2);
    // Escapes the record type never writes but a server may.
    std::string written;
    while (written.size() < 1100000) written += R"(\/ \u00e9\u0041\u20AC \ud83d\ude00\uD83D\uDE00 \u0000 \b\f\r\"\\ )";
    std::string pairsOnly;
    while (pairsOnly.size() < 1100000) pairsOnly += R"(\ud83d\ude00)";
    const std::string deep = std::string(json::kMaxNesting, '[') + std::string(json::kMaxNesting, ']');
    const std::string deepest = std::string(json::kMaxNesting - 1, '[') + std::string(json::kMaxNesting - 1, ']');
    const auto withInside = [&](const std::string& inside) { return R"({"success":true,"data":)" + quoted(inside) + "}"; };
    return {
        {"an answer", answerOf({{"kavlo_sales", Json::parse(sales).get<std::string>()}, {"small", "[]"},
                                {"kavlo_stock", Json::parse(stock).get<std::string>()}}), true},
        {"escapes written otherwise", withInside(written), true},
        {"surrogate pairs only", withInside(pairsOnly), true},
        {"a byte order mark and spaces", "\xEF\xBB\xBF \r\n{ \"a\" :\t" + sales + " ,\"b\": [ " + stock + " ] }\n", true},
        {"the whole text one string", quoted(salesInside + stock.substr(1, stock.size() - 2)), true},
        {"long texts in lists and objects", "[" + sales + ",\"x\",{\"k\":[" + stock + ",1.5,-2,true,null]},{}]", true},
        {"a long member name", "{" + sales + ":" + stock + "}", true},
        {"a text ending in an escaped backslash", withInside(salesInside + R"(\\)"), true},
        {"the deepest nesting", "{\"d\":" + sales + ",\"x\":" + deepest + "}", true},
        {"a lone high surrogate", withInside(salesInside + R"(\ud800x)"), false},
        {"a lone low surrogate", withInside(salesInside + R"(\udc00)"), false},
        {"a high surrogate before another escape", withInside(salesInside + R"(\ud800\u0041)"), false},
        {"a surrogate pair cut by the quote", withInside(salesInside + R"(\ud800)"), false},
        {"bad hex digits", withInside(salesInside + R"(\u12g4)"), false},
        {"an escape that is none", withInside(salesInside + R"(\x41)"), false},
        {"a control character as it is", withInside(salesInside + "\x01"), false},
        {"invalid UTF8", withInside(salesInside + "\xff"), false},
        {"an overlong character", withInside(salesInside + "\xc0\xaf"), false},
        {"an encoded surrogate", withInside(salesInside + "\xed\xa0\x80"), false},
        {"a character cut by the quote", withInside(salesInside + "\xe2\x82"), false},
        {"cut short in a long text", R"({"success":true,"data":)" + sales.substr(0, 500000), false},
        {"cut short after a long text", R"({"success":true,"data":)" + sales, false},
        {"a repeated member", R"({"data":)" + sales + R"(,"data":)" + stock + "}", false},
        {"nested too deep", "{\"d\":" + sales + ",\"x\":" + deep + "}", false},
        {"a backslash before a quote outside a string", "{\\\"a\":" + sales + "}", false},
        {"text after the value", "{\"a\":" + sales + "} x", false},
        {"not a number", "{\"a\":" + sales + ",\"n\":01}", false},
        {"an integer beyond 64 bits", "{\"a\":" + sales + ",\"n\":123456789012345678901234567890}", false},
    };
}

class LongTexts : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(LongTexts, ReadApartAsParseInPlaceReadsThem) {
    const AnswerCase& c = GetParam();
    const std::optional<Json> expected = json::parseInPlace(c.text);
    // On one thread uncut, and on three in pieces of many sizes (so cuts fall everywhere).
    for (const auto& [threads, piece] : {std::pair<std::size_t, std::size_t>{1, 1 << 30}, {3, 300000}, {3, 4097}, {3, 61}}) {
        SCOPED_TRACE(piece);
        const std::optional<Json> apart = json::readLongTextsApart(c.text, threads, piece, 1 << 16);
        ASSERT_EQ(apart.has_value(), c.apart);
        if (apart) {
            ASSERT_TRUE(expected.has_value());
            EXPECT_TRUE(typed(*apart) == typed(*expected));
        }
    }
    // Every text value read apart, down to the shortest.
    if (const std::optional<Json> every = json::readLongTextsApart(c.text, 5, 100000, 1)) {
        ASSERT_TRUE(expected.has_value());
        EXPECT_TRUE(typed(*every) == typed(*expected));
    }
    const std::optional<Json> read = json::parseWithLongTexts(c.text);
    ASSERT_EQ(read.has_value(), expected.has_value());
    if (read) EXPECT_TRUE(typed(*read) == typed(*expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, LongTexts, ::testing::ValuesIn(answerCases()), kCaseName);

}  // namespace
