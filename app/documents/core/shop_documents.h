#pragma once
// The shop's documents as the screens ask for them: what the builders need beyond the record (the
// stamp of the moment, the stored payment numbers, the logo when it lies inside the documents
// folder, the time) is read here on the calling thread, then the page is drawn on a worker, so the
// window never waits on a build. Failures are DocumentErrors.

#include "documents/core/shop_pdf.h"
#include "payments/core/party_payments.h"

#include <QCoro/QCoroTask>

#include <functional>

class Clock;
namespace kavlo::books {
class Books;
}
class PayeStamp;
namespace kavlo::modules {
struct ModuleServices;
}

namespace kavlo::documents {

struct DocumentEnvironment {
    books::Books* books = nullptr;   // the payment numbers; none: none printed
    const PayeStamp* stamp = nullptr;  // none: no stamp
    QString documentsDir;            // where a logo may be read from
    const Clock* clock = nullptr;    // the system clock when none

    // The module's books and clock, and the program's stamp and documents folder when given.
    static DocumentEnvironment of(const modules::ModuleServices& services);
};

// Draws a page on a worker, the faces registered first on the calling thread; a failure is thrown
// again on the awaiting thread as a DocumentError (any other exception as writeFailed).
QCoro::Task<QByteArray> buildOnWorker(std::function<QByteArray()> build);

class ShopDocuments {
public:
    // The A4 invoice of a sale, or the quote.
    static QCoro::Task<QByteArray> invoice(DocumentEnvironment env, QString currency, Json record, QString language,
                                           TextMap shop, bool isQuote = false, QString validUntil = {});
    // The roll receipt of a sale, 58 or 80 mm wide.
    static QCoro::Task<QByteArray> rollReceipt(DocumentEnvironment env, QString currency, Json sale, QString language,
                                               int widthMm, TextMap shop);
    static QCoro::Task<QByteArray> paymentReceipt(payments::PaymentReceipt receipt);

    // What the builders are given, resolved now (for tests and the benchmark).
    static ShopDocumentInputs inputs(const DocumentEnvironment& env, QString currency, Json record, QString language,
                                     TextMap shop, bool isQuote, QString validUntil);
};

// The payment-done dialog's receipt page.
class PaymentReceiptPdf final : public payments::ReceiptPdfBuilder {
public:
    QCoro::Task<QByteArray> build(payments::PaymentReceipt receipt) override;
};

}  // namespace kavlo::documents
