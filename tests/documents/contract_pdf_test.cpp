// A contract's printed papers: the official invoice of one instalment (its designation, its paid or
// unpaid total, what it leaves out when a field is empty), the deal's two reports flowing over as
// many pages as their expenses need, and the same reports as texts (kept in KAVLO_DOCUMENT_SHOTS
// when set).

#include "document_fixture.h"
#include "documents/core/contract_pdf.h"
#include "documents/core/document_error.h"
#include "l10n/kavlo_localizations.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace kavlo::documents;

// pdftotext stands for the whole set: pdfinfo and pdftoppm, used below, come from the same
// poppler-utils package.
bool toolsMissing() { return QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

int pages(const QString& path) {
    // A tool that gives no result becomes an empty text, which has no Pages line, so the function
    // answers -1, a count no real document has.
    const QString info = doc_test::tool(QStringLiteral("pdfinfo"), {path}).value_or(QString());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// In pdftotext's raw mode, so the tilted paid stamp reads in order too.
QString textOf(const QString& path) {
    // The final "-" makes pdftotext write to standard output instead of a file. If the tool gives
    // no result the text is empty, and the tests that look for printed words then fail.
    return doc_test::tool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")}).value_or(QString());
}

void keepShot(const QString& path, const QString& name) {
    // Does nothing unless the variable is set, so ordinary runs leave no files behind. pdftoppm
    // uses the name as a prefix and adds the page number and extension itself.
    const QString shots = qEnvironmentVariable("KAVLO_DOCUMENT_SHOTS");
    if (shots.isEmpty()) return;
    QDir().mkpath(shots);
    doc_test::tool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), path,
                                                 QDir(shots).filePath(name)});
}

InstalmentInvoiceInputs invoice(const QString& lang, Json entry, Json contract) {
    InstalmentInvoiceInputs in;
    in.contract = std::move(contract);
    in.entry = std::move(entry);
    in.currency = QStringLiteral("MRU");
    in.language = lang;
    in.org.set(QStringLiteral("name"), QStringLiteral("Atlas Engineering"));
    in.org.set(QStringLiteral("nif"), QStringLiteral("NIF-778"));
    in.org.set(QStringLiteral("legalNote"), QStringLiteral("Registered in Nouakchott"));
    in.paidStamp = PayeStampMode::both;
    // A fixed clock: 2024-03-05 is what the unpaid case expects to find printed when its entry has
    // no usable date.
    in.now = QDateTime(QDate(2024, 3, 5), QTime(14, 7));
    return in;
}

TEST(ContractPdf, TheInstalmentInvoicePrintsItsDesignationTotalAndMarks) {
    if (toolsMissing()) GTEST_SKIP() << "poppler-utils are not installed";
    const Json contract = *json::parse(std::string_view(R"({"client":"Nour Trading","phone":"+222 44","title":"Office fit-out"})"));
    // The words hold accented letters and the ° sign in UTF-8, which is why they are read with
    // fromUtf8 below. `absent` matters as much as `shown`: an empty field must take its label away
    // with it.
    struct Case {
        const char* what;
        const char* lang;
        Json entry;
        Json contract;
        std::vector<const char*> shown;
        std::vector<const char*> absent;
    };
    // The designation falls back from the entry's note to the contract's title and then to the
    // word for a service, one step per row. In the second row "not a date" gives way to the
    // clock's day, and the missing serial and due date leave no label. In the third, a phone
    // without a client name prints no client block at all.
    const std::vector<Case> cases{
        {"paid, with a note and a due date", "fr",
         *json::parse(std::string_view(R"({"amount":1500.0,"note":"Deposit","paid":true,"date":"2024-02-01T00:00:00.000","serial":"2024-0007","dueDate":"2024-02-15"})")),
         contract, {"FACTURE", "N°: 2024-0007", "2024-02-01", "Échéance", "2024-02-15", "Deposit", "1500.00 MRU", "Payée", "PAYÉ", "Nour Trading", "Office fit-out", "NIF-778"},
         {"Impayée"}},
        {"unpaid, no note: the contract's title", "en",
         *json::parse(std::string_view(R"({"amount":200,"paid":false,"date":"not a date"})")), contract,
         {"INVOICE", "Office fit-out", "200.00 MRU", "Unpaid", "2024-03-05"}, {"No:", "Due date", "PAYÉ"}},
        {"neither note nor title, only a phone", "en", *json::parse(std::string_view(R"({"amount":5.0,"paid":true})")),
         *json::parse(std::string_view(R"({"phone":"+222 44"})")), {"Service", "5.00 MRU", "Paid"}, {"Client", "+222 44"}},
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        // Numbered names keep the papers of the cases apart in the shared folder and match the
        // kept pictures.
        const QString name = QStringLiteral("instalment_%1.pdf").arg(++n);
        const QString path = doc_test::written(dir, name, buildInstalmentInvoicePdf(invoice(QString::fromLatin1(c.lang), c.entry, c.contract)));
        EXPECT_EQ(pages(path), 1) << c.what;
        const QString text = textOf(path);
        for (const char* s : c.shown) EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << c.what << ": " << s << "\n" << text.toStdString();
        for (const char* s : c.absent) EXPECT_FALSE(text.contains(QString::fromUtf8(s))) << c.what << ": " << s;
        keepShot(path, QStringLiteral("instalment_%1").arg(n));
    }
    // Arabic: right to left, the Arabic word for a service.
    const QString ar = doc_test::written(dir, QStringLiteral("instalment_ar.pdf"),
                                         buildInstalmentInvoicePdf(invoice(QStringLiteral("ar"), *json::parse(std::string_view(R"({"amount":5.0})")), Json::object())));
    // This entry has no note and the contract is empty, so the designation is the fallback word.
    // The English "Service" must not show up in its place.
    const QString arText = textOf(ar);
    EXPECT_TRUE(arText.contains(QStringLiteral("5.00 MRU")) && !arText.contains(QStringLiteral("Service"))) << arText.toStdString();
    keepShot(ar, QStringLiteral("instalment_ar"));
    // A field of the wrong kind is not printed.
    EXPECT_THROW(buildInstalmentInvoicePdf(invoice(QStringLiteral("en"), *json::parse(std::string_view(R"({"amount":"12"})")), contract)),
                 DocumentError);
}

DealReportInputs deal(int expenses, const QString& lang) {
    DealReportInputs in;
    in.language = lang;
    in.currency = QStringLiteral("USD");
    in.title = QStringLiteral("Office fit-out");
    in.client = QStringLiteral("Atlas Trading");
    in.value = 5000;
    in.collected = 1000;
    in.remaining = 4000;
    // Every expense is 10, so the totals follow from the count: 3 expenses give 30 and a net
    // profit of 4970, 150 give 1500 and 3500. The names are numbered to let a test count the
    // printed lines.
    for (int i = 0; i < expenses; ++i) {
        in.lines.push_back({QStringLiteral("Expense %1").arg(i), 10, QDateTime(QDate(2025, 3, 7), QTime(0, 0))});
        in.expenses += 10;
    }
    in.netProfit = in.value - in.expenses;
    return in;
}

TEST(ContractPdf, TheDealReportsFlowOverAsManyPagesAsTheirExpensesNeed) {
    if (toolsMissing()) GTEST_SKIP() << "poppler-utils are not installed";
    QTemporaryDir dir;
    for (const bool report : {true, false}) {
        for (const int count : {0, 3, 150}) {
            const DealReportInputs in = deal(count, QStringLiteral("en"));
            const QString name = QStringLiteral("deal_%1_%2").arg(report ? "report" : "expenses").arg(count);
            const QString path = doc_test::written(dir, name + QStringLiteral(".pdf"), report ? buildDealReportPdf(in) : buildDealExpensesPdf(in));
            const QString text = textOf(path);
            // None and three expenses must stay on one page, and only 150 may run over. Comparing
            // the two conditions checks both directions in one line.
            EXPECT_EQ(pages(path) > 1, count == 150) << name.toStdString();
            // Every expense is printed, the last one too.
            EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Expense \\d+: 10 USD \\(07/03/2025\\)"))), count) << name.toStdString();
            // The net profit, worked out here apart from the inputs: 5000, 4970 or 3500 USD for 0,
            // 3 and 150 expenses.
            EXPECT_TRUE(text.contains(QStringLiteral("%1 USD").arg(5000 - 10 * count))) << name.toStdString();
            if (count == 3) keepShot(path, name);
        }
    }
    const QString ar = doc_test::written(dir, QStringLiteral("deal_ar.pdf"), buildDealReportPdf(deal(3, QStringLiteral("ar"))));
    keepShot(ar, QStringLiteral("deal_report_ar"));
    // The Arabic report is checked for its page count only; its words are not compared.
    EXPECT_EQ(pages(ar), 1);
}

TEST(ContractPdf, TheReportTextsListEveryExpenseAndSignTheLoss) {
    DealReportInputs in = deal(1, QStringLiteral("en"));
    in.lines[0] = {QStringLiteral("Paint"), 1200, QDateTime(QDate(2025, 3, 7), QTime(0, 0))};
    // The totals are fields of their own and do not follow from the lines, so they are changed
    // together with the amount: 5000 - 1200 = 3800.
    in.expenses = 1200;
    in.netProfit = 3800;
    // The labels come from the localizations, so the comparison pins the layout of the text and
    // not the wording of its labels.
    const auto t = [](const char* key) { return KavloLocalizations::t(QStringLiteral("en"), key); };
    EXPECT_EQ(dealExpensesText(in), QStringLiteral("📊 %1: Office fit-out\n%2: Atlas Trading\n%3: 5000 USD\n%4: 1200 USD\n%5: 3800 USD\n\n%6:\n"
                                                   "• Paint: 1200 USD (07/03/2025)\n")
                                        .arg(t("deal_report"), t("client_label"), t("deal_amount"), t("total_expenses"), t("net_profit"),
                                             t("deal_expenses")))
        << dealExpensesText(in).toStdString();
    in.lines[0].amount = 5700;
    in.expenses = 5700;
    // 5000 - 5700 = -700, a loss. It keeps its minus sign and closes the full report, whereas the
    // expenses text ends with its list; the bullets here are also indented by two spaces.
    in.netProfit = -700;
    EXPECT_TRUE(dealReportText(in).endsWith(t("net_profit") + QStringLiteral(": -700 USD\n"))) << dealReportText(in).toStdString();
    EXPECT_TRUE(dealReportText(in).contains(QStringLiteral("\n  • Paint: 5700 USD (07/03/2025)\n")));
    // Whole amounts, halves away from zero; no date for an invalid one.
    struct Case {
        double amount;
        const char* text;
    };
    // Rounding comes before the sign: -2.5 gives "-3 USD", but -0.4 becomes a plain "0 USD" and
    // never "-0 USD". Large amounts get no thousands separator.
    for (const Case& c : std::vector<Case>{{2.5, "3 USD"}, {-2.5, "-3 USD"}, {0.4, "0 USD"}, {-0.4, "0 USD"}, {1234567.0, "1234567 USD"}})
        EXPECT_EQ(dealMoney(c.amount, QStringLiteral("USD")), QString::fromLatin1(c.text)) << c.amount;
    EXPECT_EQ(dealDate(QDateTime()), QString());
    // Day before month, both with two digits, and the time of day is dropped: 1 December at 9:00
    // reads 01/12/2025.
    EXPECT_EQ(dealDate(QDateTime(QDate(2025, 12, 1), QTime(9, 0))), QStringLiteral("01/12/2025"));
}

}  // namespace
