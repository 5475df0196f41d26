#pragma once
// Why a document could not be made or could not leave the program. Builders and actions throw a
// DocumentError; the screens word it from the text table (documentErrorKey) and show it.

#include <QString>

#include <stdexcept>

namespace kavlo::documents {

enum class DocumentErrorCode {
    fontMissing,   // a face of the page theme could not be loaded
    badField,      // a field of the record is not of the type the layout reads
    badLine,       // a line of "items" is not an object
    writeFailed,   // the PDF writer or the file could not be written
    noDocumentsFolder,
    printFailed,
    shareFailed,
    barcodeFailed,  // the serial cannot be written as a Code 128 barcode (detail: the serial)
    readFailed,     // the records the document is made from could not be read
};

class DocumentError : public std::runtime_error {
public:
    DocumentError(DocumentErrorCode code, QString detail = {});

    DocumentErrorCode code() const { return code_; }
    // The field or file concerned, for the message ("items", "total" ...); may be empty.
    const QString& detail() const { return detail_; }

private:
    DocumentErrorCode code_;
    QString detail_;
};

// The text key of the error's message; its "{field}" placeholder takes detail().
const char* documentErrorKey(DocumentErrorCode code);

}  // namespace kavlo::documents
