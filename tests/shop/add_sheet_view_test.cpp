// The add sheet on screen in Arabic (right to left) and French: what it shows, the locked unit,
// the typed price read with a decimal comma, the quantity rules and the stock warning over it.

#include "shop/ui/add_to_invoice_sheet.h"

#include "await.h"
#include "kit_window.h"
#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_field.h"
#include "wait.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace kavlo::shop;

Json j(const char* text) { return Json::parse(text); }

// The four prices (5 and 4 a bottle, 55 and 50 a box) all differ, so the number in the price field
// tells by itself which unit and which price level the sheet has chosen.
Json milk() {
    return j(R"({"name":"Milk","sellPrice":5,"sellPrice2":4,"unit":"bottle",
                 "packs":[{"name":"box","factor":12,"price":55,"wholesale":50}]})");
}

// Each test runs once per language. The vector of lines plays the invoice: opening a sheet reads
// it, the view adds to it, and the test then inspects it directly. A view is a child of the window
// but is held by a unique_ptr local to the test body, so it is destroyed, and leaves its parent,
// before the window goes in TearDown.
class AddSheetViewTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        lang = QString::fromLatin1(GetParam());
        window = kavlo_test::shownKitWindow(lang, {1000, 700});
    }
    // The window is destroyed first, so none of its widgets is still alive when the settings
    // change under it.
    void TearDown() override {
        window.reset();
        kavlo_test::resetKitSettings();
    }
    // Looks the text up in the language under test, so an expectation holds in both languages
    // without spelling out a translation.
    QString t(const char* key) const { return KavloLocalizations::t(lang, key); }
    // The current lines are part of the opening: a product already on the invoice opens with that
    // line's unit, as the locked unit test shows by filling the vector before calling this.
    AddSheet sheetFor(const Json& product, qint64 available, bool wholesale = false) {
        const AddSheetWords words{t("piece"), t("sale_mode_retail"), t("sale_mode_wholesale")};
        AddSheet::Opening o = AddSheet::open(product, available, lines, wholesale, words);
        EXPECT_TRUE(o.sheet.has_value());
        return *o.sheet;
    }
    // Settling after show lets the pending layout and focus events run, so a test reads the view
    // in its final state. The caller owns the result and must drop it before the window is reset.
    std::unique_ptr<AddToInvoiceSheetView> view(const Json& product, qint64 available, bool wholesale = false) {
        auto v = std::make_unique<AddToInvoiceSheetView>(lang, QStringLiteral("MRU"), sheetFor(product, available, wholesale), lines,
                                                         window.get());
        v->resize(520, 420);
        v->show();
        kavlo_test::settle();
        return v;
    }
    // Types a text key by key into a field, over what it held.
    static void typeInto(KavloField* field, const QString& text) {
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
        // Select all and Backspace empty the field first, so an empty text leaves it blank. The
        // table of typed values relies on this for its cleared quantity. The rest goes in as key
        // presses, which setText would bypass.
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(field->lineEdit(), text);
    }

    QString lang;
    std::vector<Json> lines;
    std::unique_ptr<QWidget> window;
};

// Opens 30 bottles in wholesale mode, then moves to boxes, to show that the price level survives a
// change of unit: 4.00 a bottle becomes 50.00 a box, not 55.00.
TEST_P(AddSheetViewTest, ShowsTheStockUnitsAndPricesAndFocusesTheQuantity) {
    auto v = view(milk(), 30, true);
    // The part in parentheses is computed here by the same helper, so this checks that the
    // breakdown is shown in its place, not how it is worded.
    EXPECT_EQ(v->remainingText(), t("remaining") + QStringLiteral(": 30 bottle  (") +
                                      kavlo::stock::ProductUnits::breakdown(milk(), 30, t("piece")) + QLatin1Char(')'));
    ASSERT_EQ(v->unitChips().size(), 2);
    EXPECT_EQ(v->unitChips()[0]->text(), QStringLiteral("bottle"));
    EXPECT_EQ(v->unitChips()[1]->text(), QStringLiteral("box (12)"));
    EXPECT_TRUE(v->unitChips()[0]->isChosen());
    ASSERT_EQ(v->priceChips().size(), 2);
    EXPECT_TRUE(v->priceChips()[1]->isChosen());  // wholesale mode
    EXPECT_EQ(v->priceField()->text(), QStringLiteral("4.00"));
    EXPECT_EQ(v->quantityField()->text(), QStringLiteral("1"));
    // Focus may arrive through later events, so it is polled for up to two seconds instead of read
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return v->quantityField()->lineEdit()->hasFocus(); }, 2000));

    // A unit chip switches the unit, keeps the typed quantity and resets the price.
    typeInto(v->quantityField(), QStringLiteral("2"));
    QTest::mouseClick(v->unitChips()[1], Qt::LeftButton);
    EXPECT_TRUE(v->unitChips()[1]->isChosen());
    EXPECT_EQ(v->priceField()->text(), QStringLiteral("50.00"));
    EXPECT_EQ(v->quantityField()->text(), QStringLiteral("2"));
    v->add();
    ASSERT_EQ(lines.size(), 1u);
    // The line keeps both counts: 2 as sold, in boxes, and 2 x 12 = 24 in single bottles. The unit
    // price stays that of one box.
    EXPECT_EQ(lines[0]["unitQty"], 2);
    EXPECT_EQ(lines[0]["qty"], 24);
    EXPECT_EQ(lines[0]["unitPrice"], 50.0);
}

TEST_P(AddSheetViewTest, AProductWithoutPacksShowsNoUnitChipsAndNoBreakdown) {
    // Tea has no unit, no packs and no second price, so the stock text falls back to the
    // translated word for a piece and a single price chip is left.
    auto v = view(j(R"({"name":"Tea","sellPrice":5})"), 5);
    EXPECT_TRUE(v->unitChips().isEmpty());
    EXPECT_EQ(v->remainingText(), t("remaining") + QStringLiteral(": 5 ") + t("piece"));
    ASSERT_EQ(v->priceChips().size(), 1);
    EXPECT_EQ(v->priceChips()[0]->text(), QStringLiteral("1"));
    // 5 units and a box of 12: no breakdown, no empty parentheses.
    auto boxes = view(milk(), 5);
    EXPECT_FALSE(boxes->remainingText().contains(QLatin1Char('(')));
}

TEST_P(AddSheetViewTest, ALockedUnitDimsTheOtherChips) {
    // The invoice already holds one box of milk: 1 x 12 = 12 bottles at 54 / 12 = 4.5 each. That
    // line fixes the unit, so the sheet opens on the box and neither chip can be used.
    lines.push_back(j(R"({"name":"Milk","qty":12,"price":4.5,"total":54.0,"unit":"box","unitQty":1,"unitPrice":54.0,"factor":12,"maxQty":40})"));
    auto v = view(milk(), 40);
    ASSERT_EQ(v->unitChips().size(), 2);
    EXPECT_TRUE(v->unitChips()[1]->isChosen());
    for (KavloChoiceChip* chip : v->unitChips()) EXPECT_FALSE(chip->isEnabled());
    // The chosen chip is disabled too, so the fading is what tells the two apart: the other chip
    // gets an opacity effect and the chosen one has none.
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(v->unitChips()[0]->graphicsEffect());
    ASSERT_NE(dim, nullptr);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.35);
    EXPECT_EQ(v->unitChips()[1]->graphicsEffect(), nullptr);
    // A disabled widget ignores the mouse, so the box must stay chosen.
    QTest::mouseClick(v->unitChips()[0], Qt::LeftButton);
    EXPECT_TRUE(v->unitChips()[1]->isChosen());
}

TEST_P(AddSheetViewTest, TypedPricesAndQuantities) {
    struct Case {
        const char* name;
        const char* quantity;  // null: left as "1"
        const char* price;     // null: not typed
        bool adds;
        // The expected price and quantity are read only for rows that add a line; in the other
        // rows the zeros are fillers.
        double unitPrice;
        qint64 qty;
        bool priceError;
    };
    // A bad price shows an error, while a quantity of zero or less is refused without a message. A
    // price of 0 is valid and an empty quantity counts as 1.
    const Case cases[] = {
        {"decimal comma typed key by key", nullptr, "12,5", true, 12.5, 1, false},
        {"cleared quantity adds one", "", nullptr, true, 5, 1, false},
        {"quantity 0 does nothing", "0", nullptr, false, 0, 0, false},
        {"negative quantity does nothing", "-3", nullptr, false, 0, 0, false},
        {"negative price", nullptr, "-1", false, 0, 0, true},
        {"price Infinity", nullptr, "Infinity", false, 0, 0, true},
        {"price 0", "3", "0", true, 0, 3, false},
    };
    for (const Case& c : cases) {
        // A line left by the previous row would make the next sheet open on a product already in
        // the invoice, so each row starts from an empty one.
        lines.clear();
        auto v = view(j(R"({"name":"Tea","sellPrice":5})"), 10);
        int added = 0;
        QObject::connect(v.get(), &AddToInvoiceSheetView::added, [&] { ++added; });
        if (c.price) typeInto(v->priceField(), QString::fromLatin1(c.price));
        if (c.quantity) typeInto(v->quantityField(), QString::fromLatin1(c.quantity));
        QTest::mouseClick(v->addButton(), Qt::LeftButton);
        EXPECT_EQ(added, c.adds ? 1 : 0) << c.name;
        EXPECT_EQ(v->errorText(), c.priceError ? t("price_invalid") : QString()) << c.name;
        // A refused entry must leave the invoice empty, and the checks below need a first line to
        // read, so the row ends here.
        if (!c.adds) {
            EXPECT_TRUE(lines.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(lines[0]["price"].get<double>(), c.unitPrice) << c.name;
        EXPECT_EQ(lines[0]["qty"].get<qint64>(), c.qty) << c.name;
    }
}

// Enter adds the line from either field: after typing a price as after typing a quantity.
TEST_P(AddSheetViewTest, EnterInThePriceOrTheQuantityAddsTheLine) {
    struct Case {
        const char* field;
        const char* text;
        double unitPrice;
        qint64 qty;
    };
    // The field that is not typed in keeps its opening value: price 7 goes with quantity 1, and
    // quantity 4 goes with the price of 5.
    const Case cases[] = {{"price", "7", 7, 1}, {"quantity", "4", 5, 4}};
    for (const Case& c : cases) {
        lines.clear();
        auto v = view(j(R"({"name":"Tea","sellPrice":5})"), 10);
        int added = 0;
        QObject::connect(v.get(), &AddToInvoiceSheetView::added, [&] { ++added; });
        // QLatin1String compares the characters; a plain == on the two C strings would compare
        // pointers.
        KavloField* field = QLatin1String(c.field) == QLatin1String("price") ? v->priceField() : v->quantityField();
        typeInto(field, QString::fromLatin1(c.text));
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        // Exactly one signal: a key press handled both by the field and by the sheet would count
        // two.
        EXPECT_EQ(added, 1) << c.field;
        ASSERT_EQ(lines.size(), 1u) << c.field;
        EXPECT_DOUBLE_EQ(lines[0]["price"].get<double>(), c.unitPrice) << c.field;
        EXPECT_EQ(lines[0]["qty"].get<qint64>(), c.qty) << c.field;
    }
}

TEST_P(AddSheetViewTest, AQuantityBeyondTheStockWarnsOverTheOpenSheet) {
    bool warned = false;
    // The steps inside the sheet are registered before it is shown, because the await below
    // returns only once the sheet has closed. The locals captured by reference outlive that wait.
    kavlo_test::whenPageEntered(window.get(), [&](KavloModalHost* host) {
        auto* v = host->findChild<AddToInvoiceSheetView*>();
        ASSERT_NE(v, nullptr);
        typeInto(v->quantityField(), QStringLiteral("7"));
        QTest::mouseClick(v->addButton(), Qt::LeftButton);
        // The label is searched from the window, since the warning lies over the sheet and need
        // not be a child of it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<QLabel*>(QStringLiteral("stockWarningText")) != nullptr; }, 3000));
        // The quantity named in the warning is the 6 in stock, not the 7 typed.
        warned = window->findChild<QLabel*>(QStringLiteral("stockWarningText"))->text() ==
                 KavloLocalizations::t(lang, "not_enough_stock", {{"name", QStringLiteral("Tea")}, {"qty", QStringLiteral("6")}});
        EXPECT_TRUE(v->isVisible());
        EXPECT_EQ(v->quantityField()->text(), QStringLiteral("7"));
        EXPECT_TRUE(lines.empty());
        QTest::mouseClick(window->findChild<KavloButton*>(QStringLiteral("stockWarningOk")), Qt::LeftButton);
        // The warning has to be gone before typing goes on, so that the keys and the click reach
        // the sheet. Then 6, exactly the stock, is accepted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<QLabel*>(QStringLiteral("stockWarningText")) == nullptr; }, 3000));
        typeInto(v->quantityField(), QStringLiteral("6"));
        QTest::mouseClick(v->addButton(), Qt::LeftButton);
    });
    const auto added = kavlo_test::await(showAddToInvoiceSheet(window.get(), lang, QStringLiteral("MRU"),
                                                               sheetFor(j(R"({"name":"Tea","sellPrice":5})"), 6), lines));
    EXPECT_TRUE(warned);
    EXPECT_EQ(added, std::optional<bool>(true));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["qty"], 6);
}

INSTANTIATE_TEST_SUITE_P(Languages, AddSheetViewTest, ::testing::Values("ar", "fr"));

}  // namespace
