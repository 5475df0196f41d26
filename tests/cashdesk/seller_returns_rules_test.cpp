// The refund and credit rules of the cash desk's returns, over stored maps: what was collected when
// the return was made, earlier refunds on the same sale, a trashed sale, the box, the customer
// found by name, and credits rebuilt without counting twice.

#include "payments/core/seller_returns.h"

#include <gtest/gtest.h>

namespace {

using kavlo::payments::SellerReturns;

// The parse result is dereferenced at once, so the text passed in must be valid JSON.
Json parse(const char* text) { return *json::parse(std::string_view(text)); }
// The text must hold an array. Its elements are copied out, so the vector does not depend on the
// local array.
std::vector<Json> rows(const char* text) {
    const Json a = parse(text);
    return std::vector<Json>(a.begin(), a.end());
}

TEST(SellerReturnsRules, RefundsCountWhatWasCollectedWhenTheReturnWasMade) {
    // A sale of 100: 40 paid at the sale, 60 paid a day after the return (the sale now reads paid).
    const auto sales = rows(R"([{"id":"s","total":100,"paymentStatus":"paid","paidAmount":100,
        "payments":[{"amount":60,"date":"2024-03-06T10:00:00.000"}]}])");
    struct Case {
        const char* what;
        const char* returns;  // newest first
        // One refund per return, in the order of the rows in `returns`.
        std::vector<double> refunds;
    };
    // The sale reads 100 collected, but the 60 dated after the returns is taken off, which leaves
    // 40 as the limit. With two returns the older r1 takes 30 of it first and r2 gets 40 - 30 =
    // 10; the results keep the input order, hence {10, 30}. A stored `cashRefund` is used as it
    // stands.
    const std::vector<Case> cases = {
        {"30 of the 40 collected", R"([{"id":"r1","invoiceId":"s","total":30,"date":"2024-03-05T12:00:00.000"}])", {30}},
        {"50 is limited to the 40 collected", R"([{"id":"r1","invoiceId":"s","total":50,"date":"2024-03-05T12:00:00.000"}])", {40}},
        {"a second return gets what the first left",
         R"([{"id":"r2","invoiceId":"s","total":30,"date":"2024-03-05T13:00:00.000"},
             {"id":"r1","invoiceId":"s","total":30,"date":"2024-03-05T12:00:00.000"}])",
         {10, 30}},
        {"a fixed refund stands", R"([{"id":"r1","invoiceId":"s","total":30,"cashRefund":5}])", {5}},
        {"a missing sale refunds nothing", R"([{"id":"r1","invoiceId":"gone","total":30}])", {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(SellerReturns::refunds(rows(c.returns), sales, {}), c.refunds) << c.what;
    // The trashed sale is still among the rows, yet it refunds 0 just as a missing one does.
    const auto trashed = rows(R"([{"id":"s","total":100,"status":"trashed"}])");
    EXPECT_EQ(SellerReturns::refunds(rows(R"([{"id":"r1","invoiceId":"s","total":30}])"), trashed, {}), std::vector<double>{0});
}

TEST(SellerReturnsRules, TheBoxAndTheCustomerOfASale) {
    const auto sales = rows(R"([{"id":"s","paymentMethod":"bankily"},{"id":"t"}])");
    EXPECT_EQ(SellerReturns::boxOf(parse(R"({"invoiceId":"s"})"), sales), "bankily");
    // A blank `refundBox` counts as none and sale t has no payment method, so the choice falls to
    // cash.
    EXPECT_EQ(SellerReturns::boxOf(parse(R"({"invoiceId":"t","refundBox":"  "})"), sales), "cash");
    EXPECT_EQ(SellerReturns::boxOf(parse(R"({"invoiceId":"s","refundBox":"sedad"})"), sales), "sedad");
    const auto customers = rows(R"([{"id":"c0","name":"omar","status":"deleted"},{"id":"c1","name":" Omar "}])");
    // Names are compared without regard to case or outer spaces. c0 would match first but is
    // deleted, so c1 is found. The result points into the passed vector and is valid only as long
    // as its elements stay in place.
    EXPECT_EQ(SellerReturns::customerOf(parse(R"({"customerName":"OMAR  "})"), customers), &customers[1]);
    EXPECT_EQ(SellerReturns::customerOf(parse(R"({"customerId":"c0","customerName":""})"), customers), nullptr);
}

TEST(SellerReturnsRules, CreditsAreRebuiltWholeAndGoWithATrashedSale) {
    auto sales = rows(R"([{"id":"s","total":100,"paymentStatus":"debt","customerId":"c1"}])");
    const auto returns = rows(R"([{"id":"r1","invoiceId":"s","total":30,"date":"2024-03-05T12:00:00.000"}])");
    std::vector<Json> customers = rows(R"([{"id":"c1","name":"Omar","balance":100,"transactions":[]}])");
    // Applying the same return twice must leave one credit: 100 - 30 = 70, not 40. The result is
    // true both times, so it does not tell whether the balance moved.
    EXPECT_TRUE(SellerReturns::applyCustomerCredits(returns, sales, customers));
    EXPECT_TRUE(SellerReturns::applyCustomerCredits(returns, sales, customers));
    EXPECT_DOUBLE_EQ(customers[0]["balance"].get<double>(), 70);
    ASSERT_EQ(customers[0]["transactions"].size(), 1u);
    EXPECT_EQ(customers[0]["transactions"][0]["kind"], "seller_return_credit");
    EXPECT_DOUBLE_EQ(customers[0]["transactions"][0]["amount"].get<double>(), -30);
    sales[0]["status"] = "trashed";
    // With its sale trashed the return no longer counts: the -30 entry is removed and the balance
    // goes back from 70 to 100.
    EXPECT_TRUE(SellerReturns::applyCustomerCredits(returns, sales, customers));
    EXPECT_DOUBLE_EQ(customers[0]["balance"].get<double>(), 100);
    EXPECT_TRUE(customers[0]["transactions"].empty());
}

}  // namespace
