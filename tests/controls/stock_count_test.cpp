#include "widgets/stock_count_draft.h"

#include <gtest/gtest.h>

namespace {

StockCountUnit unit(const char* key, std::optional<qint64> size) {
    return StockCountUnit{QString::fromLatin1(key), QString::fromLatin1(key), size};
}

TEST(StockCountDraft, SplitsLargestPacksFirst) {
    const QList<StockCountUnit> units{unit("six", 6), unit("box", 24)};
    StockCountDraft d(StockQuantity{qint64{125}}, units);
    EXPECT_EQ(d.packText(QStringLiteral("box")), QStringLiteral("5"));
    EXPECT_EQ(d.packText(QStringLiteral("six")), QStringLiteral("0"));
    EXPECT_EQ(d.looseText(), QStringLiteral("5"));
    const auto total = d.total(units);
    ASSERT_TRUE(total);
    ASSERT_TRUE(std::holds_alternative<qint64>(*total));
    EXPECT_EQ(std::get<qint64>(*total), 125);
}

TEST(StockCountDraft, FractionalSplitKeepsDecimalPart) {
    const QList<StockCountUnit> units{unit("carton", 10)};
    StockCountDraft d(StockQuantity{12.5}, units, true);
    EXPECT_EQ(d.packText(QStringLiteral("carton")), QStringLiteral("1"));
    EXPECT_EQ(d.looseText(), QStringLiteral("2.5"));
    const auto total = d.total(units);
    ASSERT_TRUE(total);
    ASSERT_TRUE(std::holds_alternative<double>(*total));
    EXPECT_DOUBLE_EQ(std::get<double>(*total), 12.5);
}

TEST(StockCountDraft, SmallOrMissingTotalsAreNotSplit) {
    const QList<StockCountUnit> units{unit("box", 24)};
    struct Case { std::optional<StockQuantity> total; QString loose; };
    const Case cases[] = {
        {StockQuantity{qint64{1}}, QStringLiteral("1")},
        {StockQuantity{qint64{0}}, QStringLiteral("0")},
        {StockQuantity{qint64{-7}}, QStringLiteral("-7")},
        {std::nullopt, QString()},
        {StockQuantity{1.5}, QStringLiteral("1.5")},
    };
    for (const auto& c : cases) {
        StockCountDraft d(c.total, units);
        EXPECT_FALSE(d.hasPackEntry(QStringLiteral("box"))) << c.loose.toStdString();
        EXPECT_EQ(d.looseText(), c.loose);
    }
    // No unit with a size above 1: the whole total stays loose.
    StockCountDraft d(StockQuantity{qint64{50}}, {unit("one", 1), unit("none", std::nullopt)});
    EXPECT_EQ(d.looseText(), QStringLiteral("50"));
    EXPECT_FALSE(d.hasPackEntry(QStringLiteral("one")));
}

TEST(StockCountDraft, InvalidFiguresGiveNoTotal) {
    const QList<StockCountUnit> units{unit("box", 12)};
    for (const auto* bad : {"1.5", "-2", "\u0663", "3a", "+1"}) {
        StockCountDraft d(std::nullopt, units);
        d.setLooseText(QStringLiteral("4"));
        d.setPackText(QStringLiteral("box"), QString::fromUtf8(bad));
        EXPECT_FALSE(d.total(units)) << bad;
    }
    // A pack size that is missing or 1 reads as invalid once it holds a count, 0 or "" count as 0.
    const QList<StockCountUnit> unsized{unit("a", std::nullopt), unit("b", 1)};
    StockCountDraft d(std::nullopt, unsized);
    d.setLooseText(QStringLiteral("3"));
    d.setPackText(QStringLiteral("a"), QStringLiteral("0"));
    EXPECT_EQ(std::get<qint64>(*d.total(unsized)), 3);
    d.setPackText(QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_FALSE(d.total(unsized));
}

TEST(StockCountDraft, FractionalLooseValues) {
    StockCountDraft d(std::nullopt, {}, true);
    struct Case { const char* text; std::optional<double> value; };
    const Case cases[] = {{"1e3", 1000.0}, {"3", 3.0}, {" 2.25 ", 2.25}, {"NaN", std::nullopt},
                          {"Infinity", std::nullopt}, {"-1", std::nullopt}, {"abc", std::nullopt}};
    for (const auto& c : cases) {
        d.setLooseText(QString::fromLatin1(c.text));
        const auto t = d.total({});
        if (!c.value) {
            EXPECT_FALSE(t) << c.text;
            continue;
        }
        ASSERT_TRUE(t) << c.text;
        ASSERT_TRUE(std::holds_alternative<double>(*t)) << c.text;
        EXPECT_DOUBLE_EQ(std::get<double>(*t), *c.value);
    }
    // A blank fractional loose text reads as a whole 0.
    d.setLooseText(QStringLiteral("  "));
    EXPECT_TRUE(std::holds_alternative<qint64>(*d.looseValue()));
}

TEST(StockCountDraft, TotalsBeyondSixtyFourBitsGiveNone) {
    const QList<StockCountUnit> units{unit("box", 1000)};
    StockCountDraft d(std::nullopt, units);
    d.setLooseText(QStringLiteral("9223372036854775807"));
    EXPECT_EQ(std::get<qint64>(*d.total({})), std::numeric_limits<qint64>::max());
    d.setPackText(QStringLiteral("box"), QStringLiteral("1"));
    EXPECT_FALSE(d.total(units));  // max + 1000
    d.setLooseText(QStringLiteral("0"));
    d.setPackText(QStringLiteral("box"), QStringLiteral("9223372036854775"));
    EXPECT_EQ(std::get<qint64>(*d.total(units)), 9223372036854775000LL);
    d.setPackText(QStringLiteral("box"), QStringLiteral("9223372036854776"));
    EXPECT_FALSE(d.total(units));  // the product overflows
    d.setLooseText(QStringLiteral("99999999999999999999"));
    EXPECT_FALSE(d.looseValue());
}

TEST(StockCountDraft, RemoveUnitFoldsPacksIntoLoose) {
    const QList<StockCountUnit> units{unit("dozen", 12)};
    StockCountDraft d(std::nullopt, units);
    d.setPackText(QStringLiteral("dozen"), QStringLiteral("2"));
    d.setLooseText(QStringLiteral("5"));
    d.removeUnit(units[0]);
    EXPECT_EQ(d.looseText(), QStringLiteral("29"));
    EXPECT_EQ(d.revision(), 1);
    EXPECT_FALSE(d.hasPackEntry(QStringLiteral("dozen")));

    // Empty or zero packs: only the entry goes.
    for (const auto* packs : {"", "0"}) {
        StockCountDraft e(std::nullopt, units);
        e.setPackText(QStringLiteral("dozen"), QString::fromLatin1(packs));
        e.setLooseText(QStringLiteral("5"));
        e.removeUnit(units[0]);
        EXPECT_EQ(e.looseText(), QStringLiteral("5"));
        EXPECT_EQ(e.revision(), 0);
        EXPECT_FALSE(e.hasPackEntry(QStringLiteral("dozen")));
    }
    // An invalid loose text drops the packs with the unit.
    StockCountDraft f(std::nullopt, units);
    f.setPackText(QStringLiteral("dozen"), QStringLiteral("2"));
    f.setLooseText(QStringLiteral("x"));
    f.removeUnit(units[0]);
    EXPECT_EQ(f.looseText(), QStringLiteral("x"));
    EXPECT_EQ(f.revision(), 0);
}

TEST(StockCountDraft, Format) {
    EXPECT_EQ(StockCountDraft::format(12.0), QStringLiteral("12"));
    EXPECT_EQ(StockCountDraft::format(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(StockCountDraft::format(StockQuantity{qint64{7}}), QStringLiteral("7"));
    EXPECT_EQ(StockCountDraft::format(0.1), QStringLiteral("0.1"));
}

}  // namespace
