// The institution's documents and products as stored maps: the defaults a reader gives, the keys a
// writer gives in their order, the totals, and the maps that cannot be read.

#include "institution/core/inst_records.h"
#include "platform/doubles/fake_clock.h"
#include "utils/time_text.h"

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;

// The parse result is dereferenced unchecked, so the text must be well-formed JSON. The unreadable
// cases further down are therefore valid JSON of the wrong shape, and it is fromMap that refuses
// them.
Json parsed(const char* text) { return *json::parse(std::string(text)); }

// Collects keys in the map's own iteration order. The expected lists are not alphabetical, so
// comparing with them checks the order in which the writer inserted the keys.
std::vector<std::string> keysOf(const Json& map) {
    std::vector<std::string> out;
    for (auto it = map.begin(); it != map.end(); ++it) out.push_back(it.key());
    return out;
}

class InstRecordsTest : public ::testing::Test {
protected:
    // A fixed time lets a test compare a defaulted issue date with an exact text.
    InstRecordsTest() { clock.set(*timetext::parseIso(QStringLiteral("2025-03-05T10:00:00.000"))); }
    FakeClock clock;
};

TEST_F(InstRecordsTest, ReadingGivesTheDefaultsOfAbsentAndEmptyKeys) {
    // Empty texts in id, docType, status and paymentMode are treated as absent keys. The three
    // lines each take a different route to a quantity: key missing, stored zero, stored null. Only
    // the stored zero must survive, since a default applied to every falsy value would turn it
    // into 1.
    const std::optional<InstDocument> d =
        InstDocument::fromMap(parsed(R"({"id":"","docType":"","status":"","paymentMode":"",
            "lines":[{"kind":"","description":"Audit"},{"qty":0,"unitPrice":5},{"qty":null}]})"), clock);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->id.isEmpty());
    EXPECT_EQ(d->docType, "invoice");
    EXPECT_EQ(d->status, "draft");
    EXPECT_EQ(d->paymentMode, "full");
    EXPECT_EQ(d->issueDate, "2025-03-05T10:00:00.000");
    ASSERT_EQ(d->lines.size(), 3u);
    EXPECT_EQ(d->lines[0].kind, "service");
    EXPECT_EQ(d->lines[0].qty, 1);  // absent: one
    EXPECT_EQ(d->lines[1].qty, 0);  // stored 0 stays 0
    EXPECT_EQ(d->lines[2].qty, 1);  // null: as absent
    EXPECT_EQ(d->taxRate, 0);
    EXPECT_TRUE(d->stockApplied.empty());

    // No id and no issue date: made anew at each read until the document is saved.
    const Json bare = parsed(R"({"docType":"quote"})");
    const InstDocument first = *InstDocument::fromMap(bare, clock);
    // The default issue date comes from the clock, so the clock has to move between the two reads
    // for the dates to differ.
    clock.advanceMs(1000);
    const InstDocument second = *InstDocument::fromMap(bare, clock);
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first.issueDate, second.issueDate);
}

TEST_F(InstRecordsTest, WritingGivesTheKeysInOrderAndOptionalOnesOnlyWhenSet) {
    InstDocument d = InstDocument::make(QStringLiteral("invoice"), clock);
    // These thirteen keys are written even while their values are empty. The seven optional ones
    // set below must not appear yet.
    EXPECT_EQ(keysOf(d.toMap()), (std::vector<std::string>{"id", "docType", "serial", "status", "clientName", "clientPhone",
                                                           "projectName", "issueDate", "lines", "taxRate", "paymentMode",
                                                           "payments", "notes"}));
    d.docNo = QStringLiteral("SI-000001");
    d.contractId = QStringLiteral("c1");
    d.dueDate = QStringLiteral("2025-04-01");
    d.sellerId = QStringLiteral("s1");
    d.stockApplied = {{QStringLiteral("p1"), 2}};
    d.createdAt = QStringLiteral("2025-03-05T10:00:00.000");
    d.deletedAt = QStringLiteral("2025-03-06T10:00:00.000");
    InstDocLine line;
    line.kind = QStringLiteral("product");
    line.productId = QStringLiteral("p1");
    line.qty = 2;
    d.lines.push_back(line);
    InstPayment payment;
    payment.id = QStringLiteral("pay1");
    payment.paidDate = QStringLiteral("2025-03-05");
    d.payments.push_back(payment);
    const Json map = d.toMap();
    // Optional keys take fixed places among the others instead of being appended: docNo follows
    // id, and contractId and dueDate stand on either side of issueDate.
    EXPECT_EQ(keysOf(map), (std::vector<std::string>{"id", "docNo", "docType", "serial", "status", "clientName",
                                                     "clientPhone", "projectName", "contractId", "issueDate", "dueDate",
                                                     "lines", "taxRate", "paymentMode", "payments", "notes", "sellerId",
                                                     "stockApplied", "createdAt", "deletedAt"}));
    // Description, unit and unitPrice were left at their defaults and are still written.
    EXPECT_EQ(keysOf(map["lines"][0]), (std::vector<std::string>{"kind", "description", "productId", "qty", "unit", "unitPrice"}));
    // The payment has no due date, and no dueDate key is written for it.
    EXPECT_EQ(keysOf(map["payments"][0]), (std::vector<std::string>{"id", "label", "amount", "paidDate", "note"}));
    // Decimal numbers are written as decimals, as every other device writes them.
    EXPECT_EQ(json::dump(map["taxRate"]), "0.0");
    EXPECT_EQ(json::dump(map["stockApplied"]), R"({"p1":2.0})");
    // Read back, it is the same document.
    EXPECT_EQ(json::dump(InstDocument::fromMap(map, clock)->toMap()), json::dump(map));
}

TEST_F(InstRecordsTest, TotalsPaymentStateAndProgress) {
    struct Case {
        const char* what;
        const char* map;
        double total;
        double paid;
        double remaining;
        const char* state;
        double progress;
    };
    // In the first case 4 x 25 gives 100, and 19 percent tax makes 119. Only the 50 has a paid
    // date, so 69 remains and progress is about 42 percent. The other cases hold the edges: a
    // shortfall of 0.00005 counts as paid although it still shows in the remainder, an overpayment
    // leaves 0 rather than -5 and stops at 100 percent, and a total of zero gives progress 0
    // instead of a division by zero, its state depending on whether anything was paid.
    const Case cases[] = {
        {"tax and a planned payment", R"({"taxRate":19,"lines":[{"qty":4,"unitPrice":25}],
            "payments":[{"amount":50,"paidDate":"2025-01-01"},{"amount":69,"dueDate":"2025-02-01"}]})",
         119, 50, 69, "partial", 50.0 / 119 * 100},
        {"paid within 0.0001", R"({"lines":[{"qty":1,"unitPrice":100}],"payments":[{"amount":99.99995,"paidDate":"x"}]})",
         100, 99.99995, 100 - 99.99995, "paid", 99.99995},
        {"overpaid", R"({"lines":[{"qty":1,"unitPrice":10}],"payments":[{"amount":15,"paidDate":"x"}]})", 10, 15, 0, "paid", 100},
        {"empty paid date counts nothing", R"({"lines":[{"qty":1,"unitPrice":10}],"payments":[{"amount":15,"paidDate":""}]})",
         10, 0, 10, "unpaid", 0},
        {"no lines, a payment", R"({"payments":[{"amount":5,"paidDate":"x"}]})", 0, 5, 0, "paid", 0},
        {"no lines", R"({})", 0, 0, 0, "unpaid", 0},
    };
    for (const Case& c : cases) {
        const std::optional<InstDocument> d = InstDocument::fromMap(parsed(c.map), clock);
        ASSERT_TRUE(d) << c.what;
        EXPECT_DOUBLE_EQ(d->total(), c.total) << c.what;
        EXPECT_DOUBLE_EQ(d->paidTotal(), c.paid) << c.what;
        // The tolerance absorbs rounding from the subtraction, yet is far below 0.00005, so a
        // remainder rounded down to zero in the second case would still fail.
        EXPECT_NEAR(d->remaining(), c.remaining, 1e-9) << c.what;
        EXPECT_EQ(d->paymentState(), QString::fromLatin1(c.state)) << c.what;
        EXPECT_NEAR(d->progressPercent(), c.progress, 1e-9) << c.what;
    }
    // The rate is a percentage, not a fraction: 100 x 19 / 100.
    EXPECT_NEAR(InstDocument::fromMap(parsed(cases[0].map), clock)->taxAmount(), 19, 1e-9);
}

TEST_F(InstRecordsTest, AValueOfTheWrongKindMakesTheMapUnreadable) {
    // One wrong value at any depth refuses the whole document. Nothing is converted: the text "3"
    // is not taken as a number, nor the number 12 as a text.
    const char* unreadable[] = {
        R"({"taxRate":"abc"})",
        R"({"lines":[{"qty":"3"}]})",
        R"({"lines":[5]})",
        R"({"lines":{"qty":1}})",
        R"({"clientName":12})",
        R"({"stockApplied":[1]})",
        R"({"stockApplied":{"p1":"2"}})",
        R"({"payments":[{"amount":"10"}]})",
        R"({"issueDate":20250305})",
        R"([1,2])",
    };
    for (const char* map : unreadable) EXPECT_FALSE(InstDocument::fromMap(parsed(map), clock)) << map;
    // A date that does not parse is still a text: read as stored.
    EXPECT_EQ(InstDocument::fromMap(parsed(R"({"issueDate":"soon"})"), clock)->issueDate, "soon");
    // Products are equally strict in both directions, text for a number and number for a text.
    EXPECT_FALSE(InstProduct::fromMap(parsed(R"({"qty":"4"})"), clock));
    EXPECT_FALSE(InstProduct::fromMap(parsed(R"({"name":4})"), clock));
}

TEST_F(InstRecordsTest, ProductsReadWithDefaultsAndWriteInOrder) {
    const InstProduct p = *InstProduct::fromMap(parsed(R"({"name":"Milk","qty":3,"status":"","createdAt":"c"})"), clock);
    EXPECT_FALSE(p.id.isEmpty());
    EXPECT_EQ(p.status, "active");
    EXPECT_EQ(p.qty, 3);
    // The createdAt key is here because the source map held one; its text "c" is kept without
    // being checked as a date.
    EXPECT_EQ(keysOf(p.toMap()), (std::vector<std::string>{"id", "name", "code", "category", "unit", "buyPrice",
                                                           "sellPrice", "qty", "minQty", "notes", "status", "createdAt"}));
    InstProduct numbered = p;
    numbered.docNo = QStringLiteral("P-000001");
    numbered.importBatch = QStringLiteral("b1");
    EXPECT_EQ(keysOf(numbered.toMap())[1], "docNo");
    EXPECT_EQ(keysOf(numbered.toMap())[2], "importBatch");
}

// A product read in brief (a list's order and figures) is unreadable exactly when it is read whole,
// whichever field holds a value of another kind, and reads the same name, state and numbers.
TEST_F(InstRecordsTest, AProductReadInBriefIsReadableExactlyWhenReadWhole) {
    // Every optional field needs a value here, because the loop below only alters keys that toMap
    // wrote.
    InstProduct full;
    full.id = QStringLiteral("p1");
    full.docNo = QStringLiteral("P-000001");
    full.name = QStringLiteral("Milk");
    full.buyPrice = 2;
    full.sellPrice = 3.5;
    full.qty = 7;
    full.minQty = 1;
    full.status = QStringLiteral("deleted");
    full.importBatch = full.createdAt = full.modifiedBy = full.modifiedAt = full.deletedBy = full.deletedAt = QStringLiteral("x");
    const Json map = full.toMap();
    // The twelve keys of the previous test plus docNo, importBatch, modifiedBy, modifiedAt,
    // deletedBy and deletedAt.
    ASSERT_EQ(map.size(), 18u);  // every field a product reads
    for (const auto& [key, value] : map.items()) {
        for (const Json& other : {Json(4), Json("4"), Json::array(), Json(nullptr)}) {
            // A value of the same kind would stay readable and break the last expectation of the
            // loop. Each key is thus tried with three values: an array, null, and either the text
            // or the number.
            if ((other.is_number() && value.is_number()) || (other.is_string() && value.is_string())) continue;
            // Changing a copy keeps each trial to one wrong field and leaves the map being
            // iterated intact.
            Json changed = map;
            changed[key] = other;
            const bool whole = InstProduct::fromMap(changed, clock).has_value();
            EXPECT_EQ(InstProduct::briefOf(changed).has_value(), whole) << key << " = " << other.dump();
            // Agreement alone would also hold if both readers refused everything, so this fixes
            // the answer itself.
            EXPECT_EQ(whole, other.is_null()) << key << " = " << other.dump();  // null reads as absent
        }
    }
    EXPECT_FALSE(InstProduct::briefOf(parsed("[1]")));
    const InstProduct::Brief brief = *InstProduct::briefOf(map);
    EXPECT_EQ(brief.name, full.name);
    // The flag is derived from the status text "deleted".
    EXPECT_TRUE(brief.deleted);
    EXPECT_EQ(brief.buyPrice, 2);
    EXPECT_EQ(brief.sellPrice, 3.5);
    EXPECT_EQ(brief.qty, 7);
    EXPECT_FALSE(InstProduct::briefOf(parsed(R"({"status":""})"))->deleted);  // an empty status is active
}

}  // namespace
