#include "huge_pages.h"
#include "plugin_registrant.h"
#include "runner_logic.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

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
    const auto windows = runner::engineProject("data", '\\', "app.dll");
    EXPECT_EQ(windows.folder, "data");
    EXPECT_EQ(windows.appLibraryPath, "data\\app.dll");
    EXPECT_EQ(windows.icuDataPath, "data\\icudtl.dat");
    EXPECT_EQ(windows.assetsPath, "data\\kavlo_assets");
    const auto here = runner::engineProject(runner::kEngineFolder, runner::kPathSeparator, runner::kAppLibraryFileName);
    EXPECT_EQ(here.appLibraryPath, "data/app.so");
    EXPECT_TRUE(here.entrypointArguments.empty());
}

TEST(RunnerTheme, ZeroAsksForTheDarkFrameAndNoValueLeavesTheFrameAlone) {
    struct Case {
        std::optional<std::uint32_t> appsUseLightTheme;
        std::optional<bool> dark;
    };
    const Case cases[] = {
        {0u, true},
        {1u, false},
        {2u, false},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runner::darkFrameForThemeValue(c.appsUseLightTheme), c.dark)
            << (c.appsUseLightTheme ? std::to_string(*c.appsUseLightTheme) : "missing");
    }
}

// An engine that writes down what the plugins did with it.
class RecordingEngine : public runner::Engine {
public:
    class Registrar : public runner::PluginRegistrar {
    public:
        Registrar(RecordingEngine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}
        void publish() override { engine_.published.push_back(name_); }

    private:
        RecordingEngine& engine_;
        std::string name_;
    };

    runner::PluginRegistrar* registrarForPlugin(const char* name) override {
        asked.emplace_back(name);
        if (refused.count(name)) return nullptr;
        auto& slot = registrars[name];
        if (!slot) slot = std::make_unique<Registrar>(*this, name);
        return slot.get();
    }
    void reloadSystemFonts() override {}
    void setNextFrameCallback(std::function<void()>) override {}

    std::vector<std::string> asked;
    std::vector<std::string> published;
    std::map<std::string, bool> refused;
    std::map<std::string, std::unique_ptr<Registrar>> registrars;
};

const std::vector<std::string> kPlatformOrder = {
    "file_dialogs", "serial_ports", "secure_storage",     "local_authentication", "printing",
    "screen_information", "sharing", "url_launcher", "window_management",
};

TEST(RunnerPlugins, RegistersThePlatformServicesInOrderEachOnce) {
    RecordingEngine engine;
    runner::registerPlugins(engine);
    EXPECT_EQ(engine.asked, kPlatformOrder);
    EXPECT_EQ(engine.published, kPlatformOrder);

    std::vector<std::string> listed;
    for (const auto& plugin : runner::platformPlugins()) listed.emplace_back(plugin.registrationName);
    EXPECT_EQ(listed, kPlatformOrder);
}

TEST(RunnerPlugins, ANameWithoutRegistrarIsPassedOverAndTheRestKeepTheirOrder) {
    RecordingEngine engine;
    engine.refused["secure_storage"] = true;
    runner::registerPlugins(engine);
    EXPECT_EQ(engine.asked, kPlatformOrder);
    std::vector<std::string> expected = kPlatformOrder;
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(engine.published, expected);
}

TEST(RunnerHugePages, TunablesAddTheAllocatorsHugePagesOnceAndKeepTheUsersWord) {
    struct Case {
        const char* name;
        std::optional<std::string_view> current;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"unset", std::nullopt, "glibc.malloc.hugetlb=1"},
        {"empty", "", "glibc.malloc.hugetlb=1"},
        {"others kept", "glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"already on (started again)", "glibc.malloc.hugetlb=1", std::nullopt},
        {"turned off by the user", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0", std::nullopt},
        {"a longer name is another tunable", "glibc.malloc.hugetlbx=1", "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"},
    };
    for (const auto& c : cases) EXPECT_EQ(runner::tunablesWithHugePages(c.current), c.out) << c.name;
}

}  // namespace
