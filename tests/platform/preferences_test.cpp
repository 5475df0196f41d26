#include "platform/doubles/platform_doubles.h"
#include "platform/preferences.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The same contract for the real store and its double.
class PreferencesContract : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            prefs = std::make_unique<IniPreferences>(dir.filePath(QStringLiteral("preferences.ini")));
        } else {
            prefs = std::make_unique<MemoryPreferences>();
        }
    }
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
};

TEST_P(PreferencesContract, KindsRoundTrip) {
    ASSERT_TRUE(prefs->setString(QStringLiteral("language"), QStringLiteral("ar")));
    ASSERT_TRUE(prefs->setBool(QStringLiteral("darkMode"), true));
    ASSERT_TRUE(prefs->setInt(QStringLiteral("autoLockMinutes"), 15));
    ASSERT_TRUE(prefs->setDouble(QStringLiteral("ratio"), 2.5));
    ASSERT_TRUE(prefs->setStringList(QStringLiteral("names"), {QStringLiteral("a"), QStringLiteral("ب")}));
    ASSERT_TRUE(prefs->setStringList(QStringLiteral("one"), {QStringLiteral("only")}));
    ASSERT_TRUE(prefs->setStringList(QStringLiteral("none"), {}));

    EXPECT_EQ(prefs->getString(QStringLiteral("language")), QStringLiteral("ar"));
    EXPECT_EQ(prefs->getBool(QStringLiteral("darkMode")), true);
    EXPECT_EQ(prefs->getInt(QStringLiteral("autoLockMinutes")), 15);
    EXPECT_EQ(prefs->getDouble(QStringLiteral("ratio")), 2.5);
    EXPECT_EQ(prefs->getStringList(QStringLiteral("names")), (QStringList{QStringLiteral("a"), QStringLiteral("ب")}));
    EXPECT_EQ(prefs->getStringList(QStringLiteral("one")), QStringList{QStringLiteral("only")});
    EXPECT_EQ(prefs->getStringList(QStringLiteral("none")), QStringList{});
}

TEST_P(PreferencesContract, AbsentAndWrongKindGiveNothing) {
    EXPECT_FALSE(prefs->getString(QStringLiteral("missing")));
    EXPECT_FALSE(prefs->getBool(QStringLiteral("missing")));
    prefs->setString(QStringLiteral("language"), QStringLiteral("fr"));
    EXPECT_FALSE(prefs->getBool(QStringLiteral("language")));
    EXPECT_FALSE(prefs->getInt(QStringLiteral("language")));
    EXPECT_FALSE(prefs->getStringList(QStringLiteral("language")));
}

TEST_P(PreferencesContract, RemoveAndKeys) {
    prefs->setString(QStringLiteral("a"), QStringLiteral("1"));
    prefs->setStringList(QStringLiteral("b"), {QStringLiteral("x")});
    QStringList keys = prefs->keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(prefs->remove(QStringLiteral("b")));
    EXPECT_FALSE(prefs->contains(QStringLiteral("b")));
    EXPECT_TRUE(prefs->contains(QStringLiteral("a")));
    EXPECT_TRUE(prefs->remove(QStringLiteral("never-there")));
    EXPECT_EQ(prefs->keys(), QStringList{QStringLiteral("a")});
}

INSTANTIATE_TEST_SUITE_P(Stores, PreferencesContract, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Ini" : "Memory"; });

TEST(IniPreferences, SurvivesReopening) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    {
        IniPreferences p(path);
        p.setString(QStringLiteral("deviceId"), QStringLiteral("6f1c2d3e-aaaa-4bbb-8ccc-123456789abc"));
        p.setBool(QStringLiteral("isLoggedIn"), false);
        p.setInt(QStringLiteral("big"), 1700000000123LL);
        p.setStringList(QStringLiteral("one"), {QStringLiteral("x")});
    }
    IniPreferences p(path);
    EXPECT_EQ(p.getString(QStringLiteral("deviceId")), QStringLiteral("6f1c2d3e-aaaa-4bbb-8ccc-123456789abc"));
    EXPECT_EQ(p.getBool(QStringLiteral("isLoggedIn")), false);
    EXPECT_EQ(p.getInt(QStringLiteral("big")), 1700000000123LL);
    EXPECT_EQ(p.getStringList(QStringLiteral("one")), QStringList{QStringLiteral("x")});
}

}  // namespace
