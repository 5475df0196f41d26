#include "import/core/table_reader.h"

#include "import/core/import_values.h"
#include "import/core/spreadsheet_calls.h"

#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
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

QString baseName(const QString& fileName) {
    QString name = fileName;
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0) name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && dot < name.size() - 1) name.truncate(dot);
    return name;
}

// What the reader keeps, counted as it is kept: refused past the cap, never given back.
class KeptBytes {
public:
    explicit KeptBytes(qint64 cap) : left_(cap) {}
    void take(qint64 bytes) {
        left_ -= bytes;
        if (left_ < 0) throw ReadError::tooMuchData;
    }
    void takeText(const QString& text, qint64 besides) { take(besides + 2 * qint64(text.size())); }

private:
    qint64 left_;
};

// ---- The workbook: a zip of XML parts ------------------------------------------------------------

// One zip entry as a device the XML reader pulls from: inflated as it is read, never held whole.
// The inflated bytes are counted as they come, whatever the entry declares; so are the bytes handed
// over since the XML reader last gave a token, which bounds what it gathers for one name,
// attribute or text. Past a cap the device fails and says which.
class EntryDevice : public QIODevice {
public:
    EntryDevice(const ZipCalls& zip, zip_file_t* file, const ReadLimits& limits, qint64& total)
        : zip_(zip), file_(file), limits_(limits), total_(total) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~EntryDevice() override {
        close();
        zip_.fclose(file_);
    }
    EntryDevice(const EntryDevice&) = delete;
    EntryDevice& operator=(const EntryDevice&) = delete;

    bool isSequential() const override { return true; }
    bool atEnd() const override { return ended_ || failure_; }
    std::optional<ReadError> failure() const { return failure_; }
    void tokenTaken() { sinceToken_ = 0; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (failure_) return -1;
        if (ended_ || maxSize <= 0) return 0;
        const zip_int64_t got = zip_.fread(file_, data, zip_uint64_t(maxSize));
        if (got < 0) {
            failure_ = ReadError::unreadable;
            return -1;
        }
        if (got == 0) {
            ended_ = true;
            return 0;
        }
        read_ += got;
        total_ += got;
        sinceToken_ += got;
        if (read_ > limits_.maxEntryBytes) failure_ = ReadError::partTooLarge;
        else if (total_ > limits_.maxTotalBytes) failure_ = ReadError::unpackedTooLarge;
        else if (sinceToken_ > limits_.maxElementBytes) failure_ = ReadError::elementTooLarge;
        return failure_ ? -1 : got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const ZipCalls& zip_;
    zip_file_t* file_;
    const ReadLimits& limits_;
    qint64& total_;
    qint64 read_ = 0;
    qint64 sinceToken_ = 0;
    bool ended_ = false;
    std::optional<ReadError> failure_;
};

// The XML of one entry, token by token as it inflates. A cap reached throws its error; broken XML
// throws "unreadable" in a strict part and ends a lenient one (relations and styles: without them
// the sheets still read).
class XmlPart {
public:
    XmlPart(EntryDevice& device, const ReadLimits& limits, bool strict) : device_(device), xml_(&device), limits_(limits), strict_(strict) {}

    QXmlStreamReader& xml() { return xml_; }

    // The next token; false at the end of the part.
    bool next() {
        if (xml_.atEnd()) return false;
        const QXmlStreamReader::TokenType token = xml_.readNext();
        device_.tokenTaken();
        if (const std::optional<ReadError> failure = device_.failure()) throw *failure;
        if (xml_.hasError()) {
            if (strict_) throw ReadError::unreadable;
            return false;
        }
        if (token == QXmlStreamReader::StartElement && ++depth_ > limits_.maxDepth) throw ReadError::elementTooLarge;
        if (token == QXmlStreamReader::EndElement) --depth_;
        return token != QXmlStreamReader::EndDocument;
    }

    // At a start element: the text of the element and of the elements inside it, read up to its
    // end element.
    QString elementText() {
        QString text;
        const int depth = depth_;
        while (next()) {
            if (xml_.isEndElement() && depth_ < depth) break;
            if (xml_.isCharacters() || xml_.isEntityReference()) {
                text += xml_.text();
                if (2 * qint64(text.size()) > limits_.maxElementBytes) throw ReadError::elementTooLarge;
            }
        }
        return text;
    }

private:
    EntryDevice& device_;
    QXmlStreamReader xml_;
    const ReadLimits& limits_;
    bool strict_;
    int depth_ = 0;
};

// The number of entries the zip's end records give (the zip64 record's when there is one), read
// before libzip opens the zip: libzip takes every entry of the central directory into memory. Every
// end record found where one may stand counts (the largest wins), so a false one in the zip's
// comment cannot hide the real one. Nothing when none is found (libzip then refuses the bytes).
std::optional<quint64> declaredEntries(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    const auto le = [&](qsizetype at, int width) {
        quint64 v = 0;
        for (int i = width - 1; i >= 0; --i) v = v << 8 | data[at + i];
        return v;
    };
    const auto marked = [&](qsizetype at, const char* signature) { return std::memcmp(data + at, signature, 4) == 0; };
    constexpr qsizetype kEnd = 22, kLocator = 20, kEnd64 = 56;
    std::optional<quint64> most;
    for (qsizetype at = size - kEnd; at >= 0 && at >= size - kEnd - 0xFFFF; --at) {
        if (!marked(at, "PK\x05\x06")) continue;
        quint64 entries = le(at + 10, 2);
        if (at >= kLocator && marked(at - kLocator, "PK\x06\x07")) {
            const quint64 end64 = le(at - kLocator + 8, 8);
            if (end64 <= quint64(size - kEnd64) && marked(qsizetype(end64), "PK\x06\x06")) entries = std::max(entries, le(qsizetype(end64) + 32, 8));
        }
        most = std::max(most.value_or(0), entries);
    }
    return most;
}

class Zip {
public:
    Zip(const QByteArray& bytes, const ReadLimits& limits) : limits_(limits), zip_(zipCalls()) {
        if (!zip_) return;
        if (const std::optional<quint64> entries = declaredEntries(bytes); entries && *entries > quint64(limits.maxEntries)) throw ReadError::tooManyParts;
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

    // Reads the entry's XML through `use`; false when there is no such entry. An entry that
    // declares more than the cap is refused before it is opened; one that declares less is cut off
    // where its real bytes pass the cap.
    template <typename F>
    bool read(const QString& name, bool strict, F use) {
        zip_stat_t stat;
        zip_->statInit(&stat);
        const QByteArray path = name.toUtf8();
        if (zip_->stat(archive_, path.constData(), ZIP_FL_ENC_GUESS, &stat) != 0) return false;
        if ((stat.valid & ZIP_STAT_SIZE) && qint64(stat.size) > limits_.maxEntryBytes) throw ReadError::partTooLarge;
        zip_file_t* file = zip_->fopenIndex(archive_, stat.index, 0);
        if (!file) throw ReadError::unreadable;
        EntryDevice device(*zip_, file, limits_, total_);
        XmlPart part(device, limits_, strict);
        use(part);
        return true;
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
QString stringItem(XmlPart& part) {
    QXmlStreamReader& xml = part.xml();
    const QString endName = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (part.next()) {
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh") ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0) text += part.elementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh") --phonetic;
            else if (xml.name() == endName) break;
        }
    }
    return text;
}

// The workbook's shared strings, kept trimmed (as a cell shows them) among the texts its sheets
// share.
class SharedStrings {
public:
    explicit SharedStrings(std::shared_ptr<TextBlocks> texts) : texts_(std::move(texts)) {}
    std::size_t size() const { return refs_.size(); }
    const TextBlocks::Ref& stored(std::size_t i) const { return refs_[i]; }
    void add(const QString& text) { refs_.push_back(texts_->add(trimmed(text))); }

    static constexpr qint64 kItemBytes = 12;

private:
    std::shared_ptr<TextBlocks> texts_;
    std::deque<TextBlocks::Ref> refs_;
};

// The cells of the row being read, in column order; a later cell at a column replaces the earlier.
class RowCells {
public:
    void set(SheetRows::Cell cell) {
        if (cells_.empty() || cells_.back().column < cell.column) {
            cells_.push_back(std::move(cell));
            return;
        }
        const auto at = std::lower_bound(cells_.begin(), cells_.end(), cell.column, [](const SheetRows::Cell& c, int col) { return c.column < col; });
        if (at != cells_.end() && at->column == cell.column) *at = std::move(cell);
        else cells_.insert(at, std::move(cell));
    }
    // One past the last cell that is kept; 0 when none is.
    int size() const {
        for (auto it = cells_.rbegin(); it != cells_.rend(); ++it)
            if (it->kept()) return it->column + 1;
        return 0;
    }
    const std::vector<SheetRows::Cell>& cells() const { return cells_; }
    void clear() { cells_.clear(); }

private:
    std::vector<SheetRows::Cell> cells_;
};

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

// The code of a built-in number format (one the workbook uses by its id without writing it out);
// the empty text for "General" and the ones that are not plain numbers.
QString builtInCode(int id) {
    static const std::map<int, const char*> codes{
        {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"}, {9, "0%"}, {10, "0.00%"}, {11, "0.00E+00"},
        {12, "# ?/?"}, {13, "# ?\?/?\?"}, {37, "#,##0 ;(#,##0)"}, {38, "#,##0 ;[Red](#,##0)"},
        {39, "#,##0.00;(#,##0.00)"}, {40, "#,##0.00;[Red](#,##0.00)"}, {48, "##0.0E+0"}, {49, "@"},
    };
    const auto it = codes.find(id);
    return it == codes.end() ? QString() : QString::fromLatin1(it->second);
}

// The width a number format pads whole numbers to with leading zeros: 13 for "0000000000000"; 0 when
// the format is anything but zeros (a colour or a locale tag aside) or pads to a single digit.
int zeroPadding(const QString& code) {
    int zeros = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char(';')) break;  // the first section is the one for positive numbers
        if (c == QLatin1Char('0')) {
            ++zeros;
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i);
            if (close < 0 || (i + 1 < code.size() && QStringLiteral("<>=").contains(code.at(i + 1)))) return 0;
            i = close;
        } else {
            return 0;
        }
    }
    return zeros >= 2 ? zeros : 0;
}

// What a cell in a zero-padding format shows for a whole number that is not negative: the digits
// with the format's leading zeros (a barcode "0012345678905", a phone "0612345678"); nothing for any
// other number or format.
std::optional<QString> paddedText(double value, const QString& code) {
    const int width = zeroPadding(code);
    if (width == 0 || !(value >= 0 && value < 1e15) || value != std::floor(value)) return std::nullopt;
    return QString::number(qint64(value)).rightJustified(width, QLatin1Char('0'));
}

Styles readStyles(XmlPart& part, KeptBytes& kept) {
    Styles styles;
    QXmlStreamReader& xml = part.xml();
    bool inXfs = false;
    while (part.next()) {
        if (xml.isStartElement()) {
            if (xml.name() == u"numFmt") {
                const QString code = xml.attributes().value(QLatin1String("formatCode")).toString();
                kept.takeText(code, 64);
                styles.customCodes[xml.attributes().value(QLatin1String("numFmtId")).toInt()] = code;
            } else if (xml.name() == u"cellXfs") {
                inXfs = true;
            } else if (inXfs && xml.name() == u"xf") {
                kept.take(2 * qint64(sizeof(int)));
                styles.formatOfXf.push_back(xml.attributes().value(QLatin1String("numFmtId")).toInt());
            }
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

ImportSheet readSheet(const QString& name, XmlPart& part, const SharedStrings& shared, const std::shared_ptr<TextBlocks>& texts, const Styles& styles,
                      const ReadLimits& limits, KeptBytes& kept, qint64& rowsSoFar) {
    ImportSheet sheet{name, SheetRows(texts)};
    QXmlStreamReader& xml = part.xml();
    RowCells row;
    while (part.next()) {
        if (!xml.isStartElement() || xml.name() != u"row") continue;
        if (++rowsSoFar > limits.maxRows) throw ReadError::tooManyRows;
        row.clear();
        int nextColumn = 0;
        while (part.next()) {
            if (xml.isEndElement() && xml.name() == u"row") break;
            if (!xml.isStartElement() || xml.name() != u"c") continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            int column = attributes.hasAttribute(QLatin1String("r")) ? columnOf(attributes.value(QLatin1String("r"))) : nextColumn;
            if (column < 0 || column >= std::min(limits.maxColumns, SheetRows::kMaxColumns)) throw ReadError::tooManyColumns;
            nextColumn = column + 1;
            const QString type = attributes.value(QLatin1String("t")).toString();
            const int style = attributes.value(QLatin1String("s")).toInt();
            QString raw;
            QString inlineText;
            bool hasValue = false;
            bool hasFormula = false;
            while (part.next()) {
                if (xml.isEndElement() && xml.name() == u"c") break;
                if (!xml.isStartElement()) continue;
                if (xml.name() == u"f") {
                    hasFormula = true;
                } else if (xml.name() == u"v") {
                    raw = part.elementText();
                    hasValue = true;
                } else if (xml.name() == u"is") {
                    inlineText = stringItem(part);
                    hasValue = true;
                }
            }
            CellValue cell;
            CellKind kind = CellKind::text;
            std::optional<std::size_t> sharedAt;
            if (!hasValue) {
                // A formula written without its result reads as nothing until a spreadsheet program
                // computes and saves it: kept as such, never as an empty cell.
                cell.value = CellValue::Absent{};
                if (hasFormula) kind = CellKind::unsavedFormula;
            } else if (type == u"s") {
                bool ok = false;
                const qsizetype index = raw.trimmed().toLongLong(&ok);
                if (ok && index >= 0 && index < qsizetype(shared.size())) sharedAt = std::size_t(index);
                else cell.value = QString();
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
                    if (isDateFormat(formatId, code) && v >= 0 && v < 2958466) {
                        cell = serialCell(v, formatId, code);
                    } else if (std::optional<QString> shown = paddedText(v, custom == styles.customCodes.end() ? builtInCode(formatId) : code)) {
                        cell.value = std::move(*shown);
                    } else {
                        cell.value = CellValue::Number{v};
                        kind = CellKind::number;
                    }
                }
            }
            if (sharedAt) {
                // The cell points to its shared text, kept once (trimmed, as a cell shows it).
                kept.take(SheetRows::kCellBytes);
                row.set(SheetRows::Cell{column, {}, shared.stored(*sharedAt), CellKind::text});
                continue;
            }
            QString text = TableReader::cellText(cell);
            // An empty cell (a styled one, say) is not kept; the row holds at most one per column.
            if (!text.isEmpty()) kept.takeText(text, SheetRows::kCellBytes);
            else if (kind == CellKind::unsavedFormula) kept.take(SheetRows::kCellBytes);
            row.set(SheetRows::Cell{column, std::move(text), {}, kind});
        }
        // Cell texts are trimmed: a row without a text is blank and dropped; a kept row ends with
        // its last text.
        if (const int size = row.size(); size > 0) {
            kept.take(SheetRows::kRowBytes);
            sheet.rows.append(size, row.cells());
        }
    }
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

Result<SheetRows, ReadError> TableReader::parseCsv(const QString& text, const ReadLimits& limits) {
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

    // A blank row (every field empty once trimmed) is not kept; a kept row keeps its number of
    // fields, empty ones included, but holds only the fields with a text.
    SheetRows rows;
    std::vector<SheetRows::Cell> row;
    int fields = 0;
    KeptBytes kept(limits.maxKeptBytes);
    QString field;
    bool quoted = false;
    const auto endField = [&] {
        if (fields >= std::min(limits.maxColumns, SheetRows::kMaxColumns)) throw ReadError::tooManyColumns;
        QString cell = trimmed(field);
        if (!cell.isEmpty()) {
            kept.takeText(cell, SheetRows::kCellBytes);
            row.push_back(SheetRows::Cell{fields, std::move(cell), {}, CellKind::text});
        }
        ++fields;
        field.clear();
    };
    const auto endRow = [&] {
        if (!row.empty()) {
            if (qint64(rows.size()) >= limits.maxRows) throw ReadError::tooManyRows;
            kept.take(SheetRows::kRowBytes);
            rows.append(fields, row);
        }
        row.clear();
        fields = 0;
    };
    const qsizetype n = text.size();
    try {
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
        if (!field.isEmpty() || fields > 0) {
            endField();
            endRow();
        }
    } catch (ReadError error) {
        return fail(error);
    }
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
        if (zip.entries() > limits.maxEntries) return fail(ReadError::tooManyParts);
        KeptBytes kept(limits.maxKeptBytes);

        // The worksheets in workbook order: names and relation ids, then the relations' targets.
        std::vector<std::pair<QString, QString>> sheets;  // name, relation id
        const bool hasWorkbook = zip.read(QStringLiteral("xl/workbook.xml"), true, [&](XmlPart& part) {
            QXmlStreamReader& xml = part.xml();
            while (part.next()) {
                if (xml.isStartElement() && xml.name() == u"sheet") {
                    QString id;
                    for (const QXmlStreamAttribute& a : xml.attributes())
                        if (a.name() == u"id" && a.prefix() != u"") id = a.value().toString();
                    const QString name = xml.attributes().value(QLatin1String("name")).toString();
                    kept.takeText(name + id, 64);
                    sheets.emplace_back(name, id);
                }
            }
        });
        if (!hasWorkbook) return fail(ReadError::unreadable);
        QHash<QString, QString> targets;
        zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), false, [&](XmlPart& part) {
            QXmlStreamReader& xml = part.xml();
            while (part.next()) {
                if (xml.isStartElement() && xml.name() == u"Relationship") {
                    const QString id = xml.attributes().value(QLatin1String("Id")).toString();
                    const QString target = xml.attributes().value(QLatin1String("Target")).toString();
                    kept.takeText(id + target, 64);
                    targets.insert(id, target);
                }
            }
        });
        // The texts of every sheet and of the shared strings their cells point to.
        const auto texts = std::make_shared<TextBlocks>();
        SharedStrings shared(texts);
        zip.read(QStringLiteral("xl/sharedStrings.xml"), true, [&](XmlPart& part) {
            QXmlStreamReader& xml = part.xml();
            while (part.next()) {
                if (!xml.isStartElement() || xml.name() != u"si") continue;
                if (qint64(shared.size()) >= limits.maxSharedStrings) throw ReadError::tooManyStrings;
                const QString text = stringItem(part);
                kept.takeText(text, SharedStrings::kItemBytes);
                shared.add(text);
            }
        });
        Styles styles;
        zip.read(QStringLiteral("xl/styles.xml"), false, [&](XmlPart& part) { styles = readStyles(part, kept); });

        std::vector<ImportSheet> out;
        qint64 rows = 0;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const QString target = targets.value(sheets[i].second);
            const QString name = target.isEmpty() ? QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1) : resolvePart(target);
            zip.read(name, true, [&](XmlPart& part) {
                ImportSheet sheet = readSheet(sheets[i].first, part, shared, texts, styles, limits, kept, rows);
                if (!sheet.rows.empty()) out.push_back(std::move(sheet));
            });
        }
        return out;
    } catch (ReadError error) {
        return fail(error);
    }
}

Result<std::vector<ImportSheet>, ReadError> TableReader::read(const QString& fileName, const QByteArray& bytes,
                                                               const ReadLimits& limits) {
    if (isOldExcel(fileName)) return fail(ReadError::oldXls);
    if (bytes.size() > limits.maxFileBytes) return fail(ReadError::fileTooLarge);
    if (isExcel(fileName) || (bytes.size() > 4 && bytes.startsWith("PK"))) return readXlsx(bytes, limits);
    // A text is decoded whole (two bytes a character) before it is split: its own, lower cap.
    if (bytes.size() > limits.maxTextFileBytes) return fail(ReadError::fileTooLarge);
    Result<SheetRows, ReadError> rows = parseCsv(decodeText(bytes), limits);
    if (!rows) return fail(rows.error());
    if (rows->empty()) return fail(ReadError::unreadable);
    std::vector<ImportSheet> sheets;
    sheets.push_back(ImportSheet{baseName(fileName), std::move(*rows)});
    return sheets;
}

}  // namespace kavlo::import
