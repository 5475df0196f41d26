#include "ui/kavlo_table.h"
#include "ui/kavlo_text.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_logo.h"
#include "ui/kavlo_ui_settings.h"
#include "ui/kavlo_icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

using namespace kavlo;

namespace {
constexpr int kRowHeight = 46;
constexpr int kHeaderHeight = 42;
constexpr int kSide = 16;
constexpr int kCellGap = 12;

// Lays its items out in wrapping runs, `spacing` apart in both directions, each run centred across.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent) : QLayout(parent) {}
    ~FlowLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return items_.size(); }
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return run(QRect(0, 0, w, 0), false); }
    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        run(r, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override {
        QSize s;
        for (QLayoutItem* item : items_) s = s.expandedTo(item->minimumSize());
        const QMargins m = contentsMargins();
        return s + QSize(m.left() + m.right(), m.top() + m.bottom());
    }

private:
    int run(const QRect& r, bool apply) const {
        const QMargins m = contentsMargins();
        const QRect area = r.marginsRemoved(m);
        const int gap = spacing();
        const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
        int y = area.y();
        int i = 0;
        while (i < items_.size()) {
            // One run: as many items as fit.
            int j = i, w = 0, h = 0;
            while (j < items_.size()) {
                const QSize s = items_[j]->sizeHint();
                const int next = w + (j > i ? gap : 0) + s.width();
                if (j > i && next > area.width()) break;
                w = next;
                h = std::max(h, s.height());
                ++j;
            }
            if (apply) {
                int x = 0;
                for (int k = i; k < j; ++k) {
                    const QSize s = items_[k]->sizeHint();
                    const int left = rtl ? area.right() + 1 - x - s.width() : area.x() + x;
                    items_[k]->setGeometry(QRect(left, y + (h - s.height()) / 2, s.width(), s.height()));
                    x += s.width() + gap;
                }
            }
            y += h + gap;
            i = j;
        }
        if (!items_.isEmpty()) y -= gap;
        return y - r.y() + m.bottom();
    }
    QList<QLayoutItem*> items_;
};

class Rule : public QWidget {
public:
    Rule(kavlo::Token color, QWidget* parent) : QWidget(parent), color_(color) { setFixedHeight(1); }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kavlo::color(color_)); }

private:
    kavlo::Token color_;
};

}  // namespace

QVector<int> kavloVisibleColumns(const QVector<KavloColumn>& columns, qreal tableWidth) {
    QVector<int> shown;
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].minTableWidth <= tableWidth) shown << i;
    return shown;
}

bool kavloTablePaged(int pageSize, int rowCount) { return pageSize > 0 && pageSize < rowCount; }

KavloPage kavloPageOf(int page, int pageSize, int rowCount) {
    if (!kavloTablePaged(pageSize, rowCount)) return {0, rowCount, 1};
    const int count = (rowCount + pageSize - 1) / pageSize;
    const int p = std::clamp(page, 0, count - 1);
    return {p * pageSize, std::min(p * pageSize + pageSize, rowCount), count};
}

QString kavloPageRangeText(const QString& format, int page, int pageSize, int rowCount) {
    QString text = format;
    text.replace(QLatin1String("{from}"), QString::number(page * pageSize + 1));
    text.replace(QLatin1String("{to}"), QString::number(std::min(pageSize * (page + 1), rowCount)));
    text.replace(QLatin1String("{total}"), QString::number(rowCount));
    return text;
}

Qt::Alignment kavloCellAlignment(const KavloColumn& column, bool rtl) {
    const bool right = column.atEnd != rtl;
    return Qt::AlignVCenter | Qt::AlignAbsolute | (right ? Qt::AlignRight : Qt::AlignLeft);
}

QVector<QRectF> kavloCellRects(const QVector<KavloColumn>& columns, const QVector<int>& visible, qreal width, bool rtl) {
    QVector<QRectF> rects;
    int total = 0;
    for (int i : visible) total += std::max(1, columns[i].flex);
    const qreal room = std::max<qreal>(0, width - 2 * kSide);
    qreal x = kSide;
    for (int i : visible) {
        const qreal w = total ? room * std::max(1, columns[i].flex) / total : 0;
        QRectF cell(x, 0, std::max<qreal>(0, w - kCellGap), 0);
        if (rtl) cell.moveLeft(width - cell.right());
        rects << cell;
        x += w;
    }
    return rects;
}

// ----- header -----

class KavloTableHeader : public QWidget {
public:
    explicit KavloTableHeader(KavloTable* table) : QWidget(table), table_(table) { setFixedHeight(kHeaderHeight); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kavlo::color(kavlo::Token::paleFill));
        p.fillRect(QRect(0, height() - 1, width(), 1), kavlo::color(kavlo::Token::fieldBorder));
        const auto visible = table_->visibleColumns();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const auto cells = kavloCellRects(table_->columns_, visible, width(), rtl);
        const QFont f = kitFont(12.5, 800);
        p.setFont(f);
        p.setPen(kavlo::color(kavlo::Token::muted));
        const QFontMetrics fm(f);
        for (int k = 0; k < visible.size(); ++k) {
            const QRectF cell(cells[k].x(), 0, cells[k].width(), height() - 1);
            const QString text = fm.elidedText(table_->columns_[visible[k]].label, Qt::ElideRight, static_cast<int>(cell.width()));
            p.drawText(cell, kavloCellAlignment(table_->columns_[visible[k]], rtl) | Qt::TextSingleLine, text);
        }
    }

private:
    KavloTable* table_;
};

// ----- body -----

class KavloTableBody : public QAbstractScrollArea {
public:
    explicit KavloTableBody(KavloTable* table) : QAbstractScrollArea(table), table_(table), fade_(new QVariantAnimation(this)) {
        setFrameShape(QFrame::NoFrame);
        viewport()->setMouseTracking(true);
        viewport()->setAutoFillBackground(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        verticalScrollBar()->setSingleStep(kRowHeight / 2);
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        fade_->setDuration(kStateMs);
        fade_->setEasingCurve(QEasingCurve::OutCubic);
        connect(fade_, &QVariantAnimation::valueChanged, viewport(), [this] { viewport()->update(); });
    }

    int shownRows() const {
        const KavloPage page = table_->currentPage();
        return page.end - page.first;
    }
    void updateRange() {
        const int total = shownRows() * kRowHeight;
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
        if (fits_) setFixedHeight(total);
        viewport()->update();
    }
    void setFits(bool fits) {
        fits_ = fits;
        setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        if (!fits) {
            setMinimumHeight(0);
            setMaximumHeight(QWIDGETSIZE_MAX);
        }
        updateRange();
    }
    QSize sizeHint() const override { return {400, std::min(10, std::max(1, shownRows())) * kRowHeight}; }
    QSize minimumSizeHint() const override { return {0, fits_ ? shownRows() * kRowHeight : kRowHeight}; }

    int positionAt(const QPoint& pos) const {
        const int y = pos.y() + verticalScrollBar()->value();
        const int position = y / kRowHeight;
        return y >= 0 && position < shownRows() ? position : -1;
    }
    void setHovered(int position) {
        if (position == hovered_) return;
        leaving_ = hovered_;
        hovered_ = position;
        viewport()->setCursor(table_->onRowTap_ && position >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        fade_->stop();
        fade_->start();
    }
    int hovered() const { return hovered_; }
    QRect rowRect(int position) const {
        return QRect(0, position * kRowHeight - verticalScrollBar()->value(), viewport()->width(), kRowHeight);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QAbstractScrollArea::resizeEvent(e);
        updateRange();
    }
    void scrollContentsBy(int, int) override { viewport()->update(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        QAbstractItemModel* model = table_->model_;
        if (!model) return;
        const KavloPage page = table_->currentPage();
        const auto visible = table_->visibleColumns();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const auto cells = kavloCellRects(table_->columns_, visible, viewport()->width(), rtl);
        const int top = verticalScrollBar()->value();
        const int firstPos = top / kRowHeight;
        const int lastPos = std::min(shownRows(), (top + viewport()->height()) / kRowHeight + 1);
        const QFont f = kitFont(13, 500);
        p.setFont(f);
        const QFontMetrics fm(f);
        const qreal t = fade_->state() == QAbstractAnimation::Running ? fade_->currentValue().toReal() : 1.0;
        for (int pos = firstPos; pos < lastPos; ++pos) {
            const QRect row = rowRect(pos);
            const int modelRow = page.first + pos;
            // A row's own fill, from the model (an edited record's tint), under the hover.
            const QVariant fill = model->index(modelRow, 0).data(Qt::BackgroundRole);
            if (fill.typeId() == QMetaType::QColor) p.fillRect(row, fill.value<QColor>());
            if (table_->onRowTap_) {
                const qreal level = pos == hovered_ ? t : (pos == leaving_ ? 1 - t : 0);
                if (level > 0) p.fillRect(row, kavlo::color(kavlo::Token::hoverFill, level));
            }
            p.fillRect(QRect(0, row.bottom(), row.width(), 1), kavlo::color(kavlo::Token::divider));
            for (int k = 0; k < visible.size(); ++k) {
                const KavloColumn& column = table_->columns_[visible[k]];
                const QModelIndex index = model->index(modelRow, column.modelColumn >= 0 ? column.modelColumn : visible[k]);
                const QRect cell = QRectF(cells[k].x(), row.top(), cells[k].width(), row.height() - 1).toAlignedRect();
                if (column.paintCell) {
                    p.save();
                    p.setClipRect(cell);
                    column.paintCell(p, cell, index);
                    p.restore();
                    continue;
                }
                p.setPen(kavlo::color(kavlo::Token::ink));
                const QString text = forPainter(fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, cell.width()),
                                                rtl ? Qt::RightToLeft : Qt::LeftToRight);
                p.drawText(cell, kavloCellAlignment(column, rtl) | Qt::TextSingleLine, text);
            }
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (table_->onRowTap_) setHovered(positionAt(e->position().toPoint()));
    }
    void leaveEvent(QEvent*) override {
        if (table_->onRowTap_) setHovered(-1);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !table_->onRowTap_) return;
        const int position = positionAt(e->position().toPoint());
        if (position < 0) return;
        auto callback = table_->onRowTap_;
        table_->tappedPosition_ = position;
        callback(table_->currentPage().first + position, position);
    }

private:
    KavloTable* table_;
    QVariantAnimation* fade_;
    int hovered_ = -1;
    int leaving_ = -1;
    bool fits_ = false;
};

// ----- table -----

KavloTable::KavloTable(QWidget* parent)
    : KavloCard(nullptr, parent),
      prevText_(KavloLocalizations::t(kavloUiSettings().language, "table_previous")),
      nextText_(KavloLocalizations::t(kavloUiSettings().language, "table_next")),
      rowsText_(KavloLocalizations::t(kavloUiSettings().language, "table_rows")),
      rangeFormat_(QStringLiteral("{from}–{to} / {total}")) {
    setInset(0);
    setClipsContent(true);
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    toolbar_ = new QWidget(box);
    auto* toolbarColumn = new QVBoxLayout(toolbar_);
    toolbarColumn->setContentsMargins(0, 0, 0, 0);
    toolbarColumn->setSpacing(0);
    auto* flowBox = new QWidget(toolbar_);
    auto* flow = new FlowLayout(flowBox);
    flow->setContentsMargins(16, 12, 16, 12);
    flow->setSpacing(8);
    toolbarColumn->addWidget(flowBox);
    toolbarColumn->addWidget(new Rule(kavlo::Token::divider, toolbar_));
    toolbar_->hide();
    v->addWidget(toolbar_);

    header_ = new KavloTableHeader(this);
    v->addWidget(header_);
    body_ = new KavloTableBody(this);
    v->addWidget(body_, 1);
    empty_ = new KavloEmptyState(Icon::inbox, QString(), box);
    empty_->hide();
    v->addWidget(empty_, 1);

    pager_ = new QWidget(box);
    pager_->setAutoFillBackground(true);
    QPalette pal = pager_->palette();
    pal.setColor(QPalette::Window, kavlo::color(kavlo::Token::paleFill));
    pager_->setPalette(pal);
    auto* pagerColumn = new QVBoxLayout(pager_);
    pagerColumn->setContentsMargins(0, 0, 0, 0);
    pagerColumn->setSpacing(0);
    pagerColumn->addWidget(new Rule(kavlo::Token::divider, pager_));
    auto* h = new QHBoxLayout();
    h->setContentsMargins(16, 8, 16, 8);
    h->setSpacing(8);
    auto caption = [](QWidget* parent) {
        auto* l = new QLabel(parent);
        l->setFont(kitFont(11.5, 500));
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, kavlo::color(kavlo::Token::faint));
        l->setPalette(lp);
        return l;
    };
    rowsLabel_ = caption(pager_);
    sizeBox_ = new QComboBox(pager_);
    for (int s : {10, 25, 50, 100}) sizeBox_->addItem(QString::number(s), s);
    sizeBox_->setFixedHeight(28);
    sizeBox_->setStyleSheet(QStringLiteral("QComboBox { background: white; color: #163D34; border: 1px solid #DCE8E3; border-radius: 8px; "
                                           "padding: 0 8px; font-size: 12px; min-height: 0; }"));
    connect(sizeBox_, &QComboBox::activated, this, [this](int i) { setPageSize(sizeBox_->itemData(i).toInt()); });
    range_ = caption(pager_);
    pageText_ = new QLabel(pager_);
    pageText_->setFont(kitFont(13.5, 700));
    QPalette pp = pageText_->palette();
    pp.setColor(QPalette::WindowText, kavlo::color(kavlo::Token::ink));
    pageText_->setPalette(pp);
    auto arrow = [](Icon g, QWidget* parent) {
        auto* b = new KavloIconButton(g, parent);
        b->setTone(KavloTone::neutral);
        b->setBoxSize(30);
        b->setIconSize(18);
        return b;
    };
    prev_ = arrow(Icon::chevronRight, pager_);
    next_ = arrow(Icon::chevronLeft, pager_);
    h->addWidget(rowsLabel_);
    h->addWidget(sizeBox_);
    h->addStretch(1);
    h->addWidget(range_);
    h->addSpacing(4);
    h->addWidget(prev_);
    h->addWidget(pageText_);
    h->addWidget(next_);
    pagerColumn->addLayout(h);
    v->addWidget(pager_);
    setChild(box);
    refresh();
}

QAbstractScrollArea* KavloTable::body() const { return body_; }

void KavloTable::setModel(QAbstractItemModel* model) {
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, [this] { rowsChanged(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { rowsChanged(); });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { rowsChanged(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { rowsChanged(); });
        connect(model, &QAbstractItemModel::dataChanged, body_->viewport(), [this] { body_->viewport()->update(); });
    }
    lastRowCount_ = model ? model->rowCount() : 0;
    page_ = 0;
    refresh();
}

void KavloTable::rowsChanged() {
    const int count = model_ ? model_->rowCount() : 0;
    if (count != lastRowCount_) page_ = 0;  // another length: back to the first page
    lastRowCount_ = count;
    tappedPosition_ = -1;
    refresh();
}

void KavloTable::setColumns(QVector<KavloColumn> columns) {
    columns_ = std::move(columns);
    refresh();
}

void KavloTable::setToolbar(const QList<QWidget*>& controls) {
    QWidget* flowBox = toolbar_->layout()->itemAt(0)->widget();
    QLayout* flow = flowBox->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    for (QWidget* c : controls) {
        c->setParent(flowBox);
        flow->addWidget(c);
    }
    toolbar_->setVisible(!controls.isEmpty());
}

void KavloTable::setOnRowTap(std::function<void(int, int)> onRowTap) {
    onRowTap_ = std::move(onRowTap);
    if (!onRowTap_) body_->setHovered(-1);
    body_->viewport()->unsetCursor();
}

void KavloTable::setInitialPageSize(int size) {
    initialPageSize_ = size;
    pageSize_ = -1;
    refresh();
}

void KavloTable::setEmpty(const QString& text, const QIcon& icon) {
    empty_->setText(text);
    empty_->setIcon(icon);
}

void KavloTable::setPagerTexts(const QString& previous, const QString& next, const QString& rowsLabel, const QString& rangeFormat) {
    prevText_ = previous;
    nextText_ = next;
    rowsText_ = rowsLabel;
    rangeFormat_ = rangeFormat;
    refresh();
}

void KavloTable::setFitsRows(bool fits) { body_->setFits(fits); }

int KavloTable::pageSize() const { return pageSize_ < 0 ? initialPageSize_ : pageSize_; }
bool KavloTable::paged() const { return kavloTablePaged(pageSize(), model_ ? model_->rowCount() : 0); }
KavloPage KavloTable::currentPage() const { return kavloPageOf(page_, pageSize(), model_ ? model_->rowCount() : 0); }
int KavloTable::hoveredPosition() const { return body_->hovered(); }
QVector<int> KavloTable::visibleColumns() const { return kavloVisibleColumns(columns_, width()); }
QRect KavloTable::rowRect(int position) const { return body_->rowRect(position); }

std::optional<QRect> KavloTable::tappedRowBox(const QWidget* over) const {
    if (tappedPosition_ < 0 || !over) return std::nullopt;
    const QWidget* viewport = body_->viewport();
    const QRect row = rowRect(tappedPosition_);
    if (!row.intersects(viewport->rect())) return std::nullopt;
    return QRect(viewport->mapTo(over, row.topLeft()), row.size());
}

void KavloTable::setPage(int page) {
    page_ = std::clamp(page, 0, std::max(0, currentPage().pageCount - 1));
    tappedPosition_ = -1;
    body_->verticalScrollBar()->setValue(0);
    refresh();
}

void KavloTable::setPageSize(int size) {
    pageSize_ = size;
    page_ = 0;
    refresh();
}

void KavloTable::refresh() {
    const int rows = model_ ? model_->rowCount() : 0;
    const bool none = rows == 0;
    body_->setVisible(!none);
    empty_->setVisible(none);
    const bool isPaged = !none && paged();
    pager_->setVisible(isPaged);
    if (isPaged) {
        const KavloPage page = currentPage();
        page_ = page.first / std::max(1, pageSize());
        rowsLabel_->setText(rowsText_);
        const int at = sizeBox_->findData(pageSize());
        if (at >= 0) sizeBox_->setCurrentIndex(at);
        range_->setText(kavloPageRangeText(rangeFormat_, page_, pageSize(), rows));
        pageText_->setText(QStringLiteral("%1 / %2").arg(page_ + 1).arg(page.pageCount));
        prev_->setTooltip(prevText_);
        next_->setTooltip(nextText_);
        prev_->setOnPressed(page_ >= 1 ? std::function<void()>([this] { setPage(page_ - 1); }) : nullptr);
        next_->setOnPressed(page_ < page.pageCount - 1 ? std::function<void()>([this] { setPage(page_ + 1); }) : nullptr);
    }
    body_->updateRange();
    header_->update();
}
