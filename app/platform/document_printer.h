#pragma once
// Printing a finished document: the system print dialog for a job of a name, the pages drawn from
// the PDF bytes. A cancelled dialog is no error; a document that cannot be read or printed throws.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

enum class PrintOutcome { printed, cancelled };

class DocumentPrinter {
public:
    virtual ~DocumentPrinter() = default;
    virtual QCoro::Task<PrintOutcome> print(QString jobName, QByteArray pdf) = 0;
};

// Qt Print Support: the print dialog; each page rendered from the PDF with poppler at the printer's
// resolution (at most 300 dpi, so an A4 page stays a few tens of megabytes) on a paper of the
// page's own size (A4, A6, or a roll's width with the page's height). That printer lives in a
// library of its own (platform/ui/printing: data/printing.so), loaded at the first print: the program
// does not load poppler and Qt Print Support before its window. A library that cannot be loaded
// makes the print throw.
class QtDocumentPrinter final : public DocumentPrinter {
public:
    // The printing library beside the program's own (data/printing.so beside data/app.so).
    static QString besideTheProgram();

    explicit QtDocumentPrinter(QString library = besideTheProgram());
    ~QtDocumentPrinter() override;
    QCoro::Task<PrintOutcome> print(QString jobName, QByteArray pdf) override;

private:
    DocumentPrinter& loaded();

    QString library_;
    std::unique_ptr<DocumentPrinter> printer_;
};

// What the printing library exports: a new printer, owned by the caller.
#define KAVLO_NEW_DOCUMENT_PRINTER_SYMBOL "kavlo_new_document_printer"
