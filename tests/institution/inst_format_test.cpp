// How the institution's screens write money and dates, an account's balance and a contract's status.

#include "institution/core/inst_format.h"

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;

TEST(InstFormatTest, MoneyGroupsThreesAndShowsCentsOnlyForAFraction) {
    // Whether cents show depends on the amount before rounding: 9.996 has a fraction, so it gives
    // 10.00 and not 10, and 0.004 gives 0.00, while 0.00005 is close enough to whole to print a
    // bare 0. Grouping follows rounding, so 999.996 gains its comma as 1,000.00.
    const std::pair<double, const char*> cases[] = {
        {1234.5, "1,234.50 USD"}, {1200, "1,200 USD"},     {0.00005, "0 USD"},   {-75.25, "-75.25 USD"},
        {9.996, "10.00 USD"},     {0.004, "0.00 USD"},     {1000000, "1,000,000 USD"}, {999.996, "1,000.00 USD"},
        {1234567, "1,234,567 USD"}, {-0.5, "-0.50 USD"},
    };
    for (const auto& [amount, text] : cases) EXPECT_EQ(instMoney(QStringLiteral("USD"), amount), QString::fromUtf8(text)) << amount;
}

TEST(InstFormatTest, DatesAndTheirDash) {
    EXPECT_EQ(instDate(QStringLiteral("2025-03-05T10:00:00.000")), "05/03/2025");
    EXPECT_EQ(instDate(QStringLiteral("2025-03-05")), "05/03/2025");
    // Empty and unreadable text both give the em dash, so a screen shows neither a blank nor the
    // raw text.
    EXPECT_EQ(instDate(QString()), QStringLiteral("\u2014"));
    EXPECT_EQ(instDate(QStringLiteral("soon")), QStringLiteral("\u2014"));
    EXPECT_EQ(instDateDay(QDate(2025, 3, 5)), "2025-03-05");
    const Json record = *json::parse(std::string(R"({"a":"2025-03-07T10:15:00","b":"","c":"abc","d":7})"));
    EXPECT_EQ(instDateOpt(record, "a"), "2025-03-07");
    // An empty string, a non-date, a number and a missing key all end in the same dash.
    for (const char* key : {"b", "c", "d", "absent"}) EXPECT_EQ(instDateOpt(record, key), QStringLiteral("\u2014")) << key;
}

TEST(InstFormatTest, AccountBalances) {
    // The last case adds up as 100 + 20 + 5 - 30 = 95: the fee and the entry without a type move
    // nothing. A missing opening counts as 0.
    const std::pair<const char*, double> cases[] = {
        {R"({})", 0},
        {R"({"transactions":[{"type":"transfer_out","amount":50}]})", -50},
        {R"({"opening":100,"transactions":[{"type":"deposit","amount":20},{"type":"transfer_in","amount":5},)"
         R"({"type":"withdraw","amount":30},{"type":"fee","amount":1000},{"amount":7}]})", 95},
    };
    for (const auto& [account, balance] : cases) EXPECT_EQ(bankBalance(*json::parse(std::string(account))), balance) << account;
}

TEST(InstFormatTest, ContractStatusByItsEndDate) {
    // Ten in the morning puts midnight of the same day in the past, yet a contract ending that day
    // must still be expiring, not expired.
    const QDateTime now(QDate(2025, 3, 5), QTime(10, 0));
    // A missing, empty or day-first end date leaves the contract active. Eight days ahead is still
    // expiring; 30 days ahead is active.
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", "active"},
        {R"({"endDate":""})", "active"},
        {R"({"endDate":"31/12/2025"})", "active"},
        {R"({"endDate":"2025-03-04"})", "expired"},
        {R"({"endDate":"2025-03-05"})", "expiring"},
        {R"({"endDate":"2025-03-12"})", "expiring"},
        {R"({"endDate":"2025-03-13"})", "expiring"},
        {R"({"endDate":"2025-04-04"})", "active"},
    };
    for (const auto& [contract, status] : cases)
        EXPECT_EQ(contractStatus(*json::parse(std::string(contract)), now), QString::fromLatin1(status)) << contract;
}

}  // namespace
