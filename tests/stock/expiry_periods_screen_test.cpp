// The expiry report and its period editor when the stored periods cannot be read: the report says
// its periods are not the stored ones and still lists the lots by the default periods, the editor
// does not open on the defaults (a save would replace what the store holds) and says why, and
// the stored periods themselves are read by load() as the defaults.

#include "lot_fixture.h"
#include "await.h"
#include "books/books.h"
#include "kit_window.h"
#include "l10n/kavlo_localizations.h"
#include "log_capture.h"
#include "stock/core/stock_expiry.h"
#include "stock/core/stock_ledger.h"
#include "stock/ui/stock_screens.h"
#include "ui/error_view.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_table.h"
#include "wait.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavlo_test;
using kavlo::stock::ExpiryAlerts;

namespace {

class ExpiryPeriodsScreenTest : public StockTest {
protected:
    void SetUp() override {
        db().setString(kavlo::books::keys::inventory.name(), R"([{"name":"Milk","quantity":5,"sold":0,"trackExpiry":true}])");
        db().setString(kavlo::books::keys::expiryAlerts.name(), R"({"days":"45,15"})");
        storeLots({{"a", "Milk", 5, 0, 2.0, "2024-03-01T09:05:00", day(40)}});
        window = shownKitWindow(QStringLiteral("fr"), {1100, 800});
        kavlo::stock::StockScreens::Inputs in;
        in.books = context.books.get();
        in.lots = &lots;
        in.ledger = &ledger;
        in.products = [this]() -> const std::vector<Json>& { return products; };
        in.language = QStringLiteral("fr");
        in.currency = QStringLiteral("MRU");
        in.clock = &clock;
        screens = new kavlo::stock::StockScreens(std::move(in), window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(screens);
        products = context.books->list(kavlo::books::keys::inventory).list().rows.view();
        settle();
    }
    void TearDown() override { window.reset(); }
    // The store's files can no longer be opened: every read fails.
    void breakTheStore() {
        LocalDb::Environment broken = LocalDb::Environment::of(context, &clock);
        broken.supportDir = tempDir.path() + QStringLiteral("/missing/folder");
        context.store.setUp(broken);
    }
    QStringList stages() const {
        QStringList out;
        QAbstractItemModel* model = screens->expiryTable()->model();
        for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, 0).data().toString();
        return out;
    }
    static QString fr(const char* key) { return KavloLocalizations::t(QStringLiteral("fr"), key); }
    static QString within(const char* days) {
        return KavloLocalizations::t(QStringLiteral("fr"), "expiry_within_section", {{"days", QString::fromLatin1(days)}});
    }

    kavlo::stock::StockLedger ledger{*context.books, *context.actor};
    std::vector<Json> products;
    std::unique_ptr<QWidget> window;
    kavlo::stock::StockScreens* screens = nullptr;
};

TEST_F(ExpiryPeriodsScreenTest, AFailedReadOfThePeriodsIsToldAndTheEditorDoesNotOpenOnTheDefaults) {
    screens->showPage(2);
    auto* error = screens->findChild<ErrorView*>(QStringLiteral("expiryPeriodsError"));
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->isVisibleTo(screens));
    EXPECT_EQ(stages(), QStringList{within("45")});

    breakTheStore();
    const QStringList logged = kavlo_test::logged([&] { screens->showPage(2); });
    EXPECT_FALSE(logged.isEmpty());
    EXPECT_TRUE(error->isVisibleTo(screens));
    EXPECT_EQ(error->message(), fr("expiry_periods_read_failed"));
    // The lots are still listed, by the default periods.
    EXPECT_EQ(stages(), QStringList{within("60")});
    EXPECT_EQ(ExpiryAlerts::load(*context.books), ExpiryAlerts::defaults());
    EXPECT_ANY_THROW(ExpiryAlerts::read(*context.books));

    kavlo_test::logged([&] {
        QWidget* edit = screens->findChild<QWidget*>(QStringLiteral("expiryPeriods"));
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        KavloSnackBar* snack = nullptr;
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return (snack = currentAppSnack(window.get())) != nullptr; }));
        EXPECT_EQ(snack->snack().text, fr("expiry_periods_read_failed"));
        snack->dismiss();
    });
    kavlo_test::processEventsFor(std::chrono::milliseconds(300));
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("expiryPeriodsField")), nullptr) << "the editor stays closed";
}

}  // namespace
