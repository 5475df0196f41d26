#pragma once
// Turns a picked file (its name and bytes) into sheets of cell texts: one sheet per worksheet of an
// xlsx workbook that holds data, or exactly one sheet for a delimited text file. A workbook's cell
// keeps its kind beside its text (a number, a formula without a saved value; see CellKind). A file is
// untrusted input, read in bounded memory: a workbook's parts are inflated and parsed as a stream,
// never held whole, with their real inflated bytes counted as they come (whatever the zip's headers
// declare); rows, columns, shared strings and everything the reader keeps are capped, and the first
// cap reached refuses the file with an error naming it.

#include "import/core/sheet_rows.h"
#include "utils/result.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <memory>
#include <variant>
#include <vector>

namespace kavlo::import {

struct ImportSheet {
    QString name;
    SheetRows rows;  // no blank row; rows may differ in length
};

enum class ReadError {
    oldXls,            // an old-format workbook (.xls), whatever its bytes
    unreadable,        // nothing could be read: not a workbook, a broken zip or XML
    ioError,           // the file could not be opened or read from the disk
    fileTooLarge,      // the file's bytes (a text file's lower cap: it is decoded whole)
    tooManyParts,      // the workbook's zip entries
    partTooLarge,      // one entry's bytes as they inflate
    unpackedTooLarge,  // all the entries read, inflated
    elementTooLarge,   // one XML name, attribute or text, or elements nested too deep
    tooManyRows,       // all sheets together
    tooManyColumns,    // a cell past the last column
    tooManyStrings,    // the workbook's shared strings
    tooMuchData,       // what the reader keeps: cells, texts, shared strings, formats
    noReader,          // the library that reads workbooks could not be loaded (a broken install)
};

// The caps put on a file; tests make them small. A real shop's file stays far below each of them:
// together they keep a read under about 300 MB, whatever the file holds.
struct ReadLimits {
    qint64 maxFileBytes = 96LL * 1024 * 1024;      // any file (a workbook's pictures are never read)
    qint64 maxTextFileBytes = 32LL * 1024 * 1024;  // a text file, decoded whole before it is split
    int maxEntries = 2000;
    qint64 maxEntryBytes = 256LL * 1024 * 1024;  // one entry, inflated
    qint64 maxTotalBytes = 512LL * 1024 * 1024;  // all entries read, inflated
    qint64 maxElementBytes = 1024 * 1024;        // XML read without a token coming out of it
    int maxDepth = 100;                          // elements nested in one part
    qint64 maxRows = 1'000'000;                  // all sheets together
    int maxColumns = SheetRows::kMaxColumns;     // columns A to XFD (never more)
    qint64 maxSharedStrings = 2'000'000;
    qint64 maxKeptBytes = 128LL * 1024 * 1024;  // cells, texts, shared strings and formats kept
};

// One typed workbook cell as the workbook reader gives it.
struct CellValue {
    struct Absent {};
    struct Number {
        double value;
    };
    struct DateOnly {
        QDate date;
    };
    struct DateTimeValue {
        QDateTime value;
    };
    struct TimeOfDay {
        QTime time;
    };
    std::variant<Absent, QString, qint64, Number, bool, DateOnly, DateTimeValue, TimeOfDay> value;
};

class TableReader {
public:
    static Result<std::vector<ImportSheet>, ReadError> read(const QString& fileName, const QByteArray& bytes,
                                                           const ReadLimits& limits = {});
    static bool isExcel(const QString& fileName);
    static bool isOldExcel(const QString& fileName);
    // Byte-order marks (UTF-16 both ways, UTF-8), strict UTF-8, else Windows-1256. Never fails.
    static QString decodeText(const QByteArray& bytes);
    // The rows of a delimited text, blank ones dropped; fails only at a cap (rows, columns, kept bytes).
    static Result<SheetRows, ReadError> parseCsv(const QString& text, const ReadLimits& limits = {});
    // ";", "," or tab, whichever stands most often outside double quotes on the line ("," on a tie
    // with tab, ";" on a tie with either, "," when none).
    static QChar detectSeparator(const QString& line);
    static QString cellText(const CellValue& cell);
    // The workbook's sheets as texts (blank rows and sheets dropped).
    static Result<std::vector<ImportSheet>, ReadError> readXlsx(const QByteArray& bytes, const ReadLimits& limits = {});
};

}  // namespace kavlo::import
