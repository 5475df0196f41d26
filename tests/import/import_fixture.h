#pragma once
// Workbooks made at test time with the workbook writer, read back as bytes.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <functional>
#include <utility>
#include <vector>

namespace import_test {

// Writes a workbook through `fill` and gives its bytes.
inline QByteArray workbookBytes(const std::function<void(lxw_workbook*)>& fill) {
    QTemporaryDir folder;
    const QByteArray path = folder.filePath(QStringLiteral("book.xlsx")).toLocal8Bit();
    lxw_workbook* workbook = workbook_new(path.constData());
    fill(workbook);
    workbook_close(workbook);
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Sheets of text rows.
inline QByteArray textWorkbook(const std::vector<std::pair<QString, std::vector<QStringList>>>& sheets) {
    return workbookBytes([&](lxw_workbook* workbook) {
        for (const auto& [name, rows] : sheets) {
            const QByteArray sheetName = name.toUtf8();
            lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetName.constData());
            for (std::size_t r = 0; r < rows.size(); ++r)
                for (int c = 0; c < rows[r].size(); ++c) {
                    const QByteArray text = rows[r][c].toUtf8();
                    worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text.constData(), nullptr);
                }
        }
    });
}

}  // namespace import_test
