#pragma once
// Workbooks made at test time with the workbook writer, read back as bytes.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zip.h>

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

// A zip of these entries (deflated), made in memory.
inline QByteArray zipBytes(const std::vector<std::pair<QString, QByteArray>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* data = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        zip_file_add(archive, name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
    }
    zip_close(archive);
    QByteArray out;
    if (zip_source_open(buffer) == 0) {
        char chunk[64 * 1024];
        zip_int64_t got;
        while ((got = zip_source_read(buffer, chunk, sizeof chunk)) > 0) out.append(chunk, qsizetype(got));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

// Makes the zip's headers (local and central) declare `size` inflated bytes for the entry, whatever
// it really holds.
inline void declareSize(QByteArray& zip, const QByteArray& entry, quint32 size) {
    const auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i) zip[at + i] = char((size >> (8 * i)) & 0xFF);
    };
    const auto nameAt = [&](qsizetype header, qsizetype nameOffset, qsizetype lengthOffset) {
        const int length = quint8(zip[header + lengthOffset]) | quint8(zip[header + lengthOffset + 1]) << 8;
        return zip.mid(header + nameOffset, length) == entry;
    };
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4))
        if (nameAt(at, 30, 26)) put(at + 22);
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
        if (nameAt(at, 46, 28)) put(at + 24);
}

// A workbook of one sheet "Data" from its parts' XML: the sheet's <sheetData> content, the shared
// strings' <si> items and the styles' content (<numFmts>, <cellXfs>) when given. Such a workbook
// holds what a spreadsheet program's writer may write and the workbook writer never does: inline
// strings, formulas without a saved value.
inline QByteArray bareWorkbook(const QByteArray& sheetData, const QByteArray& sharedItems = {}, const QByteArray& styles = {}) {
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::vector<std::pair<QString, QByteArray>> entries{
        {QStringLiteral("xl/workbook.xml"), "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                                                "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + rel +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), "<worksheet xmlns=\"" + main + "\"><sheetData>" + sheetData + "</sheetData></worksheet>"},
    };
    if (!sharedItems.isEmpty()) entries.emplace_back(QStringLiteral("xl/sharedStrings.xml"), "<sst xmlns=\"" + main + "\">" + sharedItems + "</sst>");
    if (!styles.isEmpty()) entries.emplace_back(QStringLiteral("xl/styles.xml"), "<styleSheet xmlns=\"" + main + "\">" + styles + "</styleSheet>");
    return zipBytes(entries);
}

// `unit` written `times` times.
inline QByteArray repeated(const QByteArray& unit, int times) {
    QByteArray out;
    out.reserve(unit.size() * times);
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

}  // namespace import_test
