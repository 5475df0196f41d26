#pragma once
// How a saved sale leaves the program as a document: the A4 invoice as a PDF, the system print
// dialog, a file in the documents folder and the system share sheet. The document layer supplies
// the real service; every step may fail (a throw), and the callers decide what to show.

#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace kavlo::shop {

class InvoiceExportService {
public:
    virtual ~InvoiceExportService() = default;
    // Whether documents can be made at all in this build: the post-save actions do not offer what
    // cannot work.
    virtual bool available() const { return true; }
    // The A4 invoice of a sale, headed with the shop's current information.
    virtual QCoro::Task<QByteArray> buildPdf(QString currency, Json sale, QString language, TextMap shopInfo) = 0;
    virtual QCoro::Task<> printPdf(QByteArray pdf) = 0;
    // Stores the PDF under a name; gives back the file's path.
    virtual QCoro::Task<QString> savePdfToFile(QByteArray pdf, QString name) = 0;
    virtual QCoro::Task<> sharePdfFile(QString path, QString text) = 0;
};

// Until the document layer exists: every step fails with a diagnostic.
class UnavailableInvoiceExport final : public InvoiceExportService {
public:
    bool available() const override { return false; }
    QCoro::Task<QByteArray> buildPdf(QString currency, Json sale, QString language, TextMap shopInfo) override;
    QCoro::Task<> printPdf(QByteArray pdf) override;
    QCoro::Task<QString> savePdfToFile(QByteArray pdf, QString name) override;
    QCoro::Task<> sharePdfFile(QString path, QString text) override;
};

}  // namespace kavlo::shop
