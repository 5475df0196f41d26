/*
 * Picks the layout for an institution document, gathers what it prints and has the PDF built.
 * institutionPdfBuilder hands out a function that runs builtOrThrown, which awaits buildPdfFor and
 * turns its failed Result back into an exception. buildPdfFor first awaits the commercial facts,
 * then inputs() resolves the rest into one object, and the worker draws from that object alone.
 * The layout is worked out while the document is still whole, before it is moved into the inputs.
 */
#include "documents/core/institution_documents.h"

#include "books/books.h"
#include "books/map_repository.h"
#include "books/storage_keys.h"
#include "institution/core/inst_documents.h"
#include "models/paye_stamp.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace kavlo::documents {

InstitutionLayout institutionLayoutFor(const institution::InstDocument& document) {
    const bool allProducts = std::all_of(document.lines.begin(), document.lines.end(),
                                         [](const institution::InstDocLine& line) { return line.isProduct(); });
    // all_of is true for an empty list, so without the test for lines an empty invoice would
    // become a commercial one.
    return document.isInvoice() && !document.lines.empty() && allProducts ? InstitutionLayout::commercial
                                                                          : InstitutionLayout::document;
}

InstitutionDocumentInputs InstitutionDocuments::inputs(const DocumentEnvironment& env, institution::InstDocument document,
                                                       TextMap profile, QString userName, QString currency, QString language,
                                                       institution::CommercialFacts facts) {
    // Held as a local because `clock` may refer to it until the function returns.
    const SystemClock systemClock;
    const Clock& clock = env.clock ? *env.clock : systemClock;
    InstitutionDocumentInputs in;
    in.currency = std::move(currency);
    in.language = std::move(language);
    in.stamp = env.stamp ? env.stamp->current() : std::nullopt;
    // A missing key reads as empty text. The three pictures have to be resolved before `profile`
    // is moved into orgInfo below.
    in.logoPath = books::trustedPathIn(env.documentsDir, profile.valueOr(QStringLiteral("logo")).trimmed());
    in.stampPath = books::trustedPathIn(env.documentsDir, profile.valueOr(QStringLiteral("stamp")).trimmed());
    in.signaturePath = books::trustedPathIn(env.documentsDir, profile.valueOr(QStringLiteral("signature")).trimmed());
    in.now = clock.now().toLocal();
    if (env.books) {
        try {
            in.paymentNumbers = PaymentNumbers::entriesOf(PaymentNumbers::load(*env.books, true));
        } catch (const std::exception& e) {
            // Unreadable numbers print no bar; the document itself is still made.
            qCWarning(kavloStore) << "institution payment numbers not read:" << e.what();
        }
    }
    // The other layout keeps these three at their defaults, even if the caller passed facts. The
    // document is still needed for this test, so it is moved only afterwards.
    if (institutionLayoutFor(document) == InstitutionLayout::commercial) {
        in.servedBy = std::move(userName);
        in.productCodes = std::move(facts.productCodes);
        in.oldCredit = facts.oldCredit;
    }
    in.document = std::move(document);
    in.orgInfo = std::move(profile);
    return in;
}

QCoro::Task<Result<QByteArray, DocumentError>> InstitutionDocuments::buildPdfFor(DocumentEnvironment env,
                                                                                institution::InstDocument document, TextMap profile,
                                                                                QString userName, QString currency, QString language) {
    // Decided once and used twice, so the facts gathered and the page drawn belong to the same
    // layout.
    const InstitutionLayout layout = institutionLayoutFor(document);
    // Shared with the worker's lambda, which keeps its own reference for as long as it draws.
    std::shared_ptr<InstitutionDocumentInputs> in;
    try {
        // The old credit and the product codes go through every stored document and product: on
        // workers, in the write lane.
        institution::CommercialFacts facts;
        // `document` is a parameter of this coroutine and lives in its frame, so the reference
        // stays valid across the await. The institution layout skips this walk through the store.
        if (env.books && layout == InstitutionLayout::commercial) facts = co_await institution::commercialFacts(*env.books, document);
        in = std::make_shared<InstitutionDocumentInputs>(inputs(env, std::move(document), std::move(profile), std::move(userName),
                                                                std::move(currency), std::move(language), std::move(facts)));
    } catch (const DocumentError& e) {
        co_return fail(e);
    } catch (const std::exception& e) {
        qCWarning(kavloStore).noquote() << "reading an institution document's records failed:" << e.what();
        co_return fail(DocumentError(DocumentErrorCode::readFailed, QString::fromUtf8(e.what())));
    }
    // A second try block separates the causes: an unexpected exception while gathering is a
    // readFailed, one while drawing is a writeFailed.
    try {
        QByteArray bytes = co_await buildOnWorker([in, layout] {
            return layout == InstitutionLayout::commercial ? buildCommercialInvoicePdf(*in) : buildInstitutionDocumentPdf(*in);
        });
        co_return bytes;
    } catch (const DocumentError& e) {
        // Keeps the code the layout threw, such as a serial that cannot be a barcode, instead of
        // folding it into writeFailed.
        co_return fail(e);
    } catch (const std::exception& e) {
        co_return fail(DocumentError(DocumentErrorCode::writeFailed, QString::fromUtf8(e.what())));
    }
}

namespace {

QCoro::Task<QByteArray> builtOrThrown(DocumentEnvironment env, institution::InstDocument document, TextMap profile, QString userName,
                                      QString currency, QString language) {
    Result<QByteArray, DocumentError> made = co_await InstitutionDocuments::buildPdfFor(
        std::move(env), std::move(document), std::move(profile), std::move(userName), std::move(currency), std::move(language));
    if (!made) throw made.error();
    co_return std::move(*made);
}

}  // namespace

// The function may be called many times, so it copies its captured values into each build and
// consumes only the document and the profile it is given. The coroutine is the separate
// builtOrThrown, whose frame owns those copies: the returned function may be destroyed while a
// build is still running.
institution::DocumentPdfBuilder institutionPdfBuilder(DocumentEnvironment env, QString userName, QString currency, QString language) {
    return [env = std::move(env), userName = std::move(userName), currency = std::move(currency),
            language = std::move(language)](institution::InstDocument document, TextMap profile) {
        return builtOrThrown(env, std::move(document), std::move(profile), userName, currency, language);
    };
}

}  // namespace kavlo::documents
