/*
 * Loads two shared libraries at run time and hands out their functions as tables of typed
 * pointers. Each loader opens its library, fills a table name by name and returns it only when
 * complete; the two accessors keep the outcome for the whole process. Callers therefore test one
 * pointer for null and can then use every call in the table.
 */
#include "import/core/spreadsheet_calls.h"

#include "utils/log.h"

#include <QLibrary>

#include <optional>

namespace kavlo::import {

namespace {

// Resolves each named call into `slot`; false when one is missing. The library stays loaded for
// the process (a QLibrary is never unloaded by going away).
template <typename T>
bool resolve(QLibrary& library, T& slot, const char* name) {
    // The cast takes the slot's type on faith: nothing at run time compares it with the function
    // found, so each name must be paired with the slot declared from that same function.
    slot = reinterpret_cast<T>(library.resolve(name));
    if (!slot) qCWarning(kavloPlatform).noquote() << "the import's spreadsheet library lacks" << name << ":" << library.errorString();
    return slot != nullptr;
}

// Loading ahead of the first resolve lets the log tell a library that cannot be loaded from one
// that lacks a call.
bool opened(QLibrary& library) {
    if (library.load()) return true;
    qCWarning(kavloPlatform).noquote() << "the import's spreadsheet library cannot be loaded:" << library.errorString();
    return false;
}

}  // namespace

std::optional<ZipCalls> loadZipCalls(const QString& file) {
    QLibrary library(file);
    if (!opened(library)) return std::nullopt;
    ZipCalls c{};
    // The chain stops at the first missing name, so the log names just that one and the later
    // slots stay null; such a partial table is not returned.
    const bool all = resolve(library, c.errorInit, "zip_error_init") && resolve(library, c.errorFini, "zip_error_fini") &&
                     resolve(library, c.sourceBufferCreate, "zip_source_buffer_create") &&
                     resolve(library, c.sourceFree, "zip_source_free") &&
                     resolve(library, c.openFromSource, "zip_open_from_source") && resolve(library, c.discard, "zip_discard") &&
                     resolve(library, c.numEntries, "zip_get_num_entries") && resolve(library, c.statInit, "zip_stat_init") &&
                     resolve(library, c.stat, "zip_stat") && resolve(library, c.fopenIndex, "zip_fopen_index") &&
                     resolve(library, c.fread, "zip_fread") && resolve(library, c.fclose, "zip_fclose");
    return all ? std::optional<ZipCalls>(c) : std::nullopt;
}

std::optional<XlsxCalls> loadXlsxCalls(const QString& file) {
    QLibrary library(file);
    if (!opened(library)) return std::nullopt;
    XlsxCalls c{};
    const bool all = resolve(library, c.workbookNewOpt, "workbook_new_opt") &&
                     resolve(library, c.addWorksheet, "workbook_add_worksheet") &&
                     resolve(library, c.rightToLeft, "worksheet_right_to_left") &&
                     resolve(library, c.writeString, "worksheet_write_string") &&
                     resolve(library, c.setColumn, "worksheet_set_column") && resolve(library, c.workbookClose, "workbook_close");
    return all ? std::optional<XlsxCalls>(c) : std::nullopt;
}

const ZipCalls* zipCalls() {
    // A local static is initialised once even when several threads ask together. A failed load is
    // kept as well, so there is no second try until the program restarts.
    static const std::optional<ZipCalls> calls = loadZipCalls(QStringLiteral(KAVLO_LIBZIP_FILE));
    return calls ? &*calls : nullptr;
}

const XlsxCalls* xlsxCalls() {
    // Held apart from the zip calls: a workbook can still be read when this library is missing.
    static const std::optional<XlsxCalls> calls = loadXlsxCalls(QStringLiteral(KAVLO_XLSXWRITER_FILE));
    return calls ? &*calls : nullptr;
}

}  // namespace kavlo::import
