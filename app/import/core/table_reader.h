#pragma once
// Turns a picked file (its name and bytes) into sheets of plain cell texts: one sheet per worksheet
// of an xlsx workbook that holds data, or exactly one sheet for a delimited text file. A workbook is
// untrusted input: its entries, their uncompressed size and its rows are capped, so a zip bomb is
// refused rather than filling the memory.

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
    std::vector<QStringList> rows;  // no blank row; rows may differ in length
};

enum class ReadError {
    oldXls,      // an old-format workbook (.xls), whatever its bytes
    unreadable,  // nothing could be read
    tooLarge,    // a workbook past the caps (entries, uncompressed size, rows)
    noReader,    // the library that reads workbooks could not be loaded (a broken install)
};

// The limits put on a workbook; tests make them small.
struct ReadLimits {
    int maxEntries = 2000;
    qint64 maxEntryBytes = 256LL * 1024 * 1024;  // one entry, uncompressed
    qint64 maxTotalBytes = 512LL * 1024 * 1024;  // all entries read, uncompressed
    qint64 maxRows = 1'000'000;                  // all sheets together
    int maxColumns = 16384;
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
    static std::vector<QStringList> parseCsv(const QString& text);
    // ";", "," or tab, whichever stands most often outside double quotes on the line ("," on a tie
    // with tab, ";" on a tie with either, "," when none).
    static QChar detectSeparator(const QString& line);
    static QString cellText(const CellValue& cell);
    // The workbook's sheets as texts (blank rows and sheets dropped).
    static Result<std::vector<ImportSheet>, ReadError> readXlsx(const QByteArray& bytes, const ReadLimits& limits = {});
};

}  // namespace kavlo::import
