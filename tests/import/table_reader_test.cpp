#include "import/core/table_reader.h"

#include "import_fixture.h"

#include <gtest/gtest.h>


using namespace kavlo::import;

namespace {

std::vector<QStringList> rowsOf(const char* text) { return TableReader::parseCsv(QString::fromUtf8(text)); }

}  // namespace

TEST(TableReader, SeparatorIsTheCommonestOutsideQuotes) {
    const struct {
        const char* line;
        QChar separator;
    } cases[] = {
        {"a;b,c", QLatin1Char(';')},
        {"a,b;c;d", QLatin1Char(';')},
        {"a\tb,c", QLatin1Char(',')},
        {"\"x;y\",z", QLatin1Char(',')},
        {"nothing here", QLatin1Char(',')},
        {"a\tb\tc,d", QLatin1Char('\t')},
    };
    for (const auto& c : cases) EXPECT_EQ(TableReader::detectSeparator(QString::fromUtf8(c.line)), c.separator) << c.line;
}

TEST(TableReader, FieldsQuotesAndLineEnds) {
    const struct {
        const char* text;
        std::vector<QStringList> rows;
    } cases[] = {
        {"\"say \"\"hi\"\"\",b", {{"say \"hi\"", "b"}}},
        {"  a  , b ", {{"a", "b"}}},
        {"ab\"c,d\"e", {{"abc,de"}}},
        {"a,b,", {{"a", "b", ""}}},
        {"a,b\nc,d\r\ne,f\rg,h", {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}}},
        {"\"one\ntwo\",x\n", {{"one\ntwo", "x"}}},
        {"a,b\n\n , \nc,d\n", {{"a", "b"}, {"c", "d"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(rowsOf(c.text), c.rows) << c.text;
}

TEST(TableReader, DecodesMarksStrictUtf8AndWindows1256) {
    // Byte 0xC7 of a Windows-1256 file is alef.
    EXPECT_EQ(TableReader::decodeText(QByteArray("\xC7\xE1", 2)), QString::fromUtf8("\u0627\u0644"));
    EXPECT_EQ(TableReader::decodeText(QByteArray("\x81\xFF", 2)), QString(QChar(0x067E)) + QChar(0x06D2));
    // An overlong slash and an encoded surrogate are not UTF-8: read as the code page.
    EXPECT_EQ(TableReader::decodeText(QByteArray("\xC0\xAF", 2)).size(), 2);
    EXPECT_EQ(TableReader::decodeText(QByteArray("\xED\xA0\x80", 3)).size(), 3);
    EXPECT_EQ(TableReader::decodeText(QByteArray("\xEF\xBB\xBFname", 7)), QStringLiteral("name"));
    EXPECT_EQ(TableReader::decodeText(QByteArray("\xD8\xA7", 2)), QString(QChar(0x0627)));
    // UTF-16 with its marks; an odd last byte is dropped.
    EXPECT_EQ(TableReader::decodeText(QByteArray("\xFF\xFE" "a\0b\0c", 7)), QStringLiteral("ab"));
    EXPECT_EQ(TableReader::decodeText(QByteArray("\xFE\xFF\x06\x27", 4)), QString(QChar(0x0627)));
}

TEST(TableReader, FilesByNameAndBytes) {
    const QByteArray book = import_test::textWorkbook({{"Sheet1", {{"Name", "Price"}, {"Tea", "5"}}}});
    // An old workbook's name is refused whatever its bytes hold.
    auto old = TableReader::read(QStringLiteral("Report.XLS"), book);
    ASSERT_FALSE(old);
    EXPECT_EQ(old.error(), ReadError::oldXls);
    // Bytes that open like a zip are read as a workbook, whatever the name; broken ones are unreadable.
    auto asCsv = TableReader::read(QStringLiteral("data.csv"), book);
    ASSERT_TRUE(asCsv);
    EXPECT_EQ(asCsv->front().rows.size(), 2u);
    auto broken = TableReader::read(QStringLiteral("data.csv"), QByteArray("PK\x03\x04garbage", 11));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), ReadError::unreadable);
    auto notBook = TableReader::read(QStringLiteral("stock.xlsx"), QByteArray("Name,Price\nTea,5\n"));
    ASSERT_FALSE(notBook);
    EXPECT_EQ(notBook.error(), ReadError::unreadable);
    // Four bytes beginning PK are text.
    auto four = TableReader::read(QStringLiteral("x.txt"), QByteArray("PK,a"));
    ASSERT_TRUE(four);
    EXPECT_EQ(four->front().rows, (std::vector<QStringList>{{"PK", "a"}}));
    // Empty and blank files are unreadable; the sheet is named after the file.
    EXPECT_FALSE(TableReader::read(QStringLiteral("empty.csv"), QByteArray()));
    EXPECT_FALSE(TableReader::read(QStringLiteral("blank.csv"), QByteArray(" ; \n\n")));
    auto named = TableReader::read(QStringLiteral("C:\\exports\\sales.2024.csv"), QByteArray("a;b"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->front().name, QStringLiteral("sales.2024"));
    EXPECT_EQ(TableReader::read(QStringLiteral("/tmp/end."), QByteArray("a;b"))->front().name, QStringLiteral("end."));
}

TEST(TableReader, WorkbookCellsAsTexts) {
    const QByteArray book = import_test::workbookBytes([](lxw_workbook* workbook) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
        lxw_format* date = workbook_add_format(workbook);
        format_set_num_format(date, "dd/mm/yyyy");
        lxw_format* stamp = workbook_add_format(workbook);
        format_set_num_format(stamp, "yyyy-mm-dd hh:mm");
        lxw_format* clock = workbook_add_format(workbook);
        format_set_num_format(clock, "hh:mm:ss");
        worksheet_write_string(sheet, 0, 0, "  Name ", nullptr);
        worksheet_write_number(sheet, 0, 1, 12, nullptr);
        worksheet_write_number(sheet, 0, 2, 0.5, nullptr);
        worksheet_write_boolean(sheet, 0, 3, 1, nullptr);
        lxw_datetime day{2026, 10, 1, 0, 0, 0};
        worksheet_write_datetime(sheet, 0, 4, &day, date);
        lxw_datetime at{2026, 10, 1, 14, 30, 0};
        worksheet_write_datetime(sheet, 0, 5, &at, stamp);
        lxw_datetime time{0, 0, 0, 9, 5, 7};
        worksheet_write_datetime(sheet, 0, 6, &time, clock);
        worksheet_write_formula_num(sheet, 0, 7, "=B1*2", nullptr, 24);
        worksheet_write_number(sheet, 0, 9, -3, nullptr);
        // A row of spaces is dropped; a gap in a row stays an empty cell.
        worksheet_write_string(sheet, 1, 0, "   ", nullptr);
        worksheet_write_string(sheet, 2, 0, "x", nullptr);
        worksheet_write_string(sheet, 2, 2, "z", nullptr);
        worksheet_merge_range(sheet, 3, 0, 3, 2, "merged", nullptr);
        workbook_add_worksheet(workbook, "Empty");
        lxw_worksheet* other = workbook_add_worksheet(workbook, "Other");
        worksheet_write_string(other, 4, 1, "late", nullptr);
    });
    auto sheets = TableReader::read(QStringLiteral("book.xlsx"), book);
    ASSERT_TRUE(sheets);
    ASSERT_EQ(sheets->size(), 2u);
    EXPECT_EQ((*sheets)[0].name, QStringLiteral("Data"));
    EXPECT_EQ((*sheets)[0].rows, (std::vector<QStringList>{
                                     {"Name", "12", "0.5", "1", "2026-10-01", "2026-10-01T14:30:00", "09:05:07", "24", "", "-3"},
                                     {"x", "", "z"},
                                     {"merged"}}));
    EXPECT_EQ((*sheets)[1].name, QStringLiteral("Other"));
    EXPECT_EQ((*sheets)[1].rows, (std::vector<QStringList>{{"", "late"}}));
}

TEST(TableReader, CellTextOfEachKind) {
    EXPECT_EQ(TableReader::cellText({CellValue::Number{12.0}}), QStringLiteral("12"));
    EXPECT_EQ(TableReader::cellText({CellValue::Number{12.5}}), QStringLiteral("12.5"));
    EXPECT_EQ(TableReader::cellText({qint64(-7)}), QStringLiteral("-7"));
    EXPECT_EQ(TableReader::cellText({false}), QStringLiteral("0"));
    EXPECT_EQ(TableReader::cellText({CellValue::DateOnly{QDate(345, 2, 1)}}), QStringLiteral("345-02-01"));
    EXPECT_EQ(TableReader::cellText({}), QString());
}

TEST(TableReader, WorkbookPastTheCapsIsRefused) {
    // A sheet that inflates to far more than it weighs: refused as too large, not read into memory.
    const QByteArray bomb = import_test::workbookBytes([](lxw_workbook* workbook) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Big");
        for (int r = 0; r < 3000; ++r)
            for (int c = 0; c < 20; ++c) worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), 1, nullptr);
    });
    ReadLimits small;
    small.maxEntryBytes = 64 * 1024;
    auto refused = TableReader::read(QStringLiteral("big.xlsx"), bomb, small);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ReadError::tooLarge);
    ReadLimits fewRows;
    fewRows.maxRows = 100;
    auto tooMany = TableReader::read(QStringLiteral("big.xlsx"), bomb, fewRows);
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error(), ReadError::tooLarge);
    ReadLimits fewEntries;
    fewEntries.maxEntries = 3;
    EXPECT_EQ(TableReader::read(QStringLiteral("big.xlsx"), bomb, fewEntries).error(), ReadError::tooLarge);
    // With the default caps the same workbook reads.
    auto read = TableReader::read(QStringLiteral("big.xlsx"), bomb);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->front().rows.size(), 3000u);
}

