// The product list and the purchases list as a user meets them: which money figures show to whom,
// the hide-prices choice kept on this device, the filters, an add through the barcode wedge, and a
// receipt pressed twice.

#include "inventory_fixture.h"
#include "inventory/core/inventory_view.h"
#include "inventory/core/purchase_share.h"
#include "inventory/ui/inventory_password_prompt.h"
#include "inventory/ui/inventory_screen.h"
#include "inventory/ui/product_sheet.h"
#include "inventory/ui/purchase_order_editor.h"
#include "inventory/ui/purchases_screen.h"
#include "models/user_role.h"
#include "stock/ui/stock_screens.h"
#include "stock/ui/catalog_controls.h"
#include "kit_window.h"
#include "l10n/kavlo_localizations.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/preferences.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_table.h"
#include "wait.h"

#include <QDir>
#include <QTimer>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavlo_test;
using namespace kavlo::inventory;
namespace keys = kavlo::books::keys;

namespace {

// Each test runs once per language given at the instantiation. The screen is built over the
// fixture's books, lots and preferences, so a second show() acts as a reopening on the same
// device.
class InventoryScreenTest : public InventoryTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        lang = QString::fromLatin1(GetParam());
        services.language = lang;
        // Tea has 10 - 2 = 8 left, exactly its reorder level. Rice has 20 left and a box of 12.
        // Gone is deleted, so it must stay out of rows, counts and sums.
        store(keys::inventory, R"([{"name":"Tea","docNo":"P-000001","quantity":10,"sold":2.0,"buyPrice":4,"sellPrice":6,"sellPrice3":7,"lowStockThreshold":8,"barcode":"111"},)"
                               R"({"name":"Rice","docNo":"P-000002","quantity":20,"sold":0,"buyPrice":10,"sellPrice":15,"packs":[{"name":"box","factor":12}]},)"
                               R"({"name":"Gone","quantity":5,"sold":0,"status":"deleted"}])");
        window = shownKitWindow(lang, {1100, 800});
    }
    // Destroys the window with its screens while the members their callbacks read still exist.
    // wedgeCode is declared after window and would otherwise be destroyed first.
    void TearDown() override { window.reset(); }

    InventoryScreen* show(bool canSeeCost = true) {
        InventoryScreenInputs in;
        in.language = lang;
        in.currency = QStringLiteral("MRU");
        in.canSeeCost = canSeeCost;
        // Looks the rows up at each call instead of handing over a copy, so the screen can see
        // what a test or a save stores later.
        in.products = [this]() -> const std::vector<Json>& { return context.books->list(keys::inventory).list().rows.view(); };
        in.lots = &lots;
        // Copies the services at the time of the call, with the language SetUp() gave them.
        in.services = [this] { return services; };
        in.preferences = context.platform.preferences.get();
        // Stands in for the barcode reader. It reads wedgeCode when the scan runs, so a test may
        // set the code after show(); left empty, it means nothing was scanned.
        in.scan = [this](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return wedgeCode; };
        auto* screen = new InventoryScreen(std::move(in), window.get());
        // A widget takes only one layout, so the old one has to go before a new one is installed.
        // Deleting a layout does not delete its widgets: an earlier screen stays a child of the
        // window until TearDown().
        delete window->layout();
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(screen);
        settle();
        return screen;
    }
    // Reads the displayed text from the top row down, so one comparison checks the values, their
    // order and the number of rows.
    static QStringList column(const InventoryScreen& screen, int c) {
        QStringList out;
        for (int r = 0; r < screen.model()->rowCount(); ++r) out << screen.model()->index(r, c).data().toString();
        return out;
    }
    QString text(const char* key) const { return KavloLocalizations::t(lang, key); }

    QString lang;
    std::unique_ptr<QWidget> window;
    std::optional<QString> wedgeCode;
};

TEST_P(InventoryScreenTest, PricesAreHiddenUntilTheDeviceChoosesOtherwise) {
    InventoryScreen* screen = show();
    // Nothing is stored for this choice yet, so hiding is the default.
    EXPECT_TRUE(screen->hidePrices());
    EXPECT_EQ(screen->cardTexts(), QStringList{"2"});  // no value cards; the deleted row is not counted
    EXPECT_EQ(column(*screen, ProductRowsModel::buy), (QStringList{"\u2014", "\u2014"}));
    // Tea's second sale price is left out as well while prices are hidden; only the first one
    // stays.
    EXPECT_EQ(column(*screen, ProductRowsModel::sell), (QStringList{"1: 6 MRU", "1: 15 MRU"}));
    screen->setHidePrices(false);
    EXPECT_EQ(context.platform.preferences->getBool(QStringLiteral("inv_hide_prices")), std::optional<bool>(false));
    // A new screen that shares nothing with the first except the preferences, so the choice can
    // only have come from there.
    InventoryScreen* again = show();
    EXPECT_FALSE(again->hidePrices());
    // At cost 8 x 4 + 20 x 10 = 232, at the first sale price 8 x 6 + 20 x 15 = 348. No lots are
    // stored, so the cost side uses the buy prices.
    EXPECT_EQ(again->cardTexts(), (QStringList{"2", "232 MRU", "348 MRU"}));
    EXPECT_EQ(column(*again, ProductRowsModel::buy), (QStringList{"4 MRU", "10 MRU"}));
    // The price stored as sellPrice3 is the one shown under number 2.
    EXPECT_EQ(column(*again, ProductRowsModel::sell), (QStringList{"1: 6 MRU  \u00B7  2: 7 MRU", "1: 15 MRU"}));
    // Rice's 20 split by its box of 12 into 1 box and 8 pieces. Tea has no packs and shows the
    // bare count.
    EXPECT_EQ(column(*again, ProductRowsModel::remaining), (QStringList{"8", "20 (1 box + 8 " + text("piece") + ")"}));
}

TEST_P(InventoryScreenTest, AnEmployeeSeesEveryCostMasked) {
    // Prices are switched on for the device, so the masks below can only come from canSeeCost
    // being false.
    context.platform.preferences->setBool(QStringLiteral("inv_hide_prices"), false);
    InventoryScreen* screen = show(false);
    // The value at sale prices stays readable; only the value at cost is masked.
    EXPECT_EQ(screen->cardTexts(), (QStringList{"2", hiddenFigure(), "348 MRU"}));
    EXPECT_EQ(column(*screen, ProductRowsModel::buy), (QStringList{hiddenFigure(), hiddenFigure()}));
}

// Only Rice has a lot, so Tea still counts at its buy price. Taking buy prices for both would give
// 232, as in the test without lots.
TEST_P(InventoryScreenTest, TheStockValueAtCostComesFromTheLots) {
    context.platform.preferences->setBool(QStringLiteral("inv_hide_prices"), false);
    storeLots({{"a", "Rice", 20, 5, 9.0}});  // 15 open at 9, whatever buyPrice x remaining says
    InventoryScreen* screen = show();
    EXPECT_EQ(screen->cardTexts()[1], "167 MRU");  // 8 x 4 + 15 x 9
}

TEST_P(InventoryScreenTest, SearchAndLowStockFilterTheRowsInStoredOrder) {
    InventoryScreen* screen = show();
    // Typed in lower case against the stored "P-000002": the search covers document numbers and
    // ignores case.
    screen->setQuery(QStringLiteral("p-000002"));
    EXPECT_EQ(column(*screen, ProductRowsModel::name), QStringList{"Rice"});
    // The exact name of a deleted product still finds nothing.
    screen->setQuery(QStringLiteral("gone"));
    EXPECT_EQ(screen->model()->rowCount(), 0);
    screen->setQuery({});
    InventoryFilter low;
    low.lowOnly = true;
    // Called directly on the stored list. The result holds positions in that list, not rows of the
    // table, so 0 is Tea.
    std::vector<std::size_t> rows = filteredProducts(context.books->list(keys::inventory).list().rows.view(), low);
    EXPECT_EQ(rows, std::vector<std::size_t>{0});  // Tea: 8 left at a reorder level of 8
}

TEST_P(InventoryScreenTest, AProductAddedThroughTheWedgeKeepsItsBarcode) {
    InventoryScreen* screen = show();
    wedgeCode = QStringLiteral("6111");
    // Registered before the scan starts, because the scan does not finish until the sheet it opens
    // has been dealt with.
    whenPageEntered(window.get(), [](KavloModalHost* host) {
        auto* sheet = host->findChild<ProductSheet*>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->barcodeField()->text(), "6111");
        sheet->nameField()->setText(QStringLiteral("Mint"));
        sheet->countField()->setText(QStringLiteral("3"));
        // A comma is accepted as the decimal sign and stored as the number 2.5.
        sheet->buyField()->setText(QStringLiteral("2,5"));
        sheet->sellField()->setText(QStringLiteral("4"));
        host->findChild<KavloButton*>(QStringLiteral("productSave"))->press();
    });
    ASSERT_TRUE(awaitDone(screen->scanBarcode()));
    const std::vector<Json> rows = products();
    // Three rows were stored, the deleted one included, so the new product is the fourth, at index
    // 3.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3]["barcode"], "6111");
    EXPECT_EQ(rows[3]["buyPrice"], 2.5);
    EXPECT_EQ(rows[3]["quantity"], 3);
}

TEST_P(InventoryScreenTest, AScannedBarcodeAlreadyInTheListIsSaidThenItsProductOpens) {
    InventoryScreen* screen = show();
    wedgeCode = QStringLiteral("111");  // Tea's
    QString said;
    QString opened;
    whenPageEntered(window.get(), [&](KavloModalHost* host) {
        auto* text = host->findChild<QLabel*>(QStringLiteral("inventoryDuplicateItem"));
        ASSERT_NE(text, nullptr);
        said = text->text();
        // Queued before OK is pressed, because the product's sheet opens only after this message
        // closes. It then waits up to 5 seconds for the sheet to be visible.
        QTimer::singleShot(0, window.get(), [&] {
            ProductSheet* sheet = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                sheet = window->findChild<ProductSheet*>();
                return sheet && sheet->isVisible();
            }, 5000));
            opened = sheet->nameField()->text();
            // The scan is still waiting on this sheet, so awaitDone() could not finish without the
            // close.
            closeKavloModal(sheet);
        });
        // Lets the scan go on from the message to the product's sheet.
        host->findChild<KavloButton*>(QStringLiteral("inventoryDuplicateOk"))->press();
    });
    ASSERT_TRUE(awaitDone(screen->scanBarcode()));
    EXPECT_EQ(said, text("duplicate_item"));
    EXPECT_EQ(opened, QStringLiteral("Tea"));
}

TEST_P(InventoryScreenTest, ADuplicateNameIsSaidUnderTheNameAndNothingIsStored) {
    InventoryScreen* screen = show();
    // A copy of all the stored lists as text, so a write to any of them would show in the
    // comparison at the end.
    const std::string before = everything();
    QString shown;
    whenPageEntered(window.get(), [&shown](KavloModalHost* host) {
        auto* sheet = host->findChild<ProductSheet*>();
        ASSERT_NE(sheet, nullptr);
        // Differs from the stored "Rice" by case and outer spaces, neither of which makes a new
        // name.
        sheet->nameField()->setText(QStringLiteral(" rice "));
        sheet->buyField()->setText(QStringLiteral("1"));
        sheet->sellField()->setText(QStringLiteral("2"));
        // save() is called directly instead of through the button so that its answer can be read:
        // false means refused, with the sheet still open.
        const std::optional<bool> saved = await(sheet->save());
        EXPECT_EQ(saved, std::optional<bool>(false));
        // Read before the sheet is closed, since the field belongs to it.
        shown = sheet->nameField()->errorText();
        closeKavloModal(sheet);
    });
    ASSERT_TRUE(awaitDone(screen->addProduct()));
    EXPECT_EQ(shown, text("duplicate_item"));
    EXPECT_EQ(everything(), before);
}

TEST_P(InventoryScreenTest, APickedPictureIsKeptInTheDocumentsFolderByItsNameOnly) {
    QTemporaryDir source;
    const QString photo = QDir(source.path()).filePath(QStringLiteral("holiday.PNG"));
    QImage(1200, 900, QImage::Format_RGB32).save(photo, "PNG");
    ScriptedFileDialogs dialogs;
    // The file dialog answers with this path without opening.
    dialogs.answers = {photo};
    const QString documents = context.platform.folders->documents();
    ProductSheetInputs in;
    in.language = lang;
    in.services = [this] { return services; };
    in.documentsDir = documents;
    in.pickPicture = [&] { return pickProductPicture(dialogs, *context.platform.folders, clock); };
    ProductSheet sheet(in);
    ASSERT_TRUE(awaitDone(sheet.pickPicture()));
    const QString file = sheet.imageFile();
    // The picked file's own name is dropped, and its extension ends up in lower case although the
    // source is ".PNG".
    EXPECT_TRUE(file.startsWith(QStringLiteral("product_img_")) && file.endsWith(QStringLiteral(".png"))) << file.toStdString();
    const QImage kept(QDir(documents).filePath(file));
    // Scaled to half in both directions, 1200 x 900 to 600 x 450, so the proportions stay 4:3.
    EXPECT_EQ(kept.size(), QSize(600, 450));
    sheet.nameField()->setText(QStringLiteral("Mint"));
    sheet.buyField()->setText(QStringLiteral("1"));
    sheet.sellField()->setText(QStringLiteral("2"));
    ASSERT_EQ(await(sheet.save()), std::optional<bool>(true));
    // The row holds the bare file name, which the device joins to its own documents folder.
    EXPECT_EQ(products().back()["imagePath"], file.toStdString());
    // A row from another device naming a path of its own shows no picture, and a save that did not
    // touch the picture keeps what is stored.
    Json foreign = products().back();
    foreign["imagePath"] = "/data/user/0/app/files/product_img_1.jpg";
    in.product = foreign;
    ProductSheet other(in);
    EXPECT_EQ(other.imageFile(), "");
    EXPECT_EQ(other.request().imageFile, "/data/user/0/app/files/product_img_1.jpg");
}

TEST_P(InventoryScreenTest, ACatalogueScopesTheRowsAndTheItemCountAndAProductLeavesIt) {
    store(keys::catalogs, R"([{"id":"c1","name":"Drinks","createdAt":"2024-01-01T00:00:00"},)"
                          R"({"id":"c2","name":"Old","createdAt":"2024-01-01T00:00:00","status":"deleted"}])");
    // Tea is in the live c1 and the deleted c2, Rice only in the deleted c2, and Gone is a deleted
    // product in c1. Each case below depends on one of these differences.
    store(keys::inventory, R"([{"id":"t","name":"Tea","quantity":10,"sold":0,"sellPrice":6,"catalogs":["c1","c2"]},)"
                           R"({"id":"r","name":"Rice","quantity":20,"sold":0,"sellPrice":15,"catalogs":["c2"]},)"
                           R"({"id":"g","name":"Gone","quantity":5,"sold":0,"status":"deleted","catalogs":["c1"]}])");
    InventoryScreen* screen = show();
    ASSERT_NE(screen->catalogBar(), nullptr);
    ASSERT_EQ(screen->catalogBar()->entries().size(), 4u);  // all, general, Drinks, new
    // Only Tea counts for Drinks: Gone names the same catalogue but is deleted.
    EXPECT_EQ(screen->catalogBar()->entries()[2].count, std::optional<int>(1));

    // In no live catalogue: Rice (its only one is deleted).
    screen->setCatalogFilter(QStringLiteral("-"));
    EXPECT_EQ(column(*screen, ProductRowsModel::name), QStringList{"Rice"});
    EXPECT_EQ(screen->cardTexts(), QStringList{"1"});
    screen->setCatalogFilter(QStringLiteral("c1"));
    EXPECT_EQ(column(*screen, ProductRowsModel::name), QStringList{"Tea"});
    EXPECT_TRUE(screen->cardTexts().isEmpty());  // no item count while one catalogue is open
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("inventoryCatalogHeader")), nullptr);

    // Taken out of the open catalogue: the deleted catalogue's id stays where it was.
    ASSERT_TRUE(awaitDone(screen->removeFromCatalog(0)));
    EXPECT_EQ(json::dump(products()[0]["catalogs"]), R"(["c2"])");
    // Tea has left the open catalogue, so the table must already have dropped it when the call is
    // done.
    EXPECT_EQ(screen->model()->rowCount(), 0);

    // A filter naming a catalogue no longer live falls back to all products.
    store(keys::catalogs, R"([{"id":"c1","name":"Drinks","status":"deleted"}])");
    // The list was written straight to the store, so the screen is told to read its catalogues
    // again.
    screen->loadCatalogs();
    EXPECT_EQ(screen->catalogFilter(), QStringLiteral("*"));
    EXPECT_NE(screen->catalogBar()->newButton(), nullptr);  // a single "new" button
}

TEST_P(InventoryScreenTest, TheThirdWrongPasswordEndsTheCheckWithTheSupportsContacts) {
    // A fixed password in place of the device's own, with the real lock around it, so wrong tries
    // are counted and waited for as usual.
    InventoryLock::Steps steps;
    steps.isEnabled = []() -> QCoro::Task<bool> { co_return true; };
    steps.verify = [](QString typed) -> QCoro::Task<bool> { co_return typed == QLatin1String("s3cret"); };
    InventoryLock lock(*context.platform.preferences, *context.clock, std::move(steps));
    PasswordHelp help;
    help.accountHandle = QStringLiteral("KVL-1A2B-3C4D");
    help.whatsapp = QStringLiteral("+222 4000 0000");
    help.email = QStringLiteral("help@example.org");
    QString attempt2;
    QString support;
    whenPageEntered(window.get(), [&](KavloModalHost* host) {
        auto* prompt = host->findChild<PasswordPrompt*>();
        ASSERT_NE(prompt, nullptr);
        // help.recover is not set yet, and without it the prompt has no button for a forgotten
        // password.
        EXPECT_EQ(host->findChild<QWidget*>(QStringLiteral("inventoryPasswordForgot")), nullptr);  // no recovery offered
        auto* enter = host->findChild<KavloButton*>(QStringLiteral("inventoryPasswordEnter"));
        for (const char* typed : {"a", "b"}) {
            prompt->field()->setText(QString::fromLatin1(typed));
            enter->press();
        }
        // Taken after the second wrong try and before the third, which ends the prompt.
        attempt2 = prompt->field()->errorText();
        // Queued before the third try, because the support message opens as a result of it. The
        // timer waits for that message and closes it, which lets the check return.
        QTimer::singleShot(0, window.get(), [&] {
            QLabel* text = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                text = window->findChild<QLabel*>(QStringLiteral("inventorySupportText"));
                return text && text->isVisible();
            }, 5000));
            support = text->text();
            window->findChild<KavloButton*>(QStringLiteral("inventorySupportOk"))->press();
        });
        // The right password with one character too many, which is still a wrong try.
        prompt->field()->setText(QStringLiteral("s3cret!"));
        enter->press();
    });
    // The answer is false: three wrong tries refuse entry, and the support message does not change
    // that.
    EXPECT_EQ(await(askInventoryPassword(window.get(), lock, lang, help)), std::optional<bool>(false));
    EXPECT_EQ(attempt2, text("inv_pwd_wrong_title") + ". " + text("inv_pwd_wrong_attempt") + " 2 " + text("inv_pwd_of_3"));
    EXPECT_EQ(support, inventorySupportText(lang, help));
    EXPECT_TRUE(support.contains(QStringLiteral("KVL-1A2B-3C4D")));
    EXPECT_GT(lock.waitMs(), 0);  // the device's wait after three wrong ones

    // "Forgot password": the action is dropped and the recovery runs; its success is said in green.
    settle();
    int recovered = 0;
    // Setting this makes the button for a forgotten password available in the second prompt. The
    // count shows that the recovery ran once.
    help.recover = [&](QWidget*) -> QCoro::Task<bool> {
        ++recovered;
        co_return true;
    };
    whenPageEntered(window.get(), [](KavloModalHost* host) {
        host->findChild<KavloButton*>(QStringLiteral("inventoryPasswordForgot"))->press();
    });
    // A recovery that succeeds still answers false. It ends this check without opening the
    // inventory.
    EXPECT_EQ(await(askInventoryPassword(window.get(), lock, lang, help)), std::optional<bool>(false));
    EXPECT_EQ(recovered, 1);
}

TEST_P(InventoryScreenTest, TheSheetShowsTheProductsShelfAndSavesTheOneChosen) {
    const Json product = Json::parse(R"({"id":"t","name":"Tea","shelfId":"gone","quantity":1,"sold":0,"buyPrice":4,"sellPrice":6})");
    ProductSheetInputs in;
    in.language = lang;
    in.services = [this] { return services; };
    in.product = product;
    // Without the shelf control the stored shelf stays, even one no longer live.
    ProductSheet plain(in);
    // The request repeats the shelf id from the row, so saving from a place that offers no shelf
    // choice does not move the product.
    EXPECT_EQ(plain.request().shelfId, std::optional<QString>(QStringLiteral("gone")));
    EXPECT_EQ(plain.shelfButton(), nullptr);

    // Giving the sheet a list of shelves is what brings the shelf control in. From then on
    // in.shelfId decides the shelf, and the row's own shelf id is no longer used.
    in.shelves = [] { return std::vector<Json>{Json::parse(R"({"id":"s1","name":"Shelf 1"})")}; };
    in.shelfId = QStringLiteral("s1");
    ProductSheet placed(in);
    ASSERT_NE(placed.shelfButton(), nullptr);
    EXPECT_EQ(placed.shelfButton()->label(), QStringLiteral("Shelf 1"));
    EXPECT_EQ(placed.request().shelfId, std::optional<QString>(QStringLiteral("s1")));
    // With the control present, no shelf id means the product is on no shelf, unlike the plain
    // sheet, where the stored one is kept.
    in.shelfId.reset();
    ProductSheet unplaced(in);
    EXPECT_EQ(unplaced.shelfButton()->label(), text("shelf_none"));
    EXPECT_EQ(unplaced.request().shelfId, std::nullopt);  // the old shelf id is dropped
}

// Arabic and French, so each test runs once right to left and once left to right.
INSTANTIATE_TEST_SUITE_P(Languages, InventoryScreenTest, ::testing::Values("ar", "fr"));

// One product without stock and one pending cash order, in French only. The order is for 10 Rice
// at 12, or 120 MRU, so the cash given to show() decides whether it can be received.
class PurchasesScreenTest : public InventoryTest {
protected:
    void SetUp() override {
        services.language = QStringLiteral("fr");
        store(keys::inventory, R"([{"name":"Rice","quantity":0,"sold":0,"buyPrice":10,"sellPrice":15}])");
        store(keys::suppliers, R"([{"id":"s1","name":"Sahel","debt":0}])");
        store(keys::purchases, R"([{"id":"p1","docNo":"PI-000001","supplier":"Sahel","onCredit":false,"paymentMethod":"cash","status":"pending","boxTracked":true,)"
                               R"("date":"2024-03-01T09:05:00","items":[{"product":"Rice","quantity":10,"price":12,"total":120.0}],"total":120.0}])");
        window = shownKitWindow(QStringLiteral("fr"), {1100, 800});
    }
    void TearDown() override { window.reset(); }
    // Called once per test: the window must not have a layout yet, as this one does not remove an
    // earlier layout.
    PurchasesScreen* show(double cash, bool canSeeBoxes) {
        PurchasesScreenInputs in;
        in.language = QStringLiteral("fr");
        in.currency = QStringLiteral("MRU");
        in.canSeeBoxes = canSeeBoxes;
        // Makes a reader for one list. The key is captured by value because the reader outlives
        // this call, and the rows are looked up each time it runs.
        auto list = [this](kavlo::books::StorageKey key) {
            return [this, key]() -> const std::vector<Json>& { return context.books->list(key).list().rows.view(); };
        };
        in.purchases = list(keys::purchases);
        in.suppliers = list(keys::suppliers);
        in.products = list(keys::inventory);
        in.services = [this] { return services; };
        // The balance is the same at each question and does not fall after a receipt.
        in.boxes = [cash] { return box(cash); };
        auto* screen = new PurchasesScreen(std::move(in), window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(screen);
        settle();
        return screen;
    }
    std::unique_ptr<QWidget> window;
};

TEST_F(PurchasesScreenTest, RowsCardsAndDates) {
    PurchasesScreen* screen = show(1000, true);
    // The pending order's 120 is in the first sum, and nothing has been received yet for the
    // second.
    EXPECT_EQ(screen->cardTexts(), (QStringList{"120.00 MRU", "0.00 MRU", "1"}));
    EXPECT_EQ(screen->model()->index(0, PurchaseRowsModel::date).data().toString(), "2024-03-01 09:05");
    // The trailing Z does not shift the hour: the time is shown as it was stored.
    EXPECT_EQ(purchaseDateText(QStringLiteral("2024-03-01T09:05:00Z")), "2024-03-01 09:05");
    // A date that cannot be read gives an empty text instead of a made-up one.
    EXPECT_EQ(purchaseDateText(QStringLiteral("soon")), "");
}

TEST_F(PurchasesScreenTest, AReceiptPressedTwiceReceivesOnce) {
    PurchasesScreen* screen = show(1000, true);
    // Rice arrives at 12 against a buy price of 10: the price question follows; kept as it is.
    bool asked = false;
    // Has to be in place before receive() starts, since the question comes up during the receipt.
    // The flag proves that it was asked.
    whenPageEntered(window.get(), [&asked](KavloModalHost* host) {
        asked = host->findChild<KavloButton*>(QStringLiteral("costChangeUpdate")) != nullptr;
        closeKavloModal(host->content(), false);
    });
    // A task runs from the moment it is called up to its first wait, so both receipts are under
    // way before either is awaited.
    auto first = screen->receive(0);
    auto second = screen->receive(0);  // the first still waits for its reload
    ASSERT_TRUE(awaitDone(std::move(first)));
    ASSERT_TRUE(awaitDone(std::move(second)));
    EXPECT_EQ(purchases()[0]["status"], "received");
    // 10 and not 20, with a single lot: the second press added nothing.
    EXPECT_EQ(products()[0]["quantity"], 10);
    EXPECT_EQ(lots.batches().size(), 1u);
    // The order's 120 has moved to the received sum.
    EXPECT_EQ(screen->cardTexts()[1], "120.00 MRU");
    EXPECT_TRUE(asked);
    EXPECT_EQ(products()[0]["buyPrice"], 10);
}

TEST_F(PurchasesScreenTest, ABoxBalanceIsMaskedForASupervisorWithoutTheGrant) {
    // The box holds 99.99 and the order needs 120, so the receipt is refused. This user may not
    // see box balances.
    PurchasesScreen* screen = show(99.99, false);
    ASSERT_TRUE(awaitDone(screen->receive(0)));
    KavloSnackBar* snack = currentAppSnack(window.get());
    ASSERT_NE(snack, nullptr);
    const QString said = snack->findChild<QLabel*>()->text();
    // The refusal names the amount needed but puts the mask where the balance would stand.
    EXPECT_TRUE(said.contains(hiddenFigure())) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("99.99"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("120.00")));
    // A refused receipt leaves the order pending.
    EXPECT_EQ(purchases()[0]["status"], "pending");
}

TEST_F(PurchasesScreenTest, ANameNotInTheListMakesABareProductForTheLine) {
    OrderEditorInputs in;
    in.language = QStringLiteral("fr");
    in.currency = QStringLiteral("MRU");
    in.services = [this] { return services; };
    in.boxes = [] { return box(1000); };
    // A copy of the rows as they are now; Flour is not among them, which makes it an unknown name.
    in.products = products();
    auto* editor = new PurchaseOrderEditor(in, window.get());
    editor->productBox()->setCurrentText(QStringLiteral("Flour"));
    editor->qtyField()->setText(QStringLiteral("4"));
    // The small form for the new product opens inside addUnknownProduct(), so its answers are
    // prepared first.
    whenPageEntered(window.get(), [](KavloModalHost* host) {
        host->findChild<KavloField*>(QStringLiteral("newProductBuy"))->setText(QStringLiteral("2"));
        host->findChild<KavloField*>(QStringLiteral("newProductSell1"))->setText(QStringLiteral("3"));
        host->findChild<KavloButton*>(QStringLiteral("newProductSave"))->press();
    });
    ASSERT_TRUE(awaitDone(editor->addUnknownProduct(QStringLiteral("Flour"))));
    EXPECT_EQ(products().back()["name"], "Flour");
    // A product made from a purchase line starts with expiry tracking on.
    EXPECT_EQ(products().back()["trackExpiry"], true);
    // The call does both jobs: it stores the product and then adds the order line for it.
    EXPECT_EQ(editor->lineCount(), 1u);
    EXPECT_EQ(editor->draft().lines[0].product, "Flour");
}

// Buying costs on every screen that shows one, for each role: the owner and the supervisor see
// them, the seller sees the masked figure in their place, while quantities and sale prices stay.
class CostMaskTest : public InventoryTest {
public:
    // The device shows prices, so a mask can only come from the role. Milk has one lot of 5 at 2,
    // worth 10 at cost. One order of 120 is received and one of 30 is pending, so the two sums
    // cannot be confused.
    void SetUp() override {
        context.platform.preferences->setBool(QStringLiteral("inv_hide_prices"), false);
        store(keys::inventory, R"([{"name":"Milk","quantity":5,"sold":0,"buyPrice":2,"sellPrice":3,"trackExpiry":true}])");
        store(keys::purchases, R"([{"id":"p1","supplier":"Sahel","status":"received","date":"2024-03-01T09:05:00","items":[],"total":120.0},)"
                               R"({"id":"p2","supplier":"Sahel","status":"pending","date":"2024-03-02T09:05:00","items":[],"total":30.0}])");
        storeLots({{"a", "Milk", 5, 0, 2.0, "2024-03-01T09:05:00", day(10)}});
        window = shownKitWindow(QStringLiteral("fr"), {1100, 800});
    }
    void TearDown() override { window.reset(); }
    template <typename Screen>
    Screen* place(Screen* screen) {
        // Removes only the layout, so screens placed earlier stay children of the window until
        // TearDown().
        delete window->layout();
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(screen);
        settle();
        return screen;
    }
    std::function<const std::vector<Json>&()> listOf(kavlo::books::StorageKey key) {
        return [this, key]() -> const std::vector<Json>& { return context.books->list(key).list().rows.view(); };
    }
    static QString cell(QAbstractItemModel* model, int row, int column) { return model->index(row, column).data().toString(); }

    QStringList productList(bool canSeeCost) {
        InventoryScreenInputs in;
        in.language = QStringLiteral("fr");
        in.currency = QStringLiteral("MRU");
        in.canSeeCost = canSeeCost;
        in.products = listOf(keys::inventory);
        in.lots = &lots;
        in.services = [this] { return services; };
        in.preferences = context.platform.preferences.get();
        InventoryScreen* screen = place(new InventoryScreen(std::move(in)));
        // value() gives an empty text for a card that is missing, so the comparison fails there
        // instead of reading past the end.
        return {screen->cardTexts().value(1), cell(screen->model(), 0, ProductRowsModel::buy)};
    }
    kavlo::stock::StockScreens* stockScreens(bool canSeeCost) {
        kavlo::stock::StockScreens::Inputs in;
        in.books = context.books.get();
        in.lots = &lots;
        in.ledger = &ledger;
        in.products = listOf(keys::inventory);
        in.language = QStringLiteral("fr");
        in.currency = QStringLiteral("MRU");
        in.clock = &clock;
        in.canSeeCost = canSeeCost;
        return place(new kavlo::stock::StockScreens(std::move(in)));
    }
    QStringList lotsPage(bool canSeeCost) {
        kavlo::stock::StockScreens* screens = stockScreens(canSeeCost);
        // The lots page has to be opened for a product before its table and summary are read.
        screens->showLots(QStringLiteral("Milk"));
        QAbstractItemModel* lotsModel = screens->lotsTable()->model();
        const QStringList summary = screens->lotsSummaryTexts();  // name, remaining, value, average, the purchase line
        // The costs are in columns 4 and 5 of the lot's row. The purchase line also holds other
        // text, so only the part after its last dash is taken.
        return {cell(lotsModel, 0, 4), cell(lotsModel, 0, 5), summary.value(2), summary.value(3),
                summary.value(4).section(QStringLiteral(" — "), -1)};
    }
    QStringList expiryReport(bool canSeeCost) {
        kavlo::stock::StockScreens* screens = stockScreens(canSeeCost);
        // The expiry report is the page at index 2; it is opened before its table is read.
        screens->showPage(2);
        return {cell(screens->expiryTable()->model(), 0, 5)};
    }
    QStringList purchasesList(bool canSeeCost) {
        PurchasesScreenInputs in;
        in.language = QStringLiteral("fr");
        in.currency = QStringLiteral("MRU");
        in.canSeeCost = canSeeCost;
        in.purchases = listOf(keys::purchases);
        in.suppliers = listOf(keys::suppliers);
        in.products = listOf(keys::inventory);
        in.services = [this] { return services; };
        PurchasesScreen* screen = place(new PurchasesScreen(std::move(in)));
        // Both order totals in row order, then the pending and the received sum. With 120 received
        // and 30 pending the sums appear in the opposite order to the rows.
        return {cell(screen->model(), 0, PurchaseRowsModel::total), cell(screen->model(), 1, PurchaseRowsModel::total),
                screen->cardTexts().value(0), screen->cardTexts().value(1)};
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(CostMaskTest, BuyingCostsShowToTheOwnerAndTheSupervisorAndAreMaskedForTheSeller) {
    struct Screen {
        const char* what;
        // A pointer to the method that opens one screen and returns its costs. Those methods are
        // public because a test's class, derived from this one, could not name a protected member
        // through CostMaskTest.
        QStringList (CostMaskTest::*costs)(bool);
        QStringList shown;
    };
    const Screen screens[] = {
        {"product list: stock at cost, buy price", &CostMaskTest::productList, {"10 MRU", "2 MRU"}},
        {"lots page: unit cost, remaining value, stock value, average cost, last purchase",
         &CostMaskTest::lotsPage,
         {"2.00 MRU", "10.00 MRU", "10.00 MRU", "2.00 MRU", "2.00 MRU"}},
        {"expiry report: value at cost", &CostMaskTest::expiryReport, {"10.00 MRU"}},
        {"purchases: order totals, pending and received sums",
         &CostMaskTest::purchasesList,
         {"120.00 MRU", "30.00 MRU", "30.00 MRU", "120.00 MRU"}},
    };
    for (const UserRole role : {UserRole::owner, UserRole::supervisor, UserRole::employee}) {
        // Each role is tried with and without the grant, which must not change who sees costs.
        for (const bool grant : {false, true}) {
            // The answer comes from the user itself and is passed to the screens, so the role's
            // rule and the masking are checked together.
            const bool sees = AppUser(role, grant).canSeeCost();
            EXPECT_EQ(sees, role != UserRole::employee) << userRoleText(role).toStdString();
            for (const Screen& screen : screens) {
                // One mask for each figure the owner would see, so a cost that is left out instead
                // of masked fails as well.
                const QStringList expected = sees ? screen.shown : QStringList(screen.shown.size(), hiddenFigure());
                EXPECT_EQ((this->*screen.costs)(sees), expected) << userRoleText(role).toStdString() << ", " << screen.what;
            }
        }
    }
}

// What the seller still sees beside the masked costs: the units left on the lots page and in the
// expiry report.
TEST_F(CostMaskTest, TheSellerStillSeesQuantitiesAndRetailFigures) {
    kavlo::stock::StockScreens* screens = stockScreens(AppUser(UserRole::employee, false).canSeeCost());
    screens->showLots(QStringLiteral("Milk"));
    // Column 3 holds the units left, just before the two cost columns.
    EXPECT_EQ(cell(screens->lotsTable()->model(), 0, 3), "5");
    EXPECT_EQ(screens->lotsSummaryTexts().value(1), "5");
    screens->showPage(2);
    // The units left in the expiry report, next to the masked value in column 5.
    EXPECT_EQ(cell(screens->expiryTable()->model(), 0, 4), "5");
}

}  // namespace
