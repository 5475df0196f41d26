// What every parse refuses before it builds a value, and the scanners that stand in for patterns.
#include "utils/json_util.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace {

std::string nestedLists(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nestedObjects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
    text += "1";
    text += std::string(depth, '}');
    return text;
}

TEST(JsonNesting, TextsUpToTheLimitParseAndDeeperOnesAreNotJson) {
    EXPECT_TRUE(json::parse(nestedLists(json::kMaxNesting)));
    EXPECT_TRUE(json::parse(nestedObjects(json::kMaxNesting)));
    EXPECT_FALSE(json::parse(nestedLists(json::kMaxNesting + 1)));
    EXPECT_FALSE(json::parse(nestedObjects(json::kMaxNesting + 1)));
    // Deep enough to overflow the stack of the encoder or of a copy.
    EXPECT_FALSE(json::parse(nestedLists(65000)));
    EXPECT_FALSE(json::parse(nestedObjects(65000)));
    // An unclosed run of brackets is refused too, whatever the parser would have said.
    EXPECT_FALSE(json::parse(std::string(200000, '[')));
}

TEST(JsonNesting, BracketsInsideStringsDoNotCount) {
    const std::string inString = "[\"" + std::string(100000, '[') + "\\\"{{{\"]";
    const auto parsed = json::parse(inString);
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)[0].get<std::string>().size(), 100004u);
    // An escaped backslash ends before the quote: the brackets after it count again.
    const std::string afterString = "[\"\\\\\"," + nestedLists(json::kMaxNesting) + "]";
    EXPECT_FALSE(json::parse(afterString));
}

// The count passes a string from quote to quote; it must tell exactly what a reading of every
// character tells, on any text (JSON or not): brackets, quotes and backslashes in every order.
TEST(JsonNesting, PassingStringsInJumpsCountsAsReadingEveryCharacter) {
    const auto everyCharacter = [](std::string_view text, std::size_t limit) {
        std::size_t depth = 0;
        bool inString = false, escaped = false;
        for (const char c : text) {
            if (inString) {
                if (escaped) escaped = false;
                else if (c == '\\') escaped = true;
                else if (c == '"') inString = false;
                continue;
            }
            if (c == '"') inString = true;
            else if ((c == '[' || c == '{') && ++depth > limit) return true;
            else if ((c == ']' || c == '}') && depth > 0) --depth;
        }
        return false;
    };
    std::mt19937 random(20261216);
    const std::string alphabet = "[]{}\"\\a";
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 40, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        const std::size_t limit = random() % 4;
        ASSERT_EQ(json::nestedDeeperThan(text, limit), everyCharacter(text, limit)) << text << " limit " << limit;
    }
}

TEST(JsonNesting, ALeadingByteOrderMarkIsSkipped) {
    const auto parsed = json::parse(std::string("\xEF\xBB\xBF[{\"id\":\"a\"}]"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(json::dump(*parsed), R"([{"id":"a"}])");
    EXPECT_EQ(json::withoutBom("\xEF\xBB\xBF 1"), " 1");
    EXPECT_EQ(json::withoutBom("\xEF\xBB 1"), "\xEF\xBB 1");
}

struct NumberCase {
    const char* text;
    bool number;
};

class DecimalNumberText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(DecimalNumberText, IsRecognised) {
    EXPECT_EQ(json::isDecimalNumber(GetParam().text), GetParam().number) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalNumberText,
    ::testing::Values(NumberCase{"0", true}, NumberCase{"12", true}, NumberCase{"+9", true}, NumberCase{"-9", true},
                      NumberCase{"12.0", true}, NumberCase{"5.", true}, NumberCase{".5", true},
                      NumberCase{"1e5", true}, NumberCase{"1E+5", true}, NumberCase{"-1.5e-3", true},
                      NumberCase{"", false}, NumberCase{"+", false}, NumberCase{".", false},
                      NumberCase{"-.", false}, NumberCase{"1e", false}, NumberCase{"1e+", false},
                      NumberCase{"e5", false}, NumberCase{"1.2.3", false}, NumberCase{"1 ", false},
                      NumberCase{" 1", false}, NumberCase{"0x10", false}, NumberCase{"1,5", false},
                      NumberCase{"++1", false}, NumberCase{"\xD9\xA1", false}));

TEST(DecimalNumberText, ALongRunOfDigitsIsScannedWithoutRecursion) {
    EXPECT_TRUE(json::isDecimalNumber(std::string(1000000, '7')));
    EXPECT_FALSE(json::isDecimalNumber(std::string(1000000, '7') + "x"));
}

}  // namespace
