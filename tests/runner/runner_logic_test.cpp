#include "runner_logic.h"

#include <gtest/gtest.h>

namespace {

using runner::commandLineArgs;
using runner::toUtf8;

TEST(RunnerToUtf8, Conversions) {
    struct Case {
        const char* name;
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {"empty", u"", ""},
        {"latin", u"hello", "hello"},
        {"arabic", u"مرحبا", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"},
        {"surrogate pair", u"a\U0001F600", "a\xF0\x9F\x98\x80"},
        {"two-byte", u"é", "\xC3\xA9"},
        {"lone high surrogate", std::u16string{u'a', char16_t(0xD83D)}, ""},
        {"lone low surrogate", std::u16string{char16_t(0xDE00), u'b'}, ""},
        {"high then non-low", std::u16string{char16_t(0xD83D), u'x'}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(toUtf8(c.in), c.out) << c.name;
}

TEST(RunnerCommandLine, DropsTheProgramPathAndKeepsOrderAndLength) {
    EXPECT_TRUE(commandLineArgs({}).empty());
    EXPECT_TRUE(commandLineArgs({u"C:\\kavlo\\kavlo_app.exe"}).empty());
    EXPECT_EQ(commandLineArgs({u"kavlo_app", u"hello", u"مرحبا"}),
              (std::vector<std::string>{"hello", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"}));
    EXPECT_EQ(commandLineArgs({u"kavlo_app", u"a", std::u16string{char16_t(0xD800)}, u"c"}),
              (std::vector<std::string>{"a", "", "c"}));
}

TEST(RunnerWindow, ScalesOriginAndSizeByDpiWithTruncation) {
    struct Case {
        unsigned dpi;
        runner::WindowRect expected;
    };
    const Case cases[] = {
        {96, {10, 10, 1280, 720}},
        {120, {12, 12, 1600, 900}},
        {144, {15, 15, 1920, 1080}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runner::scaledWindowRect(runner::kWindowX, runner::kWindowY, runner::kWindowWidth,
                                           runner::kWindowHeight, c.dpi),
                  c.expected)
            << c.dpi;
    }
}

TEST(RunnerEngineProject, PathsAreRelativeToTheDataFolder) {
    const auto windows = runner::engineProject("data", '\\');
    EXPECT_EQ(windows.appLibraryPath, "data\\app.so");
    EXPECT_EQ(windows.icuDataPath, "data\\icudtl.dat");
    const auto linux = runner::engineProject("data", '/');
    EXPECT_EQ(linux.appLibraryPath, "data/app.so");
    EXPECT_TRUE(linux.entrypointArguments.empty());
}

}  // namespace
