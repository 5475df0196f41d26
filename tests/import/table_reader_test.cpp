#include "import/core/table_reader.h"

#include "import_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>


using namespace kavlo::import;

namespace {

std::vector<QStringList> rowsOf(const char* text) {
    const auto rows = TableReader::parseCsv(QString::fromUtf8(text));
    return rows ? rows->toLists() : std::vector<QStringList>{{"refused"}};
}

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
    EXPECT_EQ(four->front().rows.toLists(), (std::vector<QStringList>{{"PK", "a"}}));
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
    EXPECT_EQ((*sheets)[0].rows.toLists(), (std::vector<QStringList>{
                                     {"Name", "12", "0.5", "1", "2026-10-01", "2026-10-01T14:30:00", "09:05:07", "24", "", "-3"},
                                     {"x", "", "z"},
                                     {"merged"}}));
    EXPECT_EQ((*sheets)[1].name, QStringLiteral("Other"));
    EXPECT_EQ((*sheets)[1].rows.toLists(), (std::vector<QStringList>{{"", "late"}}));
}

// Each cell keeps what it holds beside its text: a number cell its value written plainly, a text
// its characters (even when they look like a number), a whole number in a zero-padding format the
// digits its format shows, a formula without a saved value no text at all.
TEST(TableReader, WorkbookCellsKeepTheirKind) {
    const QByteArray styles =
        "<numFmts count=\"4\"><numFmt numFmtId=\"164\" formatCode=\"0000000000000\"/><numFmt numFmtId=\"165\" formatCode=\"0000000000\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"[$-409]000000\"/><numFmt numFmtId=\"167\" formatCode=\"000-000\"/></numFmts>"
        "<cellXfs count=\"6\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"1\"/><xf numFmtId=\"166\"/>"
        "<xf numFmtId=\"167\"/></cellXfs>";
    const struct {
        const char* what;
        QByteArray cell;  // the cell of column B
        const char* text;
        CellKind kind;
    } cases[] = {
        {"a number with three decimals", "<c r=\"B#\"><v>12.345</v></c>", "12.345", CellKind::number},
        {"an inline text that looks like it", "<c r=\"B#\" t=\"inlineStr\"><is><t>12.345</t></is></c>", "12.345", CellKind::text},
        {"a shared text", "<c r=\"B#\" t=\"s\"><v>0</v></c>", "1.250", CellKind::text},
        {"a barcode padded to 13", "<c r=\"B#\" s=\"1\"><v>12345678905</v></c>", "0012345678905", CellKind::text},
        {"a phone padded to 10", "<c r=\"B#\" s=\"2\"><v>612345678</v></c>", "0612345678", CellKind::text},
        {"zeros after a locale tag", "<c r=\"B#\" s=\"4\"><v>42</v></c>", "000042", CellKind::text},
        {"the built-in whole number format", "<c r=\"B#\" s=\"3\"><v>612345678</v></c>", "612345678", CellKind::number},
        {"zeros with a literal", "<c r=\"B#\" s=\"5\"><v>42</v></c>", "42", CellKind::number},
        {"a fraction in a padding format", "<c r=\"B#\" s=\"2\"><v>12.5</v></c>", "12.5", CellKind::number},
        {"a negative number in a padding format", "<c r=\"B#\" s=\"2\"><v>-5</v></c>", "-5", CellKind::number},
        {"a formula without its value", "<c r=\"B#\"><f>C1*2</f></c>", "", CellKind::unsavedFormula},
        {"a shared text formula without its value", "<c r=\"B#\" t=\"str\"><f t=\"shared\" si=\"0\"/></c>", "", CellKind::unsavedFormula},
        {"a formula with its value", "<c r=\"B#\"><f>C1*2</f><v>7</v></c>", "7", CellKind::number},
        {"a formula whose value is the empty text", "<c r=\"B#\" t=\"str\"><f>C1</f><v></v></c>", "", CellKind::text},
    };
    QByteArray data;
    int r = 0;
    for (const auto& c : cases) {
        const QByteArray n = QByteArray::number(++r);
        data += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>" + c.what + "</t></is></c>" + QByteArray(c.cell).replace('#', n) + "</row>";
    }
    // A row whose one cell is a formula without its value is kept: it is not an empty row.
    data += "<row r=\"99\"><c r=\"C99\"><f>A1</f></c></row>";
    auto sheets = TableReader::read(QStringLiteral("book.xlsx"), import_test::bareWorkbook(data, "<si><t>1.250</t></si>", styles));
    ASSERT_TRUE(sheets);
    const SheetRows& rows = sheets->front().rows;
    ASSERT_EQ(rows.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(rows[i][1], QString::fromUtf8(cases[i].text)) << cases[i].what;
        EXPECT_EQ(rows[i].kind(1), cases[i].kind) << cases[i].what;
    }
    const SheetRow formulaOnly = rows[std::size(cases)];
    EXPECT_EQ(formulaOnly.size(), 3);
    EXPECT_EQ(formulaOnly.kind(2), CellKind::unsavedFormula);
    EXPECT_TRUE(formulaOnly.blank());
    EXPECT_EQ(formulaOnly.kind(0), CellKind::text);  // no cell there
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
    EXPECT_EQ(refused.error(), ReadError::partTooLarge);
    ReadLimits fewRows;
    fewRows.maxRows = 100;
    auto tooMany = TableReader::read(QStringLiteral("big.xlsx"), bomb, fewRows);
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error(), ReadError::tooManyRows);
    ReadLimits fewEntries;
    fewEntries.maxEntries = 3;
    EXPECT_EQ(TableReader::read(QStringLiteral("big.xlsx"), bomb, fewEntries).error(), ReadError::tooManyParts);
    // With the default caps the same workbook reads.
    auto read = TableReader::read(QStringLiteral("big.xlsx"), bomb);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->front().rows.size(), 3000u);
}

TEST(TableReader, SparseRowsKeepOnlyTheirCells) {
    // One cell a row in the last column (XFD), 20,000 rows, and two cells of one row written out of
    // order and twice: the row holds its cells only, the later cell at a column wins.
    QByteArray rows = "<row r=\"1\"><c r=\"C1\"><v>3</v></c><c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>4</v></c></row>";
    for (int r = 2; r <= 20'001; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) + "\" t=\"s\"><v>0</v></c></row>";
    const QByteArray book = import_test::bareWorkbook(rows, "<si><t>far</t></si>");
    // 20,000 cells of three characters fit in a megabyte; sixteen thousand columns a row would not.
    ReadLimits small;
    small.maxKeptBytes = 1024 * 1024;
    auto read = TableReader::read(QStringLiteral("sparse.xlsx"), book, small);
    ASSERT_TRUE(read);
    const SheetRows& sheet = read->front().rows;
    ASSERT_EQ(sheet.size(), 20'001u);
    EXPECT_EQ(sheet[0].toList(), (QStringList{"1", "", "4"}));
    for (std::size_t r = 1; r < sheet.size(); r += 4999) {
        EXPECT_EQ(sheet[r].size(), 16384);
        EXPECT_EQ(sheet[r].cellCount(), 1u);
        EXPECT_EQ(sheet[r][16383], QStringLiteral("far"));
        EXPECT_EQ(sheet[r][0], QString());
    }
    // The kept cells are counted: a tenth of that megabyte is too little.
    small.maxKeptBytes = 100 * 1024;
    auto refused = TableReader::read(QStringLiteral("sparse.xlsx"), book, small);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ReadError::tooMuchData);
}

TEST(TableReader, HostileWorkbooksAreRefusedAtTheFirstCapReached) {
    using import_test::bareWorkbook;
    using import_test::repeated;
    const QByteArray row = "<row><c><v>1</v></c></row>";
    // About 3 MB of rows whose headers say 1,000 bytes: the real inflated bytes pass the cap.
    QByteArray lying = bareWorkbook(repeated(row, 120'000));
    import_test::declareSize(lying, "xl/worksheets/sheet1.xml", 1000);
    // An end record that says 60,000 entries (of three): refused before the zip is opened.
    QByteArray crowded = bareWorkbook(row);
    const qsizetype end = crowded.lastIndexOf("PK\x05\x06");
    for (const qsizetype at : {end + 8, end + 10}) crowded[at] = char(0x60), crowded[at + 1] = char(0xEA);
    const struct {
        const char* what;
        QByteArray bytes;
        std::function<void(ReadLimits&)> limit;
        ReadError error;
    } cases[] = {
        {"an end record that says more entries than the cap", crowded, {}, ReadError::tooManyParts},
        {"a header that lies about the inflated size", lying, [](ReadLimits& l) { l.maxEntryBytes = 1024 * 1024; }, ReadError::partTooLarge},
        {"all parts together past the total", bareWorkbook(repeated(row, 30'000), repeated("<si><t>abc</t></si>", 40'000)),
         [](ReadLimits& l) { l.maxTotalBytes = 1024 * 1024; }, ReadError::unpackedTooLarge},
        {"a deep shared-strings table", bareWorkbook(row, repeated("<si><t>s</t></si>", 5000)), [](ReadLimits& l) { l.maxSharedStrings = 1000; },
         ReadError::tooManyStrings},
        {"elements nested past the depth", bareWorkbook("<row><c><v>" + repeated("<x>", 200) + "1" + repeated("</x>", 200) + "</v></c></row>"), {},
         ReadError::elementTooLarge},
        {"one text of two megabytes", bareWorkbook("<row><c t=\"inlineStr\"><is><t>" + QByteArray(2 * 1024 * 1024, 'a') + "</t></is></c></row>"), {},
         ReadError::elementTooLarge},
        {"two megabytes of spaces between rows", bareWorkbook(row + QByteArray(2 * 1024 * 1024, ' ') + row), {}, ReadError::elementTooLarge},
        {"a cell past the last column", bareWorkbook("<row><c r=\"XFE1\"><v>1</v></c></row>"), {}, ReadError::tooManyColumns},
        {"texts past the kept bytes", bareWorkbook(repeated("<row><c t=\"inlineStr\"><is><t>" + QByteArray(1000, 'z') + "</t></is></c></row>", 100)),
         [](ReadLimits& l) { l.maxKeptBytes = 100'000; }, ReadError::tooMuchData},
        {"more rows than the cap", bareWorkbook(repeated(row, 5000)), [](ReadLimits& l) { l.maxRows = 1000; }, ReadError::tooManyRows},
    };
    for (const auto& c : cases) {
        ReadLimits limits;
        if (c.limit) c.limit(limits);
        auto read = TableReader::read(QStringLiteral("hostile.xlsx"), c.bytes, limits);
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error(), c.error) << c.what;
    }
    // Under the default caps the plain ones read (the caps are what refused them), every cell its
    // own text across the blocks the texts fill.
    QByteArray numbered;
    for (int r = 0; r < 120'000; ++r) numbered += "<row><c><v>" + QByteArray::number(r) + "</v></c></row>";
    auto plain = TableReader::read(QStringLiteral("rows.xlsx"), bareWorkbook(numbered));
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->front().rows.size(), 120'000u);
    for (int r = 0; r < 120'000; r += 7919) EXPECT_EQ(plain->front().rows[std::size_t(r)][0], QString::number(r));
    EXPECT_EQ(plain->front().rows[119'999][0], QStringLiteral("119999"));
}

TEST(TableReader, CellsOfASharedTextPointToIt) {
    // One shared text of 30,000 characters in 20,000 cells: 1.2 GB were each cell to copy it, a few
    // hundred kilobytes as the cells point to the one text. It is trimmed as a cell shows it.
    const QByteArray book = import_test::bareWorkbook(import_test::repeated("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>", 20'000),
                                                      "<si><t>" + QByteArray(30'000, 'z') + "</t></si><si><t xml:space=\"preserve\">  pad  </t></si>");
    ReadLimits limits;
    limits.maxKeptBytes = 1024 * 1024;
    auto read = TableReader::read(QStringLiteral("shared.xlsx"), book, limits);
    ASSERT_TRUE(read);
    const SheetRows& rows = read->front().rows;
    ASSERT_EQ(rows.size(), 20'000u);
    for (std::size_t r = 0; r < rows.size(); r += 9999) {
        EXPECT_EQ(rows[r][0], QString(30'000, QLatin1Char('z')));
        EXPECT_EQ(rows[r][1], QStringLiteral("pad"));
    }
}

TEST(TableReader, TextFilesPastTheCaps) {
    const struct {
        const char* what;
        QByteArray bytes;
        std::function<void(ReadLimits&)> limit;
        std::optional<ReadError> error;
    } cases[] = {
        {"three rows, two allowed", "a\nb\nc\n", [](ReadLimits& l) { l.maxRows = 2; }, ReadError::tooManyRows},
        {"blank rows are not counted", "a\n\n , \nb\n", [](ReadLimits& l) { l.maxRows = 2; }, std::nullopt},
        {"four fields, three columns allowed", "a;b;c;d\n", [](ReadLimits& l) { l.maxColumns = 3; }, ReadError::tooManyColumns},
        {"empty fields are columns too", "a;;;\n", [](ReadLimits& l) { l.maxColumns = 3; }, ReadError::tooManyColumns},
        {"cells past the kept bytes", import_test::repeated("abcdefgh;", 100), [](ReadLimits& l) { l.maxKeptBytes = 1000; }, ReadError::tooMuchData},
        {"a text file past its own cap", "a;b\n", [](ReadLimits& l) { l.maxTextFileBytes = 3; }, ReadError::fileTooLarge},
        {"any file past the file cap", "a;b\n", [](ReadLimits& l) { l.maxFileBytes = 3; }, ReadError::fileTooLarge},
    };
    for (const auto& c : cases) {
        ReadLimits limits;
        c.limit(limits);
        auto read = TableReader::read(QStringLiteral("table.csv"), c.bytes, limits);
        EXPECT_EQ(read.errorIfAny(), c.error) << c.what;
    }
    // A workbook is not held to the text file's cap: its parts are read as they inflate.
    ReadLimits limits;
    limits.maxTextFileBytes = 100;
    EXPECT_TRUE(TableReader::read(QStringLiteral("rows.xlsx"), import_test::bareWorkbook("<row><c><v>1</v></c></row>"), limits));
}
