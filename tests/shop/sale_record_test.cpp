// The stored form of a sale: a new sale's keys in their fixed order, and an edit rebuilt from
// scratch that keeps only the keys of the kept-key table (stored numbers as texts or null read with
// the format's defaults).

#include "books/sale_record_format.h"

#include <gtest/gtest.h>

using kavlo::books::SaleFields;
using kavlo::books::SaleRecordFormat;

namespace {

// Shared input for the tests. Only the payment status varies, and customerId, wholesale,
// sellerStamp and activeSellerReturn stay at their SaleFields defaults, so a test that needs one
// sets it on its own copy.
SaleFields fields(const char* status) {
    SaleFields f;
    f.items = {Json::parse(R"({"name":"Tea","qty":2,"price":5.0,"total":10.0})")};
    f.total = 10;
    f.shop = Json::parse(R"({"name":"Shop","phone":"","address":"","logo":"","whatsapp":""})");
    f.invoiceName = QStringLiteral("Counter");
    f.paymentStatus = QString::fromLatin1(status);
    // Only the exact text "paid" yields 10, equal to the total; "debt" and "partial" both yield 0.
    f.paidAmount = f.paymentStatus == QLatin1String("paid") ? 10 : 0;
    f.paymentMethod = QStringLiteral("cash");
    // Filled in for every status, so a paid sale without debtDueDate shows that the format dropped
    // it, not that the input lacked it.
    f.debtDueDate = QStringLiteral("2024-04-30");
    f.customerName = QStringLiteral("Ali");
    f.customerPhone = QStringLiteral("22 33");
    f.now = QStringLiteral("2024-03-05T14:07:09.120");
    f.id = QStringLiteral("new_1");
    f.invoiceSerial = 13;
    f.modifiedBy = QStringLiteral("owner@example.com");
    return f;
}

// Collects the keys in iteration order. The expected lists are not alphabetical, so the
// comparisons hold only while Json keeps insertion order.
std::vector<std::string> keysOf(const Json& sale) {
    std::vector<std::string> keys;
    for (auto it = sale.begin(); it != sale.end(); ++it) keys.push_back(it.key());
    return keys;
}

}  // namespace

TEST(SaleRecordTest, ANewSaleWritesItsKeysInOrderAndNothingOfLaterSaves) {
    SaleFields credit = fields("debt");
    // These three settings bring in the optional keys: customerId, saleMode, and the seller and
    // sellerId pair from the stamp.
    credit.customerId = QStringLiteral("c1");
    credit.wholesale = true;
    credit.sellerStamp = Json::parse(R"({"seller":"Mona","sellerId":"7"})");
    const Json sale = SaleRecordFormat::newSale(credit);
    // Comparing whole vectors catches a missing, extra or moved key alike. modifiedBy is set in
    // the input but must not appear on a first save.
    EXPECT_EQ(keysOf(sale), (std::vector<std::string>{"debtDueDate", "items", "total", "date", "shop", "invoiceName",
                                                       "invoiceSerial", "paymentStatus", "paidAmount", "paymentMethod",
                                                       "customerName", "customerPhone", "customerId", "seller",
                                                       "sellerId", "saleMode", "id"}));
    EXPECT_EQ(sale["invoiceSerial"], 13);
    EXPECT_EQ(sale["date"], "2024-03-05T14:07:09.120");
    EXPECT_EQ(sale["saleMode"], "wholesale");

    // Paid, by the owner, retail, unlinked: no due date, no seller, no mode, no customer id.
    const Json paid = SaleRecordFormat::newSale(fields("paid"));
    for (const char* absent : {"debtDueDate", "seller", "sellerId", "saleMode", "customerId", "status", "docNo", "payments"})
        EXPECT_FALSE(paid.contains(absent)) << absent;
    EXPECT_EQ(paid["paidAmount"], paid["total"]);
}

TEST(SaleRecordTest, AnEditKeepsOnlyTheKeptKeys) {
    // The old sale mixes keys that survive with ones that must vanish, such as note, importTag and
    // payMethod. Its saleMode and customerId also go, since the new fields set neither, and so
    // does the null sellerId.
    const Json old = Json::parse(R"({"docNo":"SI-000004","debtAllocated":3.5,"debtDueDate":"2024-03-31",
        "items":[{"name":"Old"}],"total":8,"date":"2024-02-01T09:00:00.000","invoiceSerial":4,
        "payments":[{"id":"p1","amount":2}],"seller":"Mona","sellerId":null,"id":"s4",
        "fromQuoteId":"q9","payMethod":"card","note":"desk","importTag":"xls","stockReturned":true,
        "status":"active","saleMode":"wholesale","customerId":"c-old"})");
    const Json sale = SaleRecordFormat::editedSale(old, fields("partial"));
    EXPECT_EQ(keysOf(sale), (std::vector<std::string>{"docNo", "debtAllocated", "debtDueDate", "items", "total", "date",
                                                       "shop", "invoiceName", "invoiceSerial", "paymentStatus",
                                                       "paidAmount", "paymentMethod", "payments", "customerName",
                                                       "customerPhone", "seller", "lastEditedAt", "id", "status",
                                                       "modifiedBy", "modifiedAt"}));
    EXPECT_EQ(sale["docNo"], "SI-000004");
    EXPECT_EQ(sale["debtAllocated"], 3.5);
    // The due date comes from the new fields, replacing the old 2024-03-31, whereas the sale date
    // below stays the old one and the time of the edit goes to lastEditedAt.
    EXPECT_EQ(sale["debtDueDate"], "2024-04-30");
    EXPECT_EQ(sale["items"][0]["name"], "Tea");
    EXPECT_EQ(sale["date"], "2024-02-01T09:00:00.000");
    EXPECT_EQ(sale["payments"].size(), 1u);
    EXPECT_EQ(sale["seller"], "Mona");
    EXPECT_EQ(sale["id"], "s4");
    EXPECT_EQ(sale["status"], "modified");
    EXPECT_EQ(sale["modifiedBy"], "owner@example.com");
    EXPECT_EQ(sale["lastEditedAt"], "2024-03-05T14:07:09.120");
}

TEST(SaleRecordTest, AnEditReadsHostileOldValuesWithDefaults) {
    struct Case {
        const char* old;
        const char* key;
        // Being JSON text, it checks the type too: a stored "12" must come back as the bare number
        // 12, while strings keep their quotes.
        const char* expected;  // the value's JSON text; nullptr: left out
    };
    // An unusable old serial leaves the key out and never takes the 13 from the new fields,
    // whereas an unusable date or id falls back to now or new_1. Fractions are cut, so 12.7 gives
    // 12, and a numeric id of 7 is not turned into text. An old value that is an array acts like a
    // sale with no keys.
    const Case cases[] = {
        {R"({"invoiceSerial":"12"})", "invoiceSerial", "12"},
        {R"({"invoiceSerial":12.7})", "invoiceSerial", "12"},
        {R"({"invoiceSerial":null})", "invoiceSerial", nullptr},
        {R"({"invoiceSerial":"twelve"})", "invoiceSerial", nullptr},
        {R"({"invoiceSerial":-3})", "invoiceSerial", nullptr},
        {R"({"docNo":null})", "docNo", nullptr},
        {R"({"payments":[]})", "payments", nullptr},
        {R"({"payments":"x"})", "payments", nullptr},
        {R"({"date":12})", "date", R"("2024-03-05T14:07:09.120")"},
        {R"({"date":""})", "date", R"("2024-03-05T14:07:09.120")"},
        {R"({"id":""})", "id", R"("new_1")"},
        {R"({"id":7})", "id", R"("new_1")"},
        {R"({"sellerId":"9","seller":null})", "sellerId", R"("9")"},
        {R"({"sellerId":"9","seller":null})", "seller", nullptr},
        // A paid edit writes the due date only when the old sale had one.
        {R"({"debtDueDate":"2024-01-01"})", "debtDueDate", R"("2024-04-30")"},
        {R"({"debtDueDate":null})", "debtDueDate", nullptr},
        {R"({})", "debtDueDate", nullptr},
        {R"([1,2])", "id", R"("new_1")"},
    };
    for (const Case& c : cases) {
        // The key is part of the trace because two rows share the same old text and differ only in
        // the key they check.
        SCOPED_TRACE(std::string(c.old) + " " + c.key);
        const Json sale = SaleRecordFormat::editedSale(Json::parse(c.old), fields("paid"));
        // Testing for the key first makes a missing one fail as "<absent>" instead of indexing a
        // const object by a key it lacks.
        if (c.expected)
            EXPECT_EQ(sale.contains(c.key) ? json::dump(sale[c.key]) : "<absent>", c.expected);
        else
            EXPECT_FALSE(sale.contains(c.key));
    }
}

// Both edits use the same old sale and fields, so the flag alone decides whether items come from
// the old sale or the new input.
TEST(SaleRecordTest, AnActiveSellerReturnKeepsTheOldLines) {
    SaleFields f = fields("paid");
    f.activeSellerReturn = true;
    const Json old = Json::parse(R"({"id":"s1","items":[{"name":"Returned","qty":1}]})");
    EXPECT_EQ(SaleRecordFormat::editedSale(old, f)["items"], old["items"]);
    f.activeSellerReturn = false;
    EXPECT_EQ(SaleRecordFormat::editedSale(old, f)["items"][0]["name"], "Tea");
}
