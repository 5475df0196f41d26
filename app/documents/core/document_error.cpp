/*
 * Gives each error code two texts: an English diagnostic that becomes the exception's what(), and
 * the text-table key the screens word the message from. The two switches are separate lists, so a
 * new code has to be added to both. Neither has a default label; a code missing from one falls out
 * of its switch to the general answer, "document error" for the diagnostic and the write message
 * for the key.
 */
#include "documents/core/document_error.h"

namespace kavlo::documents {

namespace {
std::string diagnostic(DocumentErrorCode code, const QString& detail) {
    const char* what = "document error";
    switch (code) {
    case DocumentErrorCode::fontMissing: what = "document font not loadable"; break;
    case DocumentErrorCode::badField: what = "document field of the wrong type"; break;
    case DocumentErrorCode::badLine: what = "document line is not an object"; break;
    case DocumentErrorCode::writeFailed: what = "document could not be written"; break;
    case DocumentErrorCode::noDocumentsFolder: what = "no documents folder"; break;
    case DocumentErrorCode::printFailed: what = "printing failed"; break;
    case DocumentErrorCode::shareFailed: what = "sharing failed"; break;
    case DocumentErrorCode::barcodeFailed: what = "barcode not encodable"; break;
    case DocumentErrorCode::readFailed: what = "document records not readable"; break;
    }
    return detail.isEmpty() ? std::string(what) : std::string(what) + ": " + detail.toStdString();
}
}  // namespace

// The base class is initialised before the members, so diagnostic() has read `detail` by the time
// it is moved into detail_.
DocumentError::DocumentError(DocumentErrorCode code, QString detail)
    : std::runtime_error(diagnostic(code, detail)), code_(code), detail_(std::move(detail)) {}

const char* documentErrorKey(DocumentErrorCode code) {
    switch (code) {
    case DocumentErrorCode::fontMissing: return "doc_error_font";
    case DocumentErrorCode::badField: return "doc_error_field";
    case DocumentErrorCode::badLine: return "doc_error_line";
    case DocumentErrorCode::writeFailed: return "doc_error_write";
    // Shares the message of writeFailed; code() still tells the two apart.
    case DocumentErrorCode::noDocumentsFolder: return "doc_error_write";
    case DocumentErrorCode::printFailed: return "doc_error_print";
    case DocumentErrorCode::shareFailed: return "doc_error_share";
    case DocumentErrorCode::barcodeFailed: return "doc_error_barcode";
    case DocumentErrorCode::readFailed: return "doc_error_read";
    }
    return "doc_error_write";
}

}  // namespace kavlo::documents
