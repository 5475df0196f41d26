// The deal statement: its CSV cells (quoted, and never run as formulas), its lines, its numbers and
// dates, the files' names, and the PDF read back with poppler's tools, in French and in Arabic, over
// as many pages as its entries need.

#include "documents/core/private_statement.h"

#include "../documents/document_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;

DealEntry stEntry(const char* type, double qty, double amount, const char* date, const char* notes = "", const char* method = "") {
    DealEntry e;
    // The id is the date followed by the type, so two entries that share both also share an id, as
    // the 90 receipts added for the PDF do.
    e.id = QString::fromLatin1(date) + QString::fromLatin1(type);
    e.type = QString::fromLatin1(type);
    e.qty = qty;
    e.amount = amount;
    e.date = QString::fromLatin1(date);
    e.notes = QString::fromUtf8(notes);
    e.method = QString::fromUtf8(method);
    return e;
}

PrivateAccount stAccount() {
    PrivateAccount a;
    a.id = QStringLiteral("a1");
    a.docNo = QStringLiteral("PA-000003");
    a.name = QStringLiteral("Ali Traders");
    // The spaces around the number are deliberate: the CSV is expected to print them as they are.
    a.phone = QStringLiteral(" 22 33 44 55 ");
    return a;
}

PrivateDeal stCement() {
    PrivateDeal d;
    d.id = QStringLiteral("d1");
    d.docNo = QStringLiteral("PD-000007");
    d.accountId = QStringLiteral("a1");
    // The comma makes the CSV quote this cell, and it has to disappear from the file name.
    d.title = QStringLiteral("Ciment, lot 2");
    d.productName = QStringLiteral("Ciment");
    d.unit = QStringLiteral("sac");
    d.requestedQty = 1500;
    d.unitPrice = 2.5;
    d.createdAt = QStringLiteral("2026-03-01T09:00:00.000");
    // The entries are out of date order and include a type that is neither a receipt nor a
    // payment, so the statement has to sort and filter them. Two notes begin with characters a
    // spreadsheet would take for a formula.
    d.entries = {stEntry("receive", 0.7, 0, "2026-03-07T10:00:00.000", "=SUM(A1)"),
                 stEntry("pay", 0, 1250.5, "2026-03-08T10:00:00.000", "say \"hi\"", "Bankily"),
                 stEntry("receive", 0.1, 0, "2026-03-02T10:00:00.000"), stEntry("receive", 0.1, 0, "2026-03-09T10:00:00.000"),
                 stEntry("receive", 0.1, 0, "2026-03-10T10:00:00.000", "-2 sacs"), stEntry("gift", 9, 9, "2026-03-11T10:00:00.000")};
    return d;
}

TEST(DealStatementTest, CsvCellsAreQuotedAndNeverRunAsFormulas) {
    struct Case {
        QString cell;
        QString written;
    };
    // The apostrophe is put in before the cell is quoted: "=1,2" needs both and has it inside the
    // quotes, since a character ahead of the opening quote would break the field. A tab at the
    // start needs only the apostrophe, while a carriage return needs quotes as well. A quote
    // inside a cell is doubled.
    const std::vector<Case> cases{
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("=SUM(A1)"), QStringLiteral("'=SUM(A1)")},
        {QStringLiteral("+33 6 12"), QStringLiteral("'+33 6 12")},
        {QStringLiteral("-2 sacs"), QStringLiteral("'-2 sacs")},
        {QStringLiteral("@cmd"), QStringLiteral("'@cmd")},
        {QStringLiteral("\tx"), QStringLiteral("'\tx")},
        {QStringLiteral("\rx"), QStringLiteral("\"'\rx\"")},
        {QStringLiteral("a,b"), QStringLiteral("\"a,b\"")},
        {QStringLiteral("=1,2"), QStringLiteral("\"'=1,2\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"")},
        {QStringLiteral("two\nlines"), QStringLiteral("\"two\nlines\"")},
        {QStringLiteral("1,250.50 MRU"), QStringLiteral("\"1,250.50 MRU\"")},
        {QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(statementCsvCell(c.cell), c.written) << c.cell.toStdString();
}

TEST(DealStatementTest, FileNamesKeepLettersDigitsAndArabic) {
    // Spaces become underscores and other characters outside the kept set are dropped without a
    // substitute, so the slash between two spaces leaves two underscores and accented Latin
    // letters vanish. Dots and slashes go too, which keeps a title from naming another directory.
    // When nothing is left, a fixed word stands in.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("Chaux vive / 25"), QStringLiteral("Chaux_vive__25")},
        {QStringLiteral("?!/"), QStringLiteral("deal")},
        {QStringLiteral("  "), QStringLiteral("deal")},
        {QStringLiteral("Crème brûlée"), QStringLiteral("Crme_brle")},
        {QStringLiteral("اسمنت أبيض 50"), QStringLiteral("اسمنت_أبيض_50")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("etcpasswd")},
    };
    for (const auto& [title, safe] : cases) EXPECT_EQ(statementSafeName(title), safe) << title.toStdString();
    PrivateDeal d = stCement();
    d.title.clear();
    // With no title, the product's name is used.
    EXPECT_EQ(statementFileName(d, QStringLiteral("csv")), "kachf_Ciment.csv");
    EXPECT_EQ(statementFileName(stCement(), QStringLiteral("pdf")), "kachf_Ciment_lot_2.pdf");
}

TEST(DealStatementTest, DatesPrintDayMonthYearOrNothing) {
    EXPECT_EQ(statementDate(QStringLiteral("2026-03-07T10:00:00.000")), "07/03/2026");
    // A bare date and a full timestamp print alike; text that can't be read as a date prints
    // nothing rather than itself.
    EXPECT_EQ(statementDate(QStringLiteral("2026-03-07")), "07/03/2026");
    EXPECT_EQ(statementDate(QString()), "");
    EXPECT_EQ(statementDate(QStringLiteral("yesterday")), "");
}

TEST(DealStatementTest, TheCsvListsTheDealItsReceiptsAndItsPayments) {
    // The last argument is the date on the closing "Imprimé" line, so the result doesn't depend on
    // the day the test runs.
    const QString csv = dealStatementCsv(stAccount(), QStringLiteral("MRU"), stCement(), QStringLiteral("fr"), QDate(2026, 3, 12));
    // The byte order mark lets spreadsheet programs recognise the text as UTF-8 and show the
    // accents.
    ASSERT_TRUE(csv.startsWith(QChar(0xFEFF)));
    ASSERT_TRUE(csv.endsWith(u'\n'));
    // The mark and the final line break are cut off first; otherwise the first line would not
    // match and an extra empty one would follow the last. Splitting on line breaks works only
    // because no cell in this deal contains one.
    const QStringList lines = csv.mid(1).chopped(1).split(u'\n');
    // Whole numbers print without decimals, others with two. The total is 1500 × 2.5 = 3,750, and
    // less the 1,250.50 paid it leaves 2,499.50. The received sum isn't exactly 1, so it prints as
    // 1.00, but 1500 less that sum rounds to exactly 1499 in a double and prints whole. Receipts
    // follow their dates: the one of 02/03 leads although it is third in the deal.
    const QStringList expected{
        QStringLiteral("Relevé de transaction"),
        QString(),
        QStringLiteral("N° transaction,PD-000007"),
        QStringLiteral("N° compte,PA-000003"),
        QStringLiteral("Personne,Ali Traders"),
        QStringLiteral("Téléphone, 22 33 44 55 "),
        QStringLiteral("Titre,\"Ciment, lot 2\""),
        QStringLiteral("Produit,Ciment"),
        QStringLiteral("Créée le,01/03/2026"),
        QStringLiteral("Unité,sac"),
        QStringLiteral("Prix unitaire,2.50 MRU"),
        QStringLiteral("Qté demandée,\"1,500\""),
        // 0.7 + 0.1 + 0.1 + 0.1 falls just short of 1: still printed 1.00.
        QStringLiteral("Qté reçue,1.00"),
        QStringLiteral("Qté restante,\"1,499\""),
        QStringLiteral("Valeur totale,\"3,750 MRU\""),
        QStringLiteral("Payé,\"1,250.50 MRU\""),
        QStringLiteral("Solde dû,\"2,499.50 MRU\""),
        QString(),
        QStringLiteral("Réceptions"),
        QStringLiteral("Date,Qté,Notes"),
        QStringLiteral("02/03/2026,0.10,"),
        QStringLiteral("07/03/2026,0.70,'=SUM(A1)"),
        QStringLiteral("09/03/2026,0.10,"),
        QStringLiteral("10/03/2026,0.10,'-2 sacs"),
        QString(),
        QStringLiteral("Paiements"),
        QStringLiteral("Date,Montant,Mode,Notes"),
        QStringLiteral("08/03/2026,\"1,250.50 MRU\",Bankily,\"say \"\"hi\"\"\""),
        QString(),
        QStringLiteral("Imprimé,12/03/2026"),
    };
    EXPECT_EQ(lines, expected);

    // Without numbers, phone and title, and without entries: no such lines, the headings stay.
    PrivateAccount bare = stAccount();
    bare.docNo.clear();
    // A phone made only of spaces counts as missing, although spaces around a real number are
    // printed.
    bare.phone = QStringLiteral("  ");
    PrivateDeal empty = stCement();
    empty.docNo.clear();
    empty.title.clear();
    empty.entries.clear();
    // The byte order mark can stay on the first line here, since the checks below look only at
    // later lines.
    const QStringList few = dealStatementCsv(bare, QStringLiteral("MRU"), empty, QStringLiteral("en"), QDate(2026, 3, 12)).split(u'\n');
    EXPECT_FALSE(few.filter(QStringLiteral("No.")).size());
    EXPECT_FALSE(few.filter(QStringLiteral("Phone")).size());
    EXPECT_FALSE(few.filter(QStringLiteral("Deal title")).size());
    EXPECT_TRUE(few.contains(QStringLiteral("Date,Qty,Notes")));
    EXPECT_TRUE(few.contains(QStringLiteral("Date,Amount,Method,Notes")));
    // A distance of 3 means that the heading is followed by its column names and an empty line,
    // with no rows between.
    EXPECT_EQ(few.indexOf(QStringLiteral("Payments")) - few.indexOf(QStringLiteral("Receipts")), 3);
}

TEST(DealStatementTest, ThePdfRunsOverItsPagesInEachLanguagesDirection) {
    QTemporaryDir dir;
    PrivateDeal many = stCement();
    // Enough receipts to overflow one page. They leave the balance alone, because it comes from
    // the requested quantity: the Arabic case still expects 2,499.50.
    for (int i = 0; i < 90; ++i) many.entries.push_back(stEntry("receive", 1, 0, "2026-04-01T08:00:00.000", "lot"));
    struct Case {
        const char* language;
        PrivateDeal deal;
        QStringList shown;
        bool severalPages;
    };
    PrivateDeal empty = stCement();
    empty.entries.clear();
    const std::vector<Case> cases{
        {"fr", many, {QStringLiteral("Relevé de transaction"), QStringLiteral("PD-000007"), QStringLiteral("Réceptions"),
                      QStringLiteral("Paiements"), QStringLiteral("Solde final (dû)"), QStringLiteral("Bankily")}, true},
        {"fr", empty, {QStringLiteral("Aucune réception"), QStringLiteral("Aucun paiement"), QStringLiteral("0%")}, false},
        {"en", empty, {QStringLiteral("No receipts"), QStringLiteral("No payments"), QStringLiteral("Mon organisation")}, false},
        // Arabic words come out of pdftotext in shaped forms: the figures, kept left to right, are read.
        {"ar", many, {QStringLiteral("PD-000007"), QStringLiteral("PA-000003"), QStringLiteral("2,499.50 MRU")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.severalPages ? " many" : " empty"));
        const QByteArray bytes = dealStatementPdf(stAccount(), QStringLiteral("MRU"), c.deal, QString::fromLatin1(c.language),
                                                  {QStringLiteral("Mon organisation"), QString()}, QDate(2026, 3, 12));
        ASSERT_TRUE(bytes.startsWith("%PDF"));
        // The tools read a file, not bytes in memory; the temporary directory is removed when the
        // test ends.
        const QString path = doc_test::written(dir, QStringLiteral("statement.pdf"), bytes);
        const std::optional<QString> info = doc_test::tool(QStringLiteral("pdfinfo"), {path});
        // The final "-" sends the text to standard output, and -raw keeps it in the order it was
        // drawn.
        const std::optional<QString> text = doc_test::tool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
        // Skipping ends the whole test, not just this case; the check for the PDF header has
        // already run by then.
        if (!info || !text) GTEST_SKIP() << "poppler's tools are not installed";
        // Takes what follows "Pages:" up to the end of that line, without the padding.
        const QString pages = info->section(QStringLiteral("Pages:"), 1).section(u'\n', 0, 0).trimmed();
        EXPECT_EQ(pages.toInt() > 1, c.severalPages) << pages.toStdString();
        // A4 in points: 210 × 297 mm at 72 points to the inch.
        EXPECT_TRUE(info->contains(QStringLiteral("595.28 x 841.89"))) << info->toStdString();
        for (const QString& shown : c.shown) EXPECT_TRUE(text->contains(shown)) << shown.toStdString();
        // Both places take the page count, so a three-page file must contain "3 / 3" and a single
        // page "1 / 1". This fails if the numbering stops short of the last page or the total is
        // wrong.
        EXPECT_TRUE(text->contains(QStringLiteral("%1 / %1").arg(pages))) << "the last page's footer";
        // An entry of another type appears nowhere.
        EXPECT_FALSE(text->contains(QStringLiteral("11/03/2026")));
    }
}

}  // namespace
