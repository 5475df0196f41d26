#pragma once
// What the document screens share: the use cases' books for a tab, the outcome messages, and the
// model of a list shown by record index (the rows' texts asked for when painted).

#include "shop/core/invoice_actions.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace kavlo::shop {

class MerchantScreen;

// The books, the run's lots and moves, the clock, the language and who acts, for the tab.
InvoiceBooks invoiceBooksOf(MerchantScreen& root);

// A message at the bottom of the window: green, red or amber.
enum class SnackTone { success, failure, warning };
void snackOf(QWidget* from, const QString& text, SnackTone tone, int durationMs = 4000);
// The words of a refusal ("restore_stock_short" with its items, "expiry_sale_blocked" ...).
QString refusalText(const QString& language, const InvoiceActionRefusal& refusal);

// Rows given as record indexes; each column's text comes from `text(index, position, column)`.
class IndexRowsModel : public QAbstractTableModel {
public:
    using Text = std::function<QString(std::size_t index, int position, int column)>;
    // A row's own fill (an edited sale's tint), or none for the table's plain row.
    using Fill = std::function<std::optional<QColor>(std::size_t index)>;
    IndexRowsModel(int columns, Text text, QObject* parent = nullptr)
        : QAbstractTableModel(parent), columns_(columns), text_(std::move(text)) {}
    void setFill(Fill fill) { fill_ = std::move(fill); }
    void setRows(std::vector<std::size_t> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const std::vector<std::size_t>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns_; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const std::size_t record = rows_[static_cast<std::size_t>(index.row())];
        if (role == Qt::BackgroundRole) {
            const std::optional<QColor> fill = fill_ ? fill_(record) : std::nullopt;
            return fill ? QVariant(*fill) : QVariant();
        }
        if (role != Qt::DisplayRole) return {};
        return text_(record, index.row(), index.column());
    }

private:
    int columns_;
    Text text_;
    Fill fill_;
    std::vector<std::size_t> rows_;
};

}  // namespace kavlo::shop
