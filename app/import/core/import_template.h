#pragma once
// The ready-made workbook that shows how to lay out data for the import: one worksheet per shop kind,
// a header row and one example row, in the user's language (Arabic sheets right to left). Every header
// names its field in the words the detection knows, so a filled-in template is read back as its kinds
// with every column mapped.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavlo::import {

struct TemplateSheet {
    QString name;
    std::vector<QStringList> rows;
};

class ImportTemplate {
public:
    static constexpr const char* kFileName = "kavlo-import-template.xlsx";
    // "ar", "fr" or "en"; any other code gives the Arabic sheets.
    static const std::vector<TemplateSheet>& sheetsFor(const QString& language);
    // The xlsx bytes, or nothing when the workbook could not be written.
    static std::optional<QByteArray> build(const QString& language);
    // Whether the library that writes workbooks can be loaded (it is, but in a broken install).
    static bool writerLoads();
};

}  // namespace kavlo::import
