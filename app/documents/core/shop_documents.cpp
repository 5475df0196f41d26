/*
 * Gathers what a document needs and runs its builder on a worker thread. Books, clock, stamp and
 * folder are consulted while the inputs are put together, before the first suspension; the worker
 * then gets those finished inputs and not the environment. Exceptions cross back as plain values
 * in a small result struct and are thrown again once the awaiting coroutine resumes.
 */
#include "documents/core/shop_documents.h"

#include "documents/core/document_error.h"
#include "documents/core/pdf_kit.h"
#include "models/paye_stamp.h"
#include "modules/module_registry.h"
#include "platform/app_folders.h"
#include "books/map_repository.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/off_thread.h"

#include <exception>
#include <functional>
#include <optional>

namespace kavlo::documents {

namespace {

// What a worker hands back: the bytes, or the error to throw again on the awaiting thread.
struct Built {
    QByteArray bytes;
    // At most one of the two error members is set, since a build ends in a single exception or in
    // bytes.
    std::optional<DocumentError> error;
    std::string failure;
};

}  // namespace

QCoro::Task<QByteArray> buildOnWorker(std::function<QByteArray()> build) {
    // The faces are registered (or found missing) before the worker starts.
    pdf::theme();
    Built built = co_await offthread::run([build = std::move(build)]() {
        Built out;
        try {
            out.bytes = build();
        } catch (const DocumentError& e) {
            // Handled ahead of the general case so that the error keeps its own code; the handler
            // below keeps just the message text.
            out.error = e;
        } catch (const std::exception& e) {
            out.failure = e.what();
        }
        return out;
    });
    // Runs after the await, so the caller's own try block around it sees the failure.
    if (built.error) throw *built.error;
    if (!built.failure.empty()) throw DocumentError(DocumentErrorCode::writeFailed, QString::fromStdString(built.failure));
    co_return std::move(built.bytes);
}

DocumentEnvironment DocumentEnvironment::of(const modules::ModuleServices& services) {
    DocumentEnvironment env;
    env.books = services.books;
    env.clock = services.clock;
    // Without a program the stamp stays null and the folder empty. The pointers are borrowed, so
    // their owners must live until the inputs have been read.
    if (services.program) {
        env.stamp = services.program->payeStamp;
        if (services.program->folders) env.documentsDir = services.program->folders->documents();
    }
    return env;
}

ShopDocumentInputs ShopDocuments::inputs(const DocumentEnvironment& env, QString currency, Json record, QString language,
                                         TextMap shop, bool isQuote, QString validUntil) {
    ShopDocumentInputs in;
    in.currency = std::move(currency);
    in.record = std::move(record);
    in.language = std::move(language);
    in.isQuote = isQuote;
    in.validUntil = std::move(validUntil);
    in.stamp = env.stamp ? env.stamp->current() : std::nullopt;
    if (env.books) {
        try {
            in.paymentNumbers = PaymentNumbers::entriesOf(PaymentNumbers::load(*env.books));
        } catch (const std::exception& e) {
            // Unreadable numbers print no bar; the document itself is still made.
            qCWarning(kavloStore) << "payment numbers not read:" << e.what();
        }
    }
    // The logo must be looked up before the next line moves the shop map away.
    in.logoPath = books::trustedPathIn(env.documentsDir, shop.valueOr(QStringLiteral("logo")).trimmed());
    in.shop = std::move(shop);
    in.now = (env.clock ? env.clock->now() : SystemClock().now()).toLocal();
    return in;
}

QCoro::Task<QByteArray> ShopDocuments::invoice(DocumentEnvironment env, QString currency, Json record, QString language,
                                               TextMap shop, bool isQuote, QString validUntil) {
    // Shared ownership keeps the inputs alive for as long as the worker's callable exists, and
    // copying the std::function copies a pointer rather than the whole record.
    auto in = std::make_shared<ShopDocumentInputs>(
        inputs(env, std::move(currency), std::move(record), std::move(language), std::move(shop), isQuote, std::move(validUntil)));
    co_return co_await buildOnWorker([in] { return buildShopInvoicePdf(*in); });
}

QCoro::Task<QByteArray> ShopDocuments::rollReceipt(DocumentEnvironment env, QString currency, Json sale, QString language,
                                                   int widthMm, TextMap shop) {
    // A roll receipt is built from a sale, so the quote flag is off and there is no validity date.
    auto in = std::make_shared<ShopDocumentInputs>(
        inputs(env, std::move(currency), std::move(sale), std::move(language), std::move(shop), false, {}));
    co_return co_await buildOnWorker([in, widthMm] { return buildRollReceiptPdf(*in, widthMm); });
}

QCoro::Task<QByteArray> ShopDocuments::paymentReceipt(payments::PaymentReceipt receipt) {
    // The receipt is captured by value, so the worker holds its own copy and needs no environment.
    co_return co_await buildOnWorker([receipt] { return buildPaymentReceiptPdf(receipt); });
}

QCoro::Task<QByteArray> PaymentReceiptPdf::build(payments::PaymentReceipt receipt) {
    co_return co_await ShopDocuments::paymentReceipt(std::move(receipt));
}

}  // namespace kavlo::documents
