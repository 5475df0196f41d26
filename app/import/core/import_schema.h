#pragma once
// The vocabulary of the spreadsheet import: the kinds of data a sheet can hold, the fields of each
// kind with the header words that name them in Arabic, French and English, and the scoring of a
// header text against a field.

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace kavlo::import {

// What a sheet holds; the order is the declaration order the engines and the screen walk.
enum class ImportKind { products, customers, suppliers, sales, purchases, expenses, customerPayments, supplierPayments, skip };
inline constexpr std::array<ImportKind, 9> kAllKinds{
    ImportKind::products, ImportKind::customers, ImportKind::suppliers, ImportKind::sales, ImportKind::purchases,
    ImportKind::expenses, ImportKind::customerPayments, ImportKind::supplierPayments, ImportKind::skip};

// "products", "customers" ... "skip": the name stored in batches and remembered mappings.
QString kindName(ImportKind kind);
std::optional<ImportKind> kindFromName(const QString& name);

// What an import does with a record that already exists.
enum class ExistingMode { skip, update };

struct ImportField {
    QString key;
    bool required = false;
    QStringList aliases;        // Arabic first, then French, then English
    QStringList normalAliases;  // the aliases through normHeader, made once
};

class ImportSchema {
public:
    // The fields of a kind in their order (which breaks ties in the mapping); empty for skip.
    static const std::vector<ImportField>& fields(ImportKind kind);
    static const ImportField* field(ImportKind kind, const QString& key);
    // Brackets dropped, the comparison key, French accents folded, everything but letters, digits
    // and spaces made a space, a leading Arabic article dropped, spaces collapsed.
    static QString normHeader(const QString& text);
    // 3 when the header is one of the field's words, 2 when one of them (3 letters or more) stands in
    // it as whole words, else 0; a header that speaks of points is never a field.
    static int matchScore(const QString& header, const ImportField& field);
    // The same with the header already through normHeader.
    static int matchScoreNormal(const QString& normalHeader, const ImportField& field);
};

}  // namespace kavlo::import
