#include "shop/ui/invoice_export_service.h"

#include <stdexcept>

namespace kavlo::shop {

namespace {
constexpr const char* kMissing = "invoice documents are not available in this build";
}

QCoro::Task<QByteArray> UnavailableInvoiceExport::buildPdf(QString, Json, QString, TextMap) {
    throw std::runtime_error(kMissing);
    co_return QByteArray();
}

QCoro::Task<> UnavailableInvoiceExport::printPdf(QByteArray) {
    throw std::runtime_error(kMissing);
    co_return;
}

QCoro::Task<QString> UnavailableInvoiceExport::savePdfToFile(QByteArray, QString) {
    throw std::runtime_error(kMissing);
    co_return QString();
}

QCoro::Task<> UnavailableInvoiceExport::sharePdfFile(QString, QString) {
    throw std::runtime_error(kMissing);
    co_return;
}

}  // namespace kavlo::shop
