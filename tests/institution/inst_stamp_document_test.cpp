// The stamping tool's document: photos and PDFs read (and refused with the reason), a page with its
// marks drawn in where they were placed, and the stamped file: a PNG of the photo's size, or an A4
// PDF with 2 cm margins read back with pdfinfo and pdftoppm.

#include "documents/core/stamp_document.h"
#include "l10n/kavlo_localizations.h"
#include "platform/pdf_rasterizer.h"

#include "../documents/document_fixture.h"
#include "inst_stamp_samples.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numbers>

namespace {

using namespace kavlo::institution;
using namespace inst_stamp_samples;

// Builds small PDFs and pictures in memory, sends them through loading, drawing and exporting, and
// judges the results by their pixels. Input goes through loadPdf or loadPhoto, whose StampLoad
// carries pages or a fault; marks from stampgeo::newMark are then painted by compositePage or
// written to disk by exportStamped. Stamps are plain red on fills that hold no red of their own,
// so boxOf with reddish measures where a stamp landed. The PDF tests share one rasterizer, loaded
// from the configured library path on first use.
PdfRasterizer& rasterizer() {
    static LibraryPdfRasterizer loaded(QStringLiteral(KAVLO_PRINTING_LIBRARY_PATH));
    return loaded;
}

// The 2:1 shape matters to the expected boxes below: a stamp is always half as high as it is wide.
QImage stampImage() {
    return filled(200, 100, Qt::red);
}

// A different colour on each page shows that the pages come back in the order of the file, not
// just in the right number.
TEST(InstStampDocumentTest, APdfIsReadPageByPageAt150Dpi) {
    const StampLoad loaded = loadPdf(rasterizer(), filledPdf({Qt::yellow, Qt::green, Qt::cyan}));
    ASSERT_EQ(loaded.fault, StampFault::none);
    EXPECT_EQ(loaded.document.kind, StampDocument::Kind::pdf);
    // Asserted rather than expected, because the loop below indexes the three pages.
    ASSERT_EQ(loaded.document.pages.size(), 3u);
    const QColor expected[] = {Qt::yellow, Qt::green, Qt::cyan};
    for (std::size_t i = 0; i < 3; ++i) {
        const QImage& page = loaded.document.pages[i];
        // 595.28 x 841.89 points at 150 / 72 pixels a point.
        EXPECT_NEAR(page.width(), 1240, 1) << i;
        EXPECT_NEAR(page.height(), 1754, 1) << i;
        EXPECT_EQ(page.pixelColor(page.width() / 2, page.height() / 2).rgb(), expected[i].rgb()) << i;
    }
}

TEST(InstStampDocumentTest, BadDocumentsAreRefusedWithTheirReason) {
    const QString page = QStringLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    // handmadePdf numbers the bodies from 1 in list order, so the references inside them depend on
    // their position: the catalog is 1, the page tree 2 and the page 3.
    const QByteArray good = handmadePdf({QStringLiteral("<< /Type /Catalog /Pages 2 0 R >>"),
                                         QStringLiteral("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"), page});
    // The standard security handler with keys no empty password opens.
    const QString keys = QStringLiteral("<%1>").arg(QString(64, u'7'));
    // The encryption dictionary comes fourth in the list, which is why the trailer names it as 4 0
    // R. Its /O and /U entries are 64 hex digits, the 32 bytes that this handler expects.
    const QByteArray locked = handmadePdf({QStringLiteral("<< /Type /Catalog /Pages 2 0 R >>"),
                                           QStringLiteral("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"), page,
                                           QStringLiteral("<< /Filter /Standard /V 1 /R 2 /O %1 /U %1 /P -44 >>").arg(keys)},
                                          "/Encrypt 4 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]");
    // The file is well formed and its page tree is simply empty, so the refusal must be about the
    // missing pages and not about unreadable bytes.
    const QByteArray empty = handmadePdf({QStringLiteral("<< /Type /Catalog /Pages 2 0 R >>"),
                                          QStringLiteral("<< /Type /Pages /Kids [] /Count 0 >>")});
    struct Case {
        const char* what;
        QByteArray bytes;
        bool pdf;
        StampFault fault;
    };
    // The cuts are chosen by length. Twelve bytes keep the nine of the "%PDF-1.4" line and the
    // start of the first object; forty bytes of a PNG keep its signature (8) and its header chunk
    // (25), so the size is still there but the picture is not.
    const Case cases[] = {
        {"a sound handmade PDF", good, true, StampFault::none},
        {"a PDF protected by a password", locked, true, StampFault::pdfLocked},
        {"a PDF of no page", empty, true, StampFault::pdfNoPages},
        {"a PDF cut after its header", good.left(12), true, StampFault::pdfUnreadable},
        {"text named .pdf", QByteArray("these are not the pages you are looking for"), true, StampFault::pdfUnreadable},
        {"no bytes at all", QByteArray(), true, StampFault::pdfUnreadable},
        {"a photo", png(filled(30, 20, Qt::blue)), false, StampFault::none},
        {"text named .jpg", QByteArray("not a picture"), false, StampFault::notAnImage},
        {"a PNG cut short", png(filled(30, 20, Qt::blue)).left(40), false, StampFault::notAnImage},
        {"a PDF picked as a photo", good, false, StampFault::notAnImage},
    };
    for (const Case& c : cases) {
        // The flag, not the content, picks the loader. That is how the same sound PDF passes in
        // the first case and is refused as a photo in the last.
        const StampLoad loaded = c.pdf ? loadPdf(rasterizer(), c.bytes) : loadPhoto(c.bytes);
        EXPECT_EQ(loaded.fault, c.fault) << c.what;
        // Pages and fault exclude each other: a refused document brings no page, and an accepted
        // one brings at least one.
        EXPECT_EQ(loaded.document.pages.empty(), c.fault != StampFault::none) << c.what;
        // Each reason is said in the person's language, never as its key.
        for (const char* language : {"ar", "en", "fr"}) {
            // This runs for the sound cases too, so the key of StampFault::none also needs a text
            // in the three languages.
            const QString key = QString::fromLatin1(stampFaultKey(c.fault));
            EXPECT_NE(KavloLocalizations::t(QString::fromLatin1(language), key), key) << c.what << " " << language;
        }
    }
    // The four reasons read differently from one another and from the general failure.
    QSet<QString> french;
    // A set drops duplicates, so two faults sharing one French sentence would leave fewer than
    // five entries.
    for (StampFault f : {StampFault::notAnImage, StampFault::pdfUnreadable, StampFault::pdfLocked, StampFault::pdfNoPages,
                         StampFault::exportFailed})
        french.insert(KavloLocalizations::t(QStringLiteral("fr"), QString::fromLatin1(stampFaultKey(f))));
    EXPECT_EQ(french.size(), 5);
}

// The expected boxes follow from centre and size. At (0.5, 0.78) on 1000 x 800 the centre is (500,
// 624), so a 260 x 130 stamp starts at (370, 559); turned a quarter it is 130 x 260 and starts at
// (435, 494). At the corner (1, 1) only its upper left quarter, 130 x 65, is on the page.
TEST(InstStampDocumentTest, MarksAreDrawnWhereTheyWerePlacedAndCutAtThePageEdge) {
    const QImage page = filled(1000, 800, Qt::white);
    struct Case {
        const char* what;
        QPointF center;
        double degrees;
        QRect red;  // where the stamp's pixels lie, to a pixel
    };
    // A stamp of 200 x 100 at 26 % of a page 1000 wide: 260 x 130.
    const Case cases[] = {
        {"a new stamp", {0.5, 0.78}, 0, QRect(370, 559, 260, 130)},
        {"turned a quarter", {0.5, 0.78}, 90, QRect(435, 494, 130, 260)},
        {"dragged onto the left edge: half hangs outside", {0.0, 0.5}, 0, QRect(0, 335, 130, 130)},
        {"dragged onto the bottom right corner", {1.0, 1.0}, 0, QRect(870, 735, 130, 65)},
    };
    for (const Case& c : cases) {
        StampMark mark = stampgeo::newMark(StampMarkKind::stamp, 0, stampImage(), {});
        mark.center = c.center;
        mark.angle = c.degrees * std::numbers::pi / 180;
        const QImage out = compositePage(page, 0, {mark});
        // A mark hanging over the edge must be cut, not make the page grow.
        EXPECT_EQ(out.size(), page.size()) << c.what;
        const QRect red = boxOf(out, reddish);
        EXPECT_NEAR(red.left(), c.red.left(), 1) << c.what;
        EXPECT_NEAR(red.top(), c.red.top(), 1) << c.what;
        // Width and height get twice the tolerance of a position, since both edges may be off by a
        // pixel.
        EXPECT_NEAR(red.width(), c.red.width(), 2) << c.what;
        EXPECT_NEAR(red.height(), c.red.height(), 2) << c.what;
    }
    // A mark of another page draws nothing here.
    StampMark elsewhere = stampgeo::newMark(StampMarkKind::stamp, 1, stampImage(), {});
    EXPECT_TRUE(boxOf(compositePage(page, 0, {elsewhere}), reddish).isEmpty());
}

TEST(InstStampDocumentTest, ADateIsWrittenAcrossItsCentreAndTurnsWithIt) {
    const QImage page = filled(1000, 1000, Qt::white);
    // Blue is left out of the test so that the dark blue writing counts as ink, while the white
    // page fails on red and green.
    const auto ink = [](QColor c) { return c.red() < 120 && c.green() < 120; };
    StampMark date = stampgeo::newMark(StampMarkKind::date, 0, {}, QStringLiteral("2025-03-07"));
    date.center = QPointF(0.5, 0.5);
    const QRect flat = boxOf(compositePage(page, 0, {date}), ink);
    ASSERT_FALSE(flat.isEmpty());
    // Bold digits 78 pixels high: wider than tall, centred on the mark.
    EXPECT_GT(flat.width(), 2 * flat.height());
    EXPECT_NEAR(flat.center().x(), 500, 6);
    // The vertical tolerance is wider because the ink of digits need not sit in the middle of the
    // line's height. After the quarter turn the reading direction is vertical, so the tight
    // tolerance moves to y.
    EXPECT_NEAR(flat.center().y(), 500, 30);
    date.angle = std::numbers::pi / 2;  // reads from top to bottom
    const QRect turned = boxOf(compositePage(page, 0, {date}), ink);
    EXPECT_NEAR(turned.width(), flat.height(), 3);
    EXPECT_NEAR(turned.height(), flat.width(), 3);
    EXPECT_NEAR(turned.center().y(), 500, 6);
    // Written in the marks' dark blue.
    const QImage drawn = compositePage(page, 0, {date});
    bool blue = false;
    // One pixel of the exact colour is enough: smoothed edges blend with the white page, so many
    // ink pixels differ from it. The search stops at the first match.
    for (int y = turned.top(); y <= turned.bottom() && !blue; ++y)
        for (int x = turned.left(); x <= turned.right() && !blue; ++x) blue = drawn.pixelColor(x, y) == dateColour();
    EXPECT_TRUE(blue);
}

TEST(InstStampDocumentTest, APhotoExportsAsAPngOfItsOwnSize) {
    QTemporaryDir dir;
    StampDocument photo;
    photo.kind = StampDocument::Kind::image;
    // Large enough to show that marks scale with the photo: 26 % of 4000 is 1040 pixels, centred
    // at (2000, 0.78 x 3000 = 2340).
    photo.pages = {filled(4000, 3000, Qt::white)};
    const StampMark stamp = stampgeo::newMark(StampMarkKind::stamp, 0, stampImage(), {});
    const StampExport first = exportStamped(photo, {stamp}, dir.path(), 1700000000123);
    ASSERT_EQ(first.fault, StampFault::none);
    EXPECT_EQ(QFileInfo(first.path).fileName(), QStringLiteral("doc_1700000000123.png"));
    const QImage back(first.path);
    ASSERT_EQ(back.size(), QSize(4000, 3000));
    // Only a cutout around the stamp is searched, since boxOf visits pixels one by one and the
    // photo has twelve million. The stamp spans 1480 to 2520 across and 2080 to 2600 down, so it
    // fits with room to spare; translated brings the box back to photo coordinates.
    const QRect red = boxOf(back.copy(1400, 2000, 1200, 700), reddish).translated(1400, 2000);
    EXPECT_NEAR(red.width(), 1040, 2);
    EXPECT_NEAR(red.center().x(), 2000, 2);
    EXPECT_NEAR(red.center().y(), 2340, 2);
    // A second export writes a second file and leaves the first.
    const StampExport second = exportStamped(photo, {stamp}, dir.path(), 1700000000999);
    ASSERT_EQ(second.fault, StampFault::none);
    EXPECT_NE(second.path, first.path);
    EXPECT_TRUE(QFileInfo::exists(first.path));
    // A folder that cannot be made: the export fails and says so.
    EXPECT_EQ(exportStamped(photo, {stamp}, QStringLiteral("/proc/no/such/folder"), 1).fault, StampFault::exportFailed);
}

TEST(InstStampDocumentTest, APdfExportsAsA4PagesWithTwoCentimetreMargins) {
    const std::optional<QString> version = doc_test::tool(QStringLiteral("pdfinfo"), {QStringLiteral("-v")});
    if (!version || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) GTEST_SKIP() << "poppler's tools are not installed";
    const StampLoad loaded = loadPdf(rasterizer(), filledPdf({Qt::yellow, Qt::green, Qt::cyan}));
    ASSERT_EQ(loaded.fault, StampFault::none);
    QTemporaryDir dir;
    // A stamp on the second page only.
    const StampMark stamp = stampgeo::newMark(StampMarkKind::stamp, 1, stampImage(), {});
    const StampExport written = exportStamped(loaded.document, {stamp}, dir.path(), 42);
    ASSERT_EQ(written.fault, StampFault::none);
    EXPECT_EQ(QFileInfo(written.path).fileName(), QStringLiteral("doc_42.pdf"));

    // If the tool gives nothing, the empty string makes the first checks fail with a message
    // instead of reading an empty optional.
    const QString info = doc_test::tool(QStringLiteral("pdfinfo"), {written.path}).value_or(QString());
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595\\.2\\d* x 841\\.8\\d* pts \\(A4\\)")))) << info.toStdString();
    // Only blanks and tabs are skipped after the colon. With \s the match could run over the line
    // end and take the next line's text for a title.
    EXPECT_FALSE(info.contains(QRegularExpression(QStringLiteral("Title:[ \\t]*\\S")))) << info.toStdString();

    // Rasterised back at 72 dpi (a pixel a point): the page's picture lies in the content area
    // (1240 x 1754 pixels: the full width, 681.64 points high from 80.12).
    doc_test::tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), written.path,
                                                QDir(dir.path()).filePath(QStringLiteral("back"))});
    const QColor fills[] = {Qt::yellow, Qt::green, Qt::cyan};
    for (int i = 0; i < 3; ++i) {
        // pdftoppm counts pages from 1 and pads the number to the width of the page count, so
        // these names hold only for fewer than ten pages.
        const QImage back(QDir(dir.path()).filePath(QStringLiteral("back-%1.png").arg(i + 1)));
        ASSERT_FALSE(back.isNull()) << i;
        EXPECT_NEAR(back.width(), 595, 1);
        const QColor fill = fills[i];
        // The margin of 40 a channel allows for small colour shifts on the way through the PDF,
        // yet keeps out the white margins and the red stamp.
        const QRect page = boxOf(back, [fill](QColor c) {
            return std::abs(c.red() - fill.red()) < 40 && std::abs(c.green() - fill.green()) < 40 && std::abs(c.blue() - fill.blue()) < 40;
        });
        EXPECT_NEAR(page.left(), 57, 1.5) << i;
        // QRect::right() is the last pixel inside, so one is added to get the edge: 56.69 + 481.89
        // = 538.58. The bottom works the same way: 80.12 + 681.64 = 761.76.
        EXPECT_NEAR(page.right() + 1, 538.6, 1.5) << i;
        EXPECT_NEAR(page.top(), 80.1, 1.5) << i;
        EXPECT_NEAR(page.bottom() + 1, 761.8, 1.5) << i;
        const QRect red = boxOf(back, reddish);
        // The mark names page index 1, so the first and third pages must show no red.
        if (i != 1) {
            EXPECT_TRUE(red.isEmpty()) << "page " << i + 1 << " is unchanged";
            continue;
        }
        // 26 % of the picture's width, centred across it, 78 % of the way down it.
        EXPECT_NEAR(red.width(), 0.26 * 481.89, 2);
        EXPECT_NEAR(red.center().x(), 297.6, 1.5);
        EXPECT_NEAR(red.center().y(), 80.12 + 0.78 * 681.64, 1.5);
    }
}

}  // namespace
