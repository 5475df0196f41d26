#include "ui/kavlo_icons.h"
#include "kit_support.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_table.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

using kit_test::KitTest;

TEST(KavloTablePaging, PagesAndRanges) {
    struct Case {
        int page, size, rows;
        bool paged;
        int first, end, count;
        const char* range;
    };
    const Case cases[] = {
        {0, 0, 40, false, 0, 40, 1, nullptr},    // size 0: never paged
        {0, 25, 25, false, 0, 25, 1, nullptr},   // exactly one page: not paged
        {0, 25, 26, true, 0, 25, 2, "1–25 / 26"},
        {1, 25, 26, true, 25, 26, 2, "26–26 / 26"},
        {3, 10, 100000, true, 30, 40, 10000, "31–40 / 100000"},
        {9, 10, 30, true, 20, 30, 3, nullptr},  // a page past the end is clamped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kavloTablePaged(c.size, c.rows), c.paged);
        const KavloPage p = kavloPageOf(c.page, c.size, c.rows);
        EXPECT_EQ(p.first, c.first);
        EXPECT_EQ(p.end, c.end);
        EXPECT_EQ(p.pageCount, c.count);
        if (c.range) {
            EXPECT_EQ(kavloPageRangeText(QStringLiteral("{from}–{to} / {total}"), c.page, c.size, c.rows), QString::fromUtf8(c.range));
        }
    }
}

TEST(KavloTablePaging, ColumnsDropOutWhenNarrow) {
    QVector<KavloColumn> cols(4);
    cols[1].minTableWidth = 760;
    cols[2].minTableWidth = 920;
    EXPECT_EQ(kavloVisibleColumns(cols, 700), (QVector<int>{0, 3}));
    EXPECT_EQ(kavloVisibleColumns(cols, 800), (QVector<int>{0, 1, 3}));
    EXPECT_EQ(kavloVisibleColumns(cols, 920), (QVector<int>{0, 1, 2, 3}));
    // Flex shares and mirroring.
    cols = QVector<KavloColumn>(2);
    cols[0].flex = 1;
    cols[1].flex = 3;
    const auto ltr = kavloCellRects(cols, {0, 1}, 432, false);
    EXPECT_DOUBLE_EQ(ltr[0].left(), 16);
    EXPECT_DOUBLE_EQ(ltr[0].width(), 100 - 12);
    EXPECT_DOUBLE_EQ(ltr[1].left(), 116);
    const auto rtl = kavloCellRects(cols, {0, 1}, 432, true);
    EXPECT_DOUBLE_EQ(rtl[0].right(), 432 - 16);
}

struct Rec {
    QString name;
    int amount;
};

class KavloTableTest : public KitTest {
protected:
    KavloTable* makeTable(int rows) {
        model = new KavloRowsModel<Rec>({[](const Rec& r) { return r.name; }, [](const Rec& r) { return QString::number(r.amount); }},
                                        window.get());
        std::vector<Rec> data;
        for (int i = 0; i < rows; ++i) data.push_back({QStringLiteral("Row %1").arg(i), i});
        model->setRows(std::move(data));
        auto* table = new KavloTable(window.get());
        table->setModel(model);
        table->setColumns({{QStringLiteral("Name"), 0, {}, 2, 0}, {QStringLiteral("Amount"), 1, {}, 1, 0}});
        table->setGeometry(20, 20, 800, 600);
        table->show();
        return table;
    }
    KavloRowsModel<Rec>* model = nullptr;
};

TEST_F(KavloTableTest, PagerMovesAndResets) {
    KavloTable* table = makeTable(26);
    EXPECT_FALSE(table->pagerBar()->isVisible());
    table->setInitialPageSize(25);
    ASSERT_TRUE(table->pagerBar()->isVisible());
    EXPECT_FALSE(table->previousButton()->isActive());
    EXPECT_TRUE(table->nextButton()->isActive());
    QTest::mouseClick(table->nextButton(), Qt::LeftButton);
    EXPECT_EQ(table->page(), 1);
    EXPECT_EQ(table->rangeLabel()->text(), QString::fromUtf8("26–26 / 26"));
    EXPECT_EQ(table->pageLabel()->text(), QStringLiteral("2 / 2"));
    EXPECT_FALSE(table->nextButton()->isActive());
    EXPECT_TRUE(table->previousButton()->isActive());
    // Another length: back to page 0, the size stays.
    std::vector<Rec> more(60, Rec{QStringLiteral("x"), 1});
    model->setRows(more);
    EXPECT_EQ(table->page(), 0);
    EXPECT_EQ(table->pageSize(), 25);
    // Choosing a size returns to page 0.
    table->setPage(2);
    EXPECT_EQ(table->page(), 2);
    table->pageSizeSelector()->setCurrentIndex(0);
    emit table->pageSizeSelector()->activated(0);
    EXPECT_EQ(table->pageSize(), 10);
    EXPECT_EQ(table->page(), 0);
}

TEST_F(KavloTableTest, EmptyTableShowsHeaderAndEmptyState) {
    KavloTable* table = makeTable(0);
    table->setEmpty(QStringLiteral("No rows"), kavlo::icon(kavlo::Icon::inbox));
    table->setToolbar({new QLabel(QStringLiteral("Tools"))});
    EXPECT_TRUE(table->emptyState()->isVisible());
    EXPECT_EQ(table->emptyState()->text(), QStringLiteral("No rows"));
    EXPECT_FALSE(table->body()->isVisible());
    EXPECT_FALSE(table->pagerBar()->isVisible());
    EXPECT_TRUE(table->toolbarBox()->isVisible());
}

TEST_F(KavloTableTest, RowTapHoverAndLargeLists) {
    KavloTable* table = makeTable(100000);
    QVector<std::pair<int, int>> taps;
    auto* viewport = table->body()->viewport();
    QTest::mouseMove(viewport, table->rowRect(2).center());
    EXPECT_EQ(table->hoveredPosition(), -1) << "without a tap callback rows never light";
    EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);
    table->setOnRowTap([&](int row, int pos) { taps.push_back({row, pos}); });
    QTest::mouseMove(viewport, table->rowRect(3).center());
    EXPECT_EQ(table->hoveredPosition(), 3);
    EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, table->rowRect(3).center());
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps[0], std::make_pair(3, 3));
    // Paged: the position is within the page, the row is the model's.
    table->setInitialPageSize(10);
    table->setPage(4);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, table->rowRect(1).center());
    ASSERT_EQ(taps.size(), 2);
    EXPECT_EQ(taps[1], std::make_pair(41, 1));
    // The body scrolls over all 10^5 rows unpaged.
    table->setInitialPageSize(0);
    EXPECT_EQ(table->body()->verticalScrollBar()->maximum(), 100000 * 46 - viewport->height());
}

TEST_F(KavloTableTest, CellTextsSitAtTheStartOrTheEndOfTheirCells) {
    // The name column sits at the reading start of its cell (the left in left-to-right, the right in
    // right-to-left); an amount column marked for the end sits, with its heading, at the other side.
    struct Case {
        bool rtl;
        int column;
        bool atEnd;
    };
    for (const Case c : {Case{false, 0, false}, Case{true, 0, false}, Case{false, 1, true}, Case{true, 1, true}}) {
        kit_test::useSettings(c.rtl ? QStringLiteral("ar") : QStringLiteral("en"));
        window->setLayoutDirection(c.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        KavloTable* table = makeTable(3);
        QVector<KavloColumn> columns = table->columns();
        columns[c.column].atEnd = c.atEnd;
        table->setColumns(columns);
        QApplication::processEvents();
        const QImage image = table->grab().toImage();
        const int w = image.width();
        const QRectF cell = kavloCellRects(table->columns(), {0, 1}, w, c.rtl)[c.column];
        // The dark ink of the rows and the grey of the heading inside the cell.
        int first = -1, last = -1;
        for (int y = 0; y < 180; ++y) {
            for (int x = int(cell.left()); x < int(cell.right()); ++x) {
                if (image.pixelColor(x, y).lightness() >= 140) continue;
                if (first < 0 || x < first) first = x;
                last = std::max(last, x);
            }
        }
        const bool right = c.rtl != c.atEnd;
        SCOPED_TRACE(testing::Message() << "rtl " << c.rtl << " column " << c.column);
        ASSERT_GE(first, 0) << "no text in the cell";
        if (right) {
            EXPECT_NEAR(last, cell.right(), 4);
            EXPECT_GT(first, cell.left() + 4) << "not stretched over the cell";
        } else {
            EXPECT_NEAR(first, cell.left(), 4);
            EXPECT_LT(last, cell.right() - 4);
        }
        delete table;
    }
    window->setLayoutDirection(Qt::LeftToRight);
}
