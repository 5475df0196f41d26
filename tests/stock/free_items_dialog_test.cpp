// The free-line dialog offscreen, in Arabic (right to left) and in French: suggestions from the
// remembered names, picking and forgetting one, the checks of what was typed with their messages,
// and the line it gives back (or nothing when cancelled). Also the button and the badge.

#include "stock/core/free_items_book.h"
#include "stock/ui/free_line_dialog.h"

#include "books/storage_keys.h"
#include "l10n/kavlo_localizations.h"
#include "storage/local_store.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "../services/store_fixture.h"
#include "await.h"
#include "catalog_ui_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

using kavlo::stock::FreeLineDialogInputs;
using kavlo::stock::FreeLineForm;
using namespace kavlo_test;

namespace {

// Drives FreeLineForm through its widgets and compares the suggestions, the messages and the line
// it gives back. FormUnderTest shows the form alone, with its items in memory and the forget calls
// recorded. The dialog test instead queues an action with whenOpen, calls showFreeLineDialog and
// awaits it, so the action works on the open page while the test waits. The parameterised tests
// run once for each language, and the store test at the end joins the form to real books.
const char* kItems = R"([
    {"name":"Box repair","uses":3,"price":150.0,"cost":40.0,"id":"r1"},
    {"name":"Repair","uses":1,"price":12.5,"id":"r2"},
    {"name":"Delivery","uses":9,"price":null,"id":"d1"},
    {"name":"Old repair","uses":20,"id":"x1","status":"deleted"}])";

// Looks up the expected text by its key, so a test holds in both languages without containing
// translated words.
QString t(const QString& language, const char* key) { return KavloLocalizations::t(language, key); }

// The form and the calls it made, with the remembered items given in memory.
struct FormUnderTest {
    // Both callbacks capture this, so the object must stay where it was built and not be copied or
    // moved. The items are not read here: a test calls loadItems() on the form itself and so
    // decides when suggestions can appear.
    explicit FormUnderTest(const QString& language) {
        FreeLineDialogInputs inputs;
        inputs.language = language;
        inputs.currency = QStringLiteral("DZD");
        inputs.loadItems = [this] { return items; };
        inputs.forgetItem = [this](const QString& id) {
            // Throws before the id is recorded, so a failed forget leaves no trace in forgotten.
            if (failForget) throw std::runtime_error("disk full");
            forgotten << id;
        };
        form = std::make_unique<FreeLineForm>(inputs);
        form->resize(460, 520);
        form->show();
    }
    // Replaces the text with key presses, so the field sees an edit as it would from a person. The
    // Delete is needed for an empty text: keyClicks then sends nothing, and the old content would
    // stay.
    void type(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // Old repair is marked deleted but has the most uses. If its status were ignored, it would
    // show up ahead of Box repair in the suggestions for "rep".
    std::vector<Json> items = rowsOf(kItems);
    QStringList forgotten;
    bool failForget = false;
    // Declared last so that it is destroyed first, while the members its callbacks use still
    // exist.
    std::unique_ptr<FreeLineForm> form;
};

class FreeLineDialogTest : public ::testing::TestWithParam<const char*> {
protected:
    QString language() const { return QString::fromLatin1(GetParam()); }
    // Built before the test body runs, so the interface language is already set when a test
    // creates its form.
    catalog_test::WindowFixture ui{language()};
};

}  // namespace

TEST_P(FreeLineDialogTest, SuggestionsFollowTheTypedNameAndAPickFillsPriceAndCost) {
    FormUnderTest f(language());
    EXPECT_EQ(f.form->layoutDirection(), language() == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    QLineEdit* name = f.form->nameField()->lineEdit();
    QTest::keyClicks(name, QStringLiteral("rep"));
    EXPECT_TRUE(f.form->suggestionNames().isEmpty()) << "nothing is suggested before the items are read";
    f.form->loadItems();
    // Repair begins with the typed text and so precedes Box repair, although it has 1 use against
    // 3. The name was typed before the read, so loadItems() has to refresh the suggestions without
    // another key press.
    EXPECT_EQ(f.form->suggestionNames(), (QStringList{"Repair", "Box repair"}));
    f.type(name, QStringLiteral("  "));
    EXPECT_TRUE(f.form->suggestionNames().isEmpty());
    f.type(name, QStringLiteral("box"));
    ASSERT_EQ(f.form->suggestionNames(), QStringList{"Box repair"});
    const QLabel* price = f.form->suggestionRow(0)->findChild<QLabel*>(QStringLiteral("freeSuggestionPrice"));
    ASSERT_NE(price, nullptr);
    // The stored 150.0 is shown without its empty fraction.
    EXPECT_EQ(price->text(), QStringLiteral("150 DZD"));
    // A tap on the row: name, price and cost; the quantity stays.
    f.type(f.form->quantityField()->lineEdit(), QStringLiteral("3"));
    QTest::mouseClick(f.form->suggestionRow(0), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(f.form->nameField()->text(), QStringLiteral("Box repair"));
    EXPECT_EQ(f.form->priceField()->text(), QStringLiteral("150"));
    EXPECT_EQ(f.form->costField()->text(), QStringLiteral("40"));
    EXPECT_EQ(f.form->quantityField()->text(), QStringLiteral("3"));

    // An entry without a price leaves the price as it was; a fraction is written exactly.
    f.type(name, QStringLiteral("deliv"));
    f.form->pick(0);
    EXPECT_EQ(f.form->priceField()->text(), QStringLiteral("150"));
    f.type(name, QStringLiteral("repair"));
    f.form->pick(0);
    EXPECT_EQ(f.form->priceField()->text(), QStringLiteral("12.5"));
}

TEST_P(FreeLineDialogTest, ForgettingASuggestionHidesItAtOnceAndKeepsTheTypedName) {
    FormUnderTest f(language());
    f.form->loadItems();
    QLineEdit* name = f.form->nameField()->lineEdit();
    QTest::keyClicks(name, QStringLiteral("rep"));
    ASSERT_EQ(f.form->suggestionNames(), (QStringList{"Repair", "Box repair"}));
    // Row 1 is Box repair, hence the id r1. The callback only records the id and leaves items as
    // it was, so the row can vanish only because the form itself drops it.
    QTest::mouseClick(f.form->forgetButton(1), Qt::LeftButton);
    EXPECT_EQ(f.forgotten, QStringList{"r1"});
    EXPECT_EQ(f.form->suggestionNames(), QStringList{"Repair"});
    EXPECT_EQ(name->text(), QStringLiteral("rep"));
    // Position 3 is right behind "rep", so typing can go on where it stopped.
    EXPECT_EQ(name->cursorPosition(), 3);
    EXPECT_TRUE(f.form->messageText().isEmpty());

    // A failed forget keeps the entry and says so in the dialog's language.
    f.failForget = true;
    // Repair has moved up to row 0. The callback now throws, and the form has to catch that
    // itself, because the click gives the test no way to.
    QTest::mouseClick(f.form->forgetButton(0), Qt::LeftButton);
    EXPECT_EQ(f.form->suggestionNames(), QStringList{"Repair"});
    EXPECT_EQ(f.form->messageText(), t(language(), "save_failed_retry"));
}

TEST_P(FreeLineDialogTest, TheFirstFailingCheckShowsItsMessageUntilTheNextSubmit) {
    FormUnderTest f(language());
    struct Case {
        const char* name;
        const char* price;
        const char* quantity;
        const char* cost;
        const char* message;  // the key, or nothing when the line is given
    };
    // The rows run on one form, so the order matters: the good row comes last, right after a
    // cost_invalid row, and expects that message to be still there. 1e999 is too large for a
    // double, while Infinity and nan are words a number parser may accept. The comma in 12,5 is
    // taken as a decimal mark.
    const Case cases[] = {
        {"", "10", "1", "", "item_name_required"},
        {"Fee", "", "1", "", "price_invalid"},
        {"Fee", "-5", "1", "", "price_invalid"},
        {"Fee", "1e999", "1", "", "price_invalid"},
        {"Fee", "Infinity", "1", "", "price_invalid"},
        {"Fee", "nan", "1", "", "price_invalid"},
        {"Fee", "10", "0", "", "qty_invalid_min1"},
        {"Fee", "10", "2.5", "", "qty_invalid_min1"},
        {"Fee", "10", "1", "-1", "cost_invalid"},
        {"Fee", "10", "1", "1e999", "cost_invalid"},
        {"Fee", "12,5", "2", "", nullptr},
    };
    for (const Case& c : cases) {
        f.type(f.form->nameField()->lineEdit(), QString::fromLatin1(c.name));
        f.type(f.form->priceField()->lineEdit(), QString::fromLatin1(c.price));
        f.type(f.form->quantityField()->lineEdit(), QString::fromLatin1(c.quantity));
        f.type(f.form->costField()->lineEdit(), QString::fromLatin1(c.cost));
        std::optional<Json> line;
        QObject::connect(f.form.get(), &FreeLineForm::accepted, f.form.get(), [&line](const Json& l) { line = l; },
                         Qt::SingleShotConnection);
        QTest::mouseClick(f.form->addButton(), Qt::LeftButton);
        if (c.message) {
            EXPECT_FALSE(line) << c.price;
            EXPECT_EQ(f.form->messageText(), t(language(), c.message)) << c.name << "|" << c.price << "|" << c.quantity << "|" << c.cost;
        } else {
            ASSERT_TRUE(line);
            // The total is 2 times 12.5. An empty cost leaves the key out instead of writing 0.
            EXPECT_EQ(json::dump(*line), R"({"name":"Fee","qty":2,"price":12.5,"total":25.0,"tracked":false})");
            // The last message stays until a submit replaces it.
            EXPECT_EQ(f.form->messageText(), t(language(), "cost_invalid"));
        }
    }
}

TEST_P(FreeLineDialogTest, QuantityStartsAtOneAndTakingTheFocusSelectsItAll) {
    FormUnderTest f(language());
    QLineEdit* quantity = f.form->quantityField()->lineEdit();
    EXPECT_EQ(quantity->text(), QStringLiteral("1"));
    // A widget gets the keyboard focus only in the active window, and the fixture had activated
    // its own.
    QApplication::setActiveWindow(f.form.get());
    quantity->setFocus(Qt::TabFocusReason);
    // Polled and not read at once, so the selection may also arrive on a later turn of the event
    // loop.
    ASSERT_TRUE(waitUntil([&] { return quantity->selectedText() == QStringLiteral("1"); }));
}

TEST_P(FreeLineDialogTest, TheDialogGivesTheLineOrNothing) {
    const QString lang = language();
    FreeLineDialogInputs inputs;
    inputs.language = lang;
    inputs.currency = QStringLiteral("EUR");
    std::vector<Json> items = rowsOf(kItems);
    int loads = 0;
    inputs.loadItems = [&] {
        ++loads;
        return items;
    };

    // Add: the line as checked.
    ui.whenOpen([&](KavloModalHost* host) {
        auto* dialog = qobject_cast<KavloDialog*>(host->content());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        auto* form = dialog->findChild<FreeLineForm*>();
        ASSERT_NE(form, nullptr);
        // The dialog reads the items on its own, at a moment the test does not control, so the
        // suggestions can be checked only after this wait.
        ASSERT_TRUE(waitUntil([&] { return form->itemsLoaded(); }));
        QTest::keyClicks(form->nameField()->lineEdit(), QStringLiteral("Repair"));
        EXPECT_EQ(form->suggestionNames(), (QStringList{"Repair", "Box repair"}));
        form->pick(0);
        // Repair has no stored cost, so the 4 is what brings the cost key into the line below.
        form->costField()->setText(QStringLiteral("4"));
        QTest::mouseClick(form->addButton(), Qt::LeftButton);
    });
    // Two optionals are nested: the outer one comes from await, the inner one from the dialog. The
    // action queued above runs while this call waits, so it has to be queued before it.
    const auto added = await(kavlo::stock::showFreeLineDialog(ui.window.get(), inputs));
    ASSERT_TRUE(added.has_value());
    ASSERT_TRUE(added->has_value());
    EXPECT_EQ(json::dump(**added), R"({"name":"Repair","qty":1,"price":12.5,"total":12.5,"tracked":false,"cost":4.0})");
    // The typing and the pick worked from a single read of the items.
    EXPECT_EQ(loads, 1);

    // Cancel, and a click outside: nothing.
    for (const bool outside : {false, true}) {
        ui.whenOpen([&](KavloModalHost* host) {
            auto* form = host->findChild<FreeLineForm*>();
            ASSERT_NE(form, nullptr);
            QTest::keyClicks(form->nameField()->lineEdit(), QStringLiteral("Fee"));
            // The host lies over the window and the dialog within it, so a point 4 pixels from the
            // corner hits the host beside the dialog.
            if (outside) QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(4, 4));
            else QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
        });
        const auto cancelled = await(kavlo::stock::showFreeLineDialog(ui.window.get(), inputs));
        ASSERT_TRUE(cancelled.has_value());
        // A cancelled dialog still fills the outer optional; only the inner one, the line, is
        // empty.
        EXPECT_FALSE(cancelled->has_value()) << outside;
    }

    // A failing read leaves the dialog without suggestions; it still gives a line.
    inputs.loadItems = []() -> std::vector<Json> { throw std::runtime_error("unreadable"); };
    ui.whenOpen([&](KavloModalHost* host) {
        auto* form = host->findChild<FreeLineForm*>();
        ASSERT_NE(form, nullptr);
        // itemsLoaded() has to turn true after a failed read as well, or this wait would never be
        // met.
        ASSERT_TRUE(waitUntil([&] { return form->itemsLoaded(); }));
        QTest::keyClicks(form->nameField()->lineEdit(), QStringLiteral("Rep"));
        EXPECT_TRUE(form->suggestionNames().isEmpty());
        form->priceField()->setText(QStringLiteral("3"));
        // Return in the price field submits the form just as the add button does.
        QTest::keyClick(form->priceField()->lineEdit(), Qt::Key_Return);
    });
    const auto withoutItems = await(kavlo::stock::showFreeLineDialog(ui.window.get(), inputs));
    ASSERT_TRUE(withoutItems.has_value() && withoutItems->has_value());
    EXPECT_EQ(json::text(**withoutItems, "name"), QStringLiteral("Rep"));
}

TEST_P(FreeLineDialogTest, ButtonAndBadgeSpeakTheLanguage) {
    int pressed = 0;
    kavlo::stock::FreeLineButton button(language(), [&] { ++pressed; }, ui.window.get());
    button.show();
    EXPECT_EQ(button.label(), t(language(), "free_item_short"));
    EXPECT_EQ(button.toolTip(), t(language(), "free_item"));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    kavlo::stock::FreeLineBadge badge(language(), ui.window.get());
    EXPECT_EQ(badge.text(), t(language(), "free_item_badge"));
}

// Arabic covers the right to left layout and French the left to right one.
INSTANTIATE_TEST_SUITE_P(Languages, FreeLineDialogTest, ::testing::Values("ar", "fr"));

// The dialog over the real books: the remembered names come from the store, and a forgotten one is
// gone from it.
class FreeLineDialogStoreTest : public StoreTest {
protected:
    catalog_test::WindowFixture ui{QStringLiteral("fr")};
};

TEST_F(FreeLineDialogStoreTest, ReadsAndForgetsTheStoredNames) {
    db().setString(kavlo::books::keys::freeItems.name(), kItems);
    // ofBooks supplies the callbacks that FormUnderTest otherwise fakes, so reading and forgetting
    // reach the stored list.
    FreeLineForm form(FreeLineDialogInputs::ofBooks(*context.books, QStringLiteral("fr"), QStringLiteral("EUR")));
    form.loadItems();
    QTest::keyClicks(form.nameField()->lineEdit(), QStringLiteral("repair"));
    ASSERT_EQ(form.suggestionNames(), (QStringList{"Repair", "Box repair"}));
    // Row 0 is Repair, whose id is r2.
    form.forget(0);
    EXPECT_EQ(form.suggestionNames(), QStringList{"Box repair"});
    QStringList ids;
    // load() also returns entries marked deleted, which is why x1 is listed although it is not
    // suggested. The missing r2 shows that forgetting takes the entry out of the list instead of
    // marking it.
    for (const Json& e : kavlo::stock::FreeItemsBook::load(*context.books)) ids << json::text(e, "id");
    EXPECT_EQ(ids, (QStringList{"r1", "d1", "x1"}));
}
