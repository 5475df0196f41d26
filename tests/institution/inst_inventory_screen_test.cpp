// The institution's inventory as a user meets it, in Arabic and French: the figures with the buy side
// masked for a role that may not see costs, the rows' stock and expiry texts, the search, the
// trash, and the product sheet refusing bad input in the user's language with nothing stored.
// KAVLO_INST_SHOTS=<folder> saves pictures of the list and the sheet.

#include "institution/ui/inst_inventory_screen.h"
#include "institution/ui/inst_product_sheet.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "kit_window.h"
#include "l10n/kavlo_localizations.h"
#include "models/user_role.h"
#include "storage/local_store.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_modal.h"
#include "wait.h"
#include "widgets/stock_count_fields.h"

#include "../services/store_fixture.h"
#include "awaited.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace kavlo::institution;
namespace keys = kavlo::books::keys;

class InstInventoryScreenTest : public kavlo_test::StoreTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        lang = QString::fromLatin1(GetParam());
        // The fixture's day is 2024-03-05.
        put(keys::instProducts,
            R"([{"id":"M","docNo":"P-000001","name":"Milk","code":"611","unit":"L","buyPrice":10.0,"sellPrice":12.5,"qty":6.0,"minQty":0.0,"status":"active"},)"
            R"({"id":"R","docNo":"P-000002","name":"Rice","buyPrice":4.0,"sellPrice":5.0,"qty":5.0,"minQty":5.0,"status":"active"},)"
            R"({"id":"T","docNo":"P-000003","name":"Tea","buyPrice":2.0,"sellPrice":3.0,"qty":0.0,"status":"active"},)"
            R"({"id":"G","name":"Gone","buyPrice":1.0,"sellPrice":2.0,"qty":9.0,"status":"deleted"}])");
        put(keys::instExpiry, R"({"tracked":{"M":true},"lots":[{"id":"L1","productId":"M","qty":4.0,"consumed":0.0,"expiry":"2024-03-04","lotNo":"A1"}],"allocs":{}})");
        put(keys::instShelves, R"([{"id":"s1","name":"Front"}])");
        put(keys::instProductMeta, R"({"M":{"shelfId":"s1"}})");
        window = kavlo_test::shownKitWindow(lang, {1200, 800});
    }
    void TearDown() override { window.reset(); }

    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    std::string storedText(kavlo::books::StorageKey key) { return context.store.of(key).getString(key.name()).value_or("-"); }
    QString text(const char* key) const { return KavloLocalizations::t(lang, key); }
    // Typed as a person types (the count follows the typing, not a text set from elsewhere).
    static void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        field->del();
        QTest::keyClicks(field, text);
    }

    InstInventoryScreen* show(bool canSeeCost = true) {
        InstInventoryInputs in;
        in.books = context.books.get();
        in.clock = &clock;
        in.language = lang;
        in.currency = QStringLiteral("MRU");
        in.canSeeCost = canSeeCost;
        in.deleteActor = QStringLiteral("owner");
        auto* screen = new InstInventoryScreen(std::move(in), window.get());
        delete window->layout();
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(screen);
        EXPECT_TRUE(kavlo_test::waitUntil([screen] { return screen->loaded(); }));
        kavlo_test::settle();
        return screen;
    }
    static QStringList column(const InstInventoryScreen& screen, int c) {
        QStringList out;
        for (int r = 0; r < screen.model()->rowCount(); ++r) out << screen.model()->index(r, c).data().toString();
        return out;
    }
    void shot(QWidget* widget, const QString& name) {
        const QString folder = qEnvironmentVariable("KAVLO_INST_SHOTS");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        widget->grab().save(folder + u'/' + name + u'_' + lang + QStringLiteral(".png"));
    }

    QString lang;
    std::unique_ptr<QWidget> window;
};

TEST_P(InstInventoryScreenTest, FiguresRowsAndTheBuySideByRole) {
    InstInventoryScreen* owner = show();
    shot(window.get(), QStringLiteral("inventory"));
    EXPECT_EQ(owner->figureTexts(), (QStringList{"3", "100 MRU", "80 MRU", "20 MRU"}));
    EXPECT_EQ(column(*owner, InstInventoryModel::name), (QStringList{"Milk", "Rice", "Tea"}));
    EXPECT_EQ(column(*owner, InstInventoryModel::buy), (QStringList{"10 MRU", "4 MRU", "2 MRU"}));
    EXPECT_EQ(column(*owner, InstInventoryModel::shelf), (QStringList{"Front", "", ""}));
    EXPECT_EQ(column(*owner, InstInventoryModel::quantity),
              (QStringList{"6 L", "5\n" + text("low_stock"), "0\n" + text("out_of_stock")}));
    // The lot expired yesterday; 2 of the 6 have no date.
    EXPECT_EQ(column(*owner, InstInventoryModel::expiry)[0],
              text("expiry_date") + ": 2024-03-04 · " + text("expiry_expired") + " · " + text("expiry_unknown") + " (2)");
    EXPECT_EQ(column(*owner, InstInventoryModel::expiry).mid(1), (QStringList{"", ""}));

    InstInventoryScreen* employee = show(false);
    EXPECT_EQ(employee->figureTexts(), (QStringList{"3", "100 MRU", hiddenFigure(), hiddenFigure()}));
    EXPECT_EQ(column(*employee, InstInventoryModel::buy), (QStringList{hiddenFigure(), hiddenFigure(), hiddenFigure()}));

    owner->setQuery(QStringLiteral("p-000002"));
    EXPECT_EQ(column(*owner, InstInventoryModel::name), QStringList{"Rice"});
    owner->setQuery(QStringLiteral("gone"));
    EXPECT_EQ(owner->model()->rowCount(), 0);
}

TEST_P(InstInventoryScreenTest, ADeletedProductLeavesTheList) {
    InstInventoryScreen* screen = show();
    kavlo_test::whenPageEntered(window.get(), [](KavloModalHost* host) { closeKavloModal(host->findChild<KavloDialog*>(), true); });
    ASSERT_TRUE(kavlo_test::awaitDone(screen->deleteProduct(QStringLiteral("R"))));
    ASSERT_TRUE(kavlo_test::waitUntil([screen] { return screen->model()->rowCount() == 2; }));
    EXPECT_EQ(column(*screen, InstInventoryModel::name), (QStringList{"Milk", "Tea"}));
    EXPECT_EQ(screen->figureTexts()[0], "2");
    EXPECT_NE(storedText(keys::instProducts).find(R"("deletedBy":"owner")"), std::string::npos);
}

TEST_P(InstInventoryScreenTest, TheSheetRefusesBadInputInTheUsersLanguageAndStoresNothing) {
    const std::string before = storedText(keys::instProducts) + storedText(keys::instExpiry) + storedText(keys::instProductMeta);
    struct Case {
        const char* quantity;
        const char* carton;  // null: loose pieces
        const char* expected;
    };
    const std::vector<Case> cases{
        {"-1", nullptr, "stock_count_error"},   {"1e999", nullptr, "stock_count_error"}, {"12,5", nullptr, "stock_count_error"},
        {"3", "-1", "pack_factor_error"},       {"3", "1e999", "pack_factor_error"},     {"3", "12,5", "pack_factor_error"},
    };
    for (const Case& c : cases) {
        InstProductSheetInputs in;
        in.books = context.books.get();
        in.clock = &clock;
        in.language = lang;
        in.currency = QStringLiteral("MRU");
        InstProductSheet sheet(in);
        sheet.nameField()->setText(QStringLiteral("Sugar"));
        sheet.buyField()->setText(QStringLiteral("2"));
        sheet.sellField()->setText(QStringLiteral("3"));
        if (c.carton) {
            sheet.cartonChip()->setChecked(true);
            sheet.cartonSizeField()->setText(QString::fromLatin1(c.carton));
        }
        type(sheet.countFields()->looseField(), QString::fromLatin1(c.quantity));
        kavlo_test::settle();
        EXPECT_EQ(kavlo_test::await(sheet.save()), std::optional<bool>(false)) << c.quantity << " " << (c.carton ? c.carton : "");
        QString expected = text(c.expected);
        expected.replace(QStringLiteral("{unit}"), text("piece"));
        EXPECT_EQ(sheet.generalError(), expected) << c.quantity << " " << (c.carton ? c.carton : "");
    }
    EXPECT_EQ(storedText(keys::instProducts) + storedText(keys::instExpiry) + storedText(keys::instProductMeta), before);
}

TEST_P(InstInventoryScreenTest, TheSheetSavesAnEditWithItsAddedLot) {
    InstInventoryScreen* screen = show();
    bool saved = false;
    kavlo_test::whenPageEntered(window.get(), [&](KavloModalHost* host) {
        auto* sheet = host->findChild<InstProductSheet*>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->trackSwitch()->isChecked());
        shot(host->window(), QStringLiteral("product_sheet"));
        type(sheet->countFields()->looseField(), QStringLiteral("9"));
        kavlo_test::settle();
        // More stock on a tracked product wants its date first.
        EXPECT_EQ(kavlo_test::await(sheet->save()), std::optional<bool>(false));
        EXPECT_EQ(sheet->generalError(), text("expiry_required_error"));
        sheet->setAddedExpiry(QStringLiteral("2025-01-31"));
        sheet->lotNoField()->setText(QStringLiteral("B2"));
        saved = kavlo_test::await(sheet->save()).value_or(false);
    });
    ASSERT_TRUE(kavlo_test::awaitDone(screen->editProduct(QStringLiteral("M"))));
    EXPECT_TRUE(saved);
    EXPECT_NE(storedText(keys::instExpiry).find(R"("qty":3.0,"consumed":0.0,"expiry":"2025-01-31","lotNo":"B2")"), std::string::npos)
        << storedText(keys::instExpiry);
    ASSERT_TRUE(kavlo_test::waitUntil([screen] { return screen->figureTexts().value(1) == "137.50 MRU"; }));
    // The shelf stays as it was.
    EXPECT_EQ(storedText(keys::instProductMeta), R"({"M":{"shelfId":"s1"}})");
}

INSTANTIATE_TEST_SUITE_P(Languages, InstInventoryScreenTest, ::testing::Values("ar", "fr"));

}  // namespace
