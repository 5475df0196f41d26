// One writer of a sale's stored form for the sale editor, the quote conversion, the cash desk and
// the import: each stores its own keys in its own order from the same fields, so the same decisions
// give each writer's sale exactly as its devices have always read it.

#include "books/sale_record_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using kavlo::books::SaleFields;
using kavlo::books::SaleRecordFormat;
using kavlo::books::SaleWriter;

namespace {

using Keys = std::vector<std::string>;

Keys keysOf(const Json& sale) {
    Keys keys;
    for (auto it = sale.begin(); it != sale.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Every field a writer may take, set: a credit sale linked to its customer, in wholesale, by a
// staff member, converted from a quote, with the cash desk's means and note and the import's tags.
SaleFields everything() {
    SaleFields f;
    f.items = {Json::parse(R"({"name":"Tea","qty":2,"price":5.0,"total":10.0})")};
    f.total = 10;
    f.shop = Json::parse(R"({"name":"Shop"})");
    f.invoiceName = QStringLiteral("Ali");
    f.paymentStatus = QStringLiteral("partial");
    f.paidAmount = 4;
    f.paymentMethod = QStringLiteral("cash");
    f.debtDueDate = QStringLiteral("2024-03-31");
    f.customerName = QStringLiteral("Ali");
    f.customerPhone = QStringLiteral("22 33");
    f.customerId = QStringLiteral("c1");
    f.wholesale = true;
    f.now = QStringLiteral("2024-03-05T14:07:09.120");
    f.id = QStringLiteral("s1");
    f.invoiceSerial = 13;
    f.sellerStamp = Json::parse(R"({"seller":"Mona","sellerId":"7"})");
    f.fromQuoteId = QStringLiteral("q1");
    f.payMethod = QStringLiteral("card");
    f.note = QStringLiteral("by the door");
    f.importBatch = "IMP1";
    f.importKind = QStringLiteral("sales");
    f.importRef = QStringLiteral("A7");
    f.importMethod = QStringLiteral("bank");
    return f;
}

// A paid sale by the owner, retail, unlinked, without a quote or import tags.
SaleFields plain() {
    SaleFields f = everything();
    f.paymentStatus = QStringLiteral("paid");
    f.paidAmount = 10;
    f.customerId.reset();
    f.wholesale = false;
    f.sellerStamp = Json::object();
    f.importRef.reset();
    f.importMethod.reset();
    return f;
}

}  // namespace

TEST(SaleRecordFormatTest, EachWriterStoresItsOwnKeysInItsOwnOrder) {
    struct Case {
        const char* what;
        SaleWriter writer;
        SaleFields fields;
        Keys keys;
    };
    const Case cases[] = {
        {"editor, credit", SaleWriter::editor, everything(),
         {"debtDueDate", "items", "total", "date", "shop", "invoiceName", "invoiceSerial", "paymentStatus", "paidAmount",
          "paymentMethod", "customerName", "customerPhone", "customerId", "seller", "sellerId", "saleMode", "id"}},
        {"editor, paid", SaleWriter::editor, plain(),
         {"items", "total", "date", "shop", "invoiceName", "invoiceSerial", "paymentStatus", "paidAmount", "paymentMethod",
          "customerName", "customerPhone", "id"}},
        {"quote conversion, credit", SaleWriter::quoteConversion, everything(),
         {"id", "items", "total", "date", "shop", "invoiceName", "invoiceSerial", "paymentStatus", "paidAmount",
          "paymentMethod", "customerName", "customerPhone", "customerId", "fromQuoteId", "saleMode", "debtDueDate"}},
        {"quote conversion, paid", SaleWriter::quoteConversion, plain(),
         {"id", "items", "total", "date", "shop", "invoiceName", "invoiceSerial", "paymentStatus", "paidAmount",
          "paymentMethod", "customerName", "customerPhone", "fromQuoteId"}},
        // The cash desk takes no serial and copies no shop information, and always names its seller.
        {"cash desk, credit", SaleWriter::cashDesk, everything(),
         {"id", "items", "total", "date", "invoiceName", "paymentStatus", "paidAmount", "customerName", "customerPhone",
          "customerId", "debtDueDate", "seller", "sellerId", "payMethod", "paymentMethod", "note"}},
        {"cash desk, paid", SaleWriter::cashDesk, plain(),
         {"id", "items", "total", "date", "invoiceName", "paymentStatus", "paidAmount", "customerName", "customerPhone",
          "payMethod", "paymentMethod", "note"}},
        // The import writes neither a due date nor a payment box, and links its customer last.
        {"import, credit", SaleWriter::import, everything(),
         {"id", "items", "total", "date", "importBatch", "importKind", "importRef", "importMethod", "invoiceName",
          "customerName", "customerPhone", "paymentStatus", "paidAmount", "customerId"}},
        {"import, paid", SaleWriter::import, plain(),
         {"id", "items", "total", "date", "importBatch", "importKind", "invoiceName", "customerName", "customerPhone",
          "paymentStatus", "paidAmount"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Json sale = SaleRecordFormat::newSale(c.fields, c.writer);
        EXPECT_EQ(keysOf(sale), c.keys);
        // Every key a writer stores is among the keys it names.
        const Keys all = SaleRecordFormat::keysOf(c.writer);
        for (const std::string& key : c.keys) EXPECT_NE(std::find(all.begin(), all.end(), key), all.end()) << key;
    }
}

TEST(SaleRecordFormatTest, TheWritersShareTheValuesTheyStore) {
    const SaleFields f = everything();
    for (const SaleWriter writer : {SaleWriter::editor, SaleWriter::quoteConversion, SaleWriter::cashDesk, SaleWriter::import}) {
        SCOPED_TRACE(static_cast<int>(writer));
        const Json sale = SaleRecordFormat::newSale(f, writer);
        EXPECT_EQ(sale["id"], "s1");
        EXPECT_EQ(sale["items"], Json::parse(R"([{"name":"Tea","qty":2,"price":5.0,"total":10.0}])"));
        EXPECT_EQ(json::dump(sale["total"]), "10.0");  // a double, as every writer stored it
        EXPECT_EQ(json::dump(sale["paidAmount"]), "4.0");
        EXPECT_EQ(sale["date"], "2024-03-05T14:07:09.120");
        EXPECT_EQ(sale["paymentStatus"], "partial");
        EXPECT_EQ(sale["customerId"], "c1");
    }
    EXPECT_EQ(SaleRecordFormat::newSale(f, SaleWriter::quoteConversion)["invoiceSerial"], 13);
    EXPECT_EQ(SaleRecordFormat::newSale(f, SaleWriter::quoteConversion)["saleMode"], "wholesale");
    const Json desk = SaleRecordFormat::newSale(f, SaleWriter::cashDesk);
    EXPECT_EQ(desk["payMethod"], "card");
    EXPECT_EQ(desk["seller"], "Mona");
    EXPECT_EQ(desk["note"], "by the door");
    EXPECT_EQ(SaleRecordFormat::newSale(f, SaleWriter::import)["importBatch"], "IMP1");
}
