#include "shop/ui/invoice_export_service.h"

namespace kavlo::shop {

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

}  // namespace kavlo::shop
