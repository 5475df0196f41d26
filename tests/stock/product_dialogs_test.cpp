// The dialogs the product lists share, offscreen in Arabic and French: a row's actions answering
// the one pressed (or nothing when closed), and a sheet's shelf naming the chosen shelf, keeping a
// pick, and telling that no shelf exists instead of offering an empty menu.

#include "stock/ui/product_dialogs.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_snack.h"
#include "../services/store_fixture.h"
#include "await.h"
#include "catalog_ui_support.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace kavlo::stock;
using namespace kavlo_test;

namespace {

// Fixture run once per language code. The window and the expected labels both come from the same
// parameter, so a label is compared with the text of the language the dialog was built in.
class ProductDialogsTest : public ::testing::TestWithParam<const char*> {
protected:
    QString language() const { return QString::fromLatin1(GetParam()); }
    QString t(const char* key) const { return KavloLocalizations::t(language(), key); }
    catalog_test::WindowFixture ui{language()};
};

TEST_P(ProductDialogsTest, ARowsActionsAnswerTheOnePressedOrNothing) {
    // The first text of a choice is what the dialog answers, and the third is the object name its
    // button is found by: pressing "rowDelete" must answer "delete".
    const std::vector<ActionChoice> choices{{QStringLiteral("edit"), t("edit"), QStringLiteral("rowEdit"), ActionChoice::Look::plain},
                                            {QStringLiteral("delete"), t("delete"), QStringLiteral("rowDelete"), ActionChoice::Look::danger}};
    struct Case {
        const char* press;  // a button's name, or "" for the dialog's close button
        const char* answer;
    };
    for (const Case& c : {Case{"rowDelete", "delete"}, Case{"rowEdit", "edit"}, Case{"", ""}}) {
        // The press is registered before the dialog is shown, because the await below ends when
        // the dialog has its answer. A failed ASSERT in here leaves just this callback, not the
        // test.
        ui.whenOpen([&](KavloModalHost* host) {
            if (!*c.press) {
                // Looked up by type alone, so this takes the first icon button found in the dialog
                // as the close button.
                auto* close = host->findChild<KavloIconButton*>();
                ASSERT_NE(close, nullptr);
                close->press();
                return;
            }
            auto* button = host->findChild<KavloButton*>(QString::fromLatin1(c.press));
            ASSERT_NE(button, nullptr);
            button->press();
        });
        const std::optional<QString> answer = await(showActionChoices(ui.window.get(), QStringLiteral("Tea"), choices));
        // Closing also yields a value, an empty text, so the optional must be filled in all three
        // cases before it is read.
        ASSERT_TRUE(answer.has_value()) << c.press;
        EXPECT_EQ(*answer, QString::fromLatin1(c.answer)) << c.press;
    }
}

TEST_P(ProductDialogsTest, TheShelfFieldNamesTheChosenShelfAndKeepsAPick) {
    // The second id is the number 2, yet the stored text "2" must find it: ids match by their text
    // form.
    const std::function<std::vector<Json>()> shelves = [] { return rowsOf(R"([{"id":"s1","name":"Front"},{"id":2,"name":"Back"}])"); };
    struct Case {
        std::optional<QString> stored;
        QString label;
    };
    // A shelf no longer listed reads as none.
    for (const Case& c : {Case{QStringLiteral("s1"), QStringLiteral("Front")}, Case{QStringLiteral("2"), QStringLiteral("Back")},
                          Case{QStringLiteral("gone"), t("shelf_none")}, Case{std::nullopt, t("shelf_none")}}) {
        ShelfField field(language(), shelves, c.stored);
        EXPECT_EQ(field.label(), c.label) << c.stored.value_or(QStringLiteral("-")).toStdString();
        // The id "gone" stays in the field although the label reads as none, so showing a sheet
        // does not drop the stored id.
        EXPECT_EQ(field.shelfId(), c.stored);
    }
    ShelfField field(language(), shelves, QStringLiteral("s1"));
    field.choose(QStringLiteral("2"));
    EXPECT_EQ(field.label(), QStringLiteral("Back"));
    field.choose(std::nullopt);
    EXPECT_EQ(field.shelfId(), std::nullopt);
    EXPECT_EQ(field.label(), t("shelf_none"));
}

TEST_P(ProductDialogsTest, WithNoShelfTheFieldSaysSoInsteadOfAMenu) {
    auto* field = new ShelfField(language(), [] { return std::vector<Json>{}; }, std::nullopt, t("shelf_none_defined"), ui.window.get());
    field->show();
    ASSERT_TRUE(awaitDone(field->pick()));
    // The snack is waited for, since the pick may finish before it shows; the next line reads
    // through its pointer.
    ASSERT_TRUE(waitUntil([&] { return currentAppSnack(ui.window.get()) != nullptr; }));
    EXPECT_EQ(currentAppSnack(ui.window.get())->snack().text, t("shelf_none_defined"));
    EXPECT_EQ(field->shelfId(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Languages, ProductDialogsTest, ::testing::Values("ar", "fr"));

}  // namespace
