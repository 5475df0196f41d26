// The printed documents as poppler reads them: page sizes and counts (pdfinfo), the embedded faces
// (pdffonts), labels and amounts (pdftotext -layout), and bad records that fail the build.

#include "document_fixture.h"

#include "documents/core/document_error.h"
#include "l10n/kavlo_localizations.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace kavlo::documents;
using doc_test::inputs;
using doc_test::sale;

// Each test builds a document in memory, has a poppler tool read it back and checks what the tool
// reports, so the tests cover the finished PDF and not the drawing calls. The bytes go through
// doc_test::written into the fixture's folder, then doc_test::tool returns the tool's standard
// output, which info() parses and text() passes on as it is. The fixture's tests ask haveTools()
// first and skip without poppler. The bad input tests at the end need no tool and use no fixture.
class DocumentPdfTest : public ::testing::Test {
protected:
    // "595.28 x 841.89" and the page count of pdfinfo, or skips when poppler's tools are missing.
    struct Info {
        // Both are in PDF points, 72 to the inch. A value stays 0 when its line is not found in
        // the output.
        double width = 0, height = 0;
        int pages = 0;
    };
    // Gives none only when pdfinfo is not installed. If the tool runs but cannot read the file,
    // the patterns do not match, the captures are empty and convert to 0, and the comparisons in
    // the test then fail.
    std::optional<Info> info(const QByteArray& pdf) {
        const std::optional<QString> out = doc_test::tool(QStringLiteral("pdfinfo"), {doc_test::written(dir, QStringLiteral("i.pdf"), pdf)});
        if (!out) return std::nullopt;
        Info i;
        // Without a page range pdfinfo reports the size of the first page only, so later pages of
        // a long document are judged by the page count alone.
        const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(*out);
        const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(*out);
        i.width = size.captured(1).toDouble();
        i.height = size.captured(2).toDouble();
        i.pages = pages.captured(1).toInt();
        return i;
    }
    // The final "-" makes pdftotext write to standard output, which is the only thing
    // doc_test::tool reads. Without the tool the result is an empty string, in which no label is
    // found, so a test has to call haveTools() before it relies on a text being absent. Each call
    // writes t.pdf anew, and the returned string does not depend on the file.
    QString text(const QByteArray& pdf, const QString& mode = QStringLiteral("-layout")) {
        return doc_test::tool(QStringLiteral("pdftotext"), {mode, doc_test::written(dir, QStringLiteral("t.pdf"), pdf), QStringLiteral("-")})
            .value_or(QString());
    }
    // pdfinfo stands for the whole set here, as pdffonts and pdftotext come in the same poppler
    // package.
    bool haveTools() const { return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty(); }

    // gtest makes a new fixture object for each test, so the fixed names i.pdf, t.pdf and f.pdf
    // cannot clash between tests, and the folder is removed with the object.
    QTemporaryDir dir;
};

TEST_F(DocumentPdfTest, PageSizesAndCounts) {
    if (!haveTools()) GTEST_SKIP() << "poppler-utils are not installed";
    Json many = sale();
    // These come after the sample's three lines, 303 in all. They carry no "total", so each amount
    // has to be worked out from price and quantity.
    for (int i = 0; i < 300; ++i) many["items"].push_back(Json{{"name", "Article " + std::to_string(i)}, {"qty", 1}, {"price", 2.0}});
    kavlo::payments::PaymentReceipt receipt;
    receipt.currency = QStringLiteral("MRU");
    receipt.language = QStringLiteral("fr");
    receipt.amount = 25;
    struct Case {
        const char* name;
        QByteArray pdf;
        double width, height;  // height 0: as tall as the content
        int pages;             // 0: more than one
    };
    // Sizes are millimetres x 72 / 25.4: A4 is 210 x 297 mm, so 595.28 x 841.89 points; A6 is 105
    // x 148 mm, so 297.64 x 419.53; the rolls are 80 mm, 226.77 points, and 58 mm, 164.41 points.
    const Case cases[] = {
        {"A4 invoice", buildShopInvoicePdf(inputs(QStringLiteral("fr"), sale("partial"))), 595.28, 841.89, 1},
        // A short paid invoice with its stamp, words, customer and payment numbers fits one page.
        {"A4 paid invoice, Arabic", buildShopInvoicePdf(inputs(QStringLiteral("ar"), sale("paid"))), 595.28, 841.89, 1},
        {"A4 paid invoice, French", buildShopInvoicePdf(inputs(QStringLiteral("fr"), sale("paid"))), 595.28, 841.89, 1},
        {"A4 quote", buildShopInvoicePdf(inputs(QStringLiteral("ar"), sale(), true)), 595.28, 841.89, 1},
        {"A4 of 300 lines", buildShopInvoicePdf(inputs(QStringLiteral("ar"), many)), 595.28, 841.89, 0},
        {"80 mm", buildRollReceiptPdf(inputs(QStringLiteral("fr")), 80), 226.77, 0, 1},
        {"58 mm", buildRollReceiptPdf(inputs(QStringLiteral("ar")), 58), 164.41, 0, 1},
        {"58 mm of 300 lines", buildRollReceiptPdf(inputs(QStringLiteral("fr"), many), 58), 164.41, 0, 1},
        {"A6 receipt", buildPaymentReceiptPdf(receipt), 297.64, 419.53, 1},
    };
    for (const Case& c : cases) {
        const std::optional<Info> i = info(c.pdf);
        // The lines below dereference the result, so a missing one has to end the test here;
        // EXPECT would let it go on.
        ASSERT_TRUE(i) << c.name;
        EXPECT_NEAR(i->width, c.width, 0.01) << c.name;
        // A roll has no fixed height to compare with, so it only has to be taller than 200 points,
        // about 70 mm.
        if (c.height > 0) EXPECT_NEAR(i->height, c.height, 0.01) << c.name;
        else EXPECT_GT(i->height, 200) << c.name;
        // The long invoice has no exact count, which would change with every layout adjustment; it
        // needs at least four pages.
        if (c.pages > 0) EXPECT_EQ(i->pages, c.pages) << c.name;
        else EXPECT_GT(i->pages, 3) << c.name;
    }
    // One roll page grows with its lines; it never turns into a second page.
    EXPECT_GT(info(buildRollReceiptPdf(inputs(QStringLiteral("fr"), many), 58))->height, 3000);
}

TEST_F(DocumentPdfTest, OnlyTheEmbeddedFacesAreUsed) {
    if (!haveTools()) GTEST_SKIP() << "poppler-utils are not installed";
    // The sample sale is paid by default, so the fonts of the stamp are looked at too, in both
    // languages.
    for (const char* lang : {"ar", "fr"}) {
        const std::optional<QString> out = doc_test::tool(
            QStringLiteral("pdffonts"), {doc_test::written(dir, QStringLiteral("f.pdf"), buildShopInvoicePdf(inputs(QString::fromLatin1(lang))))});
        ASSERT_TRUE(out);
        // pdffonts prints two heading lines, the column names and a row of dashes, before the
        // first font.
        const QStringList rows = out->split(u'\n', Qt::SkipEmptyParts).mid(2);
        ASSERT_FALSE(rows.isEmpty()) << lang;
        // The name is matched from the start of the row, so a subset tag before it, as in
        // "ABCDEF+Cairo-Regular", would fail the check.
        for (const QString& row : rows) {
            // Cairo, and Noto Naskh only for a glyph Cairo lacks: the bidi isolates around numbers
            // pull no Latin fallback face into the file.
            EXPECT_TRUE(row.startsWith(QStringLiteral("Cairo-")) || row.startsWith(QStringLiteral("NotoNaskhArabic")))
                << row.toStdString();
            // Columns: name type encoding emb sub uni object ID.
            const QStringList cols = row.split(u' ', Qt::SkipEmptyParts);
            ASSERT_GE(cols.size(), 7);
            // The column is counted from the end because the type may hold a space, as in "CID
            // TrueType", which shifts any count from the front. The last five words are emb, sub,
            // uni and the two numbers of the object ID, so size - 5 is emb.
            EXPECT_EQ(cols[cols.size() - 5], QStringLiteral("yes")) << "not embedded: " << row.toStdString();
        }
    }
}

TEST_F(DocumentPdfTest, InvoiceLabelsAndAmounts) {
    if (!haveTools()) GTEST_SKIP() << "poppler-utils are not installed";
    const QString fr = text(buildShopInvoicePdf(inputs(QStringLiteral("fr"), sale("partial"))));
    // Labels are looked up by key, so rewording a translation does not break the test.
    const auto t = [](const char* key) { return KavloLocalizations::t(QStringLiteral("fr"), key); };
    // Worked from the sample sale: 1250 - 400 leaves 850.00. The olive oil line is stored as 18
    // pieces in packs of 6 and must show its pack view, 3 bouteille at 300.00, making 900.00. The
    // sugar line has no total, so 2 x 170 gives 340.00. The pieces are 4 + 18 + 2 = 24, counting
    // the packs' contents. The serial 12.0 is padded to 0012, and the two payments bring the dates
    // 7/3/2024 and 9/3/2024.
    for (const QString& expected :
         {QStringLiteral("SI-000012"), QStringLiteral("2024-03-07 09:05"), QStringLiteral("1250.00 MRU"), QStringLiteral("400.00 MRU"),
          QStringLiteral("850.00 MRU"), QStringLiteral("900.00"), QStringLiteral("3 bouteille"), QStringLiteral("300.00"),
          QStringLiteral("340.00"), QStringLiteral("0012"), QStringLiteral("7/3/2024"), QStringLiteral("9/3/2024"),
          QStringLiteral("+222 36 12 34 56"), QStringLiteral("22 33 44 55"), QStringLiteral("Page 1 / 1"), t("status_partial"),
          t("total_pieces") + QStringLiteral(": 24")}) {
        EXPECT_TRUE(fr.contains(expected)) << expected.toStdString() << "\n" << fr.toStdString();
    }
    // A paid sale of one payment: no payments list, the stamp; a sale in debt: nothing paid, the
    // whole total remains.
    Json onePayment = sale("paid");
    // Index 1 is the payment of 9 March. The one that stays has the same date as the sale itself,
    // so the removed one's date is the one to look for.
    onePayment["payments"].erase(1);
    const QString paid = text(buildShopInvoicePdf(inputs(QStringLiteral("fr"), onePayment)));
    EXPECT_FALSE(paid.contains(QStringLiteral("9/3/2024")));
    // The tilted stamp reads in order only in pdftotext's raw mode.
    const QString paidRaw = text(buildShopInvoicePdf(inputs(QStringLiteral("fr"), onePayment)), QStringLiteral("-raw"));
    // The line break in the expected text also checks that the number stands directly under the
    // word on the stamp.
    EXPECT_TRUE(paidRaw.contains(QStringLiteral("PAY\u00C9\nN\u00B0 SI-000012"))) << paidRaw.toStdString();
    // sale("debt") changes the status alone; the record still holds a paidAmount of 400 and two
    // payments. It is therefore the status that decides about the stamp.
    const QString debt = text(buildShopInvoicePdf(inputs(QStringLiteral("fr"), sale("debt"))));
    EXPECT_TRUE(debt.contains(QStringLiteral("0.00 MRU")));
    EXPECT_FALSE(debt.contains(QStringLiteral("PAY\u00C9")));
    // A quote shows no status, payments or stamp.
    const QString quote = text(buildShopInvoicePdf(inputs(QStringLiteral("fr"), sale("paid"), true)));
    // inputs() fills validUntil only for a quote, so this date can come from nowhere else in the
    // sample.
    EXPECT_TRUE(quote.contains(QStringLiteral("2024-04-07")));
    // The record passed in is marked paid, so the quote flag has to win over the payment status.
    EXPECT_FALSE(quote.contains(t("status_paid")));
    EXPECT_FALSE(quote.contains(QStringLiteral("PAY\u00C9")));
}

TEST_F(DocumentPdfTest, ArabicPagesKeepNumbersLeftToRight) {
    if (!haveTools()) GTEST_SKIP() << "poppler-utils are not installed";
    const QString ar = text(buildShopInvoicePdf(inputs(QStringLiteral("ar"), sale("partial"))));
    // In a right-to-left paragraph the parts of such a value, split by hyphens, colons or spaces,
    // can change places. Each string therefore has to come out in one piece and in reading order.
    // Only the digits of the page number are compared, since the word beside them is in Arabic.
    for (const char* expected : {"SI-000012", "2024-03-07 09:05", "1250.00 MRU", "+222 36 12 34 56", "0012", "1 / 1"})
        EXPECT_TRUE(ar.contains(QString::fromLatin1(expected))) << expected << "\n" << ar.toStdString();
    const QString roll = text(buildRollReceiptPdf(inputs(QStringLiteral("ar"), sale("debt")), 80));
    for (const char* expected : {"SI-000012", "2024-03-07 09:05", "1250.00 MRU", "0.00 MRU", "22 33 44 55"})
        EXPECT_TRUE(roll.contains(QString::fromLatin1(expected))) << expected << "\n" << roll.toStdString();
}

TEST_F(DocumentPdfTest, RollReceiptLines) {
    if (!haveTools()) GTEST_SKIP() << "poppler-utils are not installed";
    Json s = sale("debt");
    // Without a number the label has to go as well, not stand before an empty value.
    s.erase("docNo");
    const QString fr = text(buildRollReceiptPdf(inputs(QStringLiteral("fr"), s), 58));
    const auto t = [](const char* key) { return KavloLocalizations::t(QStringLiteral("fr"), key); };
    EXPECT_FALSE(fr.contains(t("doc_number")));
    EXPECT_TRUE(fr.contains(QStringLiteral("10.00")));  // 4 x 2.5
    EXPECT_TRUE(fr.contains(QStringLiteral("340.00")));  // no "total": price x qty
    EXPECT_TRUE(fr.contains(t("remaining_amount")));
    EXPECT_TRUE(fr.contains(t("receipt_thanks")));
    // Name and number are looked for separately, so the test does not depend on how the narrow
    // roll breaks the row.
    EXPECT_TRUE(fr.contains(QStringLiteral("Bankily")));
    EXPECT_TRUE(fr.contains(QStringLiteral("22 33 44 55")));
}

TEST_F(DocumentPdfTest, AChosenUnitIsPrintedInThePagesLanguage) {
    if (!haveTools()) GTEST_SKIP() << "poppler-utils are not installed";
    // Units chosen in another language's words; the shop's own "bouteille" is printed as stored.
    Json s = sale("paid");
    s["items"][0]["unit"] = "piece";
    s["items"][2]["unit"] = "قطعة";
    // The invoice and the roll receipt are separate builders, and both must translate the unit.
    for (const QString& page : {text(buildShopInvoicePdf(inputs(QStringLiteral("fr"), s))),
                                text(buildRollReceiptPdf(inputs(QStringLiteral("fr"), s), 80))}) {
        EXPECT_TRUE(page.contains(QStringLiteral("4 pièce"))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("2 pièce"))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("3 bouteille"))) << page.toStdString();
        // "pièce" does not contain "piece", so this finds only a unit left in its stored spelling.
        EXPECT_FALSE(page.contains(QStringLiteral("piece"))) << page.toStdString();
    }
    // inputs() takes the record by value, so the stored word stays as it was whatever the page
    // shows.
    EXPECT_EQ(s["items"][0]["unit"], "piece");
}

TEST_F(DocumentPdfTest, PaymentReceiptRows) {
    if (!haveTools()) GTEST_SKIP() << "poppler-utils are not installed";
    kavlo::payments::PaymentReceipt r;
    r.currency = QStringLiteral("MRU");
    r.date = timetext::Instant::fromDateTime(QDateTime(QDate(2024, 3, 7), QTime(9, 5)));
    // Money paid out and not received: this selects the voucher title and the "paid to" label
    // expected below.
    r.isCustomer = false;
    r.language = QStringLiteral("fr");
    r.boxLabel = QStringLiteral("Bankily");
    r.note = QStringLiteral("  avance  ");
    r.amount = 12.5;
    // Large enough that a general number format could switch to an exponent; the amount must be
    // written out in full with its two decimals.
    r.remaining = 1e15;
    r.partyName = QStringLiteral("Fournisseur Sidi");
    r.shopName = QStringLiteral("Boutique Nour");
    const QString out = text(buildPaymentReceiptPdf(r));
    const auto t = [](const char* key) { return KavloLocalizations::t(QStringLiteral("fr"), key); };
    for (const QString& expected : {t("payment_voucher"), t("paid_to"), QStringLiteral("Fournisseur Sidi"), QStringLiteral("2024-03-07"),
                                    QStringLiteral("12.50 MRU"), QStringLiteral("1000000000000000.00 MRU"), QStringLiteral("avance")})
        EXPECT_TRUE(out.contains(expected)) << expected.toStdString() << "\n" << out.toStdString();
}

// A record another device wrote wrongly fails the build with the field named; nothing is printed.
TEST(DocumentBadInput, WrongTypesFailTheBuild) {
    struct Case {
        const char* name;
        Json record;
        DocumentErrorCode code;
        QString detail;
    };
    // Each case starts from a fresh copy of the valid sale and breaks one thing, so the error can
    // have only one cause.
    Json textTotal = sale();
    textTotal["total"] = "1250";
    Json lineNotObject = sale();
    lineNotObject["items"].push_back("a line");
    Json itemsNotList = sale();
    itemsNotList["items"] = "none";
    Json qtyAsText = sale();
    qtyAsText["items"][0]["qty"] = "4";
    // A value of the wrong type is badField with its own key, even inside a line, as "qty" shows.
    // A list element that is no object has no key to name, so it is badLine with the list's key,
    // "items".
    const Case cases[] = {
        {"total as text", textTotal, DocumentErrorCode::badField, QStringLiteral("total")},
        {"line not an object", lineNotObject, DocumentErrorCode::badLine, QStringLiteral("items")},
        {"items not a list", itemsNotList, DocumentErrorCode::badField, QStringLiteral("items")},
        {"quantity as text", qtyAsText, DocumentErrorCode::badField, QStringLiteral("qty")},
    };
    for (const Case& c : cases) {
        // Kind 0 is the invoice and 1 the roll receipt; both must refuse the record with the same
        // code and detail.
        for (int kind = 0; kind < 2; ++kind) {
            try {
                if (kind == 0) buildShopInvoicePdf(inputs(QStringLiteral("fr"), c.record));
                else buildRollReceiptPdf(inputs(QStringLiteral("fr"), c.record), 80);
                // Reached only when the build returned. An exception of another type is not caught
                // below and fails the test through gtest.
                ADD_FAILURE() << c.name << " was built";
            } catch (const DocumentError& e) {
                EXPECT_EQ(e.code(), c.code) << c.name;
                EXPECT_EQ(e.detail(), c.detail) << c.name;
            }
        }
    }
}

TEST(DocumentBadInput, OddButReadableInputStillPrints) {
    // Empty shop information, a date that does not parse, a logo that is not an image, no lines.
    auto in = inputs(QStringLiteral("ar"), Json::parse(R"({"date":"someday","total":5})"));
    in.shop = TextMap();
    // Must outlive both builds, since the inputs hold only the path of the logo file.
    QTemporaryDir dir;
    in.logoPath = doc_test::written(dir, QStringLiteral("logo.png"), QByteArray("not an image"));
    in.paymentNumbers.clear();
    const QByteArray pdf = buildShopInvoicePdf(in);
    // The header is enough to show that a document was produced, and checking it needs no poppler
    // tool.
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(buildRollReceiptPdf(in, 58).startsWith("%PDF-"));
}

}  // namespace
