/*
 * Joins the export steps over the virtual methods of InvoiceExportService and forwards each of
 * those to the documents module. Data runs one way, from sale to PDF bytes, then to the printer or
 * to a stored file and the share sheet. A throw in a step ends the chain and reaches the awaiting
 * caller.
 */
#include "shop/ui/invoice_export_service.h"

#include "platform/share_sheet.h"

#include <stdexcept>

namespace kavlo::shop {

QCoro::Task<> InvoiceExportService::printInvoice(QString currency, Json sale, QString language, TextMap shopInfo) {
    const QByteArray pdf = co_await buildPdf(std::move(currency), std::move(sale), std::move(language), std::move(shopInfo));
    co_await printPdf(pdf);
}

QCoro::Task<> InvoiceExportService::exportInvoice(QString currency, Json sale, QString language, TextMap shopInfo, QString name) {
    const QByteArray pdf = co_await buildPdf(std::move(currency), std::move(sale), std::move(language), std::move(shopInfo));
    // The name is copied here, not moved, because the share step below uses it again.
    const QString path = co_await savePdfToFile(pdf, name);
    co_await sharePdfFile(path, name);
}

QCoro::Task<QByteArray> DocumentInvoiceExport::buildPdf(QString currency, Json sale, QString language, TextMap shopInfo) {
    co_return co_await documents::ShopDocuments::invoice(env_, std::move(currency), std::move(sale), std::move(language),
                                                         std::move(shopInfo));
}

QCoro::Task<> DocumentInvoiceExport::printPdf(QByteArray pdf) {
    co_await documents::DocumentActions::printPdf(outlets_, std::move(pdf));
}

QCoro::Task<QString> DocumentInvoiceExport::savePdfToFile(QByteArray pdf, QString name) {
    co_return co_await documents::DocumentActions::savePdfToFile(outlets_, std::move(pdf), std::move(name));
}

QCoro::Task<> DocumentInvoiceExport::sharePdfFile(QString path, QString text) {
    co_await documents::DocumentActions::sharePdfFile(outlets_, std::move(path), std::move(text));
}

QCoro::Task<> DocumentReceiptOutlets::shareText(QString text) {
    // Thrown inside the coroutine, so the caller meets it at its co_await, like a failure of the
    // share itself.
    if (!outlets_.share) throw std::runtime_error("no share sheet");
    ShareSheet* share = outlets_.share;
    co_await share->shareText(text);
}

QCoro::Task<> DocumentReceiptOutlets::printPdf(QByteArray pdf) {
    co_await documents::DocumentActions::printPdf(outlets_, std::move(pdf));
}

}  // namespace kavlo::shop
