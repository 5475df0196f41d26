#pragma once
// How a saved sale leaves the program as a document: the A4 invoice as a PDF, the system print
// dialog, a file in the documents folder and the share sheet; and how a payment's receipt does. Every
// step may fail (a throw, a documents::DocumentError for the program's own failures); the callers
// show it. The program's services here are adapters over the documents' tasks that hold no widget:
// the screens await them under their own guard (kavlo::guarded).

#include "documents/core/shop_documents.h"
#include "documents/ui/document_actions.h"
#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace kavlo::shop {

class InvoiceExportService {
public:
    virtual ~InvoiceExportService() = default;
    // Whether the actions can run at all in this program (a screen shows them live only then).
    virtual bool available() const { return true; }
    // The A4 invoice of a sale, headed with the shop's current information.
    virtual QCoro::Task<QByteArray> buildPdf(QString currency, Json sale, QString language, TextMap shopInfo) = 0;
    virtual QCoro::Task<> printPdf(QByteArray pdf) = 0;
    // Stores the PDF under a name; gives back the file's path.
    virtual QCoro::Task<QString> savePdfToFile(QByteArray pdf, QString name) = 0;
    virtual QCoro::Task<> sharePdfFile(QString path, QString text) = 0;

    // The steps joined: the invoice built and printed; built, stored under `name` and shared under
    // it. Each runs to its end once asked, even when the screen that asked is closed meanwhile.
    QCoro::Task<> printInvoice(QString currency, Json sale, QString language, TextMap shopInfo);
    QCoro::Task<> exportInvoice(QString currency, Json sale, QString language, TextMap shopInfo, QString name);
};

// The program's service: the documents module's builder and actions over the platform.
class DocumentInvoiceExport final : public InvoiceExportService {
public:
    DocumentInvoiceExport(documents::DocumentEnvironment environment, documents::DocumentOutlets outlets)
        : env_(std::move(environment)), outlets_(outlets) {}

    QCoro::Task<QByteArray> buildPdf(QString currency, Json sale, QString language, TextMap shopInfo) override;
    QCoro::Task<> printPdf(QByteArray pdf) override;
    QCoro::Task<QString> savePdfToFile(QByteArray pdf, QString name) override;
    QCoro::Task<> sharePdfFile(QString path, QString text) override;

private:
    documents::DocumentEnvironment env_;
    documents::DocumentOutlets outlets_;
};

// How a receipt leaves the program: the share sheet and the print dialog. Both may fail (the
// caller shows it).
class ReceiptOutlets {
public:
    virtual ~ReceiptOutlets() = default;
    virtual QCoro::Task<> shareText(QString text) = 0;
    virtual QCoro::Task<> printPdf(QByteArray pdf) = 0;
};

// The program's outlets: the platform's share sheet and the documents' print action.
class DocumentReceiptOutlets final : public ReceiptOutlets {
public:
    explicit DocumentReceiptOutlets(documents::DocumentOutlets outlets) : outlets_(outlets) {}
    QCoro::Task<> shareText(QString text) override;
    QCoro::Task<> printPdf(QByteArray pdf) override;

private:
    documents::DocumentOutlets outlets_;
};

}  // namespace kavlo::shop
