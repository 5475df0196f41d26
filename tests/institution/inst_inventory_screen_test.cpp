// The institution's inventory as a user meets it, in Arabic and French: the figures with the buy side
// masked for a role that may not see costs, the rows' stock and expiry texts, the search, the
// trash, the product sheet refusing bad input in the user's language with nothing stored, and the
// catalogues: the bar filtering the list, the open catalogue's header, existing products picked
// into it (shown to the picker with their stock and code) and taken out of it, and a catalogue
// made, renamed and deleted. KAVLO_INST_SHOTS=<folder> saves pictures of the list and the sheet.

#include "institution/ui/inst_inventory_screen.h"
#include "institution/ui/inst_product_sheet.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "kit_window.h"
#include "l10n/kavlo_localizations.h"
#include "models/user_role.h"
#include "storage/local_store.h"
#include "stock/ui/catalog_controls.h"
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
namespace stock = kavlo::stock;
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

// A list longer than a screenful comes first as its first rows, then whole: once loaded every
// product shows in name order with the whole list's figures, the search reaches the last of them,
// and a delete's reading again ends whole too.
TEST_P(InstInventoryScreenTest, ALongListEndsWhole) {
    std::string rows = "[";
    for (int i = 0; i < 250; ++i) {
        if (i) rows += ',';
        // Stored in reverse of their names' order.
        const std::string n = QStringLiteral("%1").arg(249 - i, 3, 10, QLatin1Char('0')).toStdString();
        rows += R"({"id":"p)" + n + R"(","name":"item )" + n + R"(","buyPrice":1.0,"sellPrice":2.0,"qty":1.0,"status":"active"})";
    }
    put(keys::instProducts, rows + "]");
    InstInventoryScreen* screen = show();
    ASSERT_EQ(screen->model()->rowCount(), 250);
    EXPECT_EQ(screen->figureTexts()[0], "250");
    const QStringList names = column(*screen, InstInventoryModel::name);
    EXPECT_EQ(names.first(), "item 000");
    EXPECT_EQ(names.last(), "item 249");
    screen->setQuery(QStringLiteral("item 248"));
    EXPECT_EQ(column(*screen, InstInventoryModel::name), QStringList{"item 248"});

    // Read again after a delete with a search typed: the whole list is shown with its search's
    // texts already made, so the search never reads every map on the window.
    screen->setQuery(QStringLiteral("item 248"));
    std::vector<bool> indexedWhenShown;
    QObject::connect(screen->model(), &QAbstractItemModel::modelReset, screen, [&] {
        if (wholeInventory(screen->view())) indexedWhenShown.push_back(screen->view().search.size() == screen->view().maps.size());
    });
    kavlo_test::whenPageEntered(window.get(), [](KavloModalHost* host) { closeKavloModal(host->findChild<KavloDialog*>(), true); });
    ASSERT_TRUE(kavlo_test::awaitDone(screen->deleteProduct(QStringLiteral("p000"))));
    InventoryView unindexed = screen->view();
    unindexed.search.clear();  // the same search over the maps themselves
    EXPECT_EQ(screen->model()->rowCount(), int(filterInventory(unindexed, QStringLiteral("*"), {}, QStringLiteral("item 248")).size()));
    EXPECT_TRUE(column(*screen, InstInventoryModel::name).contains("item 248"));
    ASSERT_FALSE(indexedWhenShown.empty());
    EXPECT_EQ(indexedWhenShown, std::vector<bool>(indexedWhenShown.size(), true));
    screen->setQuery({});
    EXPECT_EQ(screen->model()->rowCount(), 249);
    EXPECT_EQ(column(*screen, InstInventoryModel::name).first(), "item 001");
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

// Drinks holds Rice; the deleted "Old" still stands in Tea's entry and counts nowhere.
class InstCataloguesTest : public InstInventoryScreenTest {
protected:
    void SetUp() override {
        InstInventoryScreenTest::SetUp();
        put(keys::instCatalogs, R"([{"id":"c1","name":"Drinks","createdAt":"2024-01-01T00:00:00.000"},)"
                                R"({"id":"c2","name":"Old","status":"deleted","createdAt":"2024-01-01T00:00:00.000"}])");
        put(keys::instProductMeta, R"({"M":{"shelfId":"s1"},"R":{"catalogs":["c1"]},"T":{"catalogs":["c2"]}})");
    }
    stock::CatalogFilterBar* bar() const { return window->findChild<stock::CatalogFilterBar*>(QStringLiteral("instInventoryCatalogBar")); }
    // The open catalogue's header as shown now (one replaced goes at the next turn of the loop).
    stock::CatalogHeader* header() const {
        kavlo_test::settle();
        return window->findChild<stock::CatalogHeader*>(QStringLiteral("instInventoryCatalogHeader"));
    }
    // The dialog's widget of that type once it is on screen.
    template <typename W>
    W* dialogPart() const {
        W* found = nullptr;
        kavlo_test::waitUntil([&] {
            for (W* w : window->findChildren<W*>())
                if (w->isVisible()) found = w;
            return found != nullptr;
        });
        return found;
    }
    Json storedMeta() { return *json::parse(storedText(keys::instProductMeta)); }
};

TEST_P(InstCataloguesTest, TheBarFiltersTheListAndCountsOnlyLiveCatalogues) {
    InstInventoryScreen* screen = show();
    ASSERT_NE(bar(), nullptr);
    QStringList entries;
    for (const stock::CatalogFilterEntry& e : bar()->entries()) entries << e.value + u'=' + (e.count ? QString::number(*e.count) : QStringLiteral("-"));
    // Milk and Tea (whose only catalogue is deleted) are general items.
    EXPECT_EQ(entries, (QStringList{"*=3", "-=2", "c1=1", QString::fromLatin1(stock::kNewCatalogEntry) + "=-"}));
    EXPECT_EQ(header(), nullptr);

    struct Case {
        const char* filter;
        QStringList names;
    };
    for (const Case& c : {Case{"c1", {"Rice"}}, Case{"-", {"Milk", "Tea"}}, Case{"*", {"Milk", "Rice", "Tea"}}}) {
        bar()->choose(QString::fromLatin1(c.filter));
        EXPECT_EQ(screen->catalogFilter(), QString::fromLatin1(c.filter));
        EXPECT_EQ(column(*screen, InstInventoryModel::name), c.names) << c.filter;
        // Only a catalogue has its header, with the number of its members.
        EXPECT_EQ(header() != nullptr, QLatin1String(c.filter) == QLatin1String("c1")) << c.filter;
    }
    bar()->choose(QStringLiteral("c1"));
    ASSERT_NE(header(), nullptr);
    EXPECT_EQ(header()->nameText(), "Drinks");
    EXPECT_TRUE(header()->countText().startsWith(u'1')) << header()->countText().toStdString();
    // The search runs inside the open catalogue.
    screen->setQuery(QStringLiteral("milk"));
    EXPECT_EQ(screen->model()->rowCount(), 0);
}

TEST_P(InstCataloguesTest, ExistingProductsArePickedWithTheirStockAndCodeAndTakenOutAgain) {
    // A "sold" left in a stored product must not lower what the picker says is in stock.
    put(keys::instProducts,
        R"([{"id":"M","docNo":"P-000001","name":"Milk","code":"611","unit":"L","buyPrice":10.0,"sellPrice":12.5,"qty":6.0,"sold":2.0,"status":"active"},)"
        R"({"id":"R","docNo":"P-000002","name":"Rice","buyPrice":4.0,"sellPrice":5.0,"qty":5.0,"minQty":5.0,"status":"active"},)"
        R"({"id":"T","docNo":"P-000003","name":"Tea","buyPrice":2.0,"sellPrice":3.0,"qty":0.0,"status":"active"}])");
    InstInventoryScreen* screen = show();
    screen->setCatalogFilter(QStringLiteral("c1"));
    QCoro::Task<> adding = screen->addIntoCatalog();
    QWidget* existing = nullptr;
    ASSERT_TRUE(kavlo_test::waitUntil([&] {
        existing = window->findChild<QWidget*>(QStringLiteral("catalogChoice:existing"));
        return existing && existing->isVisible();
    }));
    QTest::mouseClick(existing, Qt::LeftButton, {}, QPoint(10, 10));
    auto* picker = dialogPart<stock::CatalogItemPicker>();
    ASSERT_NE(picker, nullptr);
    // Rice is in the catalogue already; the others come with their stock as the shop's picker reads it.
    ASSERT_EQ(picker->shownRows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(picker->rowName(0), "Milk");
    EXPECT_EQ(picker->rowDetail(0), text("remaining") + ": 6");
    EXPECT_EQ(picker->rowName(1), "Tea");
    EXPECT_EQ(picker->rowDetail(1), text("remaining") + ": 0");
    // The product's code is what the picker searches as a barcode.
    QTest::keyClicks(picker->search(), QStringLiteral("611"));
    EXPECT_EQ(picker->shownRows(), std::vector<int>{0});
    picker->setTicked(0, true);
    QTest::mouseClick(picker->addButton(), Qt::LeftButton);
    ASSERT_TRUE(kavlo_test::awaitDone(std::move(adding)));

    // Milk joins, its shelf kept; the list and the header follow.
    EXPECT_EQ(storedMeta()["M"], (Json{{"shelfId", "s1"}, {"catalogs", Json::array({"c1"})}}));
    EXPECT_EQ(column(*screen, InstInventoryModel::name), (QStringList{"Milk", "Rice"}));
    ASSERT_NE(header(), nullptr);
    EXPECT_TRUE(header()->countText().startsWith(u'2')) << header()->countText().toStdString();

    // Rice leaves its only catalogue: its entry goes with the key; Tea's deleted id stays untouched.
    ASSERT_TRUE(kavlo_test::awaitDone(screen->removeFromCatalog(QStringLiteral("R"))));
    const Json meta = storedMeta();
    EXPECT_FALSE(meta.contains("R")) << meta.dump();
    EXPECT_EQ(meta["T"], (Json{{"catalogs", Json::array({"c2"})}}));
    EXPECT_EQ(column(*screen, InstInventoryModel::name), QStringList{"Milk"});
}

TEST_P(InstCataloguesTest, ACatalogueIsMadeRenamedAndDeletedWithItsMembersKept) {
    InstInventoryScreen* screen = show();
    // A name a live catalogue holds, in other letters and blanks, is refused in the dialog.
    QCoro::Task<> making = screen->newCatalog();
    auto* form = dialogPart<stock::CatalogNameForm>();
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(form->edit(), QStringLiteral("  drinks "));
    EXPECT_FALSE(form->submit().has_value());
    EXPECT_EQ(form->errorText(), text("cat_exists"));
    // The deleted catalogue's name is free again; the new catalogue opens at once.
    form->edit()->clear();
    QTest::keyClicks(form->edit(), QStringLiteral("Old"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(kavlo_test::awaitDone(std::move(making)));
    ASSERT_NE(header(), nullptr);
    EXPECT_EQ(header()->nameText(), "Old");
    const QString made = screen->catalogFilter();
    EXPECT_FALSE(made == QLatin1String("*") || made == QLatin1String("c2")) << made.toStdString();
    EXPECT_EQ(screen->model()->rowCount(), 0);
    EXPECT_NE(storedText(keys::instCatalogs).find(R"("name":"Old")"), storedText(keys::instCatalogs).rfind(R"("name":"Old")"));

    // Drinks renamed to its own name in capitals is refused; then deleted while open.
    screen->setCatalogFilter(QStringLiteral("c1"));
    QCoro::Task<> renaming = screen->renameCatalog();
    form = dialogPart<stock::CatalogNameForm>();
    ASSERT_NE(form, nullptr);
    form->edit()->clear();
    QTest::keyClicks(form->edit(), QStringLiteral("DRINKS"));
    EXPECT_FALSE(form->submit().has_value());
    EXPECT_EQ(form->errorText(), text("cat_exists"));
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(kavlo_test::awaitDone(std::move(renaming)));
    EXPECT_EQ(header()->nameText(), "Drinks");

    kavlo_test::whenPageEntered(window.get(), [](KavloModalHost* host) { QTest::mouseClick(host->findChild<KavloButton*>(QStringLiteral("confirmOk")), Qt::LeftButton); });
    ASSERT_TRUE(kavlo_test::awaitDone(screen->deleteCatalog()));
    EXPECT_EQ(screen->catalogFilter(), "*");
    EXPECT_EQ(header(), nullptr);
    EXPECT_EQ(column(*screen, InstInventoryModel::name), (QStringList{"Milk", "Rice", "Tea"}));
    // Rice keeps the id, which no longer counts: it is a general item now.
    EXPECT_EQ(storedMeta()["R"], (Json{{"catalogs", Json::array({"c1"})}}));
    QStringList entries;
    for (const stock::CatalogFilterEntry& e : bar()->entries())
        if (e.value == QLatin1String("-")) entries << QString::number(e.count.value_or(-1));
    EXPECT_EQ(entries, QStringList{"3"});
}

INSTANTIATE_TEST_SUITE_P(Languages, InstCataloguesTest, ::testing::Values("ar", "fr"));

INSTANTIATE_TEST_SUITE_P(Languages, InstInventoryScreenTest, ::testing::Values("ar", "fr"));

}  // namespace
