#pragma once
// KavloTable: the kit's table for desktop lists, a card holding an optional toolbar, a header, the
// rows (painted from a Qt item model: only the rows on screen are drawn, so 10^5 rows cost nothing)
// and, on a paged table, a pagination bar. Columns share the width by flex and drop out while the
// table is narrower than their minimum table width. The table never sorts or filters: the model
// gives the rows in display order.

#include "ui/kavlo_card.h"

#include <QAbstractScrollArea>
#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class KavloIconButton;
class KavloEmptyState;

struct KavloColumn {
    QString label;
    // The model column whose DisplayRole text the cells show; -1: the column's own position.
    int modelColumn = -1;
    // Optional: paints the cell's content instead of the text (rect is the cell's content box).
    std::function<void(QPainter&, const QRect&, const QModelIndex&)> paintCell;
    int flex = 1;
    qreal minTableWidth = 0;  // 0: always shown
    // Amounts sit at the end of their cells (the right in left-to-right), the heading with them.
    bool atEnd = false;
};

// Where a column's heading and texts sit in its cells: the reading start, or the end for `atEnd`.
Qt::Alignment kavloCellAlignment(const KavloColumn& column, bool rtl);

// Indexes of the columns shown at a table width, in their order.
QVector<int> kavloVisibleColumns(const QVector<KavloColumn>& columns, qreal tableWidth);
// Paged exactly when the size is above 0 and below the number of rows.
bool kavloTablePaged(int pageSize, int rowCount);
struct KavloPage {
    int first = 0;  // first row shown
    int end = 0;  // one past the last row shown
    int pageCount = 1;
};
KavloPage kavloPageOf(int page, int pageSize, int rowCount);
// The range format with {from}, {to} and {total} filled (digits 0-9).
QString kavloPageRangeText(const QString& format, int page, int pageSize, int rowCount);
// The x ranges of the shown cells in a row of `width` (16 at both sides, 12 after each cell on its
// end side), mirrored in right-to-left; each rect is the cell's content box.
QVector<QRectF> kavloCellRects(const QVector<KavloColumn>& columns, const QVector<int>& visible, qreal width, bool rtl);

// Rows of any type shown through per-column text getters.
template <typename T>
class KavloRowsModel : public QAbstractTableModel {
public:
    using Getter = std::function<QString(const T&)>;
    explicit KavloRowsModel(QVector<Getter> getters, QObject* parent = nullptr)
        : QAbstractTableModel(parent), getters_(std::move(getters)) {}
    void setRows(std::vector<T> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const std::vector<T>& rows() const { return rows_; }
    const T& row(int i) const { return rows_[static_cast<std::size_t>(i)]; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : getters_.size(); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
        return getters_[index.column()](rows_[static_cast<std::size_t>(index.row())]);
    }

private:
    QVector<Getter> getters_;
    std::vector<T> rows_;
};

class KavloTableBody;
class KavloTableHeader;

class KavloTable : public KavloCard {
    Q_OBJECT
public:
    explicit KavloTable(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return model_; }
    void setColumns(QVector<KavloColumn> columns);
    const QVector<KavloColumn>& columns() const { return columns_; }
    void setToolbar(const QList<QWidget*>& controls);
    // (model row, position among the rows shown); without one rows are neither clickable nor lit.
    void setOnRowTap(std::function<void(int row, int position)> onRowTap);
    void setInitialPageSize(int size);
    void setEmpty(const QString& text, const QIcon& icon);
    void setPagerTexts(const QString& previous, const QString& next, const QString& rowsLabel, const QString& rangeFormat);
    // Inside a scrolling page: the body is as tall as its rows and does not scroll itself.
    void setFitsRows(bool fits);

    int page() const { return page_; }
    int pageSize() const;
    bool paged() const;
    KavloPage currentPage() const;
    int hoveredPosition() const;
    QVector<int> visibleColumns() const;
    void setPage(int page);
    void setPageSize(int size);

    // Parts, for the screens' tests.
    QWidget* pagerBar() const { return pager_; }
    QWidget* toolbarBox() const { return toolbar_; }
    KavloEmptyState* emptyState() const { return empty_; }
    KavloIconButton* previousButton() const { return prev_; }
    KavloIconButton* nextButton() const { return next_; }
    QComboBox* pageSizeSelector() const { return sizeBox_; }
    QLabel* rangeLabel() const { return range_; }
    QLabel* pageLabel() const { return pageText_; }
    QAbstractScrollArea* body() const;
    // The rectangle of a shown row position in the body's viewport.
    QRect rowRect(int position) const;
    // The box of the row last tapped in `over`'s coordinates, for what opens from that row (its
    // menu hangs from the row, not from the table); none when no shown row was tapped since the
    // rows or the page last changed, or when that row is scrolled out of sight.
    std::optional<QRect> tappedRowBox(const QWidget* over) const;

private:
    friend class KavloTableBody;
    friend class KavloTableHeader;
    void rowsChanged();
    void refresh();

    QPointer<QAbstractItemModel> model_;
    QVector<KavloColumn> columns_;
    std::function<void(int, int)> onRowTap_;
    int tappedPosition_ = -1;
    int initialPageSize_ = 0;
    int pageSize_ = -1;  // taken from the initial size when first needed
    int page_ = 0;
    int lastRowCount_ = 0;
    QString prevText_, nextText_, rowsText_, rangeFormat_;

    QWidget* toolbar_;
    KavloTableHeader* header_;
    KavloTableBody* body_;
    KavloEmptyState* empty_;
    QWidget* pager_;
    QLabel* rowsLabel_;
    QComboBox* sizeBox_;
    QLabel* range_;
    QLabel* pageText_;
    KavloIconButton* prev_;
    KavloIconButton* next_;
};
