// The new-sale dialog closed during a wait does nothing after it: a scanned code's lookup does not
// go on to clear the search and look again, nor open the add sheet; a sale being recorded is
// recorded all the same, its free line remembered and the opener told once, and no "saved" message
// follows. Each case runs with the dialog left open too, where the same steps do happen.

#include "cashdesk_fixture.h"
#include "cashdesk/ui/new_sale_dialog.h"
#include "kit_window.h"
#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_snack.h"
#include "wait.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavlo_test;

namespace {

// Holds what passes through it while `holding`, until released.
class Gate : public QObject {
    Q_OBJECT
public:
    QCoro::Task<> pass() {
        if (!holding) co_return;
        ++waiting;
        co_await qCoro(this, &Gate::released);
        --waiting;
    }
    void release() {
        holding = false;
        emit released();
    }
    bool holding = false;
    int waiting = 0;
signals:
    void released();
};

// The books' own source, with the product searches and the sales held at gates.
class GatedSource final : public cd::SellerDataSource {
public:
    explicit GatedSource(cd::SellerDataSource& books) : books_(books) {}
    QString dbName() const override { return books_.dbName(); }
    QCoro::Task<cd::SellerBrand> brand() override { return books_.brand(); }
    QCoro::Task<std::vector<cd::SellerProduct>> searchProducts(QString query) override {
        ++searches;
        co_await searchGate.pass();
        std::vector<cd::SellerProduct> found = co_await books_.searchProducts(std::move(query));
        ++searchesAnswered;
        co_return found;
    }
    QCoro::Task<std::vector<cd::SellerCustomerLite>> customers() override { return books_.customers(); }
    QCoro::Task<double> oldCreditFor(QString name, QString phone) override { return books_.oldCreditFor(name, phone); }
    QCoro::Task<std::vector<cd::SellerInvoiceLite>> recentSellerInvoices(QString sellerId) override {
        return books_.recentSellerInvoices(sellerId);
    }
    QCoro::Task<cd::SellerDayTotals> totalsForSeller(QString sellerId, QDateTime since) override {
        return books_.totalsForSeller(sellerId, since);
    }
    QCoro::Task<kavlo::Result<void, cd::SaleRefusal>> recordSale(cd::SaleRequest sale) override {
        co_await saleGate.pass();
        co_return co_await books_.recordSale(std::move(sale));
    }
    QCoro::Task<kavlo::Result<void, cd::ReturnRefusal>> recordReturn(cd::ReturnRequest request) override {
        return books_.recordReturn(std::move(request));
    }

    Gate searchGate;
    Gate saleGate;
    int searches = 0;
    int searchesAnswered = 0;

private:
    cd::SellerDataSource& books_;
};

// Awaits a flow of the dialog: `stopped` says whether it ended because its dialog was gone.
template <typename T>
QCoro::Task<> follow(QCoro::Task<T> flow, std::optional<bool>* stopped) {
    try {
        co_await std::move(flow);
        *stopped = false;
    } catch (const kavlo::ObjectGone&) {
        *stopped = true;
    }
}

class NewSaleClosedTest : public CashDeskTest {
protected:
    void SetUp() override {
        CashDeskTest::SetUp();
        products(R"([{"id":"p1","name":"Tea","code":"6190001","quantity":10,"sold":0,"sellPrice":25}])");
        window = shownKitWindow(QStringLiteral("en"), {1000, 700});
        new QVBoxLayout(window.get());
    }
    void TearDown() override {
        window.reset();
        CashDeskTest::TearDown();
    }
    // A dialog of Sara's in the window, its first search answered.
    QPointer<cd::NewSaleDialog> openDialog() {
        cd::NewSaleInputs inputs;
        inputs.language = QStringLiteral("en");
        inputs.currency = QStringLiteral("MRU");
        inputs.sellerId = QStringLiteral("s1");
        inputs.sellerName = QStringLiteral("Sara");
        inputs.clock = &clock;
        inputs.books = context.books.get();
        inputs.onSaved = [this] { ++openerTold; };
        auto* dialog = new cd::NewSaleDialog(source, inputs, window.get());
        window->layout()->addWidget(dialog);
        EXPECT_TRUE(waitUntil([&] { return source.searchesAnswered == source.searches; }));
        return dialog;
    }
    QString snackText() const {
        KavloSnackBar* bar = currentAppSnack(window.get());
        return bar ? bar->snack().text : QString();
    }

    GatedSource source{desk};
    std::unique_ptr<QWidget> window;
    int openerTold = 0;
};

TEST_F(NewSaleClosedTest, AScanWhoseDialogClosedDuringTheLookupGoesNoFurther) {
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed during the lookup" : "left open");
        QPointer<cd::NewSaleDialog> dialog = openDialog();
        const int before = source.searches;
        source.searchGate.holding = true;
        std::optional<bool> stopped;
        follow(dialog->handleScannedCode(QStringLiteral("6190001")), &stopped);
        ASSERT_EQ(source.searchGate.waiting, 1);
        if (closed) delete dialog.data();
        source.searchGate.release();
        ASSERT_TRUE(waitUntil([&] { return stopped.has_value(); }));
        EXPECT_EQ(*stopped, closed);
        QTest::qWait(50);
        // Open, the lookup clears the search and looks again, then opens the product's add sheet.
        EXPECT_EQ(source.searches - before, closed ? 1 : 2);
        EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("addSheet")) != nullptr, !closed);
        delete dialog.data();  // its add sheet closes with it
        settle();
    }
}

TEST_F(NewSaleClosedTest, ASaleWhoseDialogClosedDuringTheRecordingIsRecordedAndToldOnce) {
    const QString saved = KavloLocalizations::t(QStringLiteral("en"), "cd_sale_saved");
    // Closed first: the message of the open case would still be on the window.
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed during the recording" : "left open");
        const std::size_t salesBefore = stored(bk::sales).size();
        openerTold = 0;
        QPointer<cd::NewSaleDialog> dialog = openDialog();
        dialog->appendFreeLine(Json::parse(closed ? R"({"name":"Delivery","price":50})" : R"({"name":"Wrapping","price":5})"));
        source.saleGate.holding = true;
        std::optional<bool> stopped;
        follow(dialog->save(), &stopped);
        ASSERT_EQ(source.saleGate.waiting, 1);
        if (closed) delete dialog.data();
        source.saleGate.release();
        ASSERT_TRUE(waitUntil([&] { return stopped.has_value(); }));
        EXPECT_EQ(*stopped, closed);
        // The sale is the books' either way, with what follows it (closed, the dialog's wait ended
        // at once and the recording runs on to its end).
        ASSERT_TRUE(waitUntil([&] { return openerTold > 0; }));
        settle();
        EXPECT_EQ(stored(bk::sales).size(), salesBefore + 1);
        EXPECT_EQ(openerTold, 1);
        bool remembered = false;
        for (const Json& item : stored(bk::freeItems)) remembered |= item["name"] == (closed ? "Delivery" : "Wrapping");
        EXPECT_TRUE(remembered);
        // What the dialog itself does after the wait: only while it is open.
        EXPECT_EQ(snackText() == saved, !closed) << snackText().toStdString();
        delete dialog.data();
        settle();
    }
}

}  // namespace

#include "new_sale_closed_test.moc"
