// The purchase order's page: one A4 page whatever the number of lines, its figures as text, and
// its picture in Arabic and French (kept in KAVLO_DOCUMENT_SHOTS when set).

#include "document_fixture.h"
#include "documents/core/purchase_order_pdf.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kavlo::documents::buildPurchaseOrderPdf;

// The figures agree with each other: 3 cartons of 12 make 36 pieces, 3 × 30 gives 90, and 12 kg at
// 2.5 adds 30 for a total of 120. The second item has no total, unitQty or unitPrice, which
// exercises the fallback to its plain quantity.
Json order(int extraLines = 0) {
    Json o = *json::parse(std::string_view(R"({"supplier":"Sahel","status":"received","onCredit":true,"total":120,"date":"2024-03-07T09:05:00",)"
                          R"("note":"call first","items":[{"product":"Oil","quantity":36,"price":2.5,"total":90,"unit":"carton","unitQty":3,"unitPrice":30,"factor":12},)"
                          R"({"product":"أرز","quantity":12,"price":2.5,"unit":"kg"}]})"));
    // The extra lines do not raise the order's total, so 120 is still the figure to look for on a
    // long order.
    for (int i = 0; i < extraLines; ++i) o["items"].push_back(Json{{"product", "Item " + std::to_string(i)}, {"quantity", 1}, {"price", 1.0}});
    return o;
}

// pdfinfo is used as well, but it comes in the same package as pdftotext, so one lookup decides
// the skip.
TEST(PurchaseOrderPdf, OneA4PageWithItsFigures) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
    QTemporaryDir dir;
    const QString path = doc_test::written(dir, QStringLiteral("order_fr.pdf"), buildPurchaseOrderPdf(order(), QStringLiteral("MRU"), QStringLiteral("fr")));
    // A tool that fails gives an empty text, which makes the checks below fail rather than crash.
    const QString info = doc_test::tool(QStringLiteral("pdfinfo"), {path}).value_or(QString());
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    // This is A4 in points, 210 × 297 mm at 72 points to the inch.
    EXPECT_TRUE(info.contains(QStringLiteral("595.28 x 841.89"))) << info.toStdString();
    const QString text = doc_test::tool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).value_or(QString());
    // "3 carton" shows that the packed quantity is printed in place of the 36 pieces, and "12 kg"
    // that the plain quantity is used where there is none. The date loses its "T" and its seconds.
    for (const char* shown : {"Sahel", "3 carton", "30.00 MRU", "90.00 MRU", "12 kg", "120.00 MRU", "2024-03-07 09:05", "call first"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
}

// With 200 added lines the order has 202 items.
TEST(PurchaseOrderPdf, AnOrderTooLongForOnePageCountsWhatItLeavesOut) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
    QTemporaryDir dir;
    const QString path = doc_test::written(dir, QStringLiteral("long.pdf"), buildPurchaseOrderPdf(order(200), QStringLiteral("MRU"), QStringLiteral("en")));
    EXPECT_TRUE(doc_test::tool(QStringLiteral("pdfinfo"), {path}).value_or(QString()).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
    const QString text = doc_test::tool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).value_or(QString());
    // The pattern wants an ellipsis, a plus sign and some number. The exact count is left open,
    // since it depends on how many rows fit.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\u2026 \\+\\d+")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("120.00 MRU")));  // the total box still closes the page
}

TEST(PurchaseOrderPdf, PicturesInArabicAndFrench) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
    QTemporaryDir dir;
    const QString keep = qEnvironmentVariable("KAVLO_DOCUMENT_SHOTS");
    for (const QString& lang : {QStringLiteral("ar"), QStringLiteral("fr")}) {
        const QString pdf = doc_test::written(dir, QStringLiteral("purchase_") + lang + QStringLiteral(".pdf"),
                                              buildPurchaseOrderPdf(order(), QStringLiteral("MRU"), lang));
        const QString prefix = QDir(dir.path()).filePath(QStringLiteral("purchase_") + lang);
        // At 72 dots per inch one pixel is one point, so the page's measures can be used as pixel
        // positions. -singlefile keeps a page number out of the file name, so the picture is
        // exactly prefix + ".png".
        doc_test::tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
        const QImage image(prefix + QStringLiteral(".png"));
        ASSERT_FALSE(image.isNull()) << lang.toStdString();
        // The page measures 595.28 × 841.89 points, so a pixel of slack allows for either way of
        // rounding.
        EXPECT_NEAR(image.width(), 595, 1);
        EXPECT_NEAR(image.height(), 842, 1);
        // The title sits at the page's start edge: the right in Arabic, the left in French.
        auto inkIn = [&image](int x0, int x1) {
            // Counts the pixels darker than mid-grey in rows 32 to 69, within the given columns.
            int ink = 0;
            for (int y = 32; y < 70; ++y)
                for (int x = x0; x < x1; ++x) ink += qGray(image.pixel(x, y)) < 128;
            return ink;
        };
        // The two bands mirror each other: one starts 32 pixels from the left edge, the other ends
        // at 563, 32 short of the right edge of a 595-pixel page. Comparing them avoids depending
        // on the font or on an exact amount of ink.
        if (lang == QLatin1String("ar"))
            EXPECT_GT(inkIn(400, 563), inkIn(32, 200));
        else
            EXPECT_GT(inkIn(32, 200), inkIn(400, 563));
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            // QFile::copy does not overwrite an existing file, so a picture kept from an earlier
            // run has to be removed first.
            QFile::remove(QDir(keep).filePath(QStringLiteral("purchase_") + lang + QStringLiteral(".png")));
            QFile::copy(prefix + QStringLiteral(".png"), QDir(keep).filePath(QStringLiteral("purchase_") + lang + QStringLiteral(".png")));
        }
    }
}

}  // namespace
