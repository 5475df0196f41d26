// What the debt book's sheets accept from the keyboard.

#include "debtbook/core/book_input.h"

#include <gtest/gtest.h>

using namespace kavlo::debtbook;

// The Arabic-Indic digits and decimal mark spell 12.5, and a comma reads as a decimal mark too.
// 1e999 is too large for a double and is refused like the spelled-out Infinity and nan. 12abc
// shows that leading digits are not enough: the whole text must be a number.
TEST(BookInputTest, AmountsMustBeFiniteAndAboveZero) {
    struct Case {
        const char16_t* typed;
        std::optional<double> read;
    };
    const Case cases[] = {
        {u"12,5", 12.5},       {u" 40 ", 40.0},     {u"0.1", 0.1},          {u"\u0661\u0662\u066B\u0665", 12.5},
        {u"", std::nullopt},   {u"0", std::nullopt}, {u"-5", std::nullopt},  {u"abc", std::nullopt},
        {u"1e999", std::nullopt}, {u"Infinity", std::nullopt}, {u"nan", std::nullopt}, {u"12abc", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(BookInput::amount(QString::fromUtf16(c.typed)), c.read) << QString::fromUtf16(c.typed).toStdString();
}

// Blanks and invisible direction marks go even when they are mixed, so a name made of nothing else
// comes out empty.
TEST(BookInputTest, NamesLoseBlanksAndDirectionMarks) {
    EXPECT_EQ(BookInput::name(QStringLiteral("  Ali ")), QStringLiteral("Ali"));
    EXPECT_EQ(BookInput::name(QString::fromUtf16(u"\u200F \u200E\u2067 ")), QString());
    EXPECT_EQ(BookInput::name(QString::fromUtf16(u"\u200Fعلي\u200F")), QString::fromUtf16(u"علي"));
}

TEST(BookInputTest, PhonesTakeArabicIndicDigitsAndRefuseLetters) {
    EXPECT_EQ(BookInput::phone(QString::fromUtf16(u"\u0662\u0662\u0663 45")), QStringLiteral("223 45"));
    EXPECT_EQ(BookInput::phone(QStringLiteral("+222 (44) 55-66")), QStringLiteral("+222 (44) 55-66"));
    // An empty phone is a valid answer, while letters give no value at all. Callers must keep the
    // two apart.
    EXPECT_EQ(BookInput::phone(QString()), QString());
    EXPECT_FALSE(BookInput::phone(QStringLiteral("22abc")).has_value());
    EXPECT_FALSE(BookInput::phone(QString::fromUtf16(u"٢٢ب")).has_value());
}

TEST(BookInputTest, TheEntryFormChecksTheNameFirstThenTheAmount) {
    using F = BookInput::EntryForm;
    // The check gives either a message key or the checked entry. Turning both into std::string
    // makes the comparisons go by text, not by pointer.
    auto refusal = [](const F& f) -> std::string {
        const auto r = BookInput::check(f);
        return std::holds_alternative<const char*>(r) ? std::get<const char*>(r) : "ok";
    };
    // The amount is empty as well, so this answer shows that the name is judged before it.
    EXPECT_EQ(refusal(F{true, QStringLiteral(" "), {}, {}}), "book_name_required");
    EXPECT_EQ(refusal(F{true, QStringLiteral("Ali"), QStringLiteral("x1"), QStringLiteral("5")}), "book_phone_invalid");
    EXPECT_EQ(refusal(F{true, QStringLiteral("Ali"), {}, QStringLiteral("0")}), "book_amount_invalid");
    // Opened for an account: no name is asked.
    EXPECT_EQ(refusal(F{false, {}, {}, QStringLiteral("abc")}), "book_amount_invalid");
    const auto ok = BookInput::check(F{true, QStringLiteral(" Ali "), QString::fromUtf16(u"\u0664\u0665"), QStringLiteral("12,5")});
    ASSERT_TRUE(std::holds_alternative<BookInput::CheckedEntry>(ok));
    EXPECT_EQ(std::get<BookInput::CheckedEntry>(ok).name, QStringLiteral("Ali"));
    EXPECT_EQ(std::get<BookInput::CheckedEntry>(ok).phone, QStringLiteral("45"));
    EXPECT_EQ(std::get<BookInput::CheckedEntry>(ok).amount, 12.5);
}

// The sign is dropped, and two decimals appear for 12.5 but not for 40. Moving to a new day keeps
// 14:30 and drops the 45 seconds.
TEST(BookInputTest, EditingStartsFromTheAbsoluteAmountAndKeepsTheTimeOnANewDay) {
    EXPECT_EQ(BookInput::amountText(-12.5), QStringLiteral("12.50"));
    EXPECT_EQ(BookInput::amountText(40), QStringLiteral("40"));
    const QDateTime before(QDate(2025, 1, 5), QTime(14, 30, 45));
    EXPECT_EQ(BookInput::onDay(before, QDate(2025, 2, 1)), QDateTime(QDate(2025, 2, 1), QTime(14, 30)));
}

// The lower end is fixed at 2000-01-01, while the upper one moves with now: 315,360,000 seconds
// are 3650 days, which gives 2035-02-08 here, two leap days short of ten calendar years. An
// invalid date falls back to today.
TEST(BookInputTest, DatesOutsideThePickersRangeAreHeldAtItsEnds) {
    const QDateTime now(QDate(2025, 2, 10), QTime(12, 0));
    EXPECT_EQ(BookInput::withinRange(QDate(1990, 5, 1), now), QDate(2000, 1, 1));
    EXPECT_EQ(BookInput::withinRange(QDate(2099, 1, 1), now), now.addSecs(315'360'000).date());
    EXPECT_EQ(BookInput::withinRange(QDate(2024, 6, 1), now), QDate(2024, 6, 1));
    EXPECT_EQ(BookInput::withinRange(QDate(), now), now.date());
}
