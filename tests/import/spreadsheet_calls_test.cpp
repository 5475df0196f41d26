// The import's spreadsheet libraries, loaded at its first workbook: the program's own give every
// call; a library that cannot be loaded, or one that lacks the calls, gives none.

#include "import/core/import_template.h"
#include "import/core/spreadsheet_calls.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace kavlo::import;

TEST(SpreadsheetCalls, TheProgramsLibrariesGiveEveryCall) {
    const ZipCalls* zip = zipCalls();
    ASSERT_NE(zip, nullptr);
    for (const void* call : {reinterpret_cast<const void*>(zip->errorInit), reinterpret_cast<const void*>(zip->openFromSource),
                             reinterpret_cast<const void*>(zip->fread), reinterpret_cast<const void*>(zip->fclose)}) {
        EXPECT_NE(call, nullptr);
    }
    const XlsxCalls* xlsx = xlsxCalls();
    ASSERT_NE(xlsx, nullptr);
    EXPECT_NE(xlsx->workbookNewOpt, nullptr);
    EXPECT_NE(xlsx->workbookClose, nullptr);
    EXPECT_TRUE(ImportTemplate::writerLoads());
}

TEST(SpreadsheetCalls, ALibraryMissingOrWithoutTheCallsGivesNone) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString file;
    };
    const Case cases[] = {
        {"no such file", dir.filePath(QStringLiteral("libzip.so.4"))},
        {"a library without the calls", QStringLiteral("libz.so.1")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(loadZipCalls(c.file).has_value()) << c.name;
        EXPECT_FALSE(loadXlsxCalls(c.file).has_value()) << c.name;
    }
}

}  // namespace
