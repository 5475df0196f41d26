#pragma once
// The calls of libzip (reading an xlsx workbook) and libxlsxwriter (writing the template) the import
// makes, the libraries loaded at the import's first spreadsheet rather than with the program: with
// the crypto library both bring they took 7 ms of every start before the window's first frame (up
// to 30 ms on a busy machine), for an import few sessions run. Any thread may ask; a library that
// cannot be loaded gives no calls: the import then says that its spreadsheet reader is missing
// (ReadError::noReader), and the template is not made.

#include <QString>

#include <xlsxwriter.h>
#include <zip.h>

#include <optional>

namespace kavlo::import {

struct ZipCalls {
    decltype(&::zip_error_init) errorInit;
    decltype(&::zip_error_fini) errorFini;
    decltype(&::zip_source_buffer_create) sourceBufferCreate;
    decltype(&::zip_source_free) sourceFree;
    decltype(&::zip_open_from_source) openFromSource;
    decltype(&::zip_discard) discard;
    decltype(&::zip_get_num_entries) numEntries;
    decltype(&::zip_stat_init) statInit;
    decltype(&::zip_stat) stat;
    decltype(&::zip_fopen_index) fopenIndex;
    decltype(&::zip_fread) fread;
    decltype(&::zip_fclose) fclose;
};

struct XlsxCalls {
    decltype(&::workbook_new_opt) workbookNewOpt;
    decltype(&::workbook_add_worksheet) addWorksheet;
    decltype(&::worksheet_right_to_left) rightToLeft;
    decltype(&::worksheet_write_string) writeString;
    decltype(&::worksheet_set_column) setColumn;
    decltype(&::workbook_close) workbookClose;
};

// Loaded once, at the first ask, from the library the program was built against; null when the
// library or one of its calls is missing.
const ZipCalls* zipCalls();
const XlsxCalls* xlsxCalls();

// The calls of the library `file` (a file name the loader looks for, or a path); nothing when it
// cannot be loaded or lacks one of them.
std::optional<ZipCalls> loadZipCalls(const QString& file);
std::optional<XlsxCalls> loadXlsxCalls(const QString& file);

}  // namespace kavlo::import
