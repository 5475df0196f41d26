#include "platform/doubles/platform_doubles.h"
#include "platform/preferences.h"

#include <QSettings>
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

// The writes reach the file on a writer thread of their own: read back at once, on the disk in
// their order once flushed, a later write of a key winning over an earlier one.
TEST(IniPreferences, WritesAreReadAtOnceAndReachTheFileInTheirOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    IniPreferences p(path);
    for (int i = 0; i < 200; ++i) {
        p.setInt(QStringLiteral("counter"), i);
        p.setString(QStringLiteral("key%1").arg(i % 7), QStringLiteral("v%1").arg(i));
        EXPECT_EQ(p.getInt(QStringLiteral("counter")), i);
    }
    p.setStringList(QStringLiteral("list"), {QStringLiteral("x")});
    p.remove(QStringLiteral("key0"));
    EXPECT_FALSE(p.contains(QStringLiteral("key0")));
    p.flush();

    const QSettings file(path, QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("counter")).toString(), QStringLiteral("199"));
    EXPECT_EQ(file.value(QStringLiteral("key6")).toString(), QStringLiteral("v195"));
    EXPECT_FALSE(file.contains(QStringLiteral("key0")));
    EXPECT_TRUE(file.contains(QStringLiteral("list@list")));
    IniPreferences again(path);
    EXPECT_EQ(again.getInt(QStringLiteral("counter")), 199);
    EXPECT_EQ(again.getStringList(QStringLiteral("list")), QStringList{QStringLiteral("x")});
    EXPECT_EQ(again.keys().size(), 8);  // counter, key1..key6, list
}

}  // namespace
