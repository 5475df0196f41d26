// The import's reading of hostile files, measured from outside (bench/program/import_memory.sh runs
// each read under /usr/bin/time -v for its peak memory).
//
//   kavlo_import_memory make DIR
//       writes the files into DIR and prints, for each, its bytes and its sheets' inflated bytes:
//       a sparse sheet of 20,000 rows with one cell each in the last column (XFD); a sheet whose
//       zip headers say 1,000 bytes and that inflates to 1 GB; a shared-strings table of 3,000,000
//       texts; one of texts nested 1,000,000 deep; a 30,000-character text in 20,000 cells; a sheet
//       of 200,000 product rows; a sheet of 1,000,001 rows; a zip of half a million entries; a text
//       file of 200,000 rows; and a small sheet, the program's own size beside them.
//   kavlo_import_memory read FILE
//       reads FILE as the import screen does (its bytes, the table reader, detection of each sheet)
//       and prints the outcome, the rows read, the time and the peak resident memory the kernel saw.
#include "import/core/sheet_plan.h"
#include "import/core/table_reader.h"

#include "../proc_status.h"
#include "import_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kavlo::import;

namespace {

const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// An entry's bytes made as libzip pulls them: a head, a unit `count` times (numbered through
// `unit(i)`), a tail. Gigabytes are deflated without ever being held.
struct Stream {
    QByteArray head;
    qint64 count = 0;
    std::function<QByteArray(qint64)> unit;
    QByteArray tail;

    qint64 next = 0;     // the next unit
    int stage = 0;       // 0 head, 1 units, 2 tail
    QByteArray pending;  // made but not yet handed over
    qint64 size = 0;     // bytes handed over

    zip_int64_t read(char* out, zip_uint64_t want) {
        zip_uint64_t given = 0;
        while (given < want) {
            if (pending.isEmpty()) {
                if (stage == 0) pending = head, stage = 1;
                else if (stage == 1 && next < count) {
                    while (pending.size() < 64 * 1024 && next < count) pending += unit(next++);
                } else if (stage == 1) pending = tail, stage = 2;
                else break;
                continue;
            }
            const qsizetype n = qsizetype(std::min<zip_uint64_t>(want - given, zip_uint64_t(pending.size())));
            memcpy(out + given, pending.constData(), size_t(n));
            pending.remove(0, n);
            given += zip_uint64_t(n);
        }
        size += qint64(given);
        return zip_int64_t(given);
    }
};

zip_int64_t streamCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* stream = static_cast<Stream*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN: return 0;
        case ZIP_SOURCE_READ: return stream->read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: {
            auto* codes = static_cast<int*>(data);
            codes[0] = codes[1] = 0;
            return 2 * sizeof(int);
        }
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                                                  ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
        default: return -1;
    }
}

struct Entry {
    QString name;
    std::shared_ptr<Stream> stream;
};

std::shared_ptr<Stream> fixed(const QByteArray& bytes) {
    auto s = std::make_shared<Stream>();
    s->head = bytes;
    return s;
}

std::shared_ptr<Stream> repeated(const QByteArray& head, qint64 count, std::function<QByteArray(qint64)> unit, const QByteArray& tail) {
    auto s = std::make_shared<Stream>();
    s->head = head;
    s->count = count;
    s->unit = std::move(unit);
    s->tail = tail;
    return s;
}

// Writes the zip; gives the inflated bytes of its sheet and shared-strings entries.
qint64 writeZip(const QString& path, const std::vector<Entry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return -1;
    for (const Entry& e : entries) {
        zip_source_t* source = zip_source_function(archive, streamCallback, e.stream.get());
        zip_file_add(archive, e.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    }
    if (zip_close(archive) != 0) return -1;
    qint64 sheets = 0;
    for (const Entry& e : entries)
        if (e.name.startsWith(QStringLiteral("xl/worksheets/")) || e.name == u"xl/sharedStrings.xml") sheets += e.stream->size;
    return sheets;
}

// A workbook of one sheet "Data" holding `sheetData`, with `shared` as its shared strings when given.
std::vector<Entry> workbook(std::shared_ptr<Stream> sheetData, std::shared_ptr<Stream> shared = nullptr) {
    std::vector<Entry> out{
        {QStringLiteral("xl/workbook.xml"),
         fixed("<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         fixed("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + kRel +
               "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>")},
        {QStringLiteral("xl/worksheets/sheet1.xml"), std::move(sheetData)},
    };
    if (shared) out.push_back({QStringLiteral("xl/sharedStrings.xml"), std::move(shared)});
    return out;
}

QByteArray sheetHead() { return "<worksheet xmlns=\"" + kMain + "\"><sheetData>"; }
QByteArray sheetTail() { return "</sheetData></worksheet>"; }
QByteArray n(qint64 v) { return QByteArray::number(v); }

// Makes the zip's headers (local and central) declare `size` inflated bytes for the entry.
bool declareSize(const QString& path, const QByteArray& entry, quint32 size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray zip = file.readAll();
    import_test::declareSize(zip, entry, size);
    file.seek(0);
    return file.write(zip) == zip.size();
}

void made(const QString& path, qint64 sheetBytes) {
    std::printf("%s\t%lld\t%lld\n", qPrintable(QFileInfo(path).fileName()), static_cast<long long>(QFileInfo(path).size()),
                static_cast<long long>(sheetBytes));
}

int make(const QString& dir) {
    QDir().mkpath(dir);
    const auto at = [&](const char* name) { return QDir(dir).filePath(QString::fromLatin1(name)); };

    // A small product sheet: the program's own size beside the others.
    made(at("small.xlsx"), writeZip(at("small.xlsx"), workbook(repeated(sheetHead() + "<row><c t=\"inlineStr\"><is><t>Name</t></is></c><c t=\"inlineStr\"><is><t>Price</t></is></c></row>", 10,
                                                                        [](qint64 i) { return "<row><c t=\"inlineStr\"><is><t>Tea " + n(i) + "</t></is></c><c><v>5</v></c></row>"; },
                                                                        sheetTail()))));

    // One cell a row, in the last column.
    made(at("sparse_xfd.xlsx"),
         writeZip(at("sparse_xfd.xlsx"), workbook(repeated(sheetHead(), 20'000,
                                                           [](qint64 i) { return "<row r=\"" + n(i + 1) + "\"><c r=\"XFD" + n(i + 1) + "\" t=\"s\"><v>0</v></c></row>"; },
                                                           sheetTail()),
                                                  fixed("<sst xmlns=\"" + kMain + "\"><si><t>far</t></si></sst>"))));

    // Headers that say 1,000 bytes over a sheet of 1 GB: rows of empty styled cells (none kept,
    // none counted as data), so only the inflated bytes can stop it.
    {
        const QByteArray cells = [] {
            QByteArray row;
            for (int c = 0; c < 1000; ++c) row += "<c s=\"1\"/>";
            return row;
        }();
        const qint64 rows = (1LL << 30) / (cells.size() + 11);
        made(at("lying_header.xlsx"), writeZip(at("lying_header.xlsx"), workbook(repeated(sheetHead(), rows, [cells](qint64) { return "<row>" + cells + "</row>"; }, sheetTail()))));
        declareSize(at("lying_header.xlsx"), "xl/worksheets/sheet1.xml", 1000);
    }

    // Three million shared texts.
    made(at("shared_strings.xlsx"),
         writeZip(at("shared_strings.xlsx"), workbook(fixed(sheetHead() + "<row><c t=\"s\"><v>0</v></c></row>" + sheetTail()),
                                                      repeated("<sst xmlns=\"" + kMain + "\">", 3'000'000, [](qint64 i) { return "<si><t>s" + n(i) + "</t></si>"; }, "</sst>"))));

    // A shared text nested a million deep.
    made(at("shared_nested.xlsx"),
         writeZip(at("shared_nested.xlsx"),
                  workbook(fixed(sheetHead() + "<row><c t=\"s\"><v>0</v></c></row>" + sheetTail()),
                           repeated("<sst xmlns=\"" + kMain + "\"><si>", 2'000'000, [](qint64 i) { return i < 1'000'000 ? QByteArray("<r>") : QByteArray("</r>"); },
                                    "</si></sst>"))));

    // One shared text of 30,000 characters in 20,000 cells: 1.2 GB of texts were each cell kept.
    made(at("shared_amplified.xlsx"),
         writeZip(at("shared_amplified.xlsx"),
                  workbook(repeated(sheetHead(), 20'000, [](qint64) { return QByteArray("<row><c t=\"s\"><v>0</v></c></row>"); }, sheetTail()),
                           fixed("<sst xmlns=\"" + kMain + "\"><si><t>" + QByteArray(30'000, 'z') + "</t></si></sst>"))));

    // 200,000 product rows of eight columns, names and units as shared texts.
    {
        const qint64 rows = 200'000;
        const QByteArray header =
            "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c>"
            "<c r=\"E1\" t=\"s\"><v>4</v></c><c r=\"F1\" t=\"s\"><v>5</v></c><c r=\"G1\" t=\"s\"><v>6</v></c><c r=\"H1\" t=\"s\"><v>7</v></c></row>";
        auto sheet = repeated(sheetHead() + header, rows, [](qint64 i) {
            const QByteArray r = n(i + 2);
            return "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" + n(8 + i) + "</v></c><c r=\"B" + r + "\"><v>" + n(100000 + i) + "</v></c><c r=\"C" + r +
                   "\"><v>" + n(6100000000000LL + i) + "</v></c><c r=\"D" + r + "\"><v>" + n(10 + i % 90) + ".5</v></c><c r=\"E" + r + "\"><v>" + n(15 + i % 90) +
                   "</v></c><c r=\"F" + r + "\"><v>" + n(i % 40) + "</v></c><c r=\"G" + r + "\" t=\"s\"><v>" + n(8 + rows + i % 3) + "</v></c><c r=\"H" + r + "\"><v>" +
                   n(i % 7) + "</v></c></row>";
        }, sheetTail());
        auto shared = repeated("<sst xmlns=\"" + kMain + "\"><si><t>Name</t></si><si><t>Code</t></si><si><t>Barcode</t></si><si><t>Cost</t></si>"
                               "<si><t>Price</t></si><si><t>Quantity</t></si><si><t>Unit</t></si><si><t>Reorder level</t></si>",
                               rows + 3, [](qint64 i) { return i < rows ? "<si><t>Product number " + n(i) + "</t></si>" : "<si><t>unit" + n(i - rows) + "</t></si>"; },
                               "</sst>");
        made(at("rows_200k.xlsx"), writeZip(at("rows_200k.xlsx"), workbook(std::move(sheet), std::move(shared))));
    }

    // One row past the cap, one number each.
    made(at("rows_past_cap.xlsx"),
         writeZip(at("rows_past_cap.xlsx"), workbook(repeated(sheetHead(), 1'000'001, [](qint64 i) { return "<row><c><v>" + n(i) + "</v></c></row>"; }, sheetTail()))));

    // Half a million empty entries beside a sheet: what the zip's directory alone would take.
    {
        const QString path = at("many_entries.xlsx");
        int error = 0;
        zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!archive) return 1;
        const std::vector<Entry> book = workbook(fixed(sheetHead() + "<row><c><v>1</v></c></row>" + sheetTail()));
        for (const Entry& e : book) zip_file_add(archive, e.name.toUtf8().constData(), zip_source_function(archive, streamCallback, e.stream.get()), 0);
        for (int i = 0; i < 500'000; ++i) zip_file_add(archive, ("e" + n(i)).constData(), zip_source_buffer(archive, "", 0, 0), 0);
        if (zip_close(archive) != 0) return 1;
        made(path, book[2].stream->size);
    }

    // The 200,000 product rows as a text file.
    {
        QFile file(at("rows_200k.csv"));
        if (!file.open(QIODevice::WriteOnly)) return 1;
        file.write("Name;Code;Barcode;Cost;Price;Quantity;Unit;Reorder level\n");
        for (qint64 i = 0; i < 200'000; ++i)
            file.write("Product number " + n(i) + ";" + n(100000 + i) + ";" + n(6100000000000LL + i) + ";" + n(10 + i % 90) + ".5;" + n(15 + i % 90) + ";" +
                       n(i % 40) + ";unit" + n(i % 3) + ";" + n(i % 7) + "\n");
        file.close();
        made(at("rows_200k.csv"), file.size());
    }
    return 0;
}

const char* errorName(ReadError e) {
    switch (e) {
        case ReadError::oldXls: return "oldXls";
        case ReadError::unreadable: return "unreadable";
        case ReadError::ioError: return "ioError";
        case ReadError::fileTooLarge: return "fileTooLarge";
        case ReadError::tooManyParts: return "tooManyParts";
        case ReadError::partTooLarge: return "partTooLarge";
        case ReadError::unpackedTooLarge: return "unpackedTooLarge";
        case ReadError::elementTooLarge: return "elementTooLarge";
        case ReadError::tooManyRows: return "tooManyRows";
        case ReadError::tooManyColumns: return "tooManyColumns";
        case ReadError::tooManyStrings: return "tooManyStrings";
        case ReadError::tooMuchData: return "tooMuchData";
        case ReadError::noReader: return "noReader";
    }
    return "?";
}

int read(const QString& path) {
    QElapsedTimer clock;
    clock.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QByteArray bytes = file.readAll();
    const QString name = QFileInfo(path).fileName();
    auto sheets = TableReader::read(name, bytes);
    std::string outcome;
    std::size_t rows = 0;
    if (!sheets) {
        outcome = std::string("refused:") + errorName(sheets.error());
    } else {
        std::vector<SheetPlan> plans;
        for (ImportSheet& sheet : *sheets) {
            rows += sheet.rows.size();
            plans.push_back(ImportDetect::detect(std::make_shared<const ImportSheet>(std::move(sheet)), name));
        }
        outcome = "read:" + std::to_string(plans.size()) + "_sheets";
    }
    std::printf("%s\t%s\t%zu rows\t%lld ms\tpeak %ld kB\n", qPrintable(name), outcome.c_str(), rows, static_cast<long long>(clock.elapsed()),
                procStatusKb("VmHWM:"));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"make") return make(args[2]);
    if (args.size() == 3 && args[1] == u"read") return read(args[2]);
    std::fprintf(stderr, "usage: kavlo_import_memory make DIR | read FILE\n");
    return 2;
}
