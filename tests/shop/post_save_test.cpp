// The dialog after a new sale is saved: print and export through the document service, any number
// of times, with failures that keep it open and change nothing.

#include "shop/ui/invoice_export_service.h"
#include "shop/ui/post_save_actions.h"

#include "await.h"
#include "kit_window.h"
#include "log_capture.h"
#include "wait.h"
#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_snack.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using kavlo::shop::InvoiceExportService;
using kavlo::shop::PostSaveActionsView;

// Writes down every step; fails the step it is told to.
class RecordingExport final : public InvoiceExportService {
public:
    // What one call to buildPdf was given. Of the shop's details only the name is kept, which is
    // enough to tell the current shop from the one stored in the sale.
    struct Built {
        QString currency;
        Json sale;
        QString language;
        QString shopName;
    };
    // The call is recorded first and the size then numbers the bytes, so the first PDF is "%PDF-1"
    // and the second "%PDF-2"; a test can tell which build was printed. A step told to fail throws
    // before it records anything, here as in the steps below.
    QCoro::Task<QByteArray> buildPdf(QString currency, Json sale, QString language, TextMap shopInfo) override {
        if (failBuild) throw std::runtime_error("no pdf");
        built.push_back({currency, sale, language, shopInfo.valueOr(QStringLiteral("name"))});
        co_return QByteArray("%PDF-") + QByteArray::number(int(built.size()));
    }
    QCoro::Task<> printPdf(QByteArray pdf) override {
        if (failPrint) throw std::runtime_error("no printer");
        printed.append(pdf);
        co_return;
    }
    // Writes no file. The path is made from the name, "Ali" giving "/docs/Ali.pdf", so a test can
    // follow it into the share step.
    QCoro::Task<QString> savePdfToFile(QByteArray pdf, QString name) override {
        if (failSave) throw std::runtime_error("disk full");
        saved.append({pdf, name});
        co_return QStringLiteral("/docs/") + name + QStringLiteral(".pdf");
    }
    QCoro::Task<> sharePdfFile(QString path, QString text) override {
        shared.append({path, text});
        co_return;
    }
    std::vector<Built> built;
    QList<QByteArray> printed;
    QList<QPair<QByteArray, QString>> saved;
    QList<QPair<QString, QString>> shared;
    bool failBuild = false, failPrint = false, failSave = false;
};

// Runs each test once for each language code given at the end; expected texts are looked up with
// the same code.
class PostSaveTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        lang = QString::fromLatin1(GetParam());
        window = kavlo_test::shownKitWindow(lang, {1000, 700});
        // Differs on purpose from the shop's name inside kSale, "(then)" against "(now)", so a
        // document shows which of the two was used.
        shop.set(QStringLiteral("name"), QStringLiteral("Boutique Nour (now)"));
    }
    void TearDown() override {
        window.reset();
        kavlo_test::resetKitSettings();
    }
    PostSaveActionsView::Inputs inputs(Json sale) { return {lang, QStringLiteral("MRU"), std::move(sale), shop}; }
    QString snackText() const {
        KavloSnackBar* bar = currentAppSnack(window.get());
        return bar ? bar->snack().text : QString();
    }

    QString lang;
    TextMap shop;
    RecordingExport exporter;
    std::unique_ptr<QWidget> window;
};

const Json kSale = Json::parse(R"j({"id":"s1","invoiceName":"Ali","invoiceSerial":12,"total":50.0,
                                    "shop":{"name":"Boutique Nour (then)"}})j");

TEST_P(PostSaveTest, PrintingTwiceBuildsTwiceWithTheCurrentShopAndLeavesTheSale) {
    PostSaveActionsView view(inputs(kSale), exporter, window.get());
    view.show();
    EXPECT_TRUE(kavlo_test::awaitDone(view.print()));
    EXPECT_TRUE(kavlo_test::awaitDone(view.print()));
    ASSERT_EQ(exporter.built.size(), 2u);
    for (const auto& b : exporter.built) {
        EXPECT_EQ(b.currency, QStringLiteral("MRU"));
        EXPECT_EQ(b.language, lang);
        // The sale goes in unchanged both times, still with its old shop inside; the current shop
        // is passed beside it.
        EXPECT_EQ(b.sale, kSale);
        EXPECT_EQ(b.shopName, QStringLiteral("Boutique Nour (now)"));
    }
    // Each print builds its own document: the second one prints the second build, not the first
    // kept from before.
    EXPECT_EQ(exporter.printed, (QList<QByteArray>{"%PDF-1", "%PDF-2"}));
    EXPECT_TRUE(exporter.saved.isEmpty());
}

TEST_P(PostSaveTest, ExportSavesUnderTheInvoiceNameAndSharesTheFile) {
    struct Case {
        const char* name;
        Json sale;
        QString fileName;
    };
    // The file takes the invoice's name only when that is a string with something other than
    // spaces in it. A missing name, a blank one and the number 7 all end as "invoice".
    const Case cases[] = {
        {"named", kSale, QStringLiteral("Ali")},
        {"unnamed", Json::parse(R"({"id":"s2","total":5})"), QStringLiteral("invoice")},
        {"blank name", Json::parse(R"({"invoiceName":"  "})"), QStringLiteral("invoice")},
        {"name stored as a number", Json::parse(R"({"invoiceName":7})"), QStringLiteral("invoice")},
    };
    for (const Case& c : cases) {
        // The exporter serves all cases, so its lists are emptied to let each one count from zero.
        exporter.saved.clear();
        exporter.shared.clear();
        PostSaveActionsView view(inputs(c.sale), exporter, window.get());
        EXPECT_TRUE(kavlo_test::awaitDone(view.exportPdf())) << c.name;
        ASSERT_EQ(exporter.saved.size(), 1) << c.name;
        EXPECT_EQ(exporter.saved[0].second, c.fileName) << c.name;
        ASSERT_EQ(exporter.shared.size(), 1) << c.name;
        EXPECT_EQ(exporter.shared[0].first, QStringLiteral("/docs/") + c.fileName + QStringLiteral(".pdf")) << c.name;
        // The text that goes with the file is the bare name, without folder or extension.
        EXPECT_EQ(exporter.shared[0].second, c.fileName) << c.name;
    }
}

TEST_P(PostSaveTest, FailuresAreShownAndKeepTheDialogOpen) {
    bool closed = false;
    struct Failure {
        const char* name;
        std::function<void(RecordingExport&)> set;
        // What still gets through when one step fails, since both buttons are pressed in each
        // round.
        bool printed, shared;
    };
    // Both actions start by building, so a failed build stops both. A failed print leaves the
    // export to share its file, and a failed save leaves the print.
    const std::vector<Failure> failures{
        {"building", [](RecordingExport& e) { e.failBuild = true; }, false, false},
        {"printing", [](RecordingExport& e) { e.failPrint = true; }, false, true},
        {"saving", [](RecordingExport& e) { e.failSave = true; }, true, false},
    };
    kavlo_test::whenPageEntered(window.get(), [&](KavloModalHost* host) {
        auto* view = host->findChild<PostSaveActionsView*>();
        ASSERT_NE(view, nullptr);
        for (const Failure& f : failures) {
            // Assigned into the same object, because the open dialog works with a reference to it.
            // This clears the lists and the flag of the round before.
            exporter = RecordingExport();
            f.set(exporter);
            QTest::mouseClick(view->printButton(), Qt::LeftButton);
            QTest::mouseClick(view->exportButton(), Qt::LeftButton);
            kavlo_test::settle();
            EXPECT_TRUE(view->isVisible()) << f.name;
            EXPECT_EQ(exporter.printed.size(), f.printed ? 1 : 0) << f.name;
            EXPECT_EQ(exporter.shared.size(), f.shared ? 1 : 0) << f.name;
            // The failure is worded in the dialog's language, never a silent stop.
            EXPECT_EQ(snackText(), KavloLocalizations::t(lang, "doc_error_write", {{"field", QString()}})) << f.name;
        }
        // Three rounds of failures have not ended the dialog's task; only the button below does.
        EXPECT_FALSE(closed);
        QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    });
    // Kept in a variable because the coroutine reads the captures after it has been suspended.
    const auto task = [&]() -> QCoro::Task<> {
        co_await kavlo::shop::showPostSaveActions(window.get(), exporter, inputs(kSale));
        closed = true;
    };
    EXPECT_TRUE(kavlo_test::awaitDone(task()));
    EXPECT_TRUE(closed);
    // The view may be destroyed a little after the task has ended, so its removal is waited for.
    EXPECT_TRUE(kavlo_test::waitUntil([&] { return window->findChild<PostSaveActionsView*>() == nullptr; }));
}

TEST_P(PostSaveTest, TitledInvoiceSaved) {
    kavlo_test::whenPageEntered(window.get(), [&](KavloModalHost* host) {
        auto* dialog = host->findChild<KavloDialog*>();
        ASSERT_NE(dialog, nullptr);
        QStringList texts;
        // Any label in the dialog may carry the title, so the test does not depend on where it is
        // placed.
        for (QLabel* l : dialog->findChildren<QLabel*>()) texts << l->text();
        EXPECT_TRUE(texts.contains(KavloLocalizations::t(lang, "invoice_saved"))) << texts.join(u'|').toStdString();
        closeKavloModal(dialog);
    });
    EXPECT_TRUE(kavlo_test::awaitDone(kavlo::shop::showPostSaveActions(window.get(), exporter, inputs(kSale))));
    // Opening and closing the dialog makes no document; that waits for a button.
    EXPECT_TRUE(exporter.built.empty());
}

// Without the document layer the entries are not offered as if they worked: greyed, with the line
// saying they are still to come; with a service they are live and nothing is said.
// A build that cannot make documents: every step fails.
class NoDocuments final : public InvoiceExportService {
public:
    bool available() const override { return false; }
    QCoro::Task<QByteArray> buildPdf(QString, Json, QString, TextMap) override {
        throw std::runtime_error("no documents here");
        // Not reached, but a co_return anywhere in the body makes the function a coroutine. The
        // exception is then kept in the task and comes out where the task is awaited, not at the
        // call. The other steps here do the same.
        co_return QByteArray();
    }
    QCoro::Task<> printPdf(QByteArray) override {
        throw std::runtime_error("no documents here");
        co_return;
    }
    QCoro::Task<QString> savePdfToFile(QByteArray, QString) override {
        throw std::runtime_error("no documents here");
        co_return QString();
    }
    QCoro::Task<> sharePdfFile(QString, QString) override {
        throw std::runtime_error("no documents here");
        co_return;
    }
};

TEST_P(PostSaveTest, EntriesAreOfferedOnlyWhenTheServiceIsAvailable) {
    NoDocuments none;
    struct Case {
        const char* name;
        InvoiceExportService* service;
        bool live;
    };
    // The unavailable case has to come first: exporter.printed is not emptied between the two, so
    // its expected count of 0 would fail after the available case had printed.
    for (const Case& c : {Case{"unavailable", &none, false}, Case{"available", &exporter, true}}) {
        PostSaveActionsView view(inputs(kSale), *c.service, window.get());
        view.show();
        EXPECT_EQ(view.printButton()->isEnabled(), c.live) << c.name;
        EXPECT_EQ(view.exportButton()->isEnabled(), c.live) << c.name;
        auto* note = view.findChild<QLabel*>(QStringLiteral("postSaveUnavailable"));
        EXPECT_EQ(note != nullptr, !c.live) << c.name;
        if (note) EXPECT_EQ(note->text(), KavloLocalizations::t(lang, "coming_soon"));
        // Qt does not deliver a click to a disabled button, so the greyed entry starts nothing,
        // while the live one prints once.
        QTest::mouseClick(view.printButton(), Qt::LeftButton);
        kavlo_test::settle();
        EXPECT_EQ(exporter.printed.size(), c.live ? 1 : 0) << c.name;
    }
}

// Arabic covers right to left, French left to right.
INSTANTIATE_TEST_SUITE_P(Languages, PostSaveTest, ::testing::Values("ar", "fr"));

}  // namespace
