// The institution's documents: which layout a document is printed in, what each layout prints as
// poppler reads it (pdftotext, pdfinfo, pdffonts), when the paid stamp is printed, the client's old
// credit on the commercial invoice, the serial's Code 128 read back from the page's picture, and
// the failures the build answers.

#include "document_fixture.h"
#include "institution_pdf_fixture.h"

#include "documents/core/code128.h"
#include "documents/core/institution_documents.h"
#include "documents/core/payment_numbers.h"
#include "models/paye_stamp.h"
#include "documents/ui/document_actions.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "l10n/kavlo_localizations.h"
#include "platform/app_folders.h"

#include "../institution/awaited.h"
#include "../services/store_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace kavlo::documents;
using inst_doc_test::code128InRows;
using inst_doc_test::document;
using inst_doc_test::InstDocLine;
using inst_doc_test::InstDocument;
using inst_doc_test::InstPayment;
using inst_doc_test::inputs;
using inst_doc_test::line;
using inst_doc_test::mixed;
using inst_doc_test::payment;
using inst_doc_test::products;
using kavlo_test::awaited;

// Only pdftotext is looked for, and its presence stands for pdfinfo and pdffonts too. The tests
// that need pdftoppm look for that one themselves.
bool haveTools() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

// The page's text as pdftotext reads it, runs of blanks made one (the layout mode pads columns).
QString pdfText(const QTemporaryDir& dir, const QByteArray& pdf, const char* mode = "-layout") {
    // The class also takes in U+2066 and U+2069, the marks that isolate a piece of text's
    // direction, so a label and a figure parted by them still match with one blank. Line ends and
    // form feeds are not in it and stay, which the split into pages relies on.
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\x{2066}\\x{2069}]+"));
    // The last argument "-" sends the text to standard output. When the tool gives no value the
    // text is empty, and a check for an expected word then fails.
    return doc_test::tool(QStringLiteral("pdftotext"), {QString::fromLatin1(mode), doc_test::written(dir, QStringLiteral("t.pdf"), pdf),
                                                        QStringLiteral("-")})
        .value_or(QString())
        .replace(blanks, QStringLiteral(" "));
}

// The match minds capitals, so the word "Payée" beside a payment is not taken for the stamp.
bool stamped(const QTemporaryDir& dir, const QByteArray& pdf) { return pdfText(dir, pdf, "-raw").contains(QStringLiteral("PAY\u00C9")); }

// The commercial layout needs three things together: an invoice, at least one line, and the
// product kind on every line. Each case that expects the other layout breaks one of them.
TEST(InstitutionLayout, InvoicesOfProductsOnlyTakeTheCommercialLayout) {
    const InstDocLine product = line("product", QStringLiteral("Câble"), 1, 10, "P1");
    const InstDocLine service = line("service", QStringLiteral("Pose"), 1, 10);
    struct Case {
        const char* what;
        const char* docType;
        std::vector<InstDocLine> lines;
        InstitutionLayout layout;
    };
    const Case cases[] = {
        {"an invoice of one product", "invoice", {product}, InstitutionLayout::commercial},
        {"an invoice of two products", "invoice", {product, product}, InstitutionLayout::commercial},
        {"a product line without a product id is still a product line", "invoice",
         {line("product", QStringLiteral("Libre"), 1, 5)}, InstitutionLayout::commercial},
        {"one service line among products", "invoice", {product, service}, InstitutionLayout::document},
        {"an invoice of services", "invoice", {service}, InstitutionLayout::document},
        {"an invoice without lines", "invoice", {}, InstitutionLayout::document},
        {"a quote of products", "quote", {product}, InstitutionLayout::document},
    };
    // The document is built afresh from the case's type and lines, so nothing but these two
    // differs between the cases.
    for (const Case& c : cases)
        EXPECT_EQ(institutionLayoutFor(document(c.docType, c.lines)), c.layout) << c.what;
}

// The two conditions are tried apart: 0 left with 0 paid shows no stamp, and neither does 100 left
// with nothing paid. A negative remainder, from paying too much, counts as settled.
TEST(InstitutionPaidStamp, AtMostFourThousandthsLeftAndSomethingPaid) {
    struct Case {
        double remaining, paid;
        bool shown;
    };
    // 100 - 99.996 stays a subtraction because its result carries the rounding of binary
    // fractions, as a real remainder does, and it must still fall on the same side as 0.004.
    const Case cases[] = {{0.004, 100, true}, {0.005, 100, false}, {100 - 99.996, 99.996, true}, {0, 100, true},
                          {-50, 150, true},   {0, 0, false},       {100, 0, false}};
    for (const Case& c : cases) EXPECT_EQ(showsPaidStamp(c.remaining, c.paid), c.shown) << c.remaining << " " << c.paid;
}

class InstitutionPdfTest : public ::testing::Test {
protected:
    // A new fixture object is made for each test, so each has its own folder, removed with its
    // files when the test ends.
    QTemporaryDir dir;
};

TEST_F(InstitutionPdfTest, TheStampFollowsWhatRemainsOnEachLayout) {
    if (!haveTools()) GTEST_SKIP() << "poppler-utils are not installed";
    // The institution document: the payments received against the total.
    const auto paidDocument = [](double price, double paid, std::optional<PayeStampMode> stamp = PayeStampMode::both) {
        InstitutionDocumentInputs in = inputs(QStringLiteral("fr"), document("invoice", {line("service", QStringLiteral("Audit"), 1, price)}));
        // The payment has a paid date and so counts as received; with 0 the document has no
        // payments at all.
        if (paid > 0) in.document.payments = {payment("Acompte", paid, "2024-03-07", "2024-03-08")};
        in.stamp = stamp;
        return buildInstitutionDocumentPdf(in);
    };
    // The commercial invoice: 100 of products, its payments or its mode, and the old credit.
    const auto commercial = [](const char* mode, std::vector<InstPayment> payments, double oldCredit = 0) {
        // One product line of 100, so that what remains is easy to follow: 100 plus the old
        // credit, less what was paid.
        InstitutionDocumentInputs in = inputs(QStringLiteral("fr"), document("invoice", {line("product", QStringLiteral("Lot"), 1, 100, "P1")}));
        in.document.paymentMode = QString::fromLatin1(mode);
        in.document.payments = std::move(payments);
        // The old credit is given straight to the inputs here; gathering it from the books is
        // tested with buildPdfFor.
        in.oldCredit = oldCredit;
        return buildCommercialInvoicePdf(in);
    };
    struct Case {
        const char* what;
        QByteArray pdf;
        bool stamp;
    };
    // With no payments listed the mode decides, so "full" is stamped and "deferred" is not. Once a
    // payment is listed it decides instead: a planned 100 without a paid date leaves the invoice
    // unpaid even in the "full" mode. An old credit of 40 is added to what remains and keeps the
    // stamp away.
    const Case cases[] = {
        {"0.004 left", paidDocument(100, 99.996), true},
        {"0.005 left", paidDocument(100, 99.995), false},
        {"paid in full with the stamp switched off", paidDocument(100, 100, std::nullopt), false},
        {"nothing paid", paidDocument(100, 0), false},
        {"commercial, full without payments", commercial("full", {}), true},
        {"commercial, deferred", commercial("deferred", {}), false},
        {"commercial, full with a planned payment only", commercial("full", {payment("Tranche", 100, "2024-04-01")}), false},
        {"commercial, overpaid", commercial("deferred", {payment("Tranche", 150, "2024-04-01", "2024-03-08")}), true},
        {"commercial, full but an old credit remains", commercial("full", {}, 40), false},
    };
    // The tool works on one file name in the folder, so each PDF is written and read before the
    // next one.
    for (const Case& c : cases) EXPECT_EQ(stamped(dir, c.pdf), c.stamp) << c.what;
}

TEST_F(InstitutionPdfTest, EachLayoutPrintsItsLabelsAndFigures) {
    if (!haveTools()) GTEST_SKIP() << "poppler-utils are not installed";
    // With no lines the total is 0, while the payments table still has a row to print. Only the
    // client's name is cleared; the phone stays in the document.
    InstDocument noLines = document("invoice", {});
    noLines.clientName.clear();
    // No paid date is given, so the payment is due: the 50 shows in the schedule but adds nothing
    // to the amount received.
    noLines.payments = {payment("Solde", 50, "2024-04-15")};
    InstDocument overpaid = products("deferred");
    // The two products make 2 × 30 + 0.5 × 80 = 100, so 150 received leaves -50, which is printed
    // with its sign and not cut to 0.
    overpaid.payments = {payment("Versement", 150, "2024-03-07", "2024-03-07")};
    InstDocument phoneOnly = products();
    phoneOnly.clientName.clear();
    // 19% of 100 is 19, which brings the total to 119. Without a tax rate the same invoice prints
    // no subtotal or tax row.
    phoneOnly.taxRate = 19;
    InstDocument noSerial = products();
    noSerial.serial.clear();
    InstitutionDocumentInputs owner = inputs(QStringLiteral("fr"), products());
    // A name of blanks only counts as no name, so the line for who served is left out.
    owner.servedBy = QStringLiteral("   ");
    InstitutionDocumentInputs withCredit = inputs(QStringLiteral("fr"), products());
    // The new total is 100 + 40 = 140, and the amount in words must follow that total, not the
    // invoice's own 100.
    withCredit.oldCredit = 40;
    struct Case {
        const char* what;
        QByteArray pdf;
        std::vector<QString> shown;
        std::vector<QString> absent;
    };
    // The figures come from mixed(): 3 × 12.5 = 37.50 and 2.5 × 100 = 250.00 make 287.50; 7.5% of
    // it is 21.5625, printed 21.56, and the total 309.0625 is printed 309.06. The due date is one
    // field with two labels, the validity on a quote and the due date on an invoice. "Facture N°"
    // and "Total Articles" stay the same in the English commercial invoice.
    const std::vector<Case> cases{
        {"a French quote",
         buildInstitutionDocumentPdf(inputs(QStringLiteral("fr"), mixed("quote"))),
         {"DEVIS", "N°: FAC-2024-0012", "Valable jusqu'au: 2024-04-07", "Date: 2024-03-07", "Conditions: 30 jours", "SI-000042",
          "NIF: 30012345", "Succursale: Tevragh Zeina", "IBAN:", "Projet/Contrat: Projet Siège", "Client: Sidi Ahmed",
          "Désignation", "Prix unit.", "37.50 MRU", "12.50 MRU", "2.5", "250.00 MRU", "Montant HT", "287.50 MRU", "TVA (7.5%)",
          "21.56 MRU", "Montant TTC", "309.06 MRU", "Montant en lettres", "Mohamed Salem", "Livraison incluse",
          "Société au capital", "22 33 44 55", "Page 1 / 1"},
         {"Échéance", "Échéancier"}},
        {"a French invoice of services",
         buildInstitutionDocumentPdf(inputs(QStringLiteral("fr"), mixed("invoice"))),
         {"FACTURE", "Échéance: 2024-04-07"},
         {"Valable jusqu'au"}},
        {"an invoice without lines, its only payment planned",
         buildInstitutionDocumentPdf(inputs(QStringLiteral("fr"), noLines)),
         {"Désignation", "TVA (0%)", "0.00 MRU", "Échéancier", "Solde", "50.00 MRU", "Dû", "2024-04-15", "Encaissé: 0.00 MRU",
          "Restant: 0.00 MRU", "Zéro"},
         {"Client:", "Payée"}},
        {"an English quote",
         buildInstitutionDocumentPdf(inputs(QStringLiteral("en"), mixed("quote"))),
         {"QUOTE", "Valid until: 2024-04-07", "Tax (7.5%)", "Total (incl. tax)", "Amount in words"},
         {"DEVIS"}},
        {"a commercial invoice in English",
         buildCommercialInvoicePdf(inputs(QStringLiteral("en"), products())),
         {"Facture N° FAC-2024-0012", "N°", "Réf", "REF-001", "Item", "Unit price", "NIF:", "RC:", "WhatsApp:", "City: Nouakchott",
          "Date: 2024-03-07", "Customer: Sidi Ahmed", "Total Articles: 2.5", "Served by: Aminata", "60.00 MRU", "40.00 MRU",
          "100.00 MRU", "Paid", "Remaining", "0.00 MRU"},
         {"Old credit", "Subtotal", "Tax (", "Branch", "Projet", "Mohamed Salem", "Société au capital", "Email"}},
        {"a commercial invoice in French",
         buildCommercialInvoicePdf(inputs(QStringLiteral("fr"), products())),
         {"Facture N° FAC-2024-0012", "Article", "P.U.", "Total Articles: 2.5", "Servi par: Aminata", "Versé", "Reste à Régler",
          "Ville: Nouakchott", "Tél:"},
         {"Ancien Crédit"}},
        {"an old credit of 40", buildCommercialInvoicePdf(withCredit),
         {"Ancien Crédit", "40.00 MRU", "Nouveau Total", "140.00 MRU", "Cent quarante"}, {}},
        {"overpaid", buildCommercialInvoicePdf(inputs(QStringLiteral("fr"), overpaid)), {"150.00 MRU", "-50.00 MRU"}, {}},
        {"a phone without a name, tax at 19%", buildCommercialInvoicePdf(inputs(QStringLiteral("fr"), phoneOnly)),
         {"Téléphone: +222 22 33 44 55", "Montant HT", "TVA (19%)", "19.00 MRU", "119.00 MRU"}, {"Client:"}},
        {"no serial", buildCommercialInvoicePdf(inputs(QStringLiteral("fr"), noSerial)), {"Facture N°"}, {"FAC-2024"}},
        {"printed by the owner", buildCommercialInvoicePdf(owner), {"Total Articles: 2.5"}, {"Servi par"}},
    };
    // The whole text goes into the message of a failed check, since a missing word is often there
    // in another spelling or split over columns.
    for (const Case& c : cases) {
        const QString text = pdfText(dir, c.pdf);
        for (const QString& expected : c.shown) EXPECT_TRUE(text.contains(expected)) << c.what << ": " << expected.toStdString() << "\n" << text.toStdString();
        for (const QString& unexpected : c.absent)
            EXPECT_FALSE(text.contains(unexpected)) << c.what << ": " << unexpected.toStdString() << "\n" << text.toStdString();
    }
}

TEST_F(InstitutionPdfTest, PagesSizesAndFaces) {
    if (!haveTools()) GTEST_SKIP() << "poppler-utils are not installed";
    // Two long documents are filled side by side, so that each layout has to break its table over
    // several pages.
    InstDocument many = mixed("invoice");
    InstDocument manyProducts = products();
    // The last line added is number 299, the number looked for further down to see that the table
    // was printed to its end.
    for (int i = 0; i < 300; ++i) {
        many.lines.push_back(line("service", QStringLiteral("Prestation %1").arg(i), 1, 2));
        manyProducts.lines.push_back(line("product", QStringLiteral("Article %1").arg(i), 1, 2, "P1"));
    }
    struct Case {
        const char* what;
        QByteArray pdf;
        bool onePage;
    };
    const Case cases[] = {
        {"institution document, Arabic", buildInstitutionDocumentPdf(inputs(QStringLiteral("ar"), mixed("quote"))), true},
        {"institution document, French", buildInstitutionDocumentPdf(inputs(QStringLiteral("fr"), mixed("invoice"))), true},
        {"commercial invoice, Arabic", buildCommercialInvoicePdf(inputs(QStringLiteral("ar"), products())), true},
        {"institution document of 300 lines", buildInstitutionDocumentPdf(inputs(QStringLiteral("ar"), many)), false},
        {"commercial invoice of 300 lines", buildCommercialInvoicePdf(inputs(QStringLiteral("fr"), manyProducts)), false},
    };
    for (const Case& c : cases) {
        const QString path = doc_test::written(dir, QStringLiteral("p.pdf"), c.pdf);
        // The size, the number of pages and the fonts are all read from the one file written
        // above, so the checks speak of the same PDF.
        const QString info = doc_test::tool(QStringLiteral("pdfinfo"), {path}).value_or(QString());
        const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
        // A4 in points: 210 mm is 595.28 and 297 mm is 841.89. If the pattern finds nothing, the
        // captured text is empty, reads as 0 and fails here.
        EXPECT_NEAR(size.captured(1).toDouble(), 595.28, 0.01) << c.what;
        EXPECT_NEAR(size.captured(2).toDouble(), 841.89, 0.01) << c.what;
        const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
        if (c.onePage) EXPECT_EQ(pages, 1) << c.what;
        else {
            // Three hundred lines must spread over more than three pages; fewer would mean that
            // rows were lost or drawn over each other.
            EXPECT_GT(pages, 3) << c.what;
            // Every page carries its footer, and the last line is on the last page.
            const QString text = pdfText(dir, c.pdf);
            // The footer names the page and the total, such as "2 / 9", so the number of pages
            // must be known before the first footer is final.
            for (int p = 1; p <= pages; ++p)
                EXPECT_TRUE(text.contains(QStringLiteral("%1 / %2").arg(p).arg(pages))) << c.what << " page " << p;
            EXPECT_TRUE(text.contains(QStringLiteral(" 299"))) << c.what;
        }
        const QString fonts = doc_test::tool(QStringLiteral("pdffonts"), {path}).value_or(QString());
        // pdffonts begins with a row of column names and a row of dashes, which are not fonts.
        const QStringList rows = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
        // Without this an empty list would pass the loop below with nothing checked.
        ASSERT_FALSE(rows.isEmpty()) << c.what;
        for (const QString& row : rows) {
            // Only these two font families may appear, so a system font stepping in for a missing
            // letter shows up as a failure. The name opens the row, so it is compared from the
            // start.
            EXPECT_TRUE(row.startsWith(QStringLiteral("Cairo-")) || row.startsWith(QStringLiteral("NotoNaskhArabic"))) << row.toStdString();
            const QStringList cols = row.split(u' ', Qt::SkipEmptyParts);
            // This guards the index below, which counts back from the end of the row.
            ASSERT_GE(cols.size(), 7);
            // The columns are counted from the end because a font type may be several words, such
            // as "CID TrueType". The last five are embedded, subset, unicode and the two numbers
            // of the object, so the fifth from the end is "embedded".
            EXPECT_EQ(cols[cols.size() - 5], QStringLiteral("yes")) << "not embedded: " << row.toStdString();
        }
    }
}

// A long document runs over several pages; every page that holds lines shows the lines table's
// header above them, in both layouts and directions, and a page of the totals alone shows none.
TEST_F(InstitutionPdfTest, TheLinesHeaderIsRepeatedOnEveryPageOfLines) {
    if (!haveTools()) GTEST_SKIP() << "poppler-utils are not installed";
    std::vector<InstDocLine> lines;
    // The numbers are padded to two digits, "Ligne 01" to "Ligne 60", so that the pattern below,
    // which wants exactly two, finds every line.
    for (int i = 1; i <= 60; ++i)
        lines.push_back(line("product", QStringLiteral("Ligne %1").arg(i, 2, 10, QLatin1Char('0')), 1, 10, "P1"));
    struct Case {
        const char* what;
        bool commercial;
        const char* lang;
        const char* header;  // a header cell found nowhere else on the page
    };
    // The header cell differs from case to case because the word must occur once per table header
    // and nowhere else in that layout and language, or the count of headers would be wrong.
    const Case cases[] = {
        {"institution document, French", false, "fr", "Qté"},
        {"institution document, Arabic", false, "ar", "N°"},
        {"commercial invoice, French", true, "fr", "Réf"},
        {"commercial invoice, Arabic", true, "ar", "Réf"},
    };
    static const QRegularExpression row(QStringLiteral("Ligne (\\d\\d)"));
    for (const Case& c : cases) {
        InstDocument d = document("invoice", lines);
        d.serial = QStringLiteral("FAC-2024-0012");
        const InstitutionDocumentInputs in = inputs(QString::fromLatin1(c.lang), d);
        // The lines are all products, yet both layouts can be made from them, since the builders
        // are called directly and not through the choice of layout.
        const QByteArray pdf = c.commercial ? buildCommercialInvoicePdf(in) : buildInstitutionDocumentPdf(in);
        // pdftotext ends each page with a form feed, so the piece after the last one is empty and
        // is skipped. The raw mode keeps the order in which the text was drawn, which the check of
        // the header's place needs.
        const QStringList pages = pdfText(dir, pdf, "-raw").split(u'\f', Qt::SkipEmptyParts);
        // On a single page a repeated header could not be seen, so the case would prove nothing.
        ASSERT_GE(pages.size(), 2) << c.what;
        // The count runs on over the pages, so a line lost or doubled at a page break is noticed.
        int seen = 0;
        for (int p = 0; p < pages.size(); ++p) {
            const QString& page = pages[p];
            const int headers = int(page.count(QString::fromUtf8(c.header)));
            bool any = false;
            for (QRegularExpressionMatchIterator found = row.globalMatch(page); found.hasNext();) {
                EXPECT_EQ(found.next().captured(1).toInt(), ++seen) << c.what << " page " << p + 1 << ": lines in order, each once";
                any = true;
            }
            if (any) {
                EXPECT_EQ(headers, 1) << c.what << " page " << p + 1 << "\n" << page.toStdString();
                // The first place of each is compared, so the header must come before the first
                // line of that page.
                EXPECT_LT(page.indexOf(QString::fromUtf8(c.header)), page.indexOf(QStringLiteral("Ligne"))) << c.what << " page " << p + 1;
            } else {
                // The totals may fall on a page of their own, where a header would stand over an
                // empty table.
                EXPECT_EQ(headers, 0) << c.what << " page " << p + 1 << ": a page without lines has no header";
            }
        }
        // The order check alone would pass if the last lines were missing, so the end of the count
        // is checked too.
        EXPECT_EQ(seen, 60) << c.what << ": every line printed once";
    }
}

// The printed page is turned into a picture and read by the reader of the fixture, which shares no
// code with the encoder. It reads from left to right only, so bars mirrored on the Arabic page
// would not be answered.
TEST_F(InstitutionPdfTest, TheBarcodeReadsBackAsTheSerial) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
    // The first two have runs of four digits, which Code 128 can pack in pairs in set C; the third
    // has small letters, which set A does not hold.
    for (const char* serial : {"FAC-2024-0012", "DEV-2025-0003", "A1b2-C3d4"}) {
        for (const char* lang : {"ar", "fr"}) {
            InstDocument d = products();
            d.serial = QString::fromLatin1(serial);
            const QString pdf = doc_test::written(dir, QStringLiteral("b.pdf"), buildCommercialInvoicePdf(inputs(QString::fromLatin1(lang), d)));
            // pdftoppm adds ".png" to this itself, and with -singlefile it adds no page number, so
            // the name of the picture is known.
            const QString prefix = QDir(dir.path()).filePath(QStringLiteral("b"));
            // The reader rounds each bar to whole modules, so the picture must be fine enough for
            // one module to span clear pixels; 300 dots per inch is used here against 72 for the
            // pictures that are only looked at.
            doc_test::tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                                        QStringLiteral("-singlefile"), pdf, prefix});
            const QImage page(prefix + QStringLiteral(".png"));
            // An image that could not be loaded is null and has no rows, so the test stops here
            // and not with an empty reading.
            ASSERT_FALSE(page.isNull()) << serial;
            // The information row lies in the page's upper third.
            const std::vector<std::string> read = code128InRows(page, 0, page.height() / 3);
            // The whole list is compared, so a second, false reading fails as much as a missing
            // one.
            EXPECT_EQ(read, std::vector<std::string>{serial}) << serial << " " << lang;
            // zbarimg is a second, independent reader, used when it is installed; without it the
            // fixture's reader decides alone.
            const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
            if (!zbar.isEmpty()) {
                // With --raw only the text is printed, without the name of the kind of code in
                // front, and -q leaves out the summary; trimmed() takes off the line end.
                const QString out = doc_test::tool(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), prefix + QStringLiteral(".png")})
                                        .value_or(QString());
                EXPECT_EQ(out.trimmed(), QString::fromLatin1(serial)) << lang;
            }
        }
    }
}

// An empty text and Arabic letters give no bars, while "é" is accepted although it is not ASCII.
// The commercial invoice depends on this answer, as its serial is printed as a barcode.
TEST(InstitutionBarcode, WhatCode128CanHold) {
    struct Case {
        QString text;
        bool encodable;
    };
    const Case cases[] = {{QStringLiteral("FAC-2024-0012"), true}, {QStringLiteral("2024-0001"), true},
                          {QStringLiteral("Réf-12"), true},       {QString(), false},
                          {QStringLiteral("فاتورة-2024-1"), false}};
    for (const Case& c : cases) {
        const std::optional<BarcodeBars> bars = code128Bars(c.text);
        EXPECT_EQ(bars.has_value(), c.encodable) << c.text.toStdString();
        // A refused text has no bars, so there is nothing more to measure.
        if (!bars) continue;
        // Bars inside the symbol's width, in order, the first at 0 and the last ending at the width.
        EXPECT_EQ(bars->bars.front().start, 0);
        // The width counts modules from the first bar to the end of the last one, so any blank
        // margin around the symbol is for the page to add.
        EXPECT_DOUBLE_EQ(bars->bars.back().start + bars->bars.back().width, bars->modules);
        // Each bar must start after the one before it has ended. The small allowance is for the
        // rounding of the doubles, not for bars that overlap.
        for (std::size_t i = 1; i < bars->bars.size(); ++i)
            EXPECT_GT(bars->bars[i].start, bars->bars[i - 1].start + bars->bars[i - 1].width - 1e-6);
    }
}

// buildPdfFor over the books: the layout chosen, the product codes and the old credit gathered,
// every failure answered.
class InstitutionBuildPdfFor : public kavlo_test::StoreTest {
protected:
    // The text goes straight into the store that holds this key, past the code that normally
    // writes these lists, so a test can store rows in any state, such as a deleted product.
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    // The books and the clock are borrowed from the fixture, so the result must not outlive the
    // test. The stamp is not set here; the test that wants one adds it.
    DocumentEnvironment env() {
        DocumentEnvironment e;
        e.books = context.books.get();
        e.clock = &clock;
        e.documentsDir = context.platform.folders->documents();
        return e;
    }
    // The document is taken by value, so changing the id and the status leaves the caller's own as
    // it was. The ids matter because every document of the fixture starts as "doc-1".
    static Json stored(InstDocument d, const char* id, const char* status = "sent") {
        d.id = QString::fromLatin1(id);
        d.status = QString::fromLatin1(status);
        return d.toMap();
    }
    // This folder is apart from the books' documents folder: PDFs and pictures for the tools go
    // here, and it serves as the place outside in the image test.
    QTemporaryDir dir;
};

// Six rows are stored and one of them counts. The others are each left out for a different reason:
// the invoice itself, a cancelled one, one in the trash, another client's and a quote.
TEST_F(InstitutionBuildPdfFor, TheOldCreditLeavesOutTheInvoiceItselfAndCancelledOnes) {
    const InstDocument printed = products("deferred");  // 100 owed, the client matched by phone
    InstDocument other = products("deferred");
    other.lines = {line("product", QStringLiteral("Toner"), 1, 60, "P2")};
    other.payments = {payment("Avance", 20, "2024-03-01", "2024-03-01")};  // 40 still owed
    InstDocument stranger = products("deferred");
    // The name stays the same as on the printed invoice, so the phone alone tells the two clients
    // apart.
    stranger.clientPhone = QStringLiteral("+222 99 99 99 99");
    InstDocument quote = products("deferred");
    quote.docType = QStringLiteral("quote");
    Json rows = Json::array();
    rows.push_back(stored(printed, "doc-1"));               // the invoice printed: never its own credit
    rows.push_back(stored(other, "doc-2"));                 // counts 40
    rows.push_back(stored(products(), "doc-3", "cancelled"));  // cancelled: left out
    rows.push_back(stored(products(), "doc-4", "trashed"));    // in the trash: left out
    rows.push_back(stored(stranger, "doc-5"));              // another client
    rows.push_back(stored(quote, "doc-6"));                 // a quote owes nothing
    // The whole list is stored as one JSON text under its key, so a later put with the same key
    // would replace it and not add to it.
    put(kavlo::books::keys::instDocuments, json::dump(rows));
    // The code of P1 has blanks around it to see them trimmed. P2 is on a line of the printed
    // invoice, but its product is deleted, so its code must not come back.
    put(kavlo::books::keys::instProducts,
        R"([{"id":"P1","name":"Ordinateur","code":" REF-001 ","status":"active"},{"id":"P2","name":"Toner","code":"OLD","status":"deleted"}])");

    // Gathered on workers from the stored lists, as buildPdfFor gathers them.
    const kavlo::institution::CommercialFacts facts = awaited(kavlo::institution::commercialFacts(*context.books, printed));
    // Only doc-2 adds to the credit: 60 for the toner less the 20 received is 40.
    EXPECT_DOUBLE_EQ(facts.oldCredit, 40);
    EXPECT_EQ(facts.productCodes, (std::map<QString, QString>{{QStringLiteral("P1"), QStringLiteral("REF-001")}}));
    // The facts pass through unchanged for a commercial invoice; the same facts are given for a
    // quote at the end of the test, where they must be dropped.
    const InstitutionDocumentInputs in = InstitutionDocuments::inputs(env(), printed, inst_doc_test::orgInfo(), QStringLiteral("Aminata"),
                                                                      QStringLiteral("MRU"), QStringLiteral("fr"), facts);
    EXPECT_DOUBLE_EQ(in.oldCredit, 40);
    EXPECT_EQ(in.productCodes, facts.productCodes);
    EXPECT_EQ(in.servedBy, QStringLiteral("Aminata"));

    // Printed twice, the same old credit.
    for (int time = 0; time < 2; ++time) {
        // The second round would show a larger credit if a build left something behind in the
        // books that counts as owed.
        kavlo::Result<QByteArray, DocumentError> pdf = awaited(InstitutionDocuments::buildPdfFor(
            env(), printed, inst_doc_test::orgInfo(), QStringLiteral("Aminata"), QStringLiteral("MRU"), QStringLiteral("fr")));
        ASSERT_TRUE(pdf);
        // Without pdftotext the words cannot be read, but that both builds succeed is still
        // checked.
        if (!haveTools()) continue;
        const QString text = pdfText(dir, *pdf);
        // 100 for the invoice and 40 of old credit make the new total of 140.
        for (const char* expected : {"Ancien Crédit", "40.00 MRU", "Nouveau Total", "140.00 MRU", "Reste à Régler", "REF-001"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    }
    // The institution document is chosen for a quote: no old credit, no codes, whatever is given.
    const InstitutionDocumentInputs quoteIn = InstitutionDocuments::inputs(env(), quote, inst_doc_test::orgInfo(), QStringLiteral("Aminata"),
                                                                           QStringLiteral("MRU"), QStringLiteral("fr"), facts);
    // The facts given hold a credit of 40 and a product code, so these zeros and empty values come
    // from the layout and not from missing input.
    EXPECT_EQ(quoteIn.oldCredit, 0);
    EXPECT_TRUE(quoteIn.productCodes.empty());
    EXPECT_TRUE(quoteIn.servedBy.isEmpty());
}

TEST_F(InstitutionBuildPdfFor, EveryFailureIsAnsweredInTheUsersLanguage) {
    // Only products are on this invoice, so it takes the commercial layout, whose barcode cannot
    // hold an Arabic serial.
    InstDocument arabicSerial = products();
    arabicSerial.serial = QStringLiteral("فاتورة-2024-0001");
    kavlo::Result<QByteArray, DocumentError> r = awaited(InstitutionDocuments::buildPdfFor(
        env(), arabicSerial, inst_doc_test::orgInfo(), QString(), QStringLiteral("MRU"), QStringLiteral("fr")));
    // The error is read below, so the test must stop if there is a PDF instead.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), DocumentErrorCode::barcodeFailed);
    // The error keeps the serial as data and not as a finished sentence, so one error can be put
    // into words in each language, with the serial inside.
    for (const char* lang : {"ar", "en", "fr"}) {
        const QString words = DocumentActions::errorText(QString::fromLatin1(lang), r.error());
        EXPECT_TRUE(words.contains(arabicSerial.serial)) << lang << " " << words.toStdString();
        EXPECT_EQ(words, KavloLocalizations::t(QString::fromLatin1(lang), "doc_error_barcode", {{"field", arabicSerial.serial}}));
    }
    // The same document of services prints (no barcode on the institution layout).
    arabicSerial.lines.push_back(line("service", QStringLiteral("Pose"), 1, 10));
    EXPECT_TRUE(awaited(InstitutionDocuments::buildPdfFor(env(), arabicSerial, inst_doc_test::orgInfo(), QString(), QStringLiteral("MRU"),
                                                          QStringLiteral("fr"))));
}

// Both files hold the same good picture, so the folder is the only thing that can make one path
// kept and the other dropped.
TEST_F(InstitutionBuildPdfFor, ImagesOutsideTheDocumentsFolderAreNotRead) {
    const QString inside = QDir(context.platform.folders->documents()).filePath(QStringLiteral("org_logo.png"));
    // QImage::save does not make folders, so the folder must be there before the first picture is
    // saved.
    QDir().mkpath(context.platform.folders->documents());
    const QString outside = QDir(dir.path()).filePath(QStringLiteral("logo.png"));
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(inside));
    ASSERT_TRUE(picture.save(outside));
    TextMap profile = inst_doc_test::orgInfo();
    profile.set(QStringLiteral("logo"), inside);
    profile.set(QStringLiteral("stamp"), outside);
    // A path of blanks counts as no picture, just like a path that is refused.
    profile.set(QStringLiteral("signature"), QStringLiteral("  "));
    const InstitutionDocumentInputs in =
        InstitutionDocuments::inputs(env(), mixed(), profile, QString(), QStringLiteral("MRU"), QStringLiteral("fr"));
    // The paths are compared with links resolved, because the folder may be reached by two
    // spellings. The file was saved above, so neither side is the empty answer given for a file
    // that does not exist.
    EXPECT_EQ(QFileInfo(in.logoPath).canonicalFilePath(), QFileInfo(inside).canonicalFilePath());
    EXPECT_TRUE(in.stampPath.isEmpty());
    EXPECT_TRUE(in.signaturePath.isEmpty());
}

// A logo, stamp or signature file that is no image (a renamed text, cut bytes) is left out of the
// page; the document is still made with everything else.
TEST_F(InstitutionBuildPdfFor, AnImageFileThatIsNoImageIsLeftOutAndTheDocumentStillMade) {
    QDir().mkpath(context.platform.folders->documents());
    const QDir documents(context.platform.folders->documents());
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    {
        // The buffer lives in its own block, so it is closed before the bytes are used in the
        // cases below.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The format is named because a buffer has no file ending to take it from.
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The cut PNG still begins with the PNG signature, so a look at the first bytes would take it
    // for an image; only reading it through shows that it is not whole.
    const Case cases[] = {
        {"a text named .png", QByteArray("not an image at all")},
        {"a PNG cut short", png.left(png.size() / 2)},
        {"an empty file", QByteArray()},
    };
    for (const Case& c : cases) {
        TextMap profile = inst_doc_test::orgInfo();
        for (const char* member : {"logo", "stamp", "signature"}) {
            // The files lie inside the documents folder, so their place is no reason to leave them
            // out and only their content can be.
            const QString path = documents.filePath(QStringLiteral("org_%1.png").arg(QString::fromLatin1(member)));
            QFile file(path);
            // The same three names are used for each case, so the old content must be cut off
            // before the shorter one is written.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.bytes);
            // Closing writes out what is still held in memory, so the build finds the full content
            // on disk.
            file.close();
            profile.set(QString::fromLatin1(member), path);
        }
        // One document for each layout: mixed() has a service line and takes the institution
        // layout, products() the commercial one.
        for (const InstDocument& d : {mixed(), products()}) {
            const kavlo::Result<QByteArray, DocumentError> pdf =
                awaited(InstitutionDocuments::buildPdfFor(env(), d, profile, QString(), QStringLiteral("MRU"), QStringLiteral("fr")));
            ASSERT_TRUE(pdf) << c.what;
            EXPECT_TRUE(pdf->startsWith("%PDF")) << c.what;
            // The name of the institution is still on the page, so leaving out the pictures did
            // not cost the header its text.
            if (haveTools()) EXPECT_TRUE(pdfText(dir, *pdf).contains(QStringLiteral("Al Amal SARL"))) << c.what;
        }
    }
}

// Every layout as a picture in Arabic and French (kept in KAVLO_DOCUMENT_SHOTS when set, to be
// looked at), with the profile's logo, stamp and signature.
TEST_F(InstitutionBuildPdfFor, EveryLayoutInArabicAndFrench) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
    // Empty when the variable is not set; the pictures are then made and measured but not kept.
    const QString keep = qEnvironmentVariable("KAVLO_DOCUMENT_SHOTS");
    const QString folder = context.platform.folders->documents();
    QDir().mkpath(folder);
    // Draws an ellipse with a line through it on a transparent ground, saves it in the documents
    // folder and gives back its path. A stamp or signature with a solid ground would cover the
    // text under it.
    const auto picture = [&folder](const char* name, QColor colour, QSize size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, 6));
        // The ellipse lies 4 pixels in from each side, because the pen is 6 wide and reaches 3
        // pixels beyond the outline.
        p.drawEllipse(QRect(QPoint(4, 4), size - QSize(8, 8)));
        p.drawLine(10, size.height() / 2, size.width() - 10, size.height() / 2);
        // The painter must let go of the image before it is saved.
        p.end();
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        image.save(path);
        return path;
    };
    // The stamp switched on, the institution's payment numbers and the products' codes stored.
    PayeStamp stampSetting;
    // The environment below holds only a pointer to this setting, so the setting has to live until
    // the last build is done.
    stampSetting.setResolver([] { return std::optional<PayeStampMode>(PayeStampMode::both); });
    DocumentEnvironment environment = env();
    environment.stamp = &stampSetting;
    TextMap numbers;
    numbers.set(QStringLiteral("bankily"), QStringLiteral("22 33 44 55"));
    numbers.set(QStringLiteral("masrvi"), QStringLiteral("36 00 11 22"));
    PaymentNumbers::save(*context.books, numbers, true);
    put(kavlo::books::keys::instProducts,
        R"([{"id":"P1","name":"Ordinateur","code":"REF-001","status":"active"},{"id":"P2","name":"Encre","code":"INK-7","status":"active"}])");
    TextMap profile = inst_doc_test::orgInfo();
    // The pictures are saved in the documents folder because a path outside it would be dropped
    // from the inputs.
    profile.set(QStringLiteral("logo"), picture("org_logo.png", QColor(0, 121, 107), QSize(200, 200)));
    profile.set(QStringLiteral("stamp"), picture("org_stamp.png", QColor(30, 60, 200), QSize(200, 200)));
    profile.set(QStringLiteral("signature"), picture("org_signature.png", Qt::black, QSize(300, 120)));
    InstDocument scheduled = mixed("invoice");
    // The two parts make up the printed total: 30% of 309.06 is 92.72, and 92.72 + 216.34 =
    // 309.06. The first has a paid date and the second is still due.
    scheduled.payments = {payment("Acompte 30%", 92.72, "2024-03-07", "2024-03-07"), payment("Solde", 216.34, "2024-04-07")};
    // The mode is "full" with no payments listed, which counts as paid, so the stamp is printed on
    // this one.
    InstDocument paid = products();
    paid.clientName = QStringLiteral("مؤسسة النور");
    InstDocument many = mixed("invoice");
    // With the two lines of mixed() this makes 62 rows, enough to see how the table goes on to a
    // further page.
    for (int i = 0; i < 60; ++i) many.lines.push_back(line("service", QStringLiteral("Prestation %1").arg(i), 1, 2));
    for (const QString& lang : {QStringLiteral("ar"), QStringLiteral("fr")}) {
        const std::vector<std::pair<QString, InstDocument>> documents{
            {QStringLiteral("inst_quote"), mixed("quote")},
            {QStringLiteral("inst_invoice_schedule"), scheduled},
            {QStringLiteral("inst_invoice_pages"), many},
            {QStringLiteral("inst_commercial_paid"), paid},
        };
        for (const auto& [name, d] : documents) {
            kavlo::Result<QByteArray, DocumentError> r = awaited(
                InstitutionDocuments::buildPdfFor(environment, d, profile, QStringLiteral("Aminata"), QStringLiteral("MRU"), lang));
            ASSERT_TRUE(r) << name.toStdString();
            // The language is part of the name, so the Arabic and the French files do not replace
            // each other in the shared folder.
            const QString base = name + u'_' + lang;
            const QString pdf = doc_test::written(dir, base + QStringLiteral(".pdf"), *r);
            // At 72 dots per inch one pixel is one point, so the width of an A4 page, 595.28
            // points, comes out as about 595 pixels.
            doc_test::tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), pdf,
                                                        QDir(dir.path()).filePath(base)});
            // Without -singlefile a page number is added to each name, so the pages are gathered
            // by their common beginning.
            const QStringList pngs = QDir(dir.path()).entryList({base + QStringLiteral("*.png")}, QDir::Files, QDir::Name);
            ASSERT_FALSE(pngs.isEmpty()) << base.toStdString();
            for (const QString& png : pngs) {
                const QImage image(QDir(dir.path()).filePath(png));
                EXPECT_NEAR(image.width(), 595, 1) << png.toStdString();
                // The width has been checked by now, so only the copying is left out.
                if (keep.isEmpty()) continue;
                QDir().mkpath(keep);
                // QFile::copy does not replace a file that is there already, so a picture from an
                // earlier run has to be removed first.
                QFile::remove(QDir(keep).filePath(png));
                QFile::copy(QDir(dir.path()).filePath(png), QDir(keep).filePath(png));
            }
        }
    }
}

}  // namespace
