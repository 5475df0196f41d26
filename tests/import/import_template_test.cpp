/*
 * Builds the import template workbook in Arabic, French and English and sends each one back
 * through the table reader and the column detector. The sheets read must match the template's own
 * rows, and detection must find the expected kind with a mapping for each header cell. A small zip
 * helper reads the raw worksheet XML, because the sheet's direction is checked there and not
 * through the reader.
 */
#include "import/core/import_template.h"
#include "import/core/import_values.h"
#include "import/core/sheet_plan.h"
#include "import/core/table_reader.h"

#include <gtest/gtest.h>

#include <zip.h>

using namespace kavlo::import;

namespace {

// The worksheet part's XML of a workbook, to see its direction.
QByteArray part(const QByteArray& book, const char* name) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the bytes owned by book, which therefore has to outlive the archive opened on
    // them.
    zip_source_t* source = zip_source_buffer_create(book.constData(), zip_uint64_t(book.size()), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    QByteArray out;
    if (zip_file_t* file = archive ? zip_fopen(archive, name, 0) : nullptr) {
        char buffer[4096];
        // zip_fread gives 0 at the end and a negative value on failure; both end the loop.
        zip_int64_t got;
        while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) out.append(buffer, qsizetype(got));
        zip_fclose(file);
    }
    if (archive) zip_discard(archive);
    zip_error_fini(&error);
    return out;
}

}  // namespace

TEST(ImportTemplate, ReadsBackAndIsDetectedWithEveryColumnMapped) {
    // Listed in the order of the template's sheets, since kinds[i] is compared with sheet i.
    const ImportKind kinds[] = {ImportKind::products, ImportKind::customers, ImportKind::suppliers,
                                ImportKind::sales, ImportKind::purchases, ImportKind::expenses};
    for (const char* language : {"ar", "fr", "en"}) {
        const std::optional<QByteArray> book = ImportTemplate::build(QString::fromLatin1(language));
        ASSERT_TRUE(book) << language;
        auto sheets = TableReader::read(QString::fromLatin1(ImportTemplate::kFileName), *book);
        ASSERT_TRUE(sheets) << language;
        const std::vector<TemplateSheet>& expected = ImportTemplate::sheetsFor(QString::fromLatin1(language));
        // Must stop the test on a mismatch, because the loop below indexes six sheets unchecked.
        ASSERT_EQ(sheets->size(), 6u) << language;
        for (std::size_t i = 0; i < 6; ++i) {
            const ImportSheet& sheet = (*sheets)[i];
            EXPECT_EQ(sheet.name, expected[i].name);
            EXPECT_EQ(sheet.rows.toLists(), expected[i].rows) << language << " " << i;
            const SheetPlan plan = ImportDetect::detect(std::make_shared<const ImportSheet>(sheet), QString::fromLatin1(ImportTemplate::kFileName));
            EXPECT_EQ(plan.kind, kinds[i]) << language << " " << sheet.name.toStdString();
            EXPECT_EQ(plan.headerRow, 0);
            // One mapping entry for each cell of the header row means that no column was left
            // unrecognised.
            EXPECT_EQ(plan.mapping.size(), std::size_t(sheet.rows.front().size())) << language << " " << sheet.name.toStdString();
        }
        // The example texts read as the numbers and dates they show.
        EXPECT_EQ(ImportValues::number((*sheets)[0].rows[1][2]), 45.0);
        EXPECT_EQ(ImportValues::date((*sheets)[3].rows[1][1]), QDateTime(QDate(2026, 10, 1), QTime(0, 0)));
        const bool rtl = part(*book, "xl/worksheets/sheet1.xml").contains("rightToLeft=\"1\"");
        EXPECT_EQ(rtl, QByteArray(language) == "ar") << language;
    }
    // Any other language gets the Arabic sheets.
    EXPECT_EQ(ImportTemplate::sheetsFor(QStringLiteral("de")).front().name, ImportTemplate::sheetsFor(QStringLiteral("ar")).front().name);
}
