// The quotes' writes over a real main database: a save makes one quote with one serial however
// often Save is pressed, the record's keys and statuses, and the conversion into a sale (plain
// first-in-first-out, the quote's total, one conversion per quote at a time, refusals that keep the
// serial used and the quote unchanged).

#include "sale_commit_fixture.h"
#include "books/books_change.h"
#include "shop/core/quote_actions.h"
#include "held_workers.h"
#include "stock/core/stock_ledger.h"

#include <gtest/gtest.h>

#include <map>

using namespace kavlo_test;
using namespace kavlo::shop;

namespace {

// Runs quote saves and conversions against books on a real database, then checks both the answer
// and the text left in storage. A test puts list texts straight into the database, calls the saver
// or the conversions with the fixture's services, awaits the answer and reads the rows back. Stock
// has to be stored through its helper before a conversion, because that helper also makes the book
// reload the products and lots the sale draws on. Tests of overlapping calls hold the background
// workers, start the competing work, and release the workers before awaiting.
class QuoteActionsTest : public SaleBookTest {
protected:
    // The bundle points at the fixture's own lots, ledger and clock, so a test can look into
    // stock.ledger afterwards and see what an action left there. It is built anew for each call;
    // what must last from one press to the next lives in the QuoteSaver or QuoteConversions.
    InvoiceBooks ib() {
        return InvoiceBooks{*context.books, stock.lots, stock.ledger, &clock, QStringLiteral("en"),
                            QStringLiteral("owner@shop.test")};
    }
    // Quantity and price are taken as Json so that a case can pass text, a fraction or infinity.
    // The tracked key is written just when it is false; a stock line goes without it.
    static Json quoteLine(const char* name, Json qty, Json price, bool tracked = true) {
        Json l = Json::object();
        l["name"] = name;
        l["qty"] = qty;
        l["price"] = price;
        // 3 at 20.0 gives 60.0. With the text "12,5" as price the total is 0.0, since the product
        // is taken only when both values are numbers.
        l["total"] = qty.is_number() && price.is_number() ? qty.get<double>() * price.get<double>() : 0.0;
        if (!tracked) l["tracked"] = false;
        return l;
    }
    // The save test depends on the blanks around the invoice name and on the date having no time:
    // it expects the stored record to hold the trimmed name and midnight of that day.
    QuoteDraft draft() {
        QuoteDraft d;
        d.items = {quoteLine("Rice", 3, 20.0)};
        d.invoiceName = QStringLiteral("  Hotel order ");
        d.customerName = QStringLiteral("Atlas");
        d.validUntil = QStringLiteral("2024-04-01");
        return d;
    }
    // The extra text is spliced in before the product's closing brace, so it must be empty or
    // start with a comma. The call also empties sales and customers and reloads the lists, which
    // lets a loop start each case afresh, but it leaves the invoice counter as it is.
    void storeStock(int quantity = 10, const std::string& extra = "") {
        put(bk::inventory, R"([{"id":"p1","name":"Rice","quantity":)" + std::to_string(quantity) +
                               R"(,"sold":0,"buyPrice":2)" + extra + "}]");
        // The lots hold 4 + 6 = 10, matching the default quantity, and stay at 10 when a test
        // passes a smaller one. Lot a is the older and expired before the stored quote's date, so
        // the lot a sale takes from shows whether age or expiry decides.
        put(bk::stockBatches, R"([{"id":"a","lot":"LOT-001","item":"Rice","qty":4,"consumed":0,"cost":1.5,"date":"2024-01-01","expiry":"2024-02-01","source":"purchase"},)"
                              R"({"id":"b","lot":"LOT-002","item":"Rice","qty":6,"consumed":0,"cost":2.5,"date":"2024-02-01","expiry":"2025-01-01","source":"purchase"}])");
        put(bk::sales, "[]");
        put(bk::customers, "[]");
        loadBook();
    }
    // A stored quote of 3 Rice whose lines add up to 60 but whose total says 55.
    void storeQuote(const std::string& status = "draft") {
        // Rice at 60 and the untracked Delivery at 5 make 65 against a stored total of 55, so a
        // total copied from the quote can be told from one added up again. The text goes to the
        // database alone, with no reload of the quotes.
        put(bk::quotes, R"([{"items":[{"name":"Rice","qty":3,"price":20,"total":60},{"name":"Delivery","qty":1,"price":5,"total":5,"tracked":false}],)"
                        R"("total":55,"invoiceName":"","customerName":"Atlas","customerPhone":"","validUntil":"","saleMode":"retail",)"
                        R"("id":"q1","quoteSerial":7,"date":"2024-03-01T10:00:00.000","quoteStatus":")" + status + R"("}])");
    }
    std::string serialStored() { return stored(bk::invoiceSerial); }
};

TEST_F(QuoteActionsTest, ADoublePressOnSaveMakesOneQuoteWithOneSerial) {
    put(bk::quotes, "[]");
    // One saver serves all three presses. The drafts set no id, so it is the saver that has to
    // know a save is running and which quote the later press belongs to.
    QuoteSaver saver;
    // Both saves must start while the workers are held, or the first could finish early and the
    // second would count as a later press instead of a refused one.
    HeldWorkers held;
    auto first = saver.save(ib(), draft());
    auto second = saver.save(ib(), draft());  // pressed again before the first answered
    held.let();
    // The outer optional says whether an answer arrived at all, the result inside it whether the
    // save succeeded. A refused press still has to answer.
    const auto a = kavlo_test::await(std::move(first));
    const auto b = kavlo_test::await(std::move(second));
    ASSERT_TRUE(a && a->ok());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->error().error, QuoteError::busy);
    // A later press saves the same quote again.
    QuoteDraft changed = draft();
    changed.items.push_back(quoteLine("Oil", 1, 7.5));
    const auto c = kavlo_test::await(saver.save(ib(), changed));
    ASSERT_TRUE(c && c->ok());
    EXPECT_EQ(**c, **a);

    const std::vector<Json> quotes = storedRows(bk::quotes);
    ASSERT_EQ(quotes.size(), 1u);
    const Json& q = quotes[0];
    std::vector<std::string> keys;
    for (auto it = q.begin(); it != q.end(); ++it) keys.push_back(it.key());
    // Comparing vectors checks the order of the keys as well as their names, so a key added or
    // moved in the record fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"items", "total", "invoiceName", "customerName", "customerPhone",
                                              "validUntil", "saleMode", "id", "quoteSerial", "date", "quoteStatus",
                                              "docNo"}));
    EXPECT_EQ(q["invoiceName"], "Hotel order");
    // Three presses use one serial: the refused press takes none and the later one keeps the
    // first. The stored counter below must agree.
    EXPECT_EQ(q["quoteSerial"], 1);
    EXPECT_EQ(q["quoteStatus"], "draft");
    EXPECT_EQ(q["docNo"], "QT-000001");
    // 3 x 20 + 1 x 7.5 = 67.5, the total of the changed draft, which shows that the later press
    // rewrote the row.
    EXPECT_EQ(q["total"].get<double>(), 67.5);
    EXPECT_EQ(q["validUntil"], "2024-04-01T00:00:00.000");
    EXPECT_EQ(stored(bk::quoteSerial), "1.0");
    EXPECT_EQ(quoteSerialText(q), "#0001");
}

TEST_F(QuoteActionsTest, ALineOrADateThatCannotBeStoredIsRefusedAndNothingIsStored) {
    put(bk::quotes, "[]");
    struct Case {
        const char* what;
        Json line;
        const char* validUntil;
    };
    // The last case pairs a good line with a bad date, so its refusal can only come from the date.
    // The text price has a total of 0.0 from quoteLine, and the bare string is no line object at
    // all.
    const Case cases[] = {
        {"negative price", quoteLine("Rice", 1, -1.0), ""},
        {"quantity -1", quoteLine("Rice", -1, 5.0), ""},
        {"price beyond doubles", quoteLine("Rice", 1, std::numeric_limits<double>::infinity()), ""},
        {"price stored as text", quoteLine("Rice", 1, "12,5"), ""},
        {"not an object", Json("Rice"), ""},
        {"quantity 1.5", quoteLine("Rice", 1.5, 5.0), ""},
        {"valid-until not a date", quoteLine("Rice", 1, 5.0), "next week"},
    };
    for (const Case& c : cases) {
        QuoteDraft d = draft();
        d.items = {c.line};
        d.validUntil = QString::fromLatin1(c.validUntil);
        // A new saver for each case keeps an earlier refusal from influencing the next answer.
        QuoteSaver saver;
        const auto r = kavlo_test::await(saver.save(ib(), d));
        ASSERT_TRUE(r.has_value()) << c.what;
        ASSERT_FALSE(r->ok()) << c.what;
        EXPECT_EQ(r->error().error, QuoteError::invalid) << c.what;
        EXPECT_EQ(stored(bk::quotes), "[]") << c.what;
    }
}

TEST_F(QuoteActionsTest, AConvertedQuoteBecomesASaleWithItsTotalAndPlainFirstInFirstOutStock) {
    storeStock();
    storeQuote();
    QuoteConversions conversions;
    ConversionAnswer answer;
    answer.name = QStringLiteral("Atlas");  // the sheet starts with the quote's customer
    const auto r = kavlo_test::await(conversions.convert(ib(), RecordRef{0, "q1"}, answer, Json::object()));
    ASSERT_TRUE(r && r->ok());
    const std::vector<Json> sales = storedRows(bk::sales);
    ASSERT_EQ(sales.size(), 1u);
    const Json& sale = sales[0];
    // The lines would give 60 + 5 = 65. The answer names no status, and the sale counts as paid in
    // full, so the paid amount is 55 too.
    EXPECT_EQ(sale["total"].get<double>(), 55);  // not recomputed from the lines
    EXPECT_EQ(sale["paidAmount"].get<double>(), 55);
    EXPECT_EQ(sale["fromQuoteId"], "q1");
    EXPECT_EQ(sale["invoiceName"], "Atlas");
    EXPECT_EQ(sale["invoiceSerial"], 1);
    EXPECT_EQ(sale["docNo"], "SI-000001");
    EXPECT_FALSE(sale.contains("seller"));
    // The expired lot a first: no expiry rule in a conversion.
    EXPECT_EQ(sale["items"][0]["lots"][0]["id"], "a");
    // Three, not four: the Delivery line is untracked and takes no stock. Lot a holds 4 and covers
    // the 3 Rice alone, hence the single move below.
    EXPECT_EQ(storedRows(bk::inventory)[0]["sold"], 3);
    const std::vector<Json> moves = storedRows(bk::stockMoves);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0]["type"], "quote");
    // The move refers to the quote's id, not the sale's. The sale and the quote point at each
    // other through fromQuoteId and convertedToId.
    EXPECT_EQ(moves[0]["ref"], "q1");
    const Json quote = storedRows(bk::quotes)[0];
    EXPECT_EQ(quote["quoteStatus"], "converted");
    EXPECT_EQ(quote["convertedToId"], sale["id"]);

    // Converted once: never again.
    const auto again = kavlo_test::await(conversions.convert(ib(), RecordRef{0, "q1"}, answer, Json::object()));
    // The first conversion has finished, so the refusal is converted and not busy, which is kept
    // for a conversion still under way.
    EXPECT_EQ(again->error().error, QuoteError::converted);
    EXPECT_EQ(storedRows(bk::sales).size(), 1u);
}

TEST_F(QuoteActionsTest, TwoQuickConversionsOfOneQuoteMakeOneSale) {
    storeStock();
    storeQuote("approved");
    // Both calls must go through the same object while the workers are held, since the second is
    // refused because the first is still running. Sold then stands at 3, not 6.
    QuoteConversions conversions;
    HeldWorkers held;
    auto first = conversions.convert(ib(), RecordRef{0, "q1"}, ConversionAnswer{}, Json::object());
    auto second = conversions.convert(ib(), RecordRef{0, "q1"}, ConversionAnswer{}, Json::object());
    held.let();
    const auto a = kavlo_test::await(std::move(first));
    const auto b = kavlo_test::await(std::move(second));
    ASSERT_TRUE(a && a->ok());
    ASSERT_TRUE(b && !b->ok());
    EXPECT_EQ(b->error().error, QuoteError::busy);
    EXPECT_EQ(storedRows(bk::sales).size(), 1u);
    EXPECT_EQ(storedRows(bk::inventory)[0]["sold"], 3);
}

// A sale saved from another tab while a conversion reads its lists takes the next invoice number
// first; the conversion, numbered inside its own change, takes the one after, and both go through.
TEST_F(QuoteActionsTest, ASaleSavedDuringAConversionKeepsItsOwnInvoiceNumber) {
    storeStock();
    storeQuote("approved");  // the quotes are not read yet: the conversion reads them on the workers
    QuoteConversions conversions;
    HeldWorkers held;
    auto converting = conversions.convert(ib(), RecordRef{0, "q1"}, ConversionAnswer{}, Json::object());
    // Proves the overlap: if the conversion were done already, the other sale would simply come
    // second and the test would show nothing.
    ASSERT_FALSE(converting.isReady()) << "the conversion waits for its lists";

    // The other tab's sale, numbered and stored as a sale's save does it: its serial taken and
    // claimed in its one change.
    {
        // The change has to be committed before the workers are let go. The counter then stands at
        // 1 when the conversion takes its number, which makes that number 2.
        kavlo::books::BooksChange change(*context.books);
        const qint64 serial = change.takeSerial(bk::invoiceSerial);
        change.claimSerial(bk::invoiceSerial, serial);
        Json sale = Json::parse(R"({"id":"s-tab","items":[],"total":1.0,"invoiceName":"Counter"})");
        sale["invoiceSerial"] = serial;
        change.list(bk::sales).rows.insert(std::size_t{0}, sale);
        change.commit();
    }
    held.let();
    const auto r = kavlo_test::await(std::move(converting));
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(r->ok()) << int(r->error().error);

    const std::vector<Json> sales = storedRows(bk::sales);
    ASSERT_EQ(sales.size(), 2u);
    // Looked up by id so that the check does not depend on the order of the rows. The conversion's
    // answer is the id of the sale it made.
    std::map<std::string, Json> byId;
    for (const Json& sale : sales) byId[sale["id"].get<std::string>()] = sale;
    const Json& converted = byId.at(r->value().toStdString());
    EXPECT_EQ(byId.at("s-tab")["invoiceSerial"], 1);
    EXPECT_EQ(converted["invoiceSerial"], 2);
    EXPECT_NE(byId.at("s-tab")["docNo"], converted["docNo"]);
    EXPECT_EQ(serialStored(), "2.0");
}

TEST_F(QuoteActionsTest, AConversionShortOfStockKeepsTheQuoteAndUsesUpTheSerial) {
    struct Case {
        const char* what;
        int quantity;
        std::string extra;
        const char* shortage;
    };
    // The shortage text is the product's name with what can be sold. In the first case the lots
    // still hold 10, so it is the product's own quantity of 2 that decides; a deleted product
    // counts as 0 whatever its quantity.
    const Case cases[] = {
        {"two on hand", 2, "", "Rice (2)"},
        {"the product was deleted", 10, R"(,"status":"deleted")", "Rice (0)"},
    };
    // Runs on across the cases because storeStock does not reset the counter: the first refusal
    // leaves "1.0", the second "2.0".
    int serial = 0;
    for (const Case& c : cases) {
        storeStock(c.quantity, c.extra);
        storeQuote();
        const std::string quotesBefore = stored(bk::quotes);
        QuoteConversions conversions;
        const auto r = kavlo_test::await(conversions.convert(ib(), RecordRef{0, "q1"}, ConversionAnswer{}, Json::object()));
        ASSERT_TRUE(r && !r->ok()) << c.what;
        EXPECT_EQ(r->error().error, QuoteError::stockShort) << c.what;
        EXPECT_EQ(r->error().items, QStringList{QString::fromLatin1(c.shortage)}) << c.what;
        EXPECT_EQ(stored(bk::quotes), quotesBefore) << c.what;
        EXPECT_EQ(stored(bk::sales), "[]") << c.what;
        EXPECT_EQ(serialStored(), std::to_string(++serial) + ".0") << c.what;
        // A refused conversion must leave no move queued, since no sale stands behind it.
        EXPECT_TRUE(stock.ledger.pending().empty()) << c.what;
    }
}

TEST_F(QuoteActionsTest, ACreditConversionLinksTheCustomerAndTheAnswerIsCheckedAmountFirst) {
    ConversionAnswer partial;
    partial.status = QStringLiteral("partial");
    // A partial payment has to stay below the total, so 55 of 55 is refused. The name is missing
    // as well, yet the amount is the problem reported.
    partial.paid = 55;
    EXPECT_EQ(conversionAnswerProblem(partial, 55), "paid_amount_invalid");
    partial.paid = 10;
    EXPECT_EQ(conversionAnswerProblem(partial, 55), "customer_name_required");
    partial.name = QStringLiteral("Atlas");
    EXPECT_EQ(conversionAnswerProblem(partial, 55), "");

    storeStock();
    storeQuote();
    ConversionAnswer debt;
    debt.status = QStringLiteral("debt");
    debt.name = QStringLiteral("Atlas");
    QuoteConversions conversions;
    const auto r = kavlo_test::await(conversions.convert(ib(), RecordRef{0, "q1"}, debt, Json::object()));
    ASSERT_TRUE(r && r->ok());
    const Json sale = storedRows(bk::sales)[0];
    EXPECT_EQ(sale["paymentStatus"], "debt");
    EXPECT_EQ(sale["paidAmount"].get<double>(), 0);
    // The answer gave no due date, yet a sale on debt is stored with one. The customer list was
    // empty, so the conversion made Atlas and put the whole 55 on the balance.
    EXPECT_TRUE(sale.contains("debtDueDate"));
    const std::vector<Json> customers = storedRows(bk::customers);
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_EQ(customers[0]["name"], "Atlas");
    EXPECT_EQ(customers[0]["balance"].get<double>(), 55);
}

// The converted sale is the books' sale form of the conversion (books/sale_record_format.h): its
// keys in its own order, no seller stamp; the number is given by the write.
TEST_F(QuoteActionsTest, AConvertedSaleIsStoredInTheConversionsForm) {
    storeStock();
    storeQuote();
    // A known customer: linked in the sale's own order (one the debt link makes is linked after).
    put(bk::customers, R"([{"id":"c1","name":"Atlas","balance":0,"transactions":[],"docNo":"C-000001"}])");
    // storeStock has already loaded an empty customer list, and put writes to the database alone.
    // Without this reload the book would not see c1.
    context.books->list(bk::customers).reload();
    std::vector<Json> quotes = storedRows(bk::quotes);
    quotes[0]["saleMode"] = "wholesale";
    put(bk::quotes, RecordList::encodeRows(quotes));
    ConversionAnswer debt;
    debt.status = QStringLiteral("debt");
    debt.name = QStringLiteral("Atlas");
    debt.phone = QStringLiteral(" 22 ");
    QuoteConversions conversions;
    const auto r = kavlo_test::await(conversions.convert(ib(), RecordRef{0, "q1"}, debt, Json{{"name", "Dar"}}));
    ASSERT_TRUE(r && r->ok());
    const Json sale = storedRows(bk::sales).at(0);
    std::vector<std::string> keys;
    for (auto it = sale.begin(); it != sale.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "items", "total", "date", "shop", "invoiceName", "invoiceSerial",
                                              "paymentStatus", "paidAmount", "paymentMethod", "customerName",
                                              "customerPhone", "customerId", "fromQuoteId", "saleMode", "debtDueDate",
                                              "docNo"}));
    EXPECT_EQ(sale["shop"]["name"], "Dar");
    // The phone comes from the answer, trimmed, as the quote's own is empty; the sale mode comes
    // from the quote.
    EXPECT_EQ(sale["customerPhone"], "22");
    EXPECT_EQ(sale["saleMode"], "wholesale");
}

}  // namespace

namespace {

TEST_F(QuoteActionsTest, AStoredQuoteWithATextForANumberIsNotConvertedAndNothingIsLost) {
    storeStock();
    // The quantity is the text "3". The editor's startLines reads such a text as 3, but a
    // conversion refuses it, leaving the quote's text as it was and nothing sold.
    put(bk::quotes, R"([{"items":[{"name":"Rice","qty":"3","price":20,"total":60}],"total":60,"id":"q1","quoteSerial":1}])");
    const std::string before = stored(bk::quotes);
    QuoteConversions conversions;
    const auto r = kavlo_test::await(conversions.convert(ib(), RecordRef{0, "q1"}, ConversionAnswer{}, Json::object()));
    ASSERT_TRUE(r && !r->ok());
    EXPECT_EQ(r->error().error, QuoteError::invalid);
    EXPECT_EQ(stored(bk::quotes), before);
    EXPECT_EQ(stored(bk::sales), "[]");
    EXPECT_EQ(storedRows(bk::inventory)[0]["sold"], 0);
}

}  // namespace
