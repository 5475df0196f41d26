/*
 * Checks small shared widgets one by one: the record search bar, the hint for an empty search, the
 * document number chip and the stock count fields. Input goes in as key and mouse events or direct
 * calls, and the outcome is read from the widget, its callback or the object it writes to, such as
 * an in-memory clipboard or a stock draft. The tests share no state; each builds its own widgets.
 */
#include "platform/clipboard.h"
#include "platform/doubles/platform_doubles.h"
#include "books/doc_numbering.h"
#include "widgets/doc_no_chip.h"
#include "widgets/record_search_bar.h"
#include "widgets/stock_count_fields.h"

#include "kavlo_test.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include "ui/kavlo_icons.h"
#include "ui/kavlo_tokens.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordSearchBarWidget, ReportsEveryTextEndingWithEmpty) {
    QStringList seen;
    RecordSearchBar::Options o;
    o.language = QStringLiteral("en");
    o.onChanged = [&](const QString& t) { seen << t; };
    RecordSearchBar bar(o);
    bar.show();
    EXPECT_TRUE(bar.clearButton()->isHidden());
    QTest::keyClicks(bar.field(), QStringLiteral("ri "));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("r"), QStringLiteral("ri"), QStringLiteral("ri ")}));  // not trimmed
    EXPECT_FALSE(bar.clearButton()->isHidden());
    // Clearing goes through the same callback as typing, so a listener learns of the empty text
    // without watching the button.
    QTest::mouseClick(bar.clearButton(), Qt::LeftButton);
    EXPECT_EQ(seen.last(), QString());
    EXPECT_TRUE(bar.clearButton()->isHidden());
}

TEST(RecordSearchBarWidget, HintWithASeries) {
    RecordSearchBar::Options o;
    o.language = QStringLiteral("en");
    o.hint = QStringLiteral("Search");
    o.series = DocSeriesRegistry::byPrefix(QStringLiteral("SI"));
    // The series adds its first number to the hint: prefix SI and counter 1, padded to six digits.
    EXPECT_EQ(RecordSearchBar::hintText(o), QStringLiteral("Search — SI-000001…"));
}

TEST(SearchEmptyHintWidget, ShowsTheTrimmedQuery) {
    EXPECT_EQ(SearchEmptyHint(QStringLiteral("en"), QStringLiteral("  rice ")).queryText(), QStringLiteral("«rice»"));
    // A query of blanks gives no text at all, not an empty pair of quotes.
    EXPECT_EQ(SearchEmptyHint(QStringLiteral("en"), QStringLiteral("   ")).queryText(), QString());
}

TEST(SearchEmptyHintWidget, ShowsTheCataloguesStruckMagnifierAt44) {
    SearchEmptyHint hint(QStringLiteral("en"), QStringLiteral("rice"));
    auto* icon = hint.findChild<kavlo::IconView*>(QStringLiteral("searchOffIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->icon(), kavlo::Icon::searchOff);
    EXPECT_EQ(icon->sizeHint(), QSize(44, 44));
    EXPECT_EQ(icon->color(), kavlo::color(kavlo::Token::faint));
    EXPECT_EQ(kavlo::iconNamed(QStringLiteral("search_off")), kavlo::Icon::searchOff);
}

TEST(DocNoChipWidget, CopiesExactlyTheNumberShown) {
    MemoryClipboard clipboard;
    QWidget window;
    auto* chip = new DocNoChip(QStringLiteral("SI-000012"), QStringLiteral("ar"), false, clipboard, &window);
    window.show();
    EXPECT_EQ(chip->layoutDirection(), Qt::LeftToRight);
    EXPECT_GT(chip->sizeHint().width(), 0);
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(clipboard.text(), QStringLiteral("SI-000012"));

    const Json noNumber = Json::parse(R"({"name":"x"})");
    // of() hands back a plain pointer, which the test takes over and deletes. A record without a
    // docNo, a number made of blanks and a null record each give an empty chip; the first is also
    // checked to take up no room.
    std::unique_ptr<DocNoChip> empty(DocNoChip::of(&noNumber, QStringLiteral("en"), clipboard));
    EXPECT_TRUE(empty->isEmptyChip());
    EXPECT_EQ(empty->sizeHint(), QSize(0, 0));
    std::unique_ptr<DocNoChip> blanks(new DocNoChip(QStringLiteral("   "), QStringLiteral("en"), true, clipboard));
    EXPECT_TRUE(blanks->isEmptyChip());
    std::unique_ptr<DocNoChip> none(DocNoChip::of(nullptr, QStringLiteral("en"), clipboard));
    EXPECT_TRUE(none->isEmptyChip());
}

TEST(StockCountFieldsWidget, TypingUpdatesTheDraftAndRemovalRefreshesLoose) {
    const QList<StockCountUnit> units{{QStringLiteral("dozen"), QStringLiteral("Dozen"), 12}};
    // 29 pieces with a dozen of 12 split into 2 packs and 5 loose, the texts expected below.
    StockCountDraft draft(StockQuantity{qint64{29}}, units);
    int changes = 0;
    StockCountFields::Options o;
    o.language = QStringLiteral("en");
    o.unitLabel = QStringLiteral("pcs");
    o.onChanged = [&] { ++changes; };
    StockCountFields fields(draft, units, o);
    StockCountTotal total(QStringLiteral("en"), QStringLiteral("pcs"));
    ASSERT_NE(fields.packField(QStringLiteral("dozen")), nullptr);
    EXPECT_EQ(fields.packField(QStringLiteral("dozen"))->text(), QStringLiteral("2"));
    EXPECT_EQ(fields.looseField()->text(), QStringLiteral("5"));

    fields.looseField()->selectAll();
    // The selected 5 is replaced: the minus is refused and 7 goes in, so the total becomes 2 × 12
    // + 7 = 31.
    QTest::keyClicks(fields.looseField(), QStringLiteral("-7"));  // no sign can be typed
    EXPECT_EQ(draft.looseText(), QStringLiteral("7"));
    EXPECT_TRUE(draft.edited());
    EXPECT_GT(changes, 0);
    total.setTotal(draft.total(units));
    EXPECT_EQ(total.totalText(), QStringLiteral("31 pcs"));

    // Removing the dozen turns its 24 pieces into loose ones, 24 + 7 = 31, so the total is kept.
    // The draft changes first; update() then brings the fields in line with it.
    draft.removeUnit(units[0]);
    o.looseLabel = QStringLiteral("Quantity");
    fields.update({}, o);
    EXPECT_EQ(fields.packField(QStringLiteral("dozen")), nullptr);
    EXPECT_EQ(fields.looseField()->text(), QStringLiteral("31"));
    EXPECT_EQ(fields.looseLabelText(), QStringLiteral("Quantity"));
    total.setTotal(std::nullopt);
    EXPECT_EQ(total.totalText(), QStringLiteral("—"));
}

}  // namespace
