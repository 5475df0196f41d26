#pragma once
// A sheet's rows held sparsely: only the cells that hold a text are kept (and a workbook's formulas
// without a saved value, which hold none), each with its column and kind, and their texts are laid
// end to end in blocks that never move. A row whose one cell stands in the sheet's last column costs
// that cell, not sixteen thousand empty ones; a sheet growing row by row never copies what it
// already holds, so reading a big sheet never needs twice its size; and the sheets of a workbook
// share its texts with its table of shared strings, so a cell showing a shared text points to it
// rather than copying it (a long text in every cell costs each cell its place).

#include "import/core/import_values.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace kavlo::import {

// Texts laid end to end in blocks that are never moved nor grown past what they reserved; a long
// text has a block of its own.
class TextBlocks {
public:
    struct Ref {
        quint32 block = 0;
        quint32 offset = 0;
        quint32 size = 0;
    };
    Ref add(QStringView text);
    QStringView view(const Ref& ref) const;
    qsizetype blockSize(quint32 block) const { return blocks_[block].size(); }

private:
    std::vector<QString> blocks_;
    qsizetype shared_ = -1;  // the block short texts go into
};

class SheetRows;

// One row of a SheetRows; it reads the table it came from and lives no longer than it.
class SheetRow {
public:
    // One past the last column the row reaches: a text file's row counts its fields, empty ones
    // included; a workbook's row ends with its last kept cell.
    int size() const;
    // The text at that column; the empty text where the row holds none.
    QString operator[](int column) const;
    // No text other than white space.
    bool blank() const;
    // Every column up to size(), the empty ones as empty texts.
    QStringList toList() const;
    // The kept cells, in column order.
    std::size_t cellCount() const;
    int columnAt(std::size_t k) const;
    QStringView textAt(std::size_t k) const;
    CellKind kindAt(std::size_t k) const;
    // What the cell at that column holds; a column without a kept cell holds text.
    CellKind kind(int column) const;

    bool operator==(const SheetRow& other) const;

private:
    friend class SheetRows;
    SheetRow(const SheetRows* rows, std::size_t index) : rows_(rows), index_(index) {}
    // The place among the row's cells of the cell at that column; cellCount() when none is kept.
    std::size_t find(int column) const;
    const SheetRows* rows_;
    std::size_t index_;
};

class SheetRows {
public:
    // One cell of a row being added: its column, and its text or, when the text is already among
    // the table's, where it stands there; and what the cell holds. A formula without a saved value
    // is kept without a text, so what reads it can tell it from an empty cell.
    struct Cell {
        int column = 0;
        QString text;
        TextBlocks::Ref stored;
        CellKind kind = CellKind::text;

        bool holdsText() const { return stored.size > 0 || !text.isEmpty(); }
        bool kept() const { return holdsText() || kind == CellKind::unsavedFormula; }
    };

    SheetRows() : texts_(std::make_shared<TextBlocks>()) {}
    // Rows whose texts go with (and may point into) these texts.
    explicit SheetRows(std::shared_ptr<TextBlocks> texts) : texts_(std::move(texts)) {}
    // Every text of each list at its position; the list's length is the row's size.
    SheetRows(const std::vector<QStringList>& rows);  // NOLINT(google-explicit-constructor): tables written in code

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    SheetRow operator[](std::size_t i) const { return SheetRow(this, i); }
    SheetRow front() const { return SheetRow(this, 0); }
    std::vector<QStringList> toLists() const;

    // A row of `size` columns holding `cells` (columns increasing, each below size); cells without
    // a text are not kept, but for a formula without a saved value.
    void append(int size, const std::vector<Cell>& cells);

    // What one kept cell and one kept row take, besides the text's two bytes a character.
    static constexpr qint64 kCellBytes = 8;
    static constexpr qint64 kRowBytes = 8;
    // Columns A to XFD, as many as a kept cell can name.
    static constexpr int kMaxColumns = 16384;

    bool operator==(const SheetRows& other) const;

private:
    friend class SheetRow;
    struct Row {
        quint32 firstCell;
        quint32 size;
    };
    // A kept cell in eight bytes: its column (14 bits), its kind (2 bits) and where its text
    // stands: its block (20 bits), its offset there (15 bits) and its length (13 bits; 0 for a long
    // text that fills a block of its own; a formula without a saved value has no text at all).
    // Twenty bits of blocks hold far more than the reader's cap on kept bytes lets in.
    class StoredCell {
    public:
        StoredCell(int column, CellKind kind, const TextBlocks::Ref& text);
        int column() const { return int(bits_ & ((1u << 14) - 1)); }
        CellKind kind() const { return CellKind((bits_ >> 14) & 3u); }
        TextBlocks::Ref text(const TextBlocks& texts) const;

    private:
        quint64 bits_;
    };
    std::size_t cellsEnd(std::size_t row) const { return row + 1 < rows_.size() ? rows_[row + 1].firstCell : cells_.size(); }

    std::deque<Row> rows_;
    std::deque<StoredCell> cells_;
    std::shared_ptr<TextBlocks> texts_;
};

}  // namespace kavlo::import
