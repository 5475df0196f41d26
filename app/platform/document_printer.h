#pragma once
// Printing a finished document: the system print dialog for a job of a name, the pages drawn from
// the PDF bytes. A cancelled dialog is no error; a document that cannot be read or printed throws.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

enum class PrintOutcome { printed, cancelled };

class DocumentPrinter {
public:
    virtual ~DocumentPrinter() = default;
    virtual QCoro::Task<PrintOutcome> print(QString jobName, QByteArray pdf) = 0;
};

// Qt Print Support: the print dialog; each page rendered from the PDF with poppler at the printer's
// resolution (at most 300 dpi, so an A4 page stays a few tens of megabytes) on a paper of the
// page's own size (A4, A6, or a roll's width with the page's height).
class QtDocumentPrinter final : public DocumentPrinter {
public:
    QCoro::Task<PrintOutcome> print(QString jobName, QByteArray pdf) override;
};
