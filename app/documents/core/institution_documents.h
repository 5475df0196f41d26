#pragma once
// The institution's quotes and invoices as the screens ask for them: one call chooses the layout
// that fits the document and gathers what it needs. An invoice with at least one line, every line
// a product line, is printed as the commercial invoice (with the product codes of the active
// products and the client's old credit, the document itself left out); every other document as the
// institution document. The stamp of the moment, the institution's payment numbers, the profile's
// images that lie inside the documents folder and the time are read on the calling thread; the
// commercial invoice's old credit and product codes, which go through every stored document and
// product, are gathered on workers in the institution's write lane (institution::commercialFacts);
// the page is drawn on a worker, so the window never waits on a build.
//
// Every failure is answered, never thrown or swallowed: the DocumentError says what failed and
// DocumentActions::errorText words it in the user's language.

#include "documents/core/document_error.h"
#include "documents/core/institution_pdf.h"
#include "documents/core/shop_documents.h"
#include "institution/core/inst_document_actions.h"
#include "utils/result.h"

#include <QCoro/QCoroTask>

namespace kavlo::documents {

enum class InstitutionLayout { document, commercial };

// The commercial invoice for an invoice with at least one line, all of kind "product"; the
// institution document for everything else.
InstitutionLayout institutionLayoutFor(const institution::InstDocument& document);

class InstitutionDocuments {
public:
    // The PDF of the document in the layout that fits it. `userName` is the signed-in staff
    // member's name (empty for the owner), printed as the person serving on a commercial invoice.
    static QCoro::Task<Result<QByteArray, DocumentError>> buildPdfFor(DocumentEnvironment env, institution::InstDocument document,
                                                                      TextMap profile, QString userName, QString currency,
                                                                      QString language);

    // What the layout is given, resolved now (for tests and the benchmark), with the commercial
    // invoice's product codes and old credit as buildPdfFor gathered them (`facts`, taken only by
    // the commercial layout).
    static InstitutionDocumentInputs inputs(const DocumentEnvironment& env, institution::InstDocument document, TextMap profile,
                                            QString userName, QString currency, QString language,
                                            institution::CommercialFacts facts = {});
};

// The builder the institution's document page and editor make their PDFs with: buildPdfFor, its
// failure thrown as the DocumentError the screens word in the user's language.
institution::DocumentPdfBuilder institutionPdfBuilder(DocumentEnvironment env, QString userName, QString currency, QString language);

}  // namespace kavlo::documents
