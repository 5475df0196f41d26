// Payments on customer and supplier accounts: the entry, what counts as a payment, the rows and
// totals by box, and the receipt text.

#include "account/session_actor.h"
#include "payments/core/party_payments.h"
#include "utils/time_text.h"

#include <gtest/gtest.h>

using kavlo::payments::PartyPayments;
using kavlo::payments::PaymentReceipt;

namespace {

std::vector<Json> rows(const char* text) {
    const Json a = Json::parse(text);
    return std::vector<Json>(a.begin(), a.end());
}

timetext::Instant at(const char* text) { return *timetext::parseIso(QString::fromLatin1(text)); }

}  // namespace

TEST(PartyPaymentsTest, NewPaymentIsNegativeWithItsKeysInOrder) {
    const struct {
        double amount;
        double stored;
    } cases[] = {{25, -25}, {-25, -25}, {0, 0}};
    for (const auto& c : cases) {
        const Json p = PartyPayments::newPayment(QStringLiteral("cash"), at("2024-03-05T10:00:00.000"), QStringLiteral("n"), c.amount);
        EXPECT_EQ(p["amount"].get<double>(), c.stored) << c.amount;
        EXPECT_TRUE(p["amount"].is_number_float());
        EXPECT_EQ(json::dump(p["amount"]), c.amount == 0 ? "0.0" : "-25.0");
    }
    SessionActor staff;
    staff.staffId = QStringLiteral("u7");
    staff.staffName = QStringLiteral("Mariem");
    const Json p = PartyPayments::newPayment(QStringLiteral("sedad"), at("2024-03-05T10:00:00.000"), QStringLiteral("cheque 12"), 40, &staff);
    EXPECT_EQ(json::dump(p),
              R"({"amount":-40.0,"note":"cheque 12","date":"2024-03-05T10:00:00.000","box":"sedad","kind":"payment","seller":"Mariem","sellerId":"u7"})");
    SessionActor owner;
    EXPECT_FALSE(PartyPayments::newPayment(QStringLiteral("cash"), at("2024-03-05T10:00:00.000"), {}, 1, &owner).contains("seller"));
}

TEST(PartyPaymentsTest, OnlyPaymentsWithABoxCount) {
    const struct {
        const char* entry;
        bool payment;
    } cases[] = {
        {R"({"amount":-10,"kind":"payment","box":"cash"})", true},
        {R"({"amount":-10,"kind":"payment","box":"  "})", false},
        {R"({"amount":-10,"kind":"payment"})", false},
        {R"({"amount":-10,"kind":"payment","box":5})", false},
        {R"({"amount":-10,"note":"manual","box":"cash"})", false},
        {R"({"amount":0.0,"kind":"invoice_settlement","box":"cash"})", false},
        {R"("payment")", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PartyPayments::isPayment(Json::parse(c.entry)), c.payment) << c.entry;
}

TEST(PartyPaymentsTest, BoxRowsAndTotals) {
    const std::vector<Json> customers = rows(R"([
      {"name":"Aicha","transactions":[{"amount":-40,"kind":"payment","box":" cash ","date":"2024-03-01","note":"n1"},
                                      {"amount":100,"note":"Invoice No. 3","invoiceId":"s3"},
                                      "junk",
                                      {"amount":-5,"kind":"payment","box":"bank:17"}]},
      {"name":"Deleted","status":"deleted","transactions":[{"amount":-1,"kind":"payment","box":"sedad"}]},
      {"transactions":"not a list"}
    ])");
    const std::vector<Json> suppliers = rows(R"([{"name":"Atlas","transactions":[{"amount":-40,"kind":"payment","box":"cash"}]}])");
    const std::vector<Json> out = PartyPayments::boxRows(customers, suppliers);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(json::dump(out[0]), R"({"box":"cash","date":"2024-03-01","in":true,"amount":40.0,"name":"Aicha","note":"n1","party":"customer"})");
    EXPECT_EQ(json::dump(out[1]), R"({"box":"bank:17","date":"","in":true,"amount":5.0,"name":"Aicha","note":"","party":"customer"})");
    EXPECT_EQ(out[2]["name"], "Deleted");  // statuses are not filtered
    EXPECT_EQ(json::dump(out[3]), R"({"box":"cash","date":"","in":false,"amount":40.0,"name":"Atlas","note":"","party":"supplier"})");

    const Json txs = Json::parse(R"([{"amount":-10,"kind":"payment","box":"cash"},{"amount":-15,"kind":"payment","box":"cash "},
                                     {"amount":-5,"kind":"payment","box":"bank:9"},{"amount":-3,"box":"cash"}])");
    const auto totals = PartyPayments::totalsByBox(&txs);
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[0], (std::pair<QString, double>{QStringLiteral("cash"), 25.0}));
    EXPECT_EQ(totals[1], (std::pair<QString, double>{QStringLiteral("bank:9"), 5.0}));
    EXPECT_TRUE(PartyPayments::totalsByBox(nullptr).empty());
}

TEST(PartyPaymentsTest, ReceiptTextLines) {
    PaymentReceipt r;
    r.currency = QStringLiteral("MRU");
    r.date = at("2024-03-07T09:05:00.000");
    r.language = QStringLiteral("en");
    r.boxLabel = QStringLiteral("Cash");
    r.amount = 12.5;
    r.remaining = 87.5;
    r.partyName = QStringLiteral("Aicha");
    r.note = QStringLiteral("   ");
    EXPECT_EQ(r.shopName, QString());
    EXPECT_EQ(PartyPayments::receiptText(r), QStringLiteral("Payment receipt\nDate: 2024-03-07\nReceived from: Aicha\n"
                                                             "Amount: 12.50 MRU\nPayment method: Cash\n"
                                                             "Remaining after payment: 87.50 MRU"));
    r.isCustomer = false;
    r.shopName = QStringLiteral("  Boutique Nour ");
    r.note = QStringLiteral(" cheque 4 ");
    const QStringList lines = PartyPayments::receiptText(r).split(u'\n');
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("Boutique Nour"));
    EXPECT_EQ(lines[1], QStringLiteral("Payment voucher"));
    EXPECT_EQ(lines[3], QStringLiteral("Paid to: Aicha"));
    EXPECT_EQ(lines[6], QStringLiteral("Note: cheque 4"));
}
