// The catalogue controls and dialogs offscreen, in Arabic (right to left) and in French: the filter
// bar and its counts, the header of one catalogue, the chips of a product's catalogues, the name
// dialog's checks, the delete question, the add choice and the product picker.

#include "stock/core/catalog_book.h"
#include "stock/ui/catalog_controls.h"
#include "ink_columns.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_snack.h"
#include "../services/store_fixture.h"
#include "await.h"
#include "catalog_ui_support.h"
#include "focus_walk.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

using namespace kavlo::stock;
using namespace kavlo_test;

namespace {

// Each test hands a control plain JSON rows and callbacks, drives it with mouse or key events, and
// compares what the callbacks recorded or what the awaited dialog answered with the texts of the
// current language. The filter bar and the chip picker report a choice but keep showing what their
// inputs say, so a test that wants a new state on screen passes it back through setInputs. For
// dialogs the reaction is registered with whenOpen first and the dialog is awaited after it,
// because the test body waits until there is an answer. The fixture holds the window, the items
// and the recorded changes, and GoogleTest builds a new one for each test and language.
QString t(const QString& language, const char* key) { return KavloLocalizations::t(language, key); }

const char* kCatalogs = R"([{"id":"c1","name":"Drinks"},{"id":"c2","name":"Snacks"}])";
// The rows cover the ways an item can belong: one catalogue (p1), two (p2), none (p3), and only an
// id that kCatalogs does not have (p4). The fractional numbers of p3 and the missing ones of p4
// matter to the picker's remaining amounts.
const char* kItems = R"([
    {"id":"p1","name":"Cola","catalogs":["c1"],"quantity":10,"sold":4},
    {"id":"p2","name":"Chips","catalogs":["c2","c1"],"quantity":5,"barcode":"6130001"},
    {"id":"p3","name":"Soap","quantity":3.7,"sold":1.2},
    {"id":"p4","name":"Old tea","catalogs":["gone"]}])";

class CatalogControlsTest : public ::testing::TestWithParam<const char*> {
protected:
    // The suite's parameter is the language code. GoogleTest sets it before the fixture is
    // constructed, so the initialiser of ui can already call this.
    QString language() const { return QString::fromLatin1(GetParam()); }
    Qt::LayoutDirection direction() const { return language() == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight; }

    // Gives a bar both catalogues, all four items and callbacks that write into the fixture. Tests
    // change the returned copy to take something away, such as the catalogues or onNew.
    CatalogFilterBarInputs barInputs(const QString& selected) {
        CatalogFilterBarInputs in;
        in.language = language();
        in.catalogs = rowsOf(kCatalogs);
        in.items = items;
        in.selected = selected;
        in.onChanged = [this](const QString& v) { changes << v; };
        in.onNew = [this] { ++news; };
        return in;
    }

    catalog_test::WindowFixture ui{language()};
    const std::vector<Json> items = rowsOf(kItems);
    // Values passed to onChanged, in order. Tests that press several entries clear this and news
    // before each one, so that a case sees its own effect only.
    QStringList changes;
    int news = 0;
};

}  // namespace

TEST_P(CatalogControlsTest, FilterEntriesCountItemsByTheirLiveCatalogues) {
    const QString lang = language();
    CatalogFilterBarInputs in = barInputs(QStringLiteral("*"));
    const auto entries = catalogFilterEntries(in);
    ASSERT_EQ(entries.size(), 5u);
    struct Expected {
        const char* value;
        QString label;
        // Empty for the entry that creates a catalogue, which must carry no count at all; that is
        // different from a count of 0.
        std::optional<int> count;
    };
    // The order is checked too: all, general, the catalogues as given, then new. The counts need
    // not add up to the total: p2 is counted under c1 and under c2, so 2 + 2 + 1 is 5 for 4 items.
    const Expected expected[] = {
        {"*", t(lang, "cat_all"), 4},
        {"-", t(lang, "cat_general"), 2},  // no catalogue, or only a deleted one
        {"c1", QStringLiteral("Drinks"), 2},  // an item in two catalogues counts in both
        {"c2", QStringLiteral("Snacks"), 1},
        {"__new__", t(lang, "cat_new"), std::nullopt},
    };
    // The size assertion above keeps this index inside expected, which has the same five rows.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].value, QString::fromLatin1(expected[i].value));
        EXPECT_EQ(entries[i].label, expected[i].label);
        EXPECT_EQ(entries[i].count, expected[i].count) << expected[i].value;
    }
    // Without onNew there is no new entry; with no items every count is 0.
    in.onNew = nullptr;
    in.items = {};
    const auto bare = catalogFilterEntries(in);
    ASSERT_EQ(bare.size(), 4u);
    // An optional equals 0 only when it holds a value, so this also proves that the counts are
    // present and not left empty.
    for (const auto& e : bare) EXPECT_EQ(e.count, 0) << e.value.toStdString();

    struct Shown {
        const char* selected;
        const char* shown;
    };
    // The items are still empty here, yet c2 stays a valid filter: what counts is whether the
    // catalogue exists, not whether it has products. An id without a catalogue falls back to all.
    for (const Shown& s : {Shown{"*", "*"}, Shown{"-", "-"}, Shown{"c2", "c2"}, Shown{"gone", "*"}, Shown{"", "*"}}) {
        in.selected = QString::fromLatin1(s.selected);
        EXPECT_EQ(catalogFilterShown(in), QString::fromLatin1(s.shown)) << s.selected;
    }
}

TEST_P(CatalogControlsTest, FilterBarReportsTheChosenEntry) {
    // A filter naming a catalogue that is gone shows all products and reports no change.
    CatalogFilterBar bar(barInputs(QStringLiteral("gone")), ui.window.get());
    bar.resize(600, 60);
    bar.show();
    EXPECT_EQ(bar.layoutDirection(), direction());
    EXPECT_EQ(bar.shownValue(), QStringLiteral("*"));
    ASSERT_NE(bar.field(), nullptr);
    // The field and the lone new button exclude each other; with catalogues present, creating one
    // is an entry of the menu.
    EXPECT_EQ(bar.newButton(), nullptr);
    EXPECT_EQ(bar.field()->findChild<QLabel*>(QStringLiteral("catalogFilterShown"))->text(), t(language(), "cat_all"));
    EXPECT_EQ(bar.field()->findChild<QLabel*>(QStringLiteral("catalogFilterCaption"))->text(), t(language(), "cat_manage"));
    EXPECT_TRUE(changes.isEmpty());

    struct Case {
        const char* entry;
        QStringList changes;
        int news;
    };
    // Choosing the new entry must run onNew once and leave onChanged alone, otherwise its marker
    // value would end up as a filter.
    const Case cases[] = {{"c2", {"c2"}, 0}, {"-", {"-"}, 0}, {"__new__", {}, 1}};
    for (const Case& c : cases) {
        changes.clear();
        news = 0;
        QTest::mouseClick(bar.field(), Qt::LeftButton);
        KavloModalHost* popup = ui.openPage(QStringLiteral("catalogFilterPopup"));
        ASSERT_NE(popup, nullptr) << c.entry;
        QWidget* row = popup->findChild<QWidget*>(QStringLiteral("catalogEntry:") + QString::fromLatin1(c.entry));
        ASSERT_NE(row, nullptr) << c.entry;
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
        // The popup has to be gone before the next turn, which looks for a popup by name and could
        // otherwise find the old one.
        ASSERT_TRUE(waitUntil([&] { return ui.window->findChild<KavloModalHost*>() == nullptr; }));
        EXPECT_EQ(changes, c.changes) << c.entry;
        EXPECT_EQ(news, c.news) << c.entry;
        EXPECT_EQ(bar.shownValue(), QStringLiteral("*")) << "the bar shows what the screen gives it";
    }
    // The screen gives it the new filter.
    bar.setInputs(barInputs(QStringLiteral("c2")));
    EXPECT_EQ(bar.field()->findChild<QLabel*>(QStringLiteral("catalogFilterShown"))->text(), QStringLiteral("Snacks"));
}

// The keyboard on the controls of a product list and a product form: every Tab stop shows that it
// holds the focus, the menu's scroll area is no stop of its own, the menu opens on the entry shown
// and Enter chooses the entry that has the focus, Escape closes the menu with nothing.
TEST_P(CatalogControlsTest, FilterBarAndChipsShowEveryTabStopAndTheMenuWorksFromTheKeys) {
    // The bar and the picker are created in the window that owns them, so one Tab walk over the
    // window passes through both.
    auto* bar = new CatalogFilterBar(barInputs(QStringLiteral("c1")), ui.window.get());
    CatalogMultiPickerInputs chips;
    chips.language = language();
    chips.catalogs = rowsOf(kCatalogs);
    chips.selected = {QStringLiteral("c2")};
    auto* picker = new CatalogMultiPicker(chips, ui.window.get());
    bar->setGeometry(20, 20, 560, 60);
    picker->setGeometry(20, 100, 560, 120);
    bar->show();
    picker->show();
    settle();
    // The walk needs a starting point, and the Tab reason gives the field the focus as the
    // keyboard would.
    bar->field()->setFocus(Qt::TabFocusReason);
    settle();
    const FocusWalk page = walkTabOrder(ui.window.get());
    EXPECT_TRUE(page.cameBack);
    EXPECT_EQ(page.stops.size(), 3u) << "the field and the two chips";
    EXPECT_TRUE(page.invisible().isEmpty()) << page.invisible().join(u", ").toStdString();

    // Opens the menu from the keyboard and returns its host, or null if none opened. It waits for
    // the focus to move inside the popup, because the callers send their keys to whichever widget
    // has the focus.
    const auto openMenu = [&]() -> KavloModalHost* {
        bar->field()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar->field(), Qt::Key_Return);
        KavloModalHost* popup = ui.openPage(QStringLiteral("catalogFilterPopup"));
        if (!popup) return nullptr;
        waitUntil([&] { return QApplication::focusWidget() && popup->isAncestorOf(QApplication::focusWidget()); });
        return popup;
    };
    const auto menuClosed = [&] { return waitUntil([&] { return ui.window->findChild<KavloModalHost*>() == nullptr; }); };

    // Tab goes round the menu's entries only, from the one shown.
    ASSERT_NE(openMenu(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("catalogEntry:c1")) << "the menu opens on the entry shown";
    const FocusWalk menu = walkTabOrder(ui.window.get());
    EXPECT_TRUE(menu.cameBack);
    QStringList names;
    for (const FocusStop& stop : menu.stops) names << stop.name;
    // The walk lists the stops after the starting one and ends on it: from c1 come c2 and new,
    // then it wraps to all, general and back to c1. A scroll area that took the focus would show
    // up as an extra name.
    EXPECT_EQ(names, (QStringList{"catalogEntry:c2", "catalogEntry:__new__", "catalogEntry:*", "catalogEntry:-", "catalogEntry:c1"}));
    EXPECT_TRUE(menu.invisible().isEmpty()) << menu.invisible().join(u", ").toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(menuClosed());
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(news, 0);

    struct Case {
        // Negative values step backwards with Shift+Tab.
        int tabs;  // from the entry shown
        Qt::Key key;
        QStringList changes;
        int news;
    };
    // Counted from c1 in the menu's order: one step on is c2, two is the new entry, one back is
    // general. With no step, Enter on the entry already shown still reports c1.
    const Case cases[] = {
        {0, Qt::Key_Return, {"c1"}, 0},
        {1, Qt::Key_Enter, {"c2"}, 0},
        {2, Qt::Key_Space, {}, 1},  // the new catalogue's entry
        {-1, Qt::Key_Return, {"-"}, 0},
    };
    // The bar never receives the reported value, so every turn opens on c1 again and the step
    // counts stay valid.
    for (const Case& c : cases) {
        changes.clear();
        news = 0;
        ASSERT_NE(openMenu(), nullptr) << c.tabs;
        for (int i = 0; i < std::abs(c.tabs); ++i) {
            // The focus widget is looked up for every key, since each Tab moves the focus to
            // another entry.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, c.tabs < 0 ? Qt::ShiftModifier : Qt::NoModifier);
        }
        QTest::keyClick(QApplication::focusWidget(), c.key);
        ASSERT_TRUE(menuClosed()) << c.tabs;
        EXPECT_EQ(changes, c.changes) << c.tabs;
        EXPECT_EQ(news, c.news) << c.tabs;
    }
}

// The count badges read in both themes: their number stands out from the badge's own fill at the
// body-text ratio.
TEST_P(CatalogControlsTest, CountBadgesReadInBothThemes) {
    for (const bool dark : {false, true}) {
        // The theme is set before the bar is built, so the bar is created under the theme being
        // measured.
        setKavloUiSettings({language(), dark});
        CatalogFilterBar bar(barInputs(QStringLiteral("*")), ui.window.get());
        bar.setGeometry(20, 20, 560, 60);
        bar.show();
        settle();
        auto* badge = bar.findChild<QLabel*>(QStringLiteral("catalogCount"));
        ASSERT_NE(badge, nullptr);
        const QImage image = ui.window->grab().toImage();
        // The badge's rectangle is moved into window coordinates, because the picture is of the
        // whole window.
        const QRect box(badge->mapTo(ui.window.get(), QPoint(0, 0)), badge->size());
        ASSERT_GT(box.width(), 16);
        // Samples the fill three pixels in from the left edge at mid-height, where the badge's
        // padding is expected and not a digit. The width check above keeps that point well inside
        // the badge.
        const QColor fill = image.pixelColor(box.left() + 3, box.center().y());
        EXPECT_GE(kavlo_test::bestContrastIn(image, box, fill), kavlo::kTextContrast) << (dark ? "dark" : "light") << " " << fill.name().toStdString();
    }
    // The settings are not tied to this test's window, so the light theme is put back for the
    // tests that run afterwards.
    setKavloUiSettings({language(), false});
}

TEST_P(CatalogControlsTest, FilterBarWithoutCataloguesOffersOnlyANewOne) {
    CatalogFilterBarInputs in = barInputs(QStringLiteral("*"));
    // The items remain, which shows that the missing catalogues alone replace the field with the
    // button.
    in.catalogs.clear();
    CatalogFilterBar bar(in, ui.window.get());
    bar.show();
    EXPECT_EQ(bar.field(), nullptr);
    ASSERT_NE(bar.newButton(), nullptr);
    EXPECT_EQ(bar.newButton()->label(), t(language(), "cat_new"));
    QTest::mouseClick(bar.newButton(), Qt::LeftButton);
    EXPECT_EQ(news, 1);
    // With neither a catalogue to choose nor a way to create one, the bar has nothing to offer and
    // drops the button as well.
    in.onNew = nullptr;
    bar.setInputs(in);
    EXPECT_EQ(bar.field(), nullptr);
    EXPECT_EQ(bar.newButton(), nullptr);
}

TEST_P(CatalogControlsTest, HeaderShowsTheCatalogueAndReportsItsActions) {
    QStringList calls;
    CatalogHeaderInputs in;
    in.language = language();
    in.catalog = Json::parse(R"({"id":"c1","name":"Drinks"})");
    in.itemCount = 3;
    in.onAdd = [&] { calls << "add"; };
    in.onRename = [&] { calls << "rename"; };
    in.onDelete = [&] { calls << "delete"; };
    CatalogHeader header(in, ui.window.get());
    header.resize(600, 70);
    header.show();
    EXPECT_EQ(header.layoutDirection(), direction());
    EXPECT_EQ(header.nameText(), QStringLiteral("Drinks"));
    EXPECT_EQ(header.countText(), QStringLiteral("3 ") + t(language(), "cat_items_count"));
    EXPECT_EQ(header.addButton()->label(), t(language(), "cat_add_n"));
    QTest::mouseClick(header.addButton(), Qt::LeftButton);
    // The menu's rows, rename then delete, each 46 high.
    for (const int row : {0, 1}) {
        // The reaction is registered anew for each turn and before openActions, because the wait
        // below returns only once the menu has finished.
        ui.whenOpen([&](KavloModalHost* host) {
            auto* scroll = host->findChild<QScrollArea*>();
            ASSERT_NE(scroll, nullptr);
            // Presses the middle of a row: y is 23 for rename and 46 + 23 = 69 for delete. A
            // change of the row height breaks this arithmetic.
            QTest::mouseClick(scroll->widget(), Qt::LeftButton, {}, QPoint(30, 46 * row + 23));
        });
        ASSERT_TRUE(awaitDone(header.openActions()));
    }
    // One entry for each press, in press order, so an action that ran twice or set off its
    // neighbour would show here.
    EXPECT_EQ(calls, (QStringList{"add", "rename", "delete"}));
}

TEST_P(CatalogControlsTest, MultiPickerReportsACopyWithTheChipToggled) {
    QList<QSet<QString>> reported;
    CatalogMultiPickerInputs in;
    in.language = language();
    in.catalogs = rowsOf(kCatalogs);
    // Only records the set and does not hand it back, which lets the test see that a click alone
    // leaves the chips unchanged.
    in.onChanged = [&](const QSet<QString>& s) { reported << s; };
    CatalogMultiPicker picker(in, ui.window.get());
    picker.resize(400, 120);
    picker.show();
    EXPECT_EQ(picker.chipCount(), 2);
    // Positions are read next, so the layout has to be finished first.
    settle();
    // The chips run from the start edge: right to left in Arabic.
    const int first = picker.chip(QStringLiteral("c1"))->geometry().x();
    const int second = picker.chip(QStringLiteral("c2"))->geometry().x();
    EXPECT_EQ(first > second, direction() == Qt::RightToLeft) << first << " " << second;
    EXPECT_TRUE(picker.showsHint());
    EXPECT_FALSE(picker.chipSelected(QStringLiteral("c1")));
    QTest::mouseClick(picker.chip(QStringLiteral("c2")), Qt::LeftButton);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0], (QSet<QString>{"c2"}));
    EXPECT_FALSE(picker.chipSelected(QStringLiteral("c2"))) << "it keeps no state of its own";

    // The second id has no chip. It must still come through each report, or saving a product would
    // silently lose it.
    in.selected = {QStringLiteral("c2"), QStringLiteral("gone")};
    picker.setInputs(in);
    EXPECT_TRUE(picker.chipSelected(QStringLiteral("c2")));
    EXPECT_FALSE(picker.showsHint());
    QTest::mouseClick(picker.chip(QStringLiteral("c2")), Qt::LeftButton);
    QTest::mouseClick(picker.chip(QStringLiteral("c1")), Qt::LeftButton);
    ASSERT_EQ(reported.size(), 3);
    EXPECT_EQ(reported[1], (QSet<QString>{"gone"}));
    // The picker was not given the previous report, so this click starts again from c2 and gone
    // and adds c1; it does not continue from gone alone.
    EXPECT_EQ(reported[2], (QSet<QString>{"c1", "c2", "gone"}));

    in.catalogs.clear();
    picker.setInputs(in);
    EXPECT_EQ(picker.chipCount(), 0);
    EXPECT_FALSE(picker.showsHint());
}

TEST_P(CatalogControlsTest, MultiPickerRebuiltByTheScreenFromInsideAChipsClick) {
    // As a product form uses it: each change is applied and the picker is given the new set at once.
    CatalogMultiPickerInputs in;
    in.language = language();
    in.catalogs = rowsOf(kCatalogs);
    std::unique_ptr<CatalogMultiPicker> picker;
    // Runs while the chip's click is still being handled, so setInputs must cope with being called
    // from inside a chip it may replace. The copy of in carries this callback along, which keeps
    // later clicks reporting.
    in.onChanged = [&](const QSet<QString>& next) {
        CatalogMultiPickerInputs again = in;
        again.selected = next;
        in.selected = next;
        picker->setInputs(again);
    };
    picker = std::make_unique<CatalogMultiPicker>(in, ui.window.get());
    picker->resize(400, 120);
    picker->show();
    for (const bool selectedAfter : {true, false, true}) {
        settle();
        // The chip is looked up again on every turn, since setInputs may have put a new widget in
        // its place.
        QTest::mouseClick(picker->chip(QStringLiteral("c1")), Qt::LeftButton);
        EXPECT_EQ(picker->chipSelected(QStringLiteral("c1")), selectedAfter);
        EXPECT_EQ(picker->showsHint(), !selectedAfter);
    }
    settle();
    EXPECT_EQ(in.selected, QSet<QString>{"c1"});
}

TEST_P(CatalogControlsTest, NameFormChecksTheNameAsTheScreensTestDoes) {
    std::vector<Json> catalogs = rowsOf(R"([{"id":"c1","name":"Drinks"},{"id":"c2","name":"Old","status":"deleted"}])");
    QStringList asked;
    // Records each name the form asks about, so the cases can tell a name refused or accepted
    // without a lookup from one that was checked.
    auto exists = [&](const QString& name) {
        asked << name;
        return CatalogBook::byName(std::as_const(catalogs), name) != nullptr;
    };
    struct Case {
        std::optional<QString> initial;
        const char* typed;
        std::optional<QString> result;
        // Whether the form shows the message that the name is taken. A blank name gives no result
        // and no message.
        bool error;
        // Whether the form consulted exists at all. Blank names and an unchanged name are settled
        // before that.
        bool asks;
    };
    // The name is trimmed before it is compared: " drinks " is asked as "drinks" and matches
    // Drinks. When renaming, only the exact old name skips the lookup, so DRINKS is refused
    // because of its own catalogue.
    const Case cases[] = {
        {std::nullopt, "", std::nullopt, false, false},  // refused silently
        {std::nullopt, "   ", std::nullopt, false, false},
        {std::nullopt, "  Tea  ", QStringLiteral("Tea"), false, true},
        {std::nullopt, " drinks ", std::nullopt, true, true},  // taken under another case and spacing
        {std::nullopt, "old", QStringLiteral("old"), false, true},  // a deleted catalogue's name is free
        {QStringLiteral("Drinks"), " Drinks ", QStringLiteral("Drinks"), false, false},  // the same name closes at once
        {QStringLiteral("Drinks"), "DRINKS", std::nullopt, true, true},  // finds the catalogue itself
    };
    for (const Case& c : cases) {
        asked.clear();
        CatalogNameForm form(language(), exists, c.initial);
        form.show();
        EXPECT_EQ(form.title(), t(language(), c.initial ? "cat_rename" : "cat_new"));
        EXPECT_EQ(form.showsIntro(), !c.initial);
        EXPECT_EQ(form.edit()->text(), c.initial.value_or(QString()));
        // The typed text replaces the selected initial name; without this a rename case would join
        // the two.
        form.edit()->selectAll();
        QTest::keyClicks(form.edit(), QString::fromLatin1(c.typed));
        // Typing nothing leaves the selected text in place, so an empty case has to clear the
        // field itself.
        if (!*c.typed) form.edit()->clear();
        std::optional<QString> accepted;
        // Connected before the click, because accepted is checked straight after it.
        QObject::connect(&form, &CatalogNameForm::accepted, &form, [&](const QString& n) { accepted = n; });
        QTest::mouseClick(form.saveButton(), Qt::LeftButton);
        EXPECT_EQ(accepted, c.result) << c.typed;
        EXPECT_EQ(form.errorText(), c.error ? t(language(), "cat_exists") : QString()) << c.typed;
        EXPECT_EQ(!asked.isEmpty(), c.asks) << c.typed;
        if (c.error) {
            QTest::keyClicks(form.edit(), QStringLiteral("x"));
            EXPECT_TRUE(form.errorText().isEmpty()) << "typing clears the error";
        }
    }
}

TEST_P(CatalogControlsTest, NameDialogGivesTheNameOrNothing) {
    auto none = [](const QString&) { return false; };
    ui.whenOpen([&](KavloModalHost* host) {
        auto* form = host->findChild<CatalogNameForm*>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->layoutDirection(), direction());
        QTest::keyClicks(form->edit(), QStringLiteral(" Spices "));
        // Return submits like the save button, and the result below shows the spaces trimmed.
        QTest::keyClick(form->edit(), Qt::Key_Return);
    });
    // Two optionals are nested here: the outer one says whether the wait got an answer, the inner
    // one whether the dialog gave a name.
    const auto named = await(showCatalogNameDialog(ui.window.get(), language(), none));
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(*named, QStringLiteral("Spices"));

    for (const bool outside : {false, true}) {
        ui.whenOpen([&](KavloModalHost* host) {
            auto* form = host->findChild<CatalogNameForm*>();
            ASSERT_NE(form, nullptr);
            // A point near the host's corner lies outside the dialog's content, so this is a press
            // on the backdrop.
            if (outside) QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(4, 4));
            else QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
        });
        // Starts from an existing name, so that cancelling must give no name at all and not the
        // unchanged one.
        const auto cancelled = await(showCatalogNameDialog(ui.window.get(), language(), none, QStringLiteral("Drinks")));
        ASSERT_TRUE(cancelled.has_value());
        EXPECT_FALSE(cancelled->has_value()) << outside;
    }
}

TEST_P(CatalogControlsTest, DeleteQuestionIsTrueOnlyForDelete) {
    struct Case {
        const char* press;  // "ok", "cancel" or "outside"
        bool answer;
    };
    for (const Case& c : {Case{"ok", true}, Case{"cancel", false}, Case{"outside", false}}) {
        ui.whenOpen([&](KavloModalHost* host) {
            auto* dialog = qobject_cast<KavloDialog*>(host->content());
            ASSERT_NE(dialog, nullptr);
            bool titled = false;
            // The title is looked for among all labels, so the check does not depend on where the
            // dialog puts it; the catalogue's name must be part of it.
            for (auto* l : dialog->findChildren<QLabel*>())
                titled = titled || l->text() == t(language(), "cat_delete") + QStringLiteral(": Drinks");
            EXPECT_TRUE(titled);
            if (QLatin1String(c.press) == QLatin1String("outside")) {
                QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(4, 4));
                return;
            }
            auto* b = dialog->findChild<KavloButton*>(QLatin1String(c.press) == QLatin1String("ok") ? "confirmOk" : "confirmCancel");
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->label(), t(language(), QLatin1String(c.press) == QLatin1String("ok") ? "delete" : "cancel"));
            QTest::mouseClick(b, Qt::LeftButton);
        });
        // The answer is a plain bool, so dismissing the question cannot be told from pressing
        // cancel: both are false and nothing is deleted.
        const auto answer = await(confirmCatalogDelete(ui.window.get(), language(), QStringLiteral("Drinks")));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.answer) << c.press;
    }
}

TEST_P(CatalogControlsTest, AddChoiceGivesNewExistingOrNothing) {
    for (const char* choice : {"new", "existing", ""}) {
        ui.whenOpen([&](KavloModalHost* host) {
            if (!*choice) {
                QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(4, 4));
                return;
            }
            QWidget* row = host->findChild<QWidget*>(QStringLiteral("catalogChoice:") + QString::fromLatin1(choice));
            ASSERT_NE(row, nullptr);
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
        });
        const auto picked = await(showCatalogAddChoice(ui.window.get(), language(), QStringLiteral("Drinks")));
        ASSERT_TRUE(picked.has_value());
        // A dismissed choice holds no value, and value_or makes it comparable with the turn that
        // pressed outside the rows.
        EXPECT_EQ(picked->value_or(QString()), QString::fromLatin1(choice));
    }
}

TEST_P(CatalogControlsTest, PickerKeepsTicksAcrossTheFilterAndGivesThemInTickOrder) {
    CatalogItemPicker picker(language(), rowsOf(kItems));
    picker.resize(420, 400);
    picker.show();
    settle();
    EXPECT_EQ(picker.layoutDirection(), direction());
    EXPECT_EQ(picker.search()->placeholderText(), t(language(), "search_inventory"));
    EXPECT_EQ(picker.rowName(0), QStringLiteral("Cola"));
    // Remaining is quantity less sold: 10 - 4 = 6 for Cola. The last product has neither number
    // and shows 0.
    EXPECT_EQ(picker.rowDetail(0), t(language(), "remaining") + QStringLiteral(": 6"));
    EXPECT_EQ(picker.rowDetail(2), t(language(), "remaining") + QStringLiteral(": 2"));  // whole parts: 3 - 1
    EXPECT_EQ(picker.rowDetail(3), t(language(), "remaining") + QStringLiteral(": 0"));
    EXPECT_FALSE(picker.addButton()->isActive()) << "nothing ticked: add is impossible";
    EXPECT_EQ(picker.addButton()->label(), t(language(), "cat_add_n") + QStringLiteral(" (0)"));

    // Takes the product's index in the full list, not its position among the rows shown, so the
    // same number means the same product under any filter. A filtered-out row has an empty
    // rectangle and fails here instead of being clicked at a wrong place.
    auto click = [&](int item) {
        const QRect r = picker.rowRect(item);
        ASSERT_FALSE(r.isEmpty()) << item;
        QTest::mouseClick(picker.list()->viewport(), Qt::LeftButton, {}, r.center());
    };
    click(2);
    EXPECT_TRUE(picker.isTicked(2));
    QTest::keyClicks(picker.search(), QStringLiteral("613"));
    EXPECT_EQ(picker.shownRows(), std::vector<int>{1});  // by barcode
    EXPECT_TRUE(picker.rowRect(2).isEmpty());
    click(1);
    picker.search()->clear();
    // The search ignores case and outer spaces; only Cola contains "co".
    QTest::keyClicks(picker.search(), QStringLiteral(" CO "));
    EXPECT_EQ(picker.shownRows(), std::vector<int>{0});
    click(0);
    picker.search()->clear();
    EXPECT_EQ(picker.shownRows(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(picker.isTicked(2)) << "a tick survives the filter";
    click(1);  // unticked, then ticked again: it moves to the end
    EXPECT_FALSE(picker.isTicked(1));
    click(1);
    EXPECT_TRUE(picker.addButton()->isActive());
    EXPECT_EQ(picker.addButton()->label(), t(language(), "cat_add_n") + QStringLiteral(" (3)"));
    QStringList names;
    for (const Json& item : picker.picked()) names << json::text(item, "name");
    // The ticks ran 2, 1, 0; taking 1 away leaves 2, 0 and ticking it again gives 2, 0, 1, which
    // is Soap, Cola, Chips and not the list's order.
    EXPECT_EQ(names, (QStringList{"Soap", "Cola", "Chips"}));
}

TEST_P(CatalogControlsTest, PickItemsGivesTheTickedProductsOrNothing) {
    ui.whenOpen([&](KavloModalHost* host) {
        auto* picker = host->findChild<CatalogItemPicker*>();
        ASSERT_NE(picker, nullptr);
        // The later product is ticked first, so the result below can only be p4, p1 if tick order
        // is kept through the dialog.
        picker->setTicked(3, true);
        picker->setTicked(0, true);
        QTest::mouseClick(picker->addButton(), Qt::LeftButton);
    });
    const auto picked = await(pickItemsForCatalog(ui.window.get(), language(), rowsOf(kItems)));
    ASSERT_TRUE(picked.has_value() && picked->has_value());
    ASSERT_EQ((*picked)->size(), 2u);
    EXPECT_EQ(json::text((**picked)[0], "id"), QStringLiteral("p4"));
    EXPECT_EQ(json::text((**picked)[1], "id"), QStringLiteral("p1"));

    ui.whenOpen([&](KavloModalHost* host) { QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(4, 4)); });
    const auto dismissed = await(pickItemsForCatalog(ui.window.get(), language(), rowsOf(kItems)));
    ASSERT_TRUE(dismissed.has_value());
    EXPECT_FALSE(dismissed->has_value());

    // Nothing to add: a message at the bottom of the window and no dialog.
    ASSERT_TRUE(waitUntil([&] { return ui.window->findChild<KavloModalHost*>() == nullptr; }));
    // The previous host is already gone at this point, so the check for no host below speaks for
    // this call alone.
    const auto none = await(pickItemsForCatalog(ui.window.get(), language(), {}));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
    EXPECT_EQ(ui.window->findChild<KavloModalHost*>(), nullptr);
    // The message may appear only after the call has answered, so it is waited for and not read at
    // once.
    ASSERT_TRUE(waitUntil([&] { return currentAppSnack(ui.window.get()) != nullptr; }));
    EXPECT_EQ(currentAppSnack(ui.window.get())->snack().text, t(language(), "cat_none_to_add"));
}

// Runs every test above once for each code: ar covers the right-to-left layout, fr the
// left-to-right one.
INSTANTIATE_TEST_SUITE_P(Languages, CatalogControlsTest, ::testing::Values("ar", "fr"));
