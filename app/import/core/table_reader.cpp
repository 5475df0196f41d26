#include "import/core/table_reader.h"

#include "import/core/import_values.h"
#include "import/core/spreadsheet_calls.h"

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>
#include <map>
#include <optional>

namespace kavlo::import {

namespace {

// The upper half of the Windows-1256 (Arabic) code page.
constexpr char16_t kCp1256[128] = {
    0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0679, 0x2039, 0x0152, 0x0686, 0x0698, 0x0688,
    0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA,
    0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F,
    0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,
    0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,
    0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7,
    0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,
    0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF,
    0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7,
    0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,
};

QString utf16(const char* data, qsizetype size, bool littleEndian) {
    QString out;
    out.reserve(size / 2);
    for (qsizetype i = 0; i + 1 < size; i += 2) {
        const auto lo = static_cast<unsigned char>(data[littleEndian ? i : i + 1]);
        const auto hi = static_cast<unsigned char>(data[littleEndian ? i + 1 : i]);
        out.append(QChar(char16_t(hi << 8 | lo)));
    }
    return out;
}

QString cp1256(const char* data, qsizetype size) {
    QString out;
    out.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        out.append(QChar(b < 0x80 ? char16_t(b) : kCp1256[b - 0x80]));
    }
    return out;
}

// Strict UTF-8: overlong forms, encoded surrogates, code points past U+10FFFF and stray or missing
// continuation bytes are malformed.
std::optional<QString> strictUtf8(const char* data, qsizetype size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int extra;
        char32_t cp, min;
        if ((b & 0xE0) == 0xC0) extra = 1, cp = b & 0x1F, min = 0x80;
        else if ((b & 0xF0) == 0xE0) extra = 2, cp = b & 0x0F, min = 0x800;
        else if ((b & 0xF8) == 0xF0) extra = 3, cp = b & 0x07, min = 0x10000;
        else return std::nullopt;
        if (i + extra >= size) return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char c = p[i + k];
            if ((c & 0xC0) != 0x80) return std::nullopt;
            cp = cp << 6 | (c & 0x3F);
        }
        if (cp < min || cp > char32_t(QChar::LastValidCodePoint) || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        i += extra + 1;
    }
    return QString::fromUtf8(data, size);
}

bool blank(const QStringList& row) {
    for (const QString& cell : row)
        if (!trimmed(cell).isEmpty()) return false;
    return true;
}

void dropBlankRows(std::vector<QStringList>& rows) {
    std::erase_if(rows, [](const QStringList& row) { return blank(row); });
}

QString baseName(const QString& fileName) {
    QString name = fileName;
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0) name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && dot < name.size() - 1) name.truncate(dot);
    return name;
}

// ---- The workbook: a zip of XML parts ------------------------------------------------------------

class Zip {
public:
    Zip(const QByteArray& bytes, const ReadLimits& limits) : limits_(limits), zip_(zipCalls()) {
        if (!zip_) return;
        zip_error_t error;
        zip_->errorInit(&error);
        zip_source_t* source = zip_->sourceBufferCreate(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (source) {
            archive_ = zip_->openFromSource(source, ZIP_RDONLY, &error);
            if (!archive_) zip_->sourceFree(source);
        }
        zip_->errorFini(&error);
    }
    ~Zip() {
        if (archive_) zip_->discard(archive_);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    bool open() const { return archive_ != nullptr; }
    zip_int64_t entries() const { return archive_ ? zip_->numEntries(archive_, 0) : 0; }

    // The entry's bytes, nothing when absent; throws ReadError::tooLarge past the caps, whatever
    // the entry declares about its size.
    std::optional<QByteArray> entry(const QString& name) {
        zip_stat_t stat;
        zip_->statInit(&stat);
        const QByteArray path = name.toUtf8();
        if (zip_->stat(archive_, path.constData(), ZIP_FL_ENC_GUESS, &stat) != 0) return std::nullopt;
        if ((stat.valid & ZIP_STAT_SIZE) && qint64(stat.size) > limits_.maxEntryBytes) throw ReadError::tooLarge;
        zip_file_t* file = zip_->fopenIndex(archive_, stat.index, 0);
        if (!file) throw ReadError::unreadable;
        QByteArray out;
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t got = zip_->fread(file, buffer, sizeof buffer);
            if (got < 0) {
                zip_->fclose(file);
                throw ReadError::unreadable;
            }
            if (got == 0) break;
            total_ += got;
            if (out.size() + got > limits_.maxEntryBytes || total_ > limits_.maxTotalBytes) {
                zip_->fclose(file);
                throw ReadError::tooLarge;
            }
            out.append(buffer, qsizetype(got));
        }
        zip_->fclose(file);
        return out;
    }

private:
    const ReadLimits& limits_;
    const ZipCalls* zip_;
    zip_t* archive_ = nullptr;
    qint64 total_ = 0;
};

QString resolvePart(const QString& target) {
    QString t = target;
    if (t.startsWith(QLatin1Char('/'))) return t.mid(1);
    if (t.startsWith(QStringLiteral("xl/"))) return t;
    while (t.startsWith(QStringLiteral("../"))) t = t.mid(3);
    return QStringLiteral("xl/") + t;
}

// The rich text of a shared or inline string: every <t> outside phonetic runs.
QString stringItem(QXmlStreamReader& xml) {
    const QStringView end = xml.name();
    const QString endName = end.toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh") ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0) text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh") --phonetic;
            else if (xml.name() == endName) break;
        }
    }
    return text;
}

bool isDateFormat(int id, const QString& code) {
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)) return true;
    if (code.isEmpty()) return false;
    // A custom format is a date when it names day, month, year, hour or second outside quoted text,
    // escapes and bracketed parts (colours, locales).
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) quoted = !quoted;
        else if (quoted) continue;
        else if (c == QLatin1Char('\\')) ++i;
        else if (c == QLatin1Char('[')) {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i);
            if (close < 0) return false;
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            if (inner == u"h" || inner == u"hh" || inner == u"m" || inner == u"mm" || inner == u"s" || inner == u"ss") return true;
            i = close;
        } else {
            const QChar l = c.toLower();
            if (l == u'd' || l == u'm' || l == u'y' || l == u'h' || l == u's') return true;
        }
    }
    return false;
}

bool hasTimePart(int id, const QString& code) {
    if (id >= 18 && id <= 22) return true;
    if (id >= 45 && id <= 47) return true;
    const QString l = code.toLower();
    return l.contains(u'h') || l.contains(u's');
}

bool hasDatePart(int id, const QString& code) {
    if (id >= 14 && id <= 17) return true;
    if (id == 22) return true;
    if (id >= 18 && id <= 21) return false;
    if (id >= 45 && id <= 47) return false;
    const QString l = code.toLower();
    return l.contains(u'd') || l.contains(u'y') || (l.contains(u'm') && !l.contains(u'h'));
}

struct Styles {
    std::vector<int> formatOfXf;        // cellXfs index -> numFmtId
    std::map<int, QString> customCodes;  // numFmtId -> format code
};

Styles readStyles(const QByteArray& bytes) {
    Styles styles;
    QXmlStreamReader xml(bytes);
    bool inXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"numFmt")
                styles.customCodes[xml.attributes().value(QLatin1String("numFmtId")).toInt()] = xml.attributes().value(QLatin1String("formatCode")).toString();
            else if (xml.name() == u"cellXfs") inXfs = true;
            else if (inXfs && xml.name() == u"xf") styles.formatOfXf.push_back(xml.attributes().value(QLatin1String("numFmtId")).toInt());
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inXfs = false;
        }
    }
    return styles;
}

int columnOf(QStringView ref) {
    int col = 0;
    for (QChar c : ref) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z') break;
        col = col * 26 + (u - u'A' + 1);
        if (col > 1 << 20) return -1;
    }
    return col - 1;
}

CellValue serialCell(double serial, int formatId, const QString& code) {
    const qint64 days = qint64(std::floor(serial));
    const qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
    const QDate base(1899, 12, 30);
    const bool date = hasDatePart(formatId, code) || serial >= 1.0;
    if (!date) return {CellValue::TimeOfDay{QTime(0, 0).addSecs(int(seconds % 86400))}};
    const QDate day = base.addDays(days);
    if (!hasTimePart(formatId, code)) return {CellValue::DateOnly{day}};
    return {CellValue::DateTimeValue{QDateTime(day, QTime(0, 0)).addSecs(seconds)}};
}

ImportSheet readSheet(const QString& name, const QByteArray& bytes, const std::vector<QString>& shared, const Styles& styles,
                      const ReadLimits& limits, qint64& rowsSoFar) {
    ImportSheet sheet{name, {}};
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"row") continue;
        if (++rowsSoFar > limits.maxRows) throw ReadError::tooLarge;
        QStringList row;
        int nextColumn = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == u"row") break;
            if (!xml.isStartElement() || xml.name() != u"c") continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            int column = attributes.hasAttribute(QLatin1String("r")) ? columnOf(attributes.value(QLatin1String("r"))) : nextColumn;
            if (column < 0 || column >= limits.maxColumns) throw ReadError::tooLarge;
            nextColumn = column + 1;
            const QString type = attributes.value(QLatin1String("t")).toString();
            const int style = attributes.value(QLatin1String("s")).toInt();
            QString raw;
            QString inlineText;
            bool hasValue = false;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == u"c") break;
                if (!xml.isStartElement()) continue;
                if (xml.name() == u"v") {
                    raw = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    hasValue = true;
                } else if (xml.name() == u"is") {
                    inlineText = stringItem(xml);
                    hasValue = true;
                }
            }
            CellValue cell;
            if (!hasValue) {
                cell.value = CellValue::Absent{};
            } else if (type == u"s") {
                bool ok = false;
                const qsizetype index = raw.trimmed().toLongLong(&ok);
                cell.value = ok && index >= 0 && index < qsizetype(shared.size()) ? shared[std::size_t(index)] : QString();
            } else if (type == u"inlineStr") {
                cell.value = inlineText;
            } else if (type == u"str" || type == u"e" || type == u"d") {
                cell.value = raw;
            } else if (type == u"b") {
                cell.value = raw.trimmed() == u"1";
            } else {
                bool ok = false;
                const double v = raw.trimmed().toDouble(&ok);
                if (!ok) {
                    cell.value = raw;
                } else {
                    const int formatId = style >= 0 && style < int(styles.formatOfXf.size()) ? styles.formatOfXf[std::size_t(style)] : 0;
                    const auto custom = styles.customCodes.find(formatId);
                    const QString code = custom == styles.customCodes.end() ? QString() : custom->second;
                    if (isDateFormat(formatId, code) && v >= 0 && v < 2958466) cell = serialCell(v, formatId, code);
                    else cell.value = CellValue::Number{v};
                }
            }
            while (row.size() < column) row.append(QString());
            if (row.size() == column) row.append(TableReader::cellText(cell));
            else row[column] = TableReader::cellText(cell);
        }
        while (!row.isEmpty() && row.last().isEmpty()) row.removeLast();
        sheet.rows.push_back(std::move(row));
    }
    if (xml.hasError()) throw ReadError::unreadable;
    dropBlankRows(sheet.rows);
    return sheet;
}

}  // namespace

bool TableReader::isExcel(const QString& fileName) { return fileName.toLower().endsWith(QStringLiteral(".xlsx")); }
bool TableReader::isOldExcel(const QString& fileName) { return fileName.toLower().endsWith(QStringLiteral(".xls")); }

QString TableReader::decodeText(const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype size = bytes.size();
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(data[i]); };
    if (size >= 2 && at(0) == 0xFF && at(1) == 0xFE) return utf16(data + 2, size - 2, true);
    if (size >= 2 && at(0) == 0xFE && at(1) == 0xFF) return utf16(data + 2, size - 2, false);
    if (size >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) data += 3, size -= 3;
    if (std::optional<QString> text = strictUtf8(data, size)) return *text;
    return cp1256(data, size);
}

QChar TableReader::detectSeparator(const QString& line) {
    int semicolons = 0, commas = 0, tabs = 0;
    bool quoted = false;
    for (QChar c : line) {
        if (c == QLatin1Char('"')) quoted = !quoted;
        else if (quoted) continue;
        else if (c == QLatin1Char(';')) ++semicolons;
        else if (c == QLatin1Char(',')) ++commas;
        else if (c == QLatin1Char('\t')) ++tabs;
    }
    if (semicolons == 0 && commas == 0 && tabs == 0) return QLatin1Char(',');
    if (semicolons >= commas && semicolons >= tabs) return QLatin1Char(';');
    if (commas >= tabs) return QLatin1Char(',');
    return QLatin1Char('\t');
}

std::vector<QStringList> TableReader::parseCsv(const QString& text) {
    QChar separator = QLatin1Char(',');
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = text.size();
        QString line = text.mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (!trimmed(line).isEmpty()) {
            separator = detectSeparator(line);
            break;
        }
        start = end + 1;
    }

    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    const auto endField = [&] {
        row.append(trimmed(field));
        field.clear();
    };
    const auto endRow = [&] {
        rows.push_back(std::move(row));
        row = QStringList();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field.append(c);
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.append(c);
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == separator) {
            endField();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
            endField();
            endRow();
        } else {
            field.append(c);
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) {
        endField();
        endRow();
    }
    dropBlankRows(rows);
    return rows;
}

QString TableReader::cellText(const CellValue& cell) {
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const auto iso = [&](const QDate& d) { return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + two(d.day()); };
    const auto clock = [&](const QTime& t) { return two(t.hour()) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') + two(t.second()); };
    struct Visitor {
        decltype(iso)& isoOf;
        decltype(clock)& clockOf;
        QString operator()(const CellValue::Absent&) const { return {}; }
        QString operator()(const QString& text) const { return trimmed(text); }
        QString operator()(qint64 whole) const { return QString::number(whole); }
        QString operator()(const CellValue::Number& n) const {
            const double v = n.value;
            if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(qint64(v));
            return QString::number(v, 'g', QLocale::FloatingPointShortest);
        }
        QString operator()(bool b) const { return b ? QStringLiteral("1") : QStringLiteral("0"); }
        QString operator()(const CellValue::DateOnly& d) const { return isoOf(d.date); }
        QString operator()(const CellValue::DateTimeValue& d) const {
            return isoOf(d.value.date()) + QLatin1Char('T') + clockOf(d.value.time());
        }
        QString operator()(const CellValue::TimeOfDay& t) const { return clockOf(t.time); }
    };
    return std::visit(Visitor{iso, clock}, cell.value);
}

Result<std::vector<ImportSheet>, ReadError> TableReader::readXlsx(const QByteArray& bytes, const ReadLimits& limits) {
    if (!zipCalls()) return fail(ReadError::noReader);
    try {
        Zip zip(bytes, limits);
        if (!zip.open()) return fail(ReadError::unreadable);
        if (zip.entries() > limits.maxEntries) return fail(ReadError::tooLarge);

        // The worksheets in workbook order: names and relation ids, then the relations' targets.
        const std::optional<QByteArray> workbook = zip.entry(QStringLiteral("xl/workbook.xml"));
        if (!workbook) return fail(ReadError::unreadable);
        std::vector<std::pair<QString, QString>> sheets;  // name, relation id
        {
            QXmlStreamReader xml(*workbook);
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"sheet") {
                    QString id;
                    for (const QXmlStreamAttribute& a : xml.attributes())
                        if (a.name() == u"id" && a.prefix() != u"") id = a.value().toString();
                    sheets.emplace_back(xml.attributes().value(QLatin1String("name")).toString(), id);
                }
            }
            if (xml.hasError()) return fail(ReadError::unreadable);
        }
        QHash<QString, QString> targets;
        if (const std::optional<QByteArray> rels = zip.entry(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
            QXmlStreamReader xml(*rels);
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"Relationship")
                    targets.insert(xml.attributes().value(QLatin1String("Id")).toString(), xml.attributes().value(QLatin1String("Target")).toString());
            }
        }
        std::vector<QString> shared;
        if (const std::optional<QByteArray> strings = zip.entry(QStringLiteral("xl/sharedStrings.xml"))) {
            QXmlStreamReader xml(*strings);
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"si") shared.push_back(stringItem(xml));
            }
            if (xml.hasError()) return fail(ReadError::unreadable);
        }
        Styles styles;
        if (const std::optional<QByteArray> style = zip.entry(QStringLiteral("xl/styles.xml"))) styles = readStyles(*style);

        std::vector<ImportSheet> out;
        qint64 rows = 0;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const QString target = targets.value(sheets[i].second);
            const QString part = target.isEmpty() ? QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1) : resolvePart(target);
            const std::optional<QByteArray> data = zip.entry(part);
            if (!data) continue;
            ImportSheet sheet = readSheet(sheets[i].first, *data, shared, styles, limits, rows);
            if (!sheet.rows.empty()) out.push_back(std::move(sheet));
        }
        return out;
    } catch (ReadError error) {
        return fail(error);
    }
}

Result<std::vector<ImportSheet>, ReadError> TableReader::read(const QString& fileName, const QByteArray& bytes,
                                                               const ReadLimits& limits) {
    if (isOldExcel(fileName)) return fail(ReadError::oldXls);
    if (isExcel(fileName) || (bytes.size() > 4 && bytes.startsWith("PK"))) return readXlsx(bytes, limits);
    std::vector<QStringList> rows = parseCsv(decodeText(bytes));
    if (rows.empty()) return fail(ReadError::unreadable);
    std::vector<ImportSheet> sheets;
    sheets.push_back(ImportSheet{baseName(fileName), std::move(rows)});
    return sheets;
}

}  // namespace kavlo::import
