// The program's printer over Qt Print Support: the print dialog is accepted with a PDF file as its
// printer, and the pages come out in the document's own page size (a roll's width and height), one
// printed page per page of the document. Cancelling prints nothing.

#include "document_fixture.h"

#include "await.h"
#include "platform/document_printer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers the print dialog once it is shown: accepted with output to `file`, or rejected.
void answerDialog(const QString& file, bool accept) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, file, accept] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QPrintDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            poll->stop();
            poll->deleteLater();
            if (!accept) {
                dialog->reject();
                return;
            }
            // The dialog writes its own fields into the printer when accepted: the file goes there.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            if (!name) {
                ADD_FAILURE() << "the print dialog has no file field";
                dialog->reject();
                return;
            }
            name->setText(file);
            dialog->accept();
            return;
        }
    });
    poll->start(20);
}

TEST(QtDocumentPrinter, PrintsEachPageInTheDocumentsOwnSize) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
    QTemporaryDir dir;
    const QString out = QDir(dir.path()).filePath(QStringLiteral("printed.pdf"));
    const QByteArray roll = kavlo::documents::buildRollReceiptPdf(doc_test::inputs(QStringLiteral("fr")), 80);
    QtDocumentPrinter printer(QStringLiteral(KAVLO_PRINTING_LIBRARY_PATH));

    answerDialog(out, false);
    EXPECT_EQ(kavlo_test::await(printer.print(QStringLiteral("Document"), roll)), std::optional(PrintOutcome::cancelled));
    EXPECT_FALSE(QFile::exists(out));

    answerDialog(out, true);
    EXPECT_EQ(kavlo_test::await(printer.print(QStringLiteral("Document"), roll)), std::optional(PrintOutcome::printed));
    ASSERT_TRUE(QFile::exists(out));
    const std::optional<QString> info = doc_test::tool(QStringLiteral("pdfinfo"), {out});
    ASSERT_TRUE(info);
    const QString original = *doc_test::tool(QStringLiteral("pdfinfo"), {doc_test::written(dir, QStringLiteral("roll.pdf"), roll)});
    const auto field = [](const QString& text, const QString& name) {
        for (const QString& line : text.split(u'\n'))
            if (line.startsWith(name)) return line.mid(name.size()).trimmed();
        return QString();
    };
    EXPECT_EQ(field(*info, QStringLiteral("Pages:")), QStringLiteral("1"));
    // The printed page is the roll's: 226.77 pt wide and as tall as the receipt (whole points).
    const QString size = field(*info, QStringLiteral("Page size:"));
    const QString wanted = field(original, QStringLiteral("Page size:"));
    EXPECT_EQ(size.section(u' ', 0, 0).toDouble(), std::round(wanted.section(u' ', 0, 0).toDouble())) << size.toStdString();
    EXPECT_NEAR(size.section(u' ', 2, 2).toDouble(), wanted.section(u' ', 2, 2).toDouble(), 1.0) << size.toStdString();
}

TEST(QtDocumentPrinter, LooksForItsLibraryBesideTheBinaryThatHoldsItsCode) {
    // In the program that is data/app.so, so data/printing.so; here the test program itself.
    const QFileInfo library(QtDocumentPrinter::besideTheProgram());
    EXPECT_EQ(library.fileName(), QStringLiteral("printing"));
    EXPECT_EQ(QFileInfo(library.absolutePath()).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
}

TEST(QtDocumentPrinter, WithoutItsLibraryAPrintFailsAndOpensNoDialog) {
    // The printing library is loaded at the first print; where it is missing the print throws, as
    // for a document that cannot be printed, before any dialog.
    QTemporaryDir dir;
    QtDocumentPrinter printer(QDir(dir.path()).filePath(QStringLiteral("printing")));
    const QByteArray roll = kavlo::documents::buildRollReceiptPdf(doc_test::inputs(QStringLiteral("fr")), 80);
    bool threw = false;
    auto run = [](QtDocumentPrinter* p, QByteArray pdf, bool* threw) -> QCoro::Task<> {
        try {
            co_await p->print(QStringLiteral("Document"), std::move(pdf));
        } catch (const std::runtime_error&) {
            *threw = true;
        }
    };
    EXPECT_TRUE(kavlo_test::awaitDone(run(&printer, roll, &threw)));
    EXPECT_TRUE(threw);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<QPrintDialog*>(w), nullptr);
}

}  // namespace
