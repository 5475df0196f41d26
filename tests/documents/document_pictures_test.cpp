// Every document as a picture (pdftoppm at 72 dpi): the pages have their true widths (a roll's
// picture is as wide as the roll), and with KAVLO_DOCUMENT_SHOTS set the PNGs are kept there to be
// looked at.

#include "document_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace kavlo::documents;

// Builds every kind of document in both languages, turns each PDF into one PNG per page with
// pdftoppm and measures the width of each picture. All files share one temporary folder, so
// document name and language together form the file name that links a PDF to its pictures. When a
// folder to keep them is given, PDFs and PNGs are copied there as well; the checks are the same
// either way.
TEST(DocumentPictures, EveryDocumentInArabicAndFrench) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
    QTemporaryDir dir;
    const QString keep = qEnvironmentVariable("KAVLO_DOCUMENT_SHOTS");
    Json many = doc_test::sale("partial");
    // With the sample's three lines this makes 63, meant to run over several pages, each of which
    // gets its own picture.
    for (int i = 0; i < 60; ++i) many["items"].push_back(Json{{"name", "Article " + std::to_string(i)}, {"qty", 1}, {"price", 2.0}});
    for (const QString& lang : {QStringLiteral("ar"), QStringLiteral("fr")}) {
        kavlo::payments::PaymentReceipt receipt;
        receipt.currency = QStringLiteral("MRU");
        receipt.date = timetext::Instant::fromDateTime(QDateTime(QDate(2024, 3, 7), QTime(9, 5)));
        receipt.language = lang;
        receipt.boxLabel = QStringLiteral("Bankily");
        receipt.note = lang == QLatin1String("ar") ? QStringLiteral("دفعة أولى") : QStringLiteral("Premier versement");
        receipt.amount = 1250;
        receipt.remaining = 300;
        receipt.partyName = QStringLiteral("Ali Traders");
        receipt.shopName = QStringLiteral("متجر النور Boutique");
        struct Picture {
            QString name;
            QByteArray pdf;
            int widthPx;
        };
        // At 72 dpi one pixel is one point, so the widths are the page widths rounded: 595.28 to
        // 595, 226.77 to 227, 164.41 to 164 and 297.64 to 298.
        const std::vector<Picture> pictures{
            {QStringLiteral("invoice_paid"), buildShopInvoicePdf(doc_test::inputs(lang, doc_test::sale("paid"))), 595},
            {QStringLiteral("invoice_partial"), buildShopInvoicePdf(doc_test::inputs(lang, doc_test::sale("partial"))), 595},
            {QStringLiteral("invoice_pages"), buildShopInvoicePdf(doc_test::inputs(lang, many)), 595},
            {QStringLiteral("quote"), buildShopInvoicePdf(doc_test::inputs(lang, doc_test::sale(), true)), 595},
            {QStringLiteral("roll80"), buildRollReceiptPdf(doc_test::inputs(lang, doc_test::sale("paid")), 80), 227},
            {QStringLiteral("roll58"), buildRollReceiptPdf(doc_test::inputs(lang, doc_test::sale("partial")), 58), 164},
            {QStringLiteral("receipt_a6"), buildPaymentReceiptPdf(receipt), 298},
        };
        for (const Picture& p : pictures) {
            const QString pdf = doc_test::written(dir, p.name + u'_' + lang + QStringLiteral(".pdf"), p.pdf);
            const QString prefix = QDir(dir.path()).filePath(p.name + u'_' + lang);
            // The output is ignored because the result is files: pdftoppm adds a page number and
            // ".png" to the prefix. The call waits for the tool to finish, so the pictures can be
            // listed right after it.
            doc_test::tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), pdf, prefix});
            if (!keep.isEmpty()) {
                QDir().mkpath(keep);
                // QFile::copy does not overwrite, so without this a picture kept from an earlier
                // run would stay in place of the new one.
                QFile::remove(QDir(keep).filePath(QFileInfo(pdf).fileName()));
                QFile::copy(pdf, QDir(keep).filePath(QFileInfo(pdf).fileName()));
            }
            const QStringList pngs = QDir(dir.path()).entryList({p.name + u'_' + lang + QStringLiteral("*.png")}, QDir::Files, QDir::Name);
            // A failed conversion shows up here; with an empty list the loop below would check
            // nothing and the test would pass.
            ASSERT_FALSE(pngs.isEmpty()) << p.name.toStdString();
            for (const QString& png : pngs) {
                const QImage image(QDir(dir.path()).filePath(png));
                // One pixel of tolerance covers the rounding of a fractional width, as 595.28 may
                // become 595 or 596.
                EXPECT_NEAR(image.width(), p.widthPx, 1) << png.toStdString();
                if (!keep.isEmpty()) {
                    QDir().mkpath(keep);
                    QFile::remove(QDir(keep).filePath(png));
                    QFile::copy(QDir(dir.path()).filePath(png), QDir(keep).filePath(png));
                }
            }
        }
    }
}

}  // namespace
