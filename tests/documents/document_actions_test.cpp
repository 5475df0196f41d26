// The document actions over the platform doubles: the print job, the saved file, sharing, the
// WhatsApp links tried in order, and the words of each failure; then the program's services the
// shop's dialogs use (the invoice export and the receipt outlets) end to end.

#include "document_fixture.h"

#include "await.h"
#include "../services/store_fixture.h"
#include "kavlo_test.h"
#include "documents/core/document_error.h"
#include "documents/core/document_text.h"
#include "documents/core/shop_documents.h"
#include "documents/ui/document_actions.h"
#include "l10n/kavlo_localizations.h"
#include "shop/ui/invoice_export_service.h"
#include "shop/ui/record_payment_sheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace kavlo::documents;

// The DocumentError a task ended with; none when it succeeded.
template <class T>
QCoro::Task<std::optional<DocumentError>> errorOf(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (const DocumentError& e) {
        co_return std::optional<DocumentError>(e);
    }
    co_return std::optional<DocumentError>();
}

class DocumentActionsTest : public kavlo_test::StoreTest {
protected:
    DocumentOutlets outlets() { return DocumentOutlets::of(kavlo_test::moduleServices(context)); }
};

TEST_F(DocumentActionsTest, PrintingHandsTheBytesUnchangedToTheJobDocument) {
    const QByteArray pdf("%PDF-1.4 any bytes \x00\x01", 22);
    std::optional<bool> printed = kavlo_test::await(DocumentActions::printPdf(outlets(), pdf));
    EXPECT_EQ(printed, std::optional<bool>(true));
    ASSERT_EQ(printer().jobs.size(), 1);
    EXPECT_EQ(printer().jobs[0].name, QStringLiteral("Document"));
    EXPECT_EQ(printer().jobs[0].pdf, pdf);
    printer().outcome = PrintOutcome::cancelled;
    EXPECT_EQ(kavlo_test::await(DocumentActions::printPdf(outlets(), pdf)), std::optional<bool>(false));
    printer().failing = true;
    const std::optional<std::optional<DocumentError>> e = kavlo_test::await(errorOf(DocumentActions::printPdf(outlets(), pdf)));
    ASSERT_TRUE(e && *e) << "a failed print was reported as done";
    EXPECT_EQ((*e)->code(), DocumentErrorCode::printFailed);
    EXPECT_EQ(DocumentActions::errorText(QStringLiteral("ar"), **e), KavloLocalizations::t(QStringLiteral("ar"), "doc_error_print"));
}

TEST_F(DocumentActionsTest, SavingWritesTheWholeFileInTheDocumentsFolder) {
    const QByteArray pdf = buildShopInvoicePdf(doc_test::inputs(QStringLiteral("fr")));
    const std::optional<QString> path = kavlo_test::await(DocumentActions::savePdfToFile(outlets(), pdf, QStringLiteral("Ali/../Reçu")));
    ASSERT_TRUE(path);
    const QFileInfo file(*path);
    EXPECT_EQ(file.absolutePath(), QFileInfo(context.platform.folders->documents()).absoluteFilePath());
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("invoice_Ali_Re_u_"))) << file.fileName().toStdString();
    QFile f(*path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), pdf);
    // Sharing hands that file and its subject to the share sheet.
    EXPECT_EQ(kavlo_test::await(DocumentActions::sharePdfFile(outlets(), *path, QStringLiteral("Reçu"))), std::optional<bool>(true));
    ASSERT_EQ(shareSheet().files.size(), 1);
    EXPECT_EQ(shareSheet().files[0], std::make_pair(*path, QStringLiteral("Reçu")));
}

TEST_F(DocumentActionsTest, AFileThatCannotLandIsAWriteFailureNamingIt) {
    // A folder standing where the file goes: the bytes cannot be put there, in the documents
    // folder (the share's save) or where the person chose (the save as).
    const QByteArray pdf("%PDF-1.4 any bytes");
    // A clock that stands still: the file's name holds its millisecond, which must be the one
    // the blocking folder was made for.
    DocumentOutlets o = outlets();
    o.clock = &clock;
    const QString folder = context.platform.folders->documents();
    const QString saved = savedPdfPath(folder, QStringLiteral("Reçu"), o.clock->now().msecs());
    const QString chosen = QDir(folder).filePath(QStringLiteral("chosen.pdf"));
    ASSERT_TRUE(QDir().mkpath(saved));
    ASSERT_TRUE(QDir().mkpath(chosen));
    fileDialogs().answers = {chosen};
    struct Case {
        const char* what;
        std::function<QCoro::Task<std::optional<DocumentError>>()> run;
        QString blocked;
    };
    const Case cases[] = {
        {"save", [&] { return errorOf(DocumentActions::savePdfToFile(o, pdf, QStringLiteral("Reçu"))); }, saved},
        {"save as", [&] { return errorOf(DocumentActions::savePdfAs(o, pdf, QStringLiteral("Reçu"), QStringLiteral("Save"))); }, chosen},
    };
    for (const Case& c : cases) {
        const std::optional<std::optional<DocumentError>> e = kavlo_test::await(c.run());
        ASSERT_TRUE(e && *e) << c.what << ": a failed write was reported as done";
        EXPECT_EQ((*e)->code(), DocumentErrorCode::writeFailed) << c.what;
        EXPECT_EQ((*e)->detail(), QFileInfo(c.blocked).fileName()) << c.what;
        EXPECT_TRUE(QFileInfo(c.blocked).isDir()) << c.what;
    }
    // Nothing half written is left beside them.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList()) << QDir(folder).entryList(QDir::Files).join(u' ').toStdString();
}

TEST_F(DocumentActionsTest, WhatsAppOpensTheFirstLinkTheSystemCanOpen) {
    // No WhatsApp, a browser: the first web link (with the phone).
    EXPECT_EQ(kavlo_test::await(DocumentActions::shareWhatsApp(outlets(), QStringLiteral("+222 36"), QStringLiteral("Bonjour"))),
              std::optional<bool>(true));
    ASSERT_EQ(urlLauncher().launched.size(), 1);
    EXPECT_EQ(urlLauncher().launched[0].toString(QUrl::FullyEncoded), QStringLiteral("https://wa.me/+22236?text=Bonjour"));
    // WhatsApp installed: the app with the phone.
    urlLauncher().launchableSchemes << QStringLiteral("whatsapp");
    kavlo_test::await(DocumentActions::shareWhatsApp(outlets(), QStringLiteral("+222 36"), QStringLiteral("Bonjour")));
    EXPECT_EQ(urlLauncher().launched.last().toString(QUrl::FullyEncoded), QStringLiteral("whatsapp://send?phone=+22236&text=Bonjour"));
    // Nothing can open a link: false, nothing launched.
    urlLauncher().launchableSchemes.clear();
    EXPECT_EQ(kavlo_test::await(DocumentActions::shareWhatsApp(outlets(), QString(), QStringLiteral("x"))), std::optional<bool>(false));
    EXPECT_EQ(urlLauncher().launched.size(), 2);
}

TEST_F(DocumentActionsTest, TheShopsExportBuildsPrintsSavesAndShares) {
    TextMap numbers;
    numbers.set(QStringLiteral("sedad"), QStringLiteral("4455"));
    PaymentNumbers::save(*context.books, numbers);
    kavlo::shop::DocumentInvoiceExport exporter(DocumentEnvironment{context.books.get(), &context.payeStamp, context.platform.folders->documents(),
                                                                    context.clock.get()},
                                                outlets());
    EXPECT_TRUE(exporter.available());
    const std::optional<QByteArray> pdf =
        kavlo_test::await(exporter.buildPdf(QStringLiteral("MRU"), doc_test::sale(), QStringLiteral("ar"), doc_test::shop()));
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(pdf->startsWith("%PDF-"));
    EXPECT_TRUE(kavlo_test::awaitDone(exporter.printPdf(*pdf)));
    ASSERT_EQ(printer().jobs.size(), 1);
    EXPECT_EQ(printer().jobs[0].pdf, *pdf);
    // A wrong record fails the build with its reason, on the awaiting side.
    Json bad = doc_test::sale();
    bad["items"][0] = 3;
    const auto e = kavlo_test::await(errorOf(exporter.buildPdf(QStringLiteral("MRU"), bad, QStringLiteral("fr"), doc_test::shop())));
    ASSERT_TRUE(e && *e) << "built";
    EXPECT_EQ((*e)->code(), DocumentErrorCode::badLine);
}

TEST_F(DocumentActionsTest, TheReceiptOutletsShareTextAndPrintThePage) {
    kavlo::shop::DocumentReceiptOutlets receiptOutlets(outlets());
    EXPECT_TRUE(kavlo_test::awaitDone(receiptOutlets.shareText(QStringLiteral("Reçu de paiement"))));
    EXPECT_EQ(shareSheet().texts, QStringList{QStringLiteral("Reçu de paiement")});
    kavlo::payments::PaymentReceipt receipt;
    receipt.currency = QStringLiteral("MRU");
    receipt.language = QStringLiteral("ar");
    receipt.amount = 40;
    receipt.partyName = QStringLiteral("علي");
    PaymentReceiptPdf builder;
    const std::optional<QByteArray> page = kavlo_test::await(builder.build(receipt));
    ASSERT_TRUE(page);
    EXPECT_TRUE(kavlo_test::awaitDone(receiptOutlets.printPdf(*page)));
    ASSERT_EQ(printer().jobs.size(), 1);
    EXPECT_EQ(printer().jobs[0].name, QStringLiteral("Document"));
}

}  // namespace
