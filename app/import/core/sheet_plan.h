#pragma once
// For each sheet read from a file: which row holds the headers, which kind of data it holds and which
// column feeds which field; and the mapping remembered per header layout ("imp_map_" + a hash of the
// normalised headers), so a later file with the same headers opens as the user left the first.

#include "import/core/import_schema.h"
#include "import/core/table_reader.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Preferences;

namespace kavlo::import {

// Column position -> field key, entries in the order they were made.
using ColumnMapping = std::vector<std::pair<int, QString>>;

struct SheetPlan {
    std::shared_ptr<const ImportSheet> sheet;
    int headerRow = 0;
    ImportKind kind = ImportKind::skip;
    ColumnMapping mapping;

    // The header row's cells, or nothing when the header row lies past the rows.
    QStringList headers() const;
    // The rows after the header row.
    std::size_t dataBegin() const { return std::size_t(headerRow) + 1; }
    std::size_t dataCount() const;
    SheetRow dataRow(std::size_t i) const { return sheet->rows[dataBegin() + i]; }
    std::optional<int> colOf(const QString& key) const;
    bool has(const QString& key) const { return colOf(key).has_value(); }
    // The required fields of the kind that no column feeds, in field order.
    QStringList missingRequired() const;
    // The column's field key, or nothing.
    std::optional<QString> fieldOf(int column) const;
    // A hand choice: no key removes the column's entry; a key moves to this column.
    void setColumn(int column, const std::optional<QString>& key);
    // A new kind with its automatic mapping (empty for skip); hand choices are dropped.
    void setKind(ImportKind kind);
};

class ImportDetect {
public:
    static ColumnMapping autoMap(const QStringList& headers, ImportKind kind);
    static SheetPlan detect(std::shared_ptr<const ImportSheet> sheet, const QString& fileName);
    // The words in a sheet's or file's name that hint at a kind.
    static const QStringList& kindHints(ImportKind kind);
};

// The remembered mapping of a header layout.
class RememberedMapping {
public:
    // The headers through normHeader joined with "|", blank ones included.
    static QString signature(const QStringList& headers);
    // Jenkins' one-at-a-time hash of the signature's UTF-16 units, low 30 bits, never 0.
    static quint32 hash(const QString& signature);
    // "imp_map_" followed by the hash in decimal.
    static QString key(const QStringList& headers);
    // {"kind": name, "mapping": {"column": key, ...}}.
    static QString value(const SheetPlan& plan);
    // Applies what can be read of a stored value; a kind read stays when the mapping is broken.
    static void apply(SheetPlan& plan, const QString& stored);
    // Reads and applies the entry of the plan's headers, if any.
    static void applyRemembered(SheetPlan& plan, const Preferences& preferences);
    static void remember(const SheetPlan& plan, Preferences& preferences);
};

}  // namespace kavlo::import
