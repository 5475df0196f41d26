// The sale editor on screen in Arabic (right to left) and French: the product search, the line
// controls with the bad quantities, free lines of one name, the scan of known and unknown codes,
// clearing, and what follows a saved sale.

#include "ink_columns.h"
#include "shop/ui/sale_editor_screen.h"

#include "../services/store_fixture.h"
#include "books/books_change.h"
#include "books/storage_keys.h"
#include "kavlo_test.h"
#include "stock/core/stock_services.h"
#include "await.h"
#include "kit_window.h"
#include "l10n/kavlo_localizations.h"
#include "shop/ui/add_to_invoice_sheet.h"
#include "shop/ui/invoice_export_service.h"
#include "ui/kavlo_chip.h"
#include "shop/ui/post_save_actions.h"
#include "stock/core/catalog_book.h"
#include "stock/ui/catalog_controls.h"
#include "stock/ui/free_line_dialog.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_snack.h"
#include "wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <map>
#include "utils/bidi.h"

#include <gtest/gtest.h>

namespace {

using namespace kavlo::shop;

Json j(const char* text) { return Json::parse(text); }

class NoExport final : public InvoiceExportService {
public:
    QCoro::Task<QByteArray> buildPdf(QString, Json sale, QString, TextMap) override {
        built.push_back(sale);
        co_return QByteArray("%PDF");
    }
    QCoro::Task<> printPdf(QByteArray) override { co_return; }
    QCoro::Task<QString> savePdfToFile(QByteArray, QString name) override { co_return name; }
    QCoro::Task<> sharePdfFile(QString, QString) override { co_return; }
    std::vector<Json> built;
};

class SaleEditorTest : public kavlo_test::StoreTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        lang = QString::fromLatin1(GetParam());
        window = kavlo_test::shownKitWindow(lang, {1200, 800});
        inventory.rows = {
            j(R"({"name":"Green tea","barcode":"6111","sellPrice":10,"quantity":20,"sold":2,"catalogs":["c1"]})"),
            j(R"({"name":"Milk","barcode":"6222","sellPrice":5,"sellPrice2":4,"quantity":30,"sold":"4","unit":"bottle",
                  "packs":[{"name":"box","factor":12,"price":55}]})"),
            j(R"({"name":"Old tea","barcode":"6333","status":"deleted","sellPrice":1,"quantity":5})"),
            j(R"({"name":"Black TEA","sellPrice":8,"quantity":3,"status":"trashed"})"),
            "not a product",
        };
        RecordList catalogs;
        catalogs.rows = {j(R"({"id":"c1","name":"Drinks"})")};
        kavlo::stock::CatalogBook::save(*context.books, catalogs);
    }
    void TearDown() override {
        screen.reset();
        window.reset();
        kavlo_test::resetKitSettings();
    }
    QString t(const char* key) const { return KavloLocalizations::t(lang, key); }

    SalesScreen* open(Json* party = nullptr, std::optional<std::size_t> edited = std::nullopt) {
        SalesScreenInputs in;
        in.language = lang;
        in.currency = QStringLiteral("MRU");
        in.appCurrency = QStringLiteral("UM");
        in.shopInfo = &shopInfo;
        in.books = context.books.get();
        in.clock = &clock;
        in.exporter = &exporter;
        in.saveInvoice = [this](SalesScreen&) { ++saveAsked; };
        in.close = [this] { ++closed; };
        in.lots = &kavlo_test::stockOf(context).lots;
        screen = std::make_unique<SalesScreen>(SaleEditorOpening{inventory, sales, customers, nullptr, party, edited}, in,
                                               window.get());
        screen->resize(window->size());
        screen->show();
        kavlo_test::settle();
        return screen.get();
    }
    QString snackText() const {
        KavloSnackBar* bar = currentAppSnack(window.get());
        return bar ? bar->snack().text : QString();
    }
    QStringList resultNames() const {
        QStringList names;
        auto* model = screen->resultsView()->model();
        for (int r = 0; r < model->rowCount(); ++r) names << model->index(r, 0).data().toString();
        return names;
    }
    // A wedge scanner: the keys 5 ms apart, then Enter, through the window.
    void scan(const QString& code) {
        QWindow* w = window->windowHandle();
        for (const QChar c : code) {
            clock.advanceMs(5);
            QTest::keyClick(w, c.toLatin1());
        }
        clock.advanceMs(5);
        QTest::keyClick(w, Qt::Key_Return);
        kavlo_test::settle();
    }
    // Answers the next stock warning and tells what it said.
    void answerWarning(QString* text) {
        kavlo_test::whenPageEntered(window.get(), [text](KavloModalHost* host) {
            if (auto* l = host->findChild<QLabel*>(QStringLiteral("stockWarningText"))) *text = l->text();
            QTest::mouseClick(host->findChild<KavloButton*>(QStringLiteral("stockWarningOk")), Qt::LeftButton);
        });
    }

    QString lang;
    RecordList inventory, sales, customers;
    TextMap shopInfo;
    NoExport exporter;
    int saveAsked = 0;
    int closed = 0;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<SalesScreen> screen;
};

TEST_P(SaleEditorTest, SearchListsByNameAndCatalogue) {
    open();
    EXPECT_EQ(screen->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    struct Case {
        const char* query;
        const char* filter;
        QStringList names;
    };
    const Case cases[] = {
        {"", "*", {}},                                  // nothing until the user types or picks
        {"   ", "*", {}},                               // blanks count as empty
        {"tea", "*", {"Green tea", "Black TEA"}},       // any case; trashed offered, deleted hidden
        {"TEA", "c1", {"Green tea"}},
        {"", "-", {"Milk", "Black TEA"}},               // in no live catalogue
        {"zz", "*", {}},
    };
    for (const Case& c : cases) {
        screen->state().catalogFilter = QString::fromLatin1(c.filter);
        screen->setQuery(QString::fromLatin1(c.query));
        screen->redraw();
        EXPECT_EQ(resultNames(), c.names) << c.query << " / " << c.filter;
        EXPECT_EQ(screen->resultsView()->parentWidget()->isVisible(), !c.names.isEmpty()) << c.query;
    }
    screen->state().catalogFilter = QStringLiteral("*");
    screen->setQuery(QStringLiteral("milk"));
    const QModelIndex milk = screen->resultsView()->model()->index(0, 0);
    EXPECT_EQ(milk.data(Qt::UserRole + 2).toString(), t("remaining") + QStringLiteral(": 30"));  // "sold" as text counts 0
}

// The search keeps what it compares of each product between keystrokes; a change of the shared
// products is told to the editor (the shop's change, a pull's reload), after which it finds them anew.
TEST_P(SaleEditorTest, SearchFollowsProductsChangedInTheSharedList) {
    open();
    screen->setQuery(QStringLiteral("milk"));
    ASSERT_EQ(resultNames(), QStringList{QStringLiteral("Milk")});
    for (Json& product : inventory.rows.mutate()) {
        if (json::text(product, "name") == QLatin1String("Milk")) product["name"] = "Oat drink";
    }
    screen->productsChanged();
    screen->setQuery(QStringLiteral("oat"));
    EXPECT_EQ(resultNames(), QStringList{QStringLiteral("Oat drink")});
    screen->setQuery(QStringLiteral("milk"));
    EXPECT_EQ(resultNames(), QStringList{});
    inventory.rows.push_back(Json{{"name", "Milk powder"}, {"quantity", 4}});
    screen->productsChanged();
    screen->setQuery(QStringLiteral("milk"));
    EXPECT_EQ(resultNames(), QStringList{QStringLiteral("Milk powder")});
}

// Typed key by key (a scanner's code, a name), each query that holds the last one looks only among
// what the last one found: every step finds what the query finds typed whole, across a change of
// the filter or of the products between two keys.
TEST_P(SaleEditorTest, AQueryTypedKeyByKeyFindsWhatItFindsTypedWhole) {
    open();
    const QStringList teas{QStringLiteral("Green tea"), QStringLiteral("Black TEA")};
    struct Step {
        const char* query;
        const char* filter;
        QStringList names;
    };
    const Step steps[] = {
        {"t", "*", teas},
        {"te", "*", teas},
        {"tea", "*", teas},
        {"tea", "c1", {QStringLiteral("Green tea")}},
        {"tea", "*", teas},                           // the wider filter again: not only the last finds
        {"green tea", "*", {QStringLiteral("Green tea")}},
        {"ea", "*", teas},                            // a query that does not hold the last one
        {"", "-", {QStringLiteral("Milk"), QStringLiteral("Black TEA")}},
        {"l", "-", {QStringLiteral("Milk"), QStringLiteral("Black TEA")}},
        {"mi", "*", {QStringLiteral("Milk")}},
    };
    for (const Step& step : steps) {
        screen->state().catalogFilter = QString::fromLatin1(step.filter);
        screen->setQuery(QString::fromLatin1(step.query));
        screen->redraw();
        EXPECT_EQ(resultNames(), step.names) << step.query << " / " << step.filter;
    }
    // The products change between two keys: the next key looks among all of them again.
    for (Json& product : inventory.rows.mutate())
        if (json::text(product, "name") == QLatin1String("Green tea")) product["name"] = "Mint tea";
    screen->productsChanged();
    screen->setQuery(QStringLiteral("min"));
    EXPECT_EQ(resultNames(), QStringList{QStringLiteral("Mint tea")});
    screen->setQuery(QStringLiteral("mint"));
    EXPECT_EQ(resultNames(), QStringList{QStringLiteral("Mint tea")});
}

TEST_P(SaleEditorTest, AResultShowsItsNameOnTheReadingSideAndItsStockOnTheOther) {
    open();
    screen->setQuery(QStringLiteral("green"));
    kavlo_test::settle();
    QListView* view = screen->resultsView();
    ASSERT_EQ(view->model()->rowCount(), 1);
    const QRect row = view->visualRect(view->model()->index(0, 0));
    const QImage image = view->viewport()->grab(row).toImage();
    // The name is the row's only dark ink (the price and the stock are grey).
    const auto [first, last] = kavlo_test::darkInkColumns(image);
    ASSERT_GE(first, 0) << "no name drawn";
    const int fromStart = lang == QLatin1String("ar") ? image.width() - 1 - last : first;
    EXPECT_LT(fromStart, 30) << "the name starts " << fromStart << " px from the reading side";
}

TEST_P(SaleEditorTest, CatalogueCountsFollowProductsMovedBetweenCataloguesByAReload) {
    open();
    const auto counts = [this] {
        std::map<QString, int> out;
        for (const auto& entry : screen->catalogBar()->entries())
            if (entry.count) out[entry.value] = *entry.count;
        return out;
    };
    const std::map<QString, int> before = counts();
    // Green tea, Milk and the trashed Black TEA; the deleted Old tea and the text are not products.
    EXPECT_EQ(before.at(QStringLiteral("*")), 3);
    ASSERT_EQ(before.at(QStringLiteral("c1")), 1);
    EXPECT_EQ(before.at(QStringLiteral("-")), 2);
    // A pull refills the list in place with as many products as before, but their catalogues or
    // status changed; the editor is drawn again.
    struct Case {
        const char* what;
        std::function<void(std::vector<Json>&)> change;
        int inC1;
        int inNone;
    };
    const int none = before.at(QStringLiteral("-"));
    const Case cases[] = {
        {"green tea leaves Drinks", [](std::vector<Json>& rows) { rows[0].erase("catalogs"); }, 0, none + 1},
        {"milk joins Drinks instead", [](std::vector<Json>& rows) { rows[1]["catalogs"] = Json::array({"c1"}); }, 1, none},
        {"milk is deleted", [](std::vector<Json>& rows) { rows[1]["status"] = "deleted"; }, 0, none},
    };
    for (const Case& c : cases) {
        std::vector<Json> reloaded = inventory.rows;
        c.change(reloaded);
        ASSERT_EQ(reloaded.size(), inventory.size());
        inventory.rows = std::move(reloaded);
        screen->productsChanged();
        const std::map<QString, int> now = counts();
        EXPECT_EQ(now.at(QStringLiteral("c1")), c.inC1) << c.what;
        EXPECT_EQ(now.at(QStringLiteral("-")), c.inNone) << c.what;
    }
}

// Over the books' own products, a write that changes products where they stand (a sale's "sold",
// a rename, a move between catalogues, a deletion) is followed row by row: the search and the
// catalogue counts are what an editor opened afresh finds, without reading every product again. A
// write that adds a product is read whole.
TEST_P(SaleEditorTest, SearchAndCountsFollowProductsWrittenInPlace) {
    namespace bk = kavlo::books::keys;
    kavlo::books::Books& books = *context.books;
    {
        kavlo::books::BooksChange change(books);
        // The products, numbered as the books number them (a text in their place is not a record).
        std::vector<Json> records;
        for (const Json& row : inventory.rows.view())
            if (row.is_object()) records.push_back(row);
        change.list(bk::inventory).rows = std::move(records);
        change.commit();
    }
    RecordList& products = books.list(bk::inventory).working();
    SalesScreenInputs in;
    in.language = lang;
    in.appCurrency = QStringLiteral("UM");
    in.shopInfo = &shopInfo;
    in.books = &books;
    screen = std::make_unique<SalesScreen>(SaleEditorOpening{products, sales, customers, nullptr, nullptr, std::nullopt}, in,
                                           window.get());
    screen->show();
    kavlo_test::settle();
    const auto counts = [this] {
        std::map<QString, int> out;
        for (const auto& entry : screen->catalogBar()->entries())
            if (entry.count) out[entry.value] = *entry.count;
        return out;
    };
    const auto found = [this](const char* query) {
        screen->setQuery(QString::fromLatin1(query));
        return resultNames();
    };
    ASSERT_EQ(found("tea"), (QStringList{QStringLiteral("Green tea"), QStringLiteral("Black TEA")}));
    ASSERT_EQ(counts().at(QStringLiteral("c1")), 1);
    const int walks = screen->productWalks();
    ASSERT_GT(walks, 0);

    const auto nameAt = [&products](const char* name) {
        for (std::size_t i = 0; i < products.size(); ++i)
            if (json::text(products[i], "name") == QLatin1String(name)) return i;
        throw std::logic_error(std::string("no product ") + name);
    };
    struct Case {
        const char* what;
        std::function<void(RecordList&)> write;
        const char* query;
        QStringList names;
        int inC1;
        int walksMore;
    };
    const Case cases[] = {
        {"a sale's sold", [&](RecordList& p) { p.rows[nameAt("Green tea")]["sold"] = 5; }, "tea",
         {QStringLiteral("Green tea"), QStringLiteral("Black TEA")}, 1, 0},
        {"a rename", [&](RecordList& p) { p.rows[nameAt("Milk")]["name"] = "Oat drink"; }, "oat", {QStringLiteral("Oat drink")}, 1, 0},
        {"the old name", [](RecordList&) {}, "milk", {}, 1, 0},
        {"moved into Drinks", [&](RecordList& p) { p.rows[nameAt("Oat drink")]["catalogs"] = Json::array({"c1"}); }, "oat",
         {QStringLiteral("Oat drink")}, 2, 0},
        {"deleted", [&](RecordList& p) { p.rows[nameAt("Green tea")]["status"] = "deleted"; }, "tea",
         {QStringLiteral("Black TEA")}, 1, 0},
        {"added", [](RecordList& p) { p.rows.push_back(Json{{"name", "Iced tea"}, {"quantity", 4}, {"catalogs", {"c1"}}}); },
         "tea", {QStringLiteral("Black TEA"), QStringLiteral("Iced tea")}, 2, 2},
    };
    int expectedWalks = walks;
    for (const Case& c : cases) {
        {
            kavlo::books::BooksChange change(books);
            c.write(change.list(bk::inventory));
            change.commit();
        }
        screen->productsChanged();
        EXPECT_EQ(found(c.query), c.names) << c.what;
        EXPECT_EQ(counts().at(QStringLiteral("c1")), c.inC1) << c.what;
        expectedWalks += c.walksMore;
        EXPECT_EQ(screen->productWalks(), expectedWalks) << c.what;
    }
    // An editor opened afresh over the same products finds and counts the same.
    const std::map<QString, int> followed = counts();
    const QStringList followedTeas = found("tea");
    screen = std::make_unique<SalesScreen>(SaleEditorOpening{products, sales, customers, nullptr, nullptr, std::nullopt}, in,
                                           window.get());
    screen->show();
    kavlo_test::settle();
    EXPECT_EQ(counts(), followed);
    EXPECT_EQ(found("tea"), followedTeas);
}

TEST_P(SaleEditorTest, LinesAppearWithTheToolsAndTheTotal) {
    open();
    EXPECT_EQ(screen->toolButtons().size(), 2);  // scan, settings
    EXPECT_TRUE(screen->emptyPlaceholder()->isVisible());
    EXPECT_FALSE(screen->totalBar()->isVisible());

    screen->addScannedCode(QStringLiteral("6111"));
    ASSERT_EQ(screen->state().lines.size(), 1u);
    EXPECT_EQ(screen->toolButtons().size(), 4);
    EXPECT_FALSE(screen->emptyPlaceholder()->isVisible());
    EXPECT_TRUE(screen->columnHeader()->isVisible());
    // The amount keeps "10.00 UM" order inside Arabic text.
    const QString amount = QStringLiteral("10.00 UM");
    EXPECT_EQ(screen->totalText(), t("total") + QStringLiteral(": ") + (lang == QLatin1String("ar") ? ltrIsolate(amount) : amount));
    EXPECT_EQ(screen->lineRow(0)->findChild<QLabel*>(QStringLiteral("lineName"))->text(), QStringLiteral("Green tea"));

    kavlo_test::whenPageEntered(window.get(), [](KavloModalHost* host) {
        QTest::mouseClick(host->findChild<KavloButton*>(QStringLiteral("confirmOk")), Qt::LeftButton);
    });
    EXPECT_TRUE(kavlo_test::awaitDone(screen->confirmRemoveItem(0)));
    EXPECT_TRUE(screen->state().lines.empty());
    EXPECT_EQ(screen->toolButtons().size(), 2);
    EXPECT_TRUE(screen->emptyPlaceholder()->isVisible());
    EXPECT_FALSE(screen->totalBar()->isVisible());
    EXPECT_FALSE(screen->columnHeader()->isVisible());
    EXPECT_EQ(screen->quantityFieldCount(), 0u);
}

TEST_P(SaleEditorTest, QuantityFieldTakesWholeNumbersWithinTheLimit) {
    open();
    screen->addScannedCode(QStringLiteral("6111"));  // 18 available
    QLineEdit* field = screen->quantityField(0);
    ASSERT_NE(field, nullptr);
    struct Case {
        const char* typed;
        qint64 qty;
        bool warning;
        bool keepsFocus;
    };
    const Case cases[] = {
        {"5", 5, false, false},
        {"12,5", 5, false, true},   // not a whole number: the quantity again
        {"abc", 5, false, true},
        {"0", 1, false, false},
        {"-4", 1, false, false},
        {"19", 18, true, false},    // above the stock: one warning, the most allowed
    };
    for (const Case& c : cases) {
        QString warned;
        if (c.warning) answerWarning(&warned);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        if (c.warning) ASSERT_TRUE(QTest::qWaitFor([&] { return !warned.isEmpty(); }, 3000)) << c.typed;
        kavlo_test::settle();
        EXPECT_EQ(screen->state().lines[0]["qty"].get<qint64>(), c.qty) << c.typed;
        EXPECT_EQ(field->text(), QString::number(c.qty)) << c.typed;
        EXPECT_EQ(field->hasFocus(), c.keepsFocus) << c.typed;
        if (c.warning) {
            EXPECT_EQ(warned, KavloLocalizations::t(lang, "not_enough_stock", {{"name", QStringLiteral("Green tea")}, {"qty", QStringLiteral("18")}}));
        }
    }
    // Minus at 1 keeps 1; a text typed but not confirmed goes with the next redraw.
    screen->applyQty(0, 1);
    QTest::mouseClick(screen->lineRow(0)->findChild<QWidget*>(QStringLiteral("lineMinus")), Qt::LeftButton);
    EXPECT_EQ(screen->state().lines[0]["qty"], 1);
    field->setText(QStringLiteral("7"));
    QTest::mouseClick(screen->lineRow(0)->findChild<QWidget*>(QStringLiteral("linePlus")), Qt::LeftButton);
    EXPECT_EQ(screen->state().lines[0]["qty"], 2);
    EXPECT_EQ(field->text(), QStringLiteral("2"));
}

TEST_P(SaleEditorTest, FreeLinesOfOneNameKeepTheirOwnQuantities) {
    open();
    for (int i = 0; i < 2; ++i) {
        kavlo_test::whenPageEntered(window.get(), [](KavloModalHost* host) {
            auto* form = host->findChild<kavlo::stock::FreeLineForm*>();
            ASSERT_NE(form, nullptr);
            form->nameField()->setText(QStringLiteral("Delivery"));
            form->priceField()->setText(QStringLiteral("100"));
            form->quantityField()->setText(QStringLiteral("1"));
            QTest::mouseClick(form->addButton(), Qt::LeftButton);
        });
        EXPECT_TRUE(kavlo_test::awaitDone(screen->addFreeLine()));
    }
    ASSERT_EQ(screen->state().lines.size(), 2u);
    QLineEdit* first = screen->quantityField(0);
    QLineEdit* second = screen->quantityField(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first, second);
    second->setFocus();
    second->selectAll();
    QTest::keyClicks(second, QStringLiteral("3"));
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(screen->state().lines[0]["qty"], 1);
    EXPECT_EQ(screen->state().lines[1]["qty"], 3);
    EXPECT_EQ(first->text(), QStringLiteral("1"));
    EXPECT_EQ(second->text(), QStringLiteral("3"));
    // A free line has no stock limit.
    screen->applyQty(0, 5000);
    EXPECT_EQ(screen->state().lines[0]["qty"], 5000);
    // The editor keys are never part of a line.
    for (const Json& line : screen->state().lines) EXPECT_EQ(line.size(), j(R"({"name":"","qty":0,"price":0,"total":0,"tracked":false})").size());
}

TEST_P(SaleEditorTest, WedgeScansOfKnownAndUnknownCodes) {
    open();
    screen->searchField()->lineEdit()->setFocus();
    scan(QStringLiteral("6111"));
    ASSERT_EQ(screen->state().lines.size(), 1u);
    EXPECT_EQ(screen->state().lines[0]["name"], "Green tea");
    EXPECT_EQ(screen->state().lines[0]["maxQty"], 18);
    EXPECT_EQ(screen->searchField()->text(), QString());  // the typed code went with the scan

    scan(QStringLiteral("9999"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snackText().isEmpty(); }, 2000));
    EXPECT_EQ(snackText(), KavloLocalizations::t(lang, "product_not_found", {{"code", QStringLiteral("9999")}}));
    EXPECT_EQ(screen->searchField()->text(), QString());
    EXPECT_EQ(screen->state().lines.size(), 1u);
    currentAppSnack(window.get())->dismiss();

    // The same code again: one more unit on the same line.
    scan(QStringLiteral("6111"));
    ASSERT_EQ(screen->state().lines.size(), 1u);
    EXPECT_EQ(screen->state().lines[0]["qty"], 2);
}

TEST_P(SaleEditorTest, ClearingForgetsTheCustomerAndTheModeWithoutAsking) {
    Json party = j(R"({"id":"p1","name":"Aicha","type":"wholesale"})");
    customers.rows.push_back(party);
    open(&customers.rows[0]);
    EXPECT_TRUE(screen->state().wholesale);
    screen->addScannedCode(QStringLiteral("6222"));
    EXPECT_DOUBLE_EQ(screen->state().lines[0]["price"].get<double>(), 4.0);
    screen->setQuery(QStringLiteral("tea"));
    screen->clearInvoice();
    EXPECT_TRUE(screen->state().lines.empty());
    EXPECT_FALSE(screen->state().wholesale);
    EXPECT_FALSE(screen->state().selectedCustomer.has_value());
    EXPECT_EQ(screen->query(), QStringLiteral("tea"));
    EXPECT_EQ(window->findChild<KavloModalHost*>(), nullptr);
}

TEST_P(SaleEditorTest, LeavingAskOnlyWhenChanged) {
    open();
    EXPECT_TRUE(kavlo_test::awaitDone(screen->requestLeave()));
    EXPECT_EQ(closed, 1);

    screen->addScannedCode(QStringLiteral("6111"));
    // Three answers: keep editing (as a click outside would), a red discard, and save.
    struct Seen {
        QString title, message, keep, discard, save;
        bool redDiscard = false;
        int scroll = -1;
    } seen;
    kavlo_test::whenPageEntered(window.get(), [&seen](KavloModalHost* host) {
        auto* keep = host->findChild<KavloButton*>(QStringLiteral("leaveKeepEditing"));
        auto* discard = host->findChild<KavloButton*>(QStringLiteral("confirmCancel"));
        auto* save = host->findChild<KavloButton*>(QStringLiteral("confirmOk"));
        auto* dialog = host->findChild<KavloDialog*>();
        if (!keep || !discard || !save || !dialog) return;
        seen.keep = keep->label();
        seen.discard = discard->label();
        seen.save = save->label();
        seen.redDiscard = discard->tone() == KavloTone::danger;
        seen.message = host->findChild<QLabel*>(QStringLiteral("leaveMessage"))->text();
        seen.scroll = dialog->bodyArea() ? dialog->bodyArea()->verticalScrollBar()->maximum() : 0;
        QTest::mouseClick(keep, Qt::LeftButton);
    });
    EXPECT_TRUE(kavlo_test::awaitDone(screen->requestLeave()));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(saveAsked, 0);
    EXPECT_EQ(seen.keep, t("keep_editing"));
    EXPECT_EQ(seen.discard, t("discard_invoice"));
    EXPECT_EQ(seen.save, t("save"));
    EXPECT_TRUE(seen.redDiscard);
    EXPECT_EQ(seen.message, t("invoice_unsaved_new"));
    EXPECT_EQ(seen.scroll, 0) << "the question is shown whole";
    kavlo_test::whenPageEntered(window.get(), [](KavloModalHost* host) {
        QTest::mouseClick(host->findChild<KavloButton*>(QStringLiteral("confirmCancel")), Qt::LeftButton);  // discard
    });
    EXPECT_TRUE(kavlo_test::awaitDone(screen->requestLeave()));
    EXPECT_EQ(closed, 2);
    kavlo_test::whenPageEntered(window.get(), [](KavloModalHost* host) {
        QTest::mouseClick(host->findChild<KavloButton*>(QStringLiteral("confirmOk")), Qt::LeftButton);  // save
    });
    EXPECT_TRUE(kavlo_test::awaitDone(screen->requestLeave()));
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(saveAsked, 1);
}

TEST_P(SaleEditorTest, AfterASaleForACustomerThePostSaveDialogThenTheEditorCloses) {
    customers.rows.push_back(j(R"({"id":"p1","name":"Aicha"})"));
    open(&customers.rows[0]);
    kavlo_test::whenPageEntered(window.get(), [this](KavloModalHost* host) {
        auto* view = host->findChild<PostSaveActionsView*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(closed, 0);
        QTest::mouseClick(view->printButton(), Qt::LeftButton);
        kavlo_test::settle();
        QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(kavlo_test::awaitDone(screen->afterNewSaleSaved(j(R"({"id":"s1","invoiceName":"Aicha"})"))));
    EXPECT_EQ(exporter.built.size(), 1u);
    EXPECT_EQ(closed, 1);
}

TEST_P(SaleEditorTest, TappingAResultOpensTheAddSheetAndAddingEmptiesTheSearch) {
    open();
    screen->setQuery(QStringLiteral("MILK"));
    ASSERT_EQ(resultNames(), QStringList{QStringLiteral("Milk")});
    kavlo_test::whenPageEntered(window.get(), [](KavloModalHost* host) {
        auto* sheet = host->findChild<AddToInvoiceSheetView*>();
        ASSERT_NE(sheet, nullptr);
        QTest::mouseClick(sheet->unitChips()[1], Qt::LeftButton);  // boxes of 12
        sheet->quantityField()->lineEdit()->setText(QStringLiteral("2"));
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(kavlo_test::awaitDone(screen->showAddToInvoiceSheet(1)));
    ASSERT_EQ(screen->state().lines.size(), 1u);
    EXPECT_EQ(screen->state().lines[0]["qty"], 24);
    EXPECT_EQ(screen->state().lines[0]["maxQty"], 30);
    EXPECT_EQ(screen->lineRow(0)->findChild<QLabel*>(QStringLiteral("lineUnit"))->text(), QStringLiteral("box (12)"));
    EXPECT_EQ(screen->query(), QString());
    EXPECT_EQ(screen->searchField()->text(), QString());
    EXPECT_FALSE(screen->resultsView()->parentWidget()->isVisible());
}

// A cashier with a keyboard and a scanner sells without the mouse: arrows and Enter in the results,
// Enter in the add sheet, a scan, the tools and the mode in the Tab order, Ctrl+S for the payment,
// Escape back to the search; a typed price shows as typed.
TEST_P(SaleEditorTest, AFullSaleByKeyboardOnly) {
    open();
    QApplication::setActiveWindow(window.get());
    QLineEdit* search = screen->searchField()->lineEdit();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("tea"));
    ASSERT_FALSE(resultNames().isEmpty());
    QTest::keyClick(search, Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), screen->resultsView());
    EXPECT_EQ(screen->resultsView()->currentIndex().row(), 0);
    // Escape goes back to the search as typed; Down again, then Enter takes the row.
    QTest::keyClick(screen->resultsView(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), search);
    EXPECT_EQ(search->text(), QStringLiteral("tea"));
    QTest::keyClick(search, Qt::Key_Down);
    kavlo_test::whenPageEntered(window.get(), [](KavloModalHost* host) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused && host->isAncestorOf(focused)) << "the sheet has the keyboard";
        QTest::keyClick(focused, Qt::Key_Return);
    });
    QTest::keyClick(screen->resultsView(), Qt::Key_Return);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return screen->state().lines.size() == 1u; }));
    EXPECT_EQ(screen->state().lines[0]["name"], "Green tea");
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return QApplication::focusWidget() == search; })) << "ready for the next product";

    scan(QStringLiteral("6222"));
    ASSERT_EQ(screen->state().lines.size(), 2u);
    EXPECT_EQ(QApplication::focusWidget(), search);

    // The tools and the retail/wholesale switch are Tab stops.
    for (QWidget* tool : screen->toolButtons()) EXPECT_TRUE(tool->focusPolicy() & Qt::TabFocus);
    auto* mode = screen->findChild<KavloSegmented*>();
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->focusPolicy() & Qt::TabFocus);

    // A price typed with a half shows as typed beside its total.
    screen->state().lines[0]["price"] = 145.5;
    screen->state().lines[0]["total"] = 291.0;
    screen->redraw();
    EXPECT_EQ(screen->lineRow(0)->findChild<KavloButton*>(QStringLiteral("linePrice"))->label(), QStringLiteral("145.5"));
    EXPECT_EQ(screen->lineRow(0)->findChild<QLabel*>(QStringLiteral("lineTotal"))->text(), QStringLiteral("291"));

    QTest::keyClick(search, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saveAsked, 1);
}

// A scanner's keys come a few ms apart and its Enter adds the product: the results wait for the
// burst to end instead of being searched and drawn at each key. A person's keys, a pause after fast
// keys, and Enter or Down right after them show the results of what the field holds.
TEST_P(SaleEditorTest, FastKeysSearchOnceTheyPause) {
    open();
    QApplication::setActiveWindow(window.get());
    QLineEdit* search = screen->searchField()->lineEdit();
    search->setFocus();
    const auto type = [&](const char* text, int gapMs) {
        for (const char* c = text; *c; ++c) {
            clock.advanceMs(gapMs);
            QTest::keyClick(search, *c);
        }
    };
    const QStringList both{QStringLiteral("Green tea"), QStringLiteral("Milk")};
    const QStringList milk{QStringLiteral("Milk")};
    // A person's pace: each key shows its results.
    type("6", 400);
    EXPECT_EQ(resultNames(), both);
    type("1", 150);
    EXPECT_EQ(resultNames(), QStringList{QStringLiteral("Green tea")});

    // Fast keys: the field holds them, their results come once they pause.
    search->clear();
    EXPECT_TRUE(resultNames().isEmpty());
    type("6", 400);
    type("22", 5);
    EXPECT_EQ(search->text(), QStringLiteral("622"));
    EXPECT_EQ(resultNames(), both) << "not searched at each fast key";
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return resultNames() == milk; }));

    // Down right after fast keys goes into the results of the whole text.
    search->clear();
    type("6", 400);
    type("2", 5);
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_EQ(resultNames(), milk);
    EXPECT_EQ(QApplication::focusWidget(), screen->resultsView());
    QTest::keyClick(screen->resultsView(), Qt::Key_Escape);
    ASSERT_EQ(QApplication::focusWidget(), search);

    // Enter right after fast keys takes the first result of the whole text, not of the first key.
    search->clear();
    type("6", 400);
    type("2", 5);
    EXPECT_EQ(resultNames(), both);
    kavlo_test::whenPageEntered(window.get(), [](KavloModalHost* host) {
        QTest::mouseClick(host->findChild<AddToInvoiceSheetView*>()->addButton(), Qt::LeftButton);
    });
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return screen->state().lines.size() == 1u; }));
    EXPECT_EQ(screen->state().lines[0]["name"], "Milk");
}

// A code typed by hand finds its product as a name does: the product's "code", else its barcode.
TEST_P(SaleEditorTest, ACodeTypedByHandFindsItsProduct) {
    inventory.rows.push_back(j(R"({"name":"Salt","code":"SL-9","barcode":"7000","sellPrice":1,"quantity":4})"));
    open();
    struct Case {
        const char* query;
        QStringList names;
    };
    const Case cases[] = {
        {"611", {"Green tea"}},  // a barcode, part of it
        {" 6222 ", {"Milk"}},
        {"sl-9", {"Salt"}},      // a product code, any case
        {"7000", {}},            // a product with a code is found by its code
        {"6333", {}},            // a deleted product's barcode
    };
    for (const Case& c : cases) {
        screen->setQuery(QString::fromLatin1(c.query));
        EXPECT_EQ(resultNames(), c.names) << c.query;
    }
    // Enter takes the product the code found.
    screen->setQuery(QStringLiteral("611"));
    QApplication::setActiveWindow(window.get());
    screen->searchField()->lineEdit()->setFocus();
    kavlo_test::whenPageEntered(window.get(), [](KavloModalHost* host) {
        QTest::mouseClick(host->findChild<AddToInvoiceSheetView*>()->addButton(), Qt::LeftButton);
    });
    QTest::keyClick(screen->searchField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return screen->state().lines.size() == 1u; }));
    EXPECT_EQ(screen->state().lines[0]["name"], "Green tea");
}

// Units of a product tracking expiry count as remaining only in its lots dated today or later: the
// results and the add sheet say so, and the sheet lets no more be added. A product that does not
// track expiry counts its stock on hand.
TEST_P(SaleEditorTest, ExpiredAndUndatedUnitsAreNotRemaining) {
    inventory.rows.push_back(j(R"({"name":"Yogurt","sellPrice":2,"quantity":9,"sold":0,"trackExpiry":true})"));
    db().setString(kavlo::books::keys::stockBatches.name(),
                   R"([{"id":"a","lot":"LOT-001","item":"Yogurt","qty":4,"consumed":0,"cost":1,"date":"2024-01-01","expiry":"2024-02-01","source":"purchase"},)"
                   R"({"id":"b","lot":"LOT-002","item":"Yogurt","qty":3,"consumed":0,"cost":1,"date":"2024-02-01","expiry":"2024-06-01","source":"purchase"},)"
                   R"({"id":"c","lot":"LOT-003","item":"Yogurt","qty":2,"consumed":0,"cost":1,"date":"2024-02-02","source":"purchase"}])");
    kavlo_test::stockOf(context).lots.load(true);
    open();
    struct Case {
        const char* query;
        const char* remaining;
    };
    const Case cases[] = {{"yogurt", "3"}, {"green", "18"}};
    for (const Case& c : cases) {
        screen->setQuery(QString::fromLatin1(c.query));
        ASSERT_EQ(screen->resultsView()->model()->rowCount(), 1) << c.query;
        EXPECT_EQ(screen->resultsView()->model()->index(0, 0).data(Qt::UserRole + 2).toString(),
                  t("remaining") + QStringLiteral(": ") + QString::fromLatin1(c.remaining))
            << c.query;
    }
    QString sheetSaid;
    kavlo_test::whenPageEntered(window.get(), [&sheetSaid](KavloModalHost* host) {
        auto* sheet = host->findChild<AddToInvoiceSheetView*>();
        ASSERT_NE(sheet, nullptr);
        sheetSaid = sheet->remainingText();
        sheet->quantityField()->lineEdit()->setText(QStringLiteral("3"));
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(kavlo_test::awaitDone(screen->showAddToInvoiceSheet(inventory.rows.size() - 1)));
    EXPECT_TRUE(sheetSaid.startsWith(t("remaining") + QStringLiteral(": 3"))) << sheetSaid.toStdString();
    ASSERT_EQ(screen->state().lines.size(), 1u);
    EXPECT_EQ(screen->state().lines[0]["qty"], 3);
    EXPECT_EQ(screen->state().lines[0]["maxQty"], 3);
}

// Escape closes the add sheet and adds nothing; the search keeps its text.
TEST_P(SaleEditorTest, EscapeClosesTheAddSheet) {
    open();
    QApplication::setActiveWindow(window.get());
    screen->setQuery(QStringLiteral("milk"));
    kavlo_test::whenPageEntered(window.get(), [](KavloModalHost* host) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused && host->isAncestorOf(focused)) << "the sheet has the keyboard";
        QTest::keyClick(focused, Qt::Key_Escape);
    });
    auto sheet = screen->showAddToInvoiceSheet(1);
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return sheet.isReady(); }, std::chrono::seconds(3))) << "the sheet is still open";
    EXPECT_TRUE(screen->state().lines.empty());
    EXPECT_EQ(screen->query(), QStringLiteral("milk"));
}

// Ctrl+S saves from wherever the focus is in the window while the editor is shown (the sidebar),
// and does nothing while it is hidden behind another tab.
TEST_P(SaleEditorTest, CtrlSSavesWhileTheFocusIsOutsideTheEditor) {
    open();
    auto* sidebar = new QLineEdit(window.get());
    sidebar->show();
    QApplication::setActiveWindow(window.get());
    screen->addScannedCode(QStringLiteral("6111"));
    sidebar->setFocus();
    ASSERT_TRUE(sidebar->hasFocus());
    QTest::keyClick(sidebar, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saveAsked, 1);
    screen->hide();
    QTest::keyClick(sidebar, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saveAsked, 1);
}

// The editor of a saved sale names the invoice it changes; a new sale's is the sales screen.
TEST_P(SaleEditorTest, TheEditOfASaleNamesItsInvoice) {
    sales.rows = {j(R"({"id":"s1","docNo":"SI-000042","invoiceSerial":42,"items":[{"name":"Milk","qty":2,"price":5,"total":10}],"total":10})"),
                  j(R"({"id":"s2","invoiceSerial":7,"items":[{"name":"Milk","qty":1,"price":5,"total":5}],"total":5})")};
    const auto number = [this](const char* text) {
        const QString n = QString::fromLatin1(text);
        return t("edit_invoice") + QLatin1Char(' ') + (lang == QLatin1String("ar") ? ltrIsolate(n) : n);
    };
    struct Case {
        std::optional<std::size_t> edited;
        QString title;
    };
    const Case cases[] = {{std::nullopt, t("sales")}, {0, number("SI-000042")}, {1, number("#7")}};
    for (const Case& c : cases) {
        open(nullptr, c.edited);
        auto* title = screen->findChild<QLabel*>(QStringLiteral("salesTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), c.title);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, SaleEditorTest, ::testing::Values("ar", "fr"));

}  // namespace
