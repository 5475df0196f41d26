// The link between a sale and its customer's account: one debt entry per open sale, the balance
// moved by exactly what is added and removed, the customer found by id, name and phone, and the
// stricter choice of the customer a credit sale is charged to.

#include "../services/store_fixture.h"
#include "debt/core/customer_debt_link.h"
#include "platform/doubles/fake_clock.h"
#include "payments/core/invoice_payments.h"

#include <gtest/gtest.h>

using kavlo::debt::creditCustomer;
using kavlo::debt::CreditPartyConflict;
using kavlo::debt::linkNewInvoiceCustomerDebt;
using kavlo::debt::reconcileInvoiceCustomerDebt;
using kavlo::payments::InvoicePayments;
using kavlo_test::rowsOf;

namespace {

// Runs JSON sales against a list of customer records and checks what the link leaves in both. A
// fixture test fills `customers`, parses a sale, calls reconcile() and then reads the entry and
// the balance through entriesOf() and balanceOf(). The two are checked side by side because
// replacing or removing an entry has to move the balance by the same amount. Records change in
// place, so the steps of a test build on each other and their order matters. The table for
// creditCustomer() needs no fixture: it works on constant lists and maps each outcome to a number.
class DebtLinkTest : public ::testing::Test {
protected:
    // The parsed time is dereferenced at once, so the text must stay a valid ISO time. It is also
    // the date expected on the entry of a sale that has no date of its own.
    DebtLinkTest() : clock(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120"))) {}
    // Passes the fixture's own vector and takes the sale by reference: customers can be changed or
    // appended, and the sale can gain a customerId, so callers read both afterwards.
    void reconcile(Json& sale) { reconcileInvoiceCustomerDebt(customers, sale, QStringLiteral("en"), &clock); }
    // The entries of a customer that stand for a sale.
    std::vector<Json> entriesOf(std::size_t customer, const char* saleId) const {
        // The entries are copied out, so a result stays valid when `customers` changes later. A
        // customer without a transactions array gives an empty result, which lets the lookup cases
        // use records that have no such list. The index must be within `customers`.
        std::vector<Json> out;
        const Json* txs = json::field(customers[customer], "transactions");
        if (!txs || !txs->is_array()) return out;
        for (const Json& tx : *txs) {
            if (tx.is_object() && tx.value("invoiceId", "") == saleId) out.push_back(tx);
        }
        return out;
    }
    // A missing balance reads 0. A balance stored as text must already have been rewritten as a
    // number, so the trash test asks for it only after reconciling.
    double balanceOf(std::size_t customer) const { return customers[customer].value("balance", 0.0); }

    FakeClock clock;
    std::vector<Json> customers;
};

}  // namespace

TEST_F(DebtLinkTest, ASaleWithoutIdChangesNothing) {
    // The stored entry has an empty invoiceId, the value a missing sale id could be confused with.
    // If the two were matched, the entry would go and the balance would drop from 100 to 0.
    customers = rowsOf(R"([{"id":"c1","name":"Aicha","balance":100.0,"transactions":[{"amount":100.0,"invoiceId":""}]}])");
    const std::vector<Json> before = customers;
    Json sale = Json::parse(R"({"total":50,"paymentStatus":"debt","customerName":"Aicha"})");
    reconcile(sale);
    EXPECT_EQ(customers, before);
    EXPECT_FALSE(sale.contains("customerId"));
}

TEST_F(DebtLinkTest, ACreditSaleCreatesItsCustomerThenFollowsEdits) {
    Json sale = Json::parse(R"({"id":"s1","total":100,"paymentStatus":"debt","customerName":" Sidi ","customerPhone":"22 33 44 55",
                                "invoiceSerial":12,"date":"2024-03-01T10:00:00.000"})");
    // With no customers yet, the sale has to create one. The name is stored trimmed, the entry
    // takes the sale's own date rather than the clock's, and the note is built from the serial.
    reconcile(sale);
    ASSERT_EQ(customers.size(), 1u);
    const std::string id = customers[0]["id"];
    EXPECT_EQ(json::dump(customers[0]), R"({"name":"Sidi","phone":"22 33 44 55","balance":100.0,"transactions":[)"
                                        R"({"amount":100.0,"note":"Invoice No. 12","date":"2024-03-01T10:00:00.000","invoiceId":"s1"}],"id":")" +
                                            id + "\"}");
    EXPECT_EQ(sale["customerId"], id);

    // The edit must replace the entry for s1. Adding a second one would give a balance of 180
    // instead of 80.
    sale["total"] = 80;
    reconcile(sale);
    ASSERT_EQ(entriesOf(0, "s1").size(), 1u);
    EXPECT_EQ(entriesOf(0, "s1")[0]["amount"].get<double>(), 80.0);
    EXPECT_EQ(balanceOf(0), 80.0);
    const std::vector<Json> once = customers;
    reconcile(sale);  // idempotent
    EXPECT_EQ(customers, once);

    InvoicePayments::AddOptions o;
    o.clock = &clock;
    // Paying 80 of 80 leaves nothing open, so the next reconcile drops the entry and takes 80 off
    // the balance. The sale keeps its customerId even though it has no entry any more.
    InvoicePayments::add(sale, QStringLiteral("cash"), 80, o);
    reconcile(sale);
    EXPECT_TRUE(entriesOf(0, "s1").empty());
    EXPECT_EQ(balanceOf(0), 0.0);
    EXPECT_EQ(sale["customerId"], id);  // stays
}

TEST_F(DebtLinkTest, PriorAccountPaymentsStayInTheEntry) {
    customers = rowsOf(R"([{"id":"c1","name":"Aicha","balance":-30.0,"transactions":[
        {"id":"r1","amount":-30.0,"note":"","date":"2024-02-01T09:00:00.000","box":"cash","kind":"payment"}]}])");
    Json sale = Json::parse(R"({"id":"s1","total":100,"paymentStatus":"debt","customerName":"Aicha","invoiceName":"  Rent "})");
    reconcile(sale);
    // The account starts at -30 from the receipt r1, and the sale adds its full 100: -30 + 100 =
    // 70.
    EXPECT_EQ(balanceOf(0), 70.0);
    InvoicePayments::AddOptions prior;
    prior.clock = &clock;
    prior.priorPartyReceiptId = QStringLiteral("r1");
    // This payment is the receipt r1 already booked on the account, so it must not lower the entry
    // as well. The sale has 70 open, plus 30 from the prior receipt, which keeps the entry at 100.
    // An entry of 70 would count the 30 twice and bring the balance to 40.
    InvoicePayments::add(sale, QStringLiteral("cash"), 30, prior);
    reconcile(sale);
    ASSERT_EQ(entriesOf(0, "s1").size(), 1u);
    EXPECT_EQ(entriesOf(0, "s1")[0]["amount"].get<double>(), 100.0);
    EXPECT_EQ(entriesOf(0, "s1")[0]["note"], "Rent");
    EXPECT_EQ(balanceOf(0), 70.0);
    // New money does lower the entry: 0 open plus the prior 30 leaves 30, and the balance becomes
    // -30 + 30 = 0. The clock is the fourth member of the options, so the order of these braces
    // matters.
    InvoicePayments::add(sale, QStringLiteral("cash"), 70, InvoicePayments::AddOptions{{}, {}, {}, &clock});
    reconcile(sale);
    EXPECT_EQ(entriesOf(0, "s1")[0]["amount"].get<double>(), 30.0);
    EXPECT_EQ(balanceOf(0), 0.0);
}

TEST_F(DebtLinkTest, TrashRemovesTheEntryWhereverItIs) {
    // The sale's customer name matches neither record, so the entries can be found only by the
    // sale's id. The first account goes from 150 to 50 and keeps its manual entry of 50.
    customers = rowsOf(R"([{"id":"c1","name":"Old name","balance":150.0,"transactions":[{"amount":100.0,"invoiceId":"s1"},{"amount":50.0,"note":"manual"}]},
                          {"id":"c2","name":"Other","balance":"12","transactions":[{"amount":100.0,"invoiceId":"s1"},"junk"]}])");
    Json sale = Json::parse(R"({"id":"s1","total":100,"paymentStatus":"debt","customerName":"New name","status":"trashed"})");
    // A trashed sale must not create a customer either: "New name" is unknown, and the list still
    // has two records at the end.
    reconcile(sale);
    EXPECT_TRUE(entriesOf(0, "s1").empty());
    EXPECT_TRUE(entriesOf(1, "s1").empty());
    EXPECT_EQ(balanceOf(0), 50.0);
    EXPECT_EQ(balanceOf(1), -100.0);  // a balance stored as text reads 0
    EXPECT_EQ(customers[1]["transactions"].size(), 1u);  // the non-object is kept
    EXPECT_EQ(customers.size(), 2u);
}

TEST_F(DebtLinkTest, FindingTheCustomer) {
    const char* twoAtlas = R"([{"id":"a1","name":"Atlas","phone":"111","balance":0.0,"transactions":[]},
                               {"id":"a2","name":"ATLAS ","phone":"222","balance":0.0,"transactions":[]}])";
    struct Case {
        const char* what;
        const char* customers;
        const char* sale;
        int chargedIndex;        // -1: nobody
        const char* chargedName; // of the customer charged
        std::size_t count;       // customers afterwards
    };
    // Names compare without regard to case or outer blanks, and the phone settles a tie. When a
    // stored phone differs from the sale's, a new customer is made with the phone in its name,
    // such as "Atlas (333)". A name shared by two customers with no phone to tell them apart
    // charges nobody.
    const Case cases[] = {
        {"two of the name, no phone", twoAtlas, R"({"customerName":"atlas"})", -1, "", 2},
        {"two of the name, their phone", twoAtlas, R"({"customerName":"atlas","customerPhone":"222"})", 1, "ATLAS ", 2},
        {"two of the name, a third phone", twoAtlas, R"({"customerName":"Atlas","customerPhone":"333"})", 2, "Atlas (333)", 3},
        {"one without phone gets the phone", R"([{"id":"b1","name":"Brahim","balance":0.0}])",
         R"({"customerName":"brahim","customerPhone":"444"})", 0, "Brahim", 1},
        {"one with another phone", R"([{"id":"b1","name":"Brahim","phone":"555","balance":0.0}])",
         R"({"customerName":"BRAHIM","customerPhone":"444"})", 1, "BRAHIM (444)", 2},
        {"a deleted id falls back to the name", R"([{"id":"d1","name":"Dah","status":"deleted"},{"id":"d2","name":"Dah"}])",
         R"({"customerName":"Dah","customerId":"d1"})", 1, "Dah", 2},
        {"the id wins over the name", R"([{"id":"e1","name":"Someone"},{"id":"e2","name":"Ely"}])",
         R"({"customerName":"Ely","customerId":"e1"})", 0, "Someone", 2},
        {"a name of blanks", R"([])", R"({"customerName":"   "})", -1, "", 0},
    };
    // A sale just made links the same way without looking for an old entry.
    for (const bool fresh : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(fresh ? "a new sale" : "a sale reconciled");
        // The records are loaded anew for each case, because linking adds entries, phones and
        // customers to them.
        customers = rowsOf(c.customers);
        Json sale = Json::parse(c.sale);
        sale["id"] = "s9";
        sale["total"] = 40;
        sale["paymentStatus"] = "debt";
        if (fresh) {
            // The new-sale path works on tracked rows. Its result is put back into `customers` so
            // that the checks below serve both paths.
            TrackedRows rows(customers);
            linkNewInvoiceCustomerDebt(rows, sale, QStringLiteral("en"), &clock);
            customers = rows.view();
        } else {
            reconcile(sale);
        }
        EXPECT_EQ(customers.size(), c.count) << c.what;
        for (std::size_t i = 0; i < customers.size(); ++i) {
            // An expected index of -1 equals no position, so in those cases each customer must be
            // without an entry for s9.
            const bool charged = static_cast<int>(i) == c.chargedIndex;
            EXPECT_EQ(entriesOf(i, "s9").size(), charged ? 1u : 0u) << c.what << " #" << i;
            if (charged) {
                EXPECT_EQ(customers[i]["name"], c.chargedName) << c.what;
                EXPECT_EQ(balanceOf(i), 40.0) << c.what;
                EXPECT_EQ(sale["customerId"], customers[i]["id"]) << c.what;
            }
        }
        if (c.chargedIndex < 0) EXPECT_FALSE(sale.contains("customerId")) << c.what;
    }
    // The phone a found customer lacked is stored on it.
    customers = rowsOf(R"([{"id":"b1","name":"Brahim","balance":0.0}])");
    Json sale = Json::parse(R"({"id":"s9","total":40,"paymentStatus":"debt","customerName":"brahim","customerPhone":" 444 "})");
    reconcile(sale);
    EXPECT_EQ(customers[0]["phone"], "444");
}

TEST_F(DebtLinkTest, ANameChangedBetweenSalesIsReadAsItIsNow) {
    // Names are matched through keys remembered per stored text: a renamed customer is found by
    // the new name only, and a name given back is found again.
    customers = rowsOf(R"([{"id":"c1","name":"Aicha","balance":0.0,"transactions":[]}])");
    Json first = Json::parse(R"({"id":"s1","total":10,"paymentStatus":"debt","customerName":"aicha"})");
    reconcile(first);
    ASSERT_EQ(entriesOf(0, "s1").size(), 1u);
    // The name is changed behind the link's back, after "Aicha" has been looked up once. A key
    // remembered by record instead of by text would still find c1 for the second sale.
    customers[0]["name"] = "Aicha Sidi";
    Json second = Json::parse(R"({"id":"s2","total":10,"paymentStatus":"debt","customerName":"Aicha"})");
    reconcile(second);
    ASSERT_EQ(customers.size(), 2u);  // nobody bears "Aicha" any more: a new customer
    EXPECT_TRUE(entriesOf(0, "s2").empty());
    EXPECT_EQ(entriesOf(1, "s2").size(), 1u);
    // The customer made for s2 is marked deleted, so it no longer competes for the name. The third
    // sale must reach c1 again without adding a record.
    customers[1]["status"] = "deleted";
    customers[0]["name"] = "Aicha";
    Json third = Json::parse(R"({"id":"s3","total":10,"paymentStatus":"debt","customerName":"AICHA"})");
    reconcile(third);
    EXPECT_EQ(entriesOf(0, "s3").size(), 1u);
    EXPECT_EQ(customers.size(), 2u);
}

TEST_F(DebtLinkTest, APartlyPaidSaleCarriesItsOpenPartPlusPriorReceipts) {
    customers = rowsOf(R"([{"id":"c1","name":"Aicha","balance":0.0,"transactions":[]}])");
    Json sale = Json::parse(R"({"id":"s1","total":100,"paymentStatus":"partial","customerName":"Aicha","payments":[
        {"amount":30,"method":"cash","priorPartyReceipt":true,"partyReceiptId":"r1"},{"amount":20,"method":"cash"}]})");
    reconcile(sale);
    // Payments of 30 and 20 leave 50 open, and the 30 that came from a prior receipt is added
    // back: 50 + 30 = 80. The 20 paid in cash stays out of the entry.
    EXPECT_EQ(entriesOf(0, "s1")[0]["amount"].get<double>(), 80.0);
    // The sale has neither a name nor a serial to make a note from, so the general word is used.
    // Having no date either, it takes the clock's.
    EXPECT_EQ(entriesOf(0, "s1")[0]["note"], "Invoices");
    EXPECT_EQ(entriesOf(0, "s1")[0]["date"], "2024-03-05T14:07:09.120");
}

TEST(CreditCustomerTest, ChoosesOrRefuses) {
    const std::vector<Json> customers = rowsOf(R"([{"id":"c1","name":"Aicha","phone":"111"},{"id":"c2","name":"Brahim"},
        {"id":"c3","name":"Dah","phone":"1"},{"id":"c4","name":"dah","phone":"2"},{"id":"c5","name":"Gone","status":"trashed"}])");
    const std::vector<Json> suppliers = rowsOf(R"([{"id":"s1","name":"Atlas Trading"}])");
    struct Case {
        const char* name;
        const char* phone;
        const char* customerId;  // "" for none
        int result;              // index, -1 none, -2 conflict
    };
    // Unlike the lookup above, a doubtful match is refused here instead of creating a customer.
    // For example, "Aicha" with phone 999 conflicts with the stored 111, and "Aicha" with the id
    // c2 conflicts with that record's name, Brahim. An unknown or trashed name gives no customer,
    // without a conflict.
    const Case cases[] = {
        {"atlas  trading", "", "", -2},  // only a supplier bears it
        {"Nobody", "", "", -1},
        {"Gone", "", "", -1},
        {"Aicha", "999", "", -2},  // one of that name with another phone
        {"Aicha", "", "", 0},
        {"Brahim", "", "", 1},
        {"Brahim", "777", "", 1},  // an empty stored phone agrees
        {"DAH", "2", "", 3},
        {"Dah", "", "", -2},
        {"Dah", "9", "", -2},
        {"Aicha", "111", "c1", 0},
        {"Aicha", "", "c2", -2},
        {"\u200F\u200F", "", "", -2},  // an empty name key
    };
    for (const Case& c : cases) {
        int got = -1;
        try {
            // An empty id in the table becomes no id at all, so creditCustomer() is not asked to
            // find a customer whose id is "".
            const std::optional<QString> id = *c.customerId ? std::optional<QString>(QLatin1String(c.customerId)) : std::nullopt;
            const auto chosen = creditCustomer(customers, QString::fromUtf8(c.name), QLatin1String(c.phone), suppliers, id);
            got = chosen ? static_cast<int>(*chosen) : -1;
        } catch (const CreditPartyConflict&) {
            // A refusal arrives as an exception, while "none" is an empty result. Separate numbers
            // keep the two from passing for each other.
            got = -2;
        }
        EXPECT_EQ(got, c.result) << c.name << " / " << c.phone << " / " << c.customerId;
    }
}
