/*
 * Checks, mostly with tables of input and expected result, how cell text becomes numbers, dates
 * and comparison keys, and how header text is normalised and scored against the schema's fields.
 * The expected values pin down the choices made for ambiguous text, such as whether a comma groups
 * thousands or marks decimals. A result that cannot be read is an empty optional, not a zero.
 */
#include "import/core/import_schema.h"
#include "import/core/import_values.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kavlo::import;

TEST(ImportValues, Numbers) {
    // With both separators present the last one marks the decimals, so "1.234,56" is 1234.56. A
    // lone separator before exactly three digits groups thousands, "1.234" being 1234, unless the
    // whole part is zero or absent, as in "0.125". Brackets alone negate, but "-(5)" and "5-" give
    // 5. Letters are dropped, which turns "1e5" into 15.
    const struct {
        const char* text;
        std::optional<double> number;
    } cases[] = {
        {"1.234,56", 1234.56}, {"1,234.56", 1234.56}, {"12,5", 12.5}, {"12,50", 12.5}, {"1,234", 1234},
        {"1,234,567", 1234567}, {"1.234", 1234}, {"12.345", 12345}, {"1.234.567", 1234567}, {"0.125", 0.125},
        {".125", 0.125}, {"1.25", 1.25}, {"(1,500)", -1500}, {"-(5)", 5}, {"5-", 5}, {"-5", -5},
        {"1 234,56", 1234.56}, {"1500 MRU", 1500}, {"1e5", 15},
        {"\u0663\u066C\u0665\u0660\u0660\u066B\u0667\u0665", 3500.75}, {"\u06F1\u06F2", 12},
        {"-", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"1.2,3.4", std::nullopt},
        {"12,5 D.H.", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<double> got = ImportValues::number(QString::fromUtf8(c.text));
        // Stops before the values are read, so an empty optional is not dereferenced below.
        ASSERT_EQ(got.has_value(), c.number.has_value()) << c.text;
        if (got) EXPECT_NEAR(*got, *c.number, 1e-9) << c.text;
    }
}

// A number cell's text is its value written plainly; the text rules stay for texts, where "12.345"
// is twelve thousand three hundred and forty-five.
TEST(ImportValues, NumbersOfEachCellKind) {
    // The kind decides how the same text reads: "12.345" is 12.345 from a number cell and 12345
    // from a text cell. An exponent counts only in a number cell, where "1e+20" is 1e20.
    const struct {
        const char* text;
        CellKind kind;
        std::optional<double> number;
    } cases[] = {
        {"12.345", CellKind::number, 12.345}, {"2.125", CellKind::number, 2.125}, {"3.375", CellKind::number, 3.375},
        {"-0.5", CellKind::number, -0.5}, {"1e+20", CellKind::number, 1e20}, {"1234567890123", CellKind::number, 1234567890123.0},
        {"12.345", CellKind::text, 12345}, {"1.250", CellKind::text, 1250}, {"12,50", CellKind::text, 12.5},
        {"0012345678905", CellKind::text, 12345678905.0}, {"", CellKind::unsavedFormula, std::nullopt}, {"abc", CellKind::number, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<double> got = ImportValues::number(QString::fromUtf8(c.text), c.kind);
        ASSERT_EQ(got.has_value(), c.number.has_value()) << c.text << " " << int(c.kind);
        if (got) EXPECT_DOUBLE_EQ(*got, *c.number) << c.text << " " << int(c.kind);
    }
}

TEST(ImportValues, Dates) {
    const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return std::optional<QDateTime>(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
    };
    // The day comes first unless only the other order fits, so "10/25/2026" is 25 October while
    // "13/13/2026" is nothing. A day past the month's end rolls over: February 2026 has 28 days,
    // so the 31st becomes 3 March. A bare number is a day serial whose fraction is the time, .5
    // being noon; 20000 and 80000 fall outside what is accepted.
    const struct {
        const char* text;
        std::optional<QDateTime> date;
    } cases[] = {
        {"2026-10-05", at(2026, 10, 5)}, {"2026-10-05 14:30", at(2026, 10, 5, 14, 30)},
        {"05/10/2026", at(2026, 10, 5)}, {"5/10/26", at(2026, 10, 5)}, {"25/10/2026", at(2026, 10, 25)},
        {"10/25/2026", at(2026, 10, 25)}, {"13/13/2026", std::nullopt}, {"2026/10/05", at(2026, 10, 5)},
        {"2026.10.5", at(2026, 10, 5)}, {"05-10-2026 14:30:15", at(2026, 10, 5, 14, 30, 15)},
        {"31/02/2026", at(2026, 3, 3)}, {"1/2/3", at(2003, 2, 1)}, {"1/2/345", at(345, 2, 1)},
        {"05/10/2026 paid", at(2026, 10, 5)}, {"\u0660\u0665/\u0661\u0660/\u0662\u0660\u0662\u0666", at(2026, 10, 5)},
        {"45000", at(2023, 3, 15)}, {"45000.5", at(2023, 3, 15, 12)}, {"20000", std::nullopt},
        {"80000", std::nullopt}, {"soon", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ImportValues::date(QString::fromUtf8(c.text)), c.date) << c.text;
}

TEST(ImportValues, KeysFoldArabicVariantsAndSpaces) {
    // The byte order mark and outer spaces go, inner runs of spaces become one, and the hamza
    // forms of alef become a bare alef.
    EXPECT_EQ(ImportValues::key(QString::fromUtf8("  \uFEFFأحمد   إبراهيم ")), QString::fromUtf8("احمد ابراهيم"));
    // Vowel marks are dropped, a final ta marbuta becomes ha and alef maqsura becomes ya.
    EXPECT_EQ(ImportValues::key(QString::fromUtf8("مَدْرَسَة مصطفى")), QString::fromUtf8("مدرسه مصطفي"));
    EXPECT_EQ(ImportValues::key(QStringLiteral("ALI  Baba")), QStringLiteral("ali baba"));
}

TEST(ImportSchema, HeadersNormaliseAndScore) {
    // Bracketed text, accents and the Arabic article are dropped, and punctuation separates words,
    // so "P.V." becomes "p v".
    const struct {
        const char* header;
        const char* normal;
    } norms[] = {
        {"Prix de vente (TTC)", "prix de vente"}, {"N° Facture", "n facture"}, {"Code-barres", "code barres"},
        {"P.V.", "p v"}, {"السعر", "سعر"}, {"Qté.", "qte"},
    };
    for (const auto& n : norms) EXPECT_EQ(ImportSchema::normHeader(QString::fromUtf8(n.header)), QString::fromUtf8(n.normal));
    EXPECT_EQ(ImportSchema::normHeader(QString::fromUtf8("الاسم")), ImportSchema::normHeader(QString::fromUtf8("اسم")));

    const ImportField& sell = *ImportSchema::field(ImportKind::products, QStringLiteral("sellPrice"));
    const ImportField& minStock = *ImportSchema::field(ImportKind::products, QStringLiteral("minStock"));
    // A header that is one of the field's names scores 3, one that holds such a name among other
    // words scores 2. Names match on whole words: "spv" scores 0 although it contains "pv", and
    // "Points balance" does not match a price.
    const struct {
        const char* header;
        const ImportField* field;
        int score;
    } scores[] = {
        {"Prix (TTC)", &sell, 3}, {"prix", &sell, 3}, {"Prix de vente HT", &sell, 2}, {"pv", &sell, 3},
        {"spv", &sell, 0}, {"Points balance", &sell, 0}, {"Reorder point", &minStock, 0}, {"", &sell, 0},
    };
    for (const auto& s : scores) EXPECT_EQ(ImportSchema::matchScore(QString::fromUtf8(s.header), *s.field), s.score) << s.header;
    for (const ImportField& f : ImportSchema::fields(ImportKind::customers))
        EXPECT_EQ(ImportSchema::matchScore(QStringLiteral("Points balance"), f), 0);
    EXPECT_TRUE(ImportSchema::fields(ImportKind::skip).empty());
    EXPECT_EQ(kindFromName(QStringLiteral("customerPayments")), ImportKind::customerPayments);
    EXPECT_EQ(kindFromName(QStringLiteral("nonsense")), std::nullopt);
}
