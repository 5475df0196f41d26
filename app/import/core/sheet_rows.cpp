/*
 * Packs short texts into shared blocks and squeezes each cell's column, kind and text reference
 * into one 64-bit word. Appending a row records where its cells begin in one table-wide list, and
 * the next row's beginning marks their end. Reading goes the other way: a row view finds its span,
 * unpacks a cell's reference and asks the blocks for the characters. Lookups by column need cells
 * appended in increasing column order.
 */
#include "import/core/sheet_rows.h"

#include <algorithm>
#include <stdexcept>

namespace kavlo::import {

namespace {

// A block's reserve; a text of more than an eighth of it gets a block of its own, so a block that
// could not take the next text wastes little.
constexpr qsizetype kTextBlock = 32 * 1024;
// 4096 characters, so the length of a text in a shared block fits a stored cell's 13 bits.
constexpr qsizetype kOwnBlock = kTextBlock / 8;

}  // namespace

TextBlocks::Ref TextBlocks::add(QStringView text) {
    if (text.isEmpty()) return {};
    if (text.size() > kOwnBlock) {
        blocks_.emplace_back(text.toString());
        return Ref{quint32(blocks_.size() - 1), 0, quint32(text.size())};
    }
    // With 30000 characters in the block 2768 are free, so a text of 3000 opens a new one. Long
    // texts leave shared_ alone, and short ones go on filling the same block after them.
    if (shared_ < 0 || kTextBlock - blocks_[std::size_t(shared_)].size() < text.size()) {
        QString block;
        block.reserve(kTextBlock);
        blocks_.push_back(std::move(block));
        shared_ = qsizetype(blocks_.size() - 1);
    }
    QString& block = blocks_[std::size_t(shared_)];
    const Ref ref{quint32(shared_), quint32(block.size()), quint32(text.size())};
    // Within the reserve: the block's characters stay where they are.
    block.append(text);
    return ref;
}

QStringView TextBlocks::view(const Ref& ref) const {
    // An empty reference names no block, and blocks_ may itself still be empty.
    if (ref.size == 0) return {};
    return QStringView(blocks_[ref.block]).mid(ref.offset, ref.size);
}

SheetRows::StoredCell::StoredCell(int column, CellKind kind, const TextBlocks::Ref& text) {
    if (column < 0 || column >= kMaxColumns || text.block >= (1u << 20)) throw std::length_error("a cell past what a sheet can hold");
    // Length 0 stands for the whole block: 5000 would fit 13 bits, but a text that long has its
    // own block, whose size gives the length back.
    const quint64 length = text.size < (1u << 13) && text.size <= quint32(kOwnBlock) ? text.size : 0;
    bits_ = quint64(column) | quint64(kind) << 14 | length << 16 | quint64(text.offset) << 29 | quint64(text.block) << 44;
}

TextBlocks::Ref SheetRows::StoredCell::text(const TextBlocks& texts) const {
    // This kind is stored with length 0 too; without the test it would read as the whole of block
    // 0.
    if (kind() == CellKind::unsavedFormula) return {};
    TextBlocks::Ref ref{quint32(bits_ >> 44), quint32((bits_ >> 29) & ((1u << 15) - 1)), quint32((bits_ >> 16) & ((1u << 13) - 1))};
    if (ref.size == 0) ref.size = quint32(texts.blockSize(ref.block));
    return ref;
}

int SheetRow::size() const { return int(rows_->rows_[index_].size); }

std::size_t SheetRow::cellCount() const { return rows_->cellsEnd(index_) - rows_->rows_[index_].firstCell; }

int SheetRow::columnAt(std::size_t k) const { return rows_->cells_[rows_->rows_[index_].firstCell + k].column(); }

QStringView SheetRow::textAt(std::size_t k) const {
    return rows_->texts_->view(rows_->cells_[rows_->rows_[index_].firstCell + k].text(*rows_->texts_));
}

CellKind SheetRow::kindAt(std::size_t k) const { return rows_->cells_[rows_->rows_[index_].firstCell + k].kind(); }

std::size_t SheetRow::find(int column) const {
    const auto begin = rows_->cells_.begin() + std::ptrdiff_t(rows_->rows_[index_].firstCell);
    const auto end = rows_->cells_.begin() + std::ptrdiff_t(rows_->cellsEnd(index_));
    // A binary search, hence the need for increasing columns; cellCount() is the answer for "not
    // kept".
    const auto at = std::lower_bound(begin, end, column, [](const SheetRows::StoredCell& c, int col) { return c.column() < col; });
    return at == end || at->column() != column ? cellCount() : std::size_t(at - begin);
}

QString SheetRow::operator[](int column) const {
    const std::size_t k = find(column);
    return k < cellCount() ? textAt(k).toString() : QString();
}

CellKind SheetRow::kind(int column) const {
    const std::size_t k = find(column);
    return k < cellCount() ? kindAt(k) : CellKind::text;
}

bool SheetRow::blank() const {
    // Unsaved formulas have empty texts, so a row of nothing else counts as blank.
    for (std::size_t k = 0; k < cellCount(); ++k)
        if (!trimmed(textAt(k).toString()).isEmpty()) return false;
    return true;
}

QStringList SheetRow::toList() const {
    QStringList out(size());
    for (std::size_t k = 0; k < cellCount(); ++k) out[columnAt(k)] = textAt(k).toString();
    return out;
}

// Compares the texts, not their references, so tables with differently laid out blocks can be
// equal.
bool SheetRow::operator==(const SheetRow& other) const {
    if (size() != other.size() || cellCount() != other.cellCount()) return false;
    for (std::size_t k = 0; k < cellCount(); ++k)
        if (columnAt(k) != other.columnAt(k) || kindAt(k) != other.kindAt(k) || textAt(k) != other.textAt(k)) return false;
    return true;
}

// Delegating first creates texts_, which append needs; empty fields are dropped there, while the
// row keeps its full length.
SheetRows::SheetRows(const std::vector<QStringList>& rows) : SheetRows() {
    std::vector<Cell> cells;
    for (const QStringList& row : rows) {
        cells.clear();
        for (int c = 0; c < row.size(); ++c) cells.push_back(Cell{c, row[c], {}, CellKind::text});
        append(int(row.size()), cells);
    }
}

void SheetRows::append(int size, const std::vector<Cell>& cells) {
    // Pushed before the cells, so firstCell is the index the first of them gets. Rows keeping 2, 0
    // and 3 cells begin at 0, 2 and 2, which leaves the middle one an empty span.
    rows_.push_back(Row{quint32(cells_.size()), quint32(size)});
    for (const Cell& cell : cells) {
        // A reference wins over a text and must come from the blocks behind texts_, as only its
        // numbers are stored.
        if (cell.stored.size > 0) cells_.emplace_back(cell.column, cell.kind, cell.stored);
        else if (!cell.text.isEmpty()) cells_.emplace_back(cell.column, cell.kind, texts_->add(cell.text));
        else if (cell.kind == CellKind::unsavedFormula) cells_.emplace_back(cell.column, cell.kind, TextBlocks::Ref{});
    }
}

std::vector<QStringList> SheetRows::toLists() const {
    std::vector<QStringList> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i].toList());
    return out;
}

bool SheetRows::operator==(const SheetRows& other) const {
    if (size() != other.size()) return false;
    for (std::size_t i = 0; i < size(); ++i)
        if (!((*this)[i] == other[i])) return false;
    return true;
}

}  // namespace kavlo::import
