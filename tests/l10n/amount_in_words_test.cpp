/*
 * Checks how amountInWords writes an amount in English, French and Arabic. Most cases are rows of
 * WordsCase run through a single parameterized test, one table for each language and one for
 * fractions that round up to a whole unit. The plain tests after it hold what does not fit a
 * table: negative zero, an unknown currency code with a space, and the limits of the range.
 */
#include "l10n/amount_in_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One row: the codes as a caller passes them, the amount, and the complete sentence expected, so
// wording, spacing and closing words are all compared.
struct WordsCase {
    const char* language;
    const char* currency;
    double amount;
    const char* expected;  // UTF-8
};

// GoogleTest finds this by the argument's type and shows the row in a failure; without it the row
// would be printed as raw bytes.
void PrintTo(const WordsCase& c, std::ostream* os) {
    *os << c.language << " " << c.currency << " " << c.amount;
}

class AmountInWordsTable : public testing::TestWithParam<WordsCase> {};

TEST_P(AmountInWordsTable, WritesTheAmount) {
    const WordsCase& c = GetParam();
    // The codes are plain ASCII, but the expected text holds accents and Arabic letters and must
    // be read as UTF-8.
    EXPECT_EQ(amountInWords(QString::fromLatin1(c.language), QString::fromLatin1(c.currency), c.amount),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(English, AmountInWordsTable, testing::Values(
    WordsCase{"en", "USD", 1234.56, "One thousand two hundred thirty-four dollars and fifty-six cents only"},
    WordsCase{"en", "usd", 0, "Zero dollars only"},
    WordsCase{"en", " usd ", 3, "Three dollars only"},
    WordsCase{"en", "MRU", -12.5, "minus Twelve Ouguiya and fifty cents only"},
    WordsCase{"en", "USD", 0.29, "Zero dollars and twenty-nine cents only"},
    WordsCase{"en", "GBP", 1, "One GBP only"},
    WordsCase{"en", "EGP", 2'000'017, "Two million seventeen pounds only"},
    WordsCase{"en", "SAR", 1'000'000'000, "One billion riyals only"},
    WordsCase{"en", "USD", 999'999'999'999.0,
              "Nine hundred ninety-nine billion nine hundred ninety-nine million nine hundred ninety-nine "
              "thousand nine hundred ninety-nine dollars only"}));

// The rows around 70 to 99 cover the joints: "et" in 21, 61 and 71 but not in 81 and 91, and the s
// of "vingts" and "cents" that goes when a smaller number follows. 1001 begins with "Mille",
// without "Un".
INSTANTIATE_TEST_SUITE_P(French, AmountInWordsTable, testing::Values(
    WordsCase{"fr", "EUR", 1001.21, "Mille un euros et vingt et un centimes"},
    WordsCase{"fr", "USD", 21.01, "Vingt et un dollars et un centimes"},
    WordsCase{"fr", "EUR", 0, "Zéro euros"},
    WordsCase{"fr", "EGP", 5, "Cinq livres"},
    WordsCase{"fr", "EUR", -3.5, "moins Trois euros et cinquante centimes"},
    WordsCase{"fr", "EUR", 61, "Soixante et un euros"},
    WordsCase{"fr", "EUR", 70, "Soixante-dix euros"},
    WordsCase{"fr", "EUR", 71, "Soixante et onze euros"},
    WordsCase{"fr", "EUR", 72, "Soixante-douze euros"},
    WordsCase{"fr", "EUR", 77, "Soixante-dix-sept euros"},
    WordsCase{"fr", "EUR", 80, "Quatre-vingts euros"},
    WordsCase{"fr", "EUR", 81, "Quatre-vingt-un euros"},
    WordsCase{"fr", "EUR", 89, "Quatre-vingt-neuf euros"},
    WordsCase{"fr", "EUR", 90, "Quatre-vingt-dix euros"},
    WordsCase{"fr", "EUR", 91, "Quatre-vingt-onze euros"},
    WordsCase{"fr", "EUR", 99, "Quatre-vingt-dix-neuf euros"},
    WordsCase{"fr", "EUR", 100, "Cent euros"},
    WordsCase{"fr", "EUR", 200, "Deux cents euros"},
    WordsCase{"fr", "EUR", 201, "Deux cent un euros"},
    WordsCase{"fr", "EUR", 200'000, "Deux cents mille euros"},
    WordsCase{"fr", "MRU", 2'000'000, "Deux millions Ouguiya"},
    WordsCase{"fr", "EUR", 1'001'000'000, "Un milliard un million euros"},
    WordsCase{"fr", "EUR", 12.75, "Douze euros et soixante-quinze centimes"}));

// Thousands, millions and billions have their own form for 2, the plural from 3 to 10 and the
// singular at 11. The last row shows an unknown language: Arabic words, with the currency's name
// in its "dollars" form.
INSTANTIATE_TEST_SUITE_P(Arabic, AmountInWordsTable, testing::Values(
    WordsCase{"ar", "USD", 1250.75, "ألف ومئتان وخمسون دولار وخمسة وسبعون من المئة فقط لا غير"},
    WordsCase{"ar", "KWD", 5, "خمسة KWD فقط لا غير"},
    WordsCase{"ar", "MRU", 0, "صفر أوقية فقط لا غير"},
    WordsCase{"ar", "MRU", 2000, "ألفان أوقية فقط لا غير"},
    WordsCase{"ar", "MRU", 3000, "ثلاثة آلاف أوقية فقط لا غير"},
    WordsCase{"ar", "MRU", 10'000, "عشرة آلاف أوقية فقط لا غير"},
    WordsCase{"ar", "MRU", 11'000, "أحد عشر ألف أوقية فقط لا غير"},
    WordsCase{"ar", "MRU", 2'500'000, "مليونان وخمسمئة ألف أوقية فقط لا غير"},
    WordsCase{"ar", "MRU", 5'000'000, "خمسة ملايين أوقية فقط لا غير"},
    WordsCase{"ar", "MRU", 2'000'000'000, "ملياران أوقية فقط لا غير"},
    WordsCase{"ar", "MRU", 4'000'000'000, "أربعة مليارات أوقية فقط لا غير"},
    WordsCase{"ar", "MRU", 1'001'001, "مليون وألف وواحد أوقية فقط لا غير"},
    WordsCase{"ar", "EGP", -0.5, "سالب صفر جنيه وخمسون من المئة فقط لا غير"},
    WordsCase{"ar", "DZD", 312, "ثلاثمئة واثنا عشر دينار فقط لا غير"},
    WordsCase{"de", "USD", 25, "خمسة وعشرون dollars فقط لا غير"}));

// A fraction that rounds to a whole hundred hundredths raises the whole part instead of being
// written as "one hundred cents".
INSTANTIATE_TEST_SUITE_P(RoundingCarry, AmountInWordsTable, testing::Values(
    WordsCase{"en", "USD", 1.999, "Two dollars only"},
    WordsCase{"en", "USD", 0.995, "One dollars only"},
    WordsCase{"en", "USD", 0.994, "Zero dollars and ninety-nine cents only"},
    WordsCase{"en", "USD", 999.9951, "One thousand dollars only"},
    WordsCase{"fr", "EUR", 79.999, "Quatre-vingts euros"},
    WordsCase{"ar", "USD", 1999.996, "ألفان دولار فقط لا غير"},
    WordsCase{"en", "MRU", -4.999, "minus Five Ouguiya only"}));

// -0.0 compares equal to 0 but carries a sign bit, so a test of that bit would write "minus".
TEST(AmountInWords, NegativeZeroIsZero) {
    EXPECT_EQ(amountInWords(QStringLiteral("en"), QStringLiteral("USD"), -0.0), QStringLiteral("Zero dollars only"));
}

// The code is written untouched, so its leading space adds to the separating one and two spaces
// are expected.
TEST(AmountInWords, UnknownCodeIsWrittenAsPassed) {
    EXPECT_EQ(amountInWords(QStringLiteral("en"), QStringLiteral(" gbp"), 2), QStringLiteral("Two  gbp only"));
}

// The range ends below 1e12 on either side of zero. NaN and infinity get the same empty answer.
TEST(AmountInWords, OutOfRangeGivesEmptyText) {
    EXPECT_TRUE(amountInWords(QStringLiteral("en"), QStringLiteral("USD"), 1e12).isEmpty());
    EXPECT_TRUE(amountInWords(QStringLiteral("ar"), QStringLiteral("USD"), -1e15).isEmpty());
    EXPECT_TRUE(amountInWords(QStringLiteral("en"), QStringLiteral("USD"), std::nan("")).isEmpty());
    EXPECT_TRUE(amountInWords(QStringLiteral("fr"), QStringLiteral("USD"),
                              std::numeric_limits<double>::infinity()).isEmpty());
    // The last amounts under the limit are still written, fraction included.
    EXPECT_FALSE(amountInWords(QStringLiteral("en"), QStringLiteral("USD"), 999'999'999'999.5).isEmpty());
}

}  // namespace
