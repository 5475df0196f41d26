#pragma once
// The institution's quotes and invoices as A4 PDF bytes, in two layouts: the institution document
// (every quote, and invoices with a service line or no lines) and the commercial invoice (an
// invoice whose lines are all product lines: the serial's Code 128, the product codes, the person
// serving and the client's account with its old credit). Their labels are the text table's
// "ipdf_*" keys: French for "fr", English for "en", Arabic for any other code; the page runs right
// to left only for "ar".
//
// The builders read only their inputs (the caller resolves the stamp, the institution's payment
// numbers, the image paths that lie inside the documents folder, the old credit and the product
// codes first), write nothing and may run on a worker. A serial Code 128 cannot hold fails the
// commercial invoice with DocumentError(barcodeFailed); an image that cannot be read is left out.

#include "documents/core/payment_numbers.h"
#include "institution/core/inst_records.h"
#include "models/paye_stamp.h"
#include "storage/record_list.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace kavlo::documents {

inline constexpr double kInstitutionMargin = 30;  // the institution document's margins
inline constexpr double kCommercialMargin = 28;   // the commercial invoice's

struct InstitutionDocumentInputs {
    QString currency;
    institution::InstDocument document;
    QString language;
    TextMap orgInfo;  // the organisation profile; every value is read trimmed
    // Resolved by the caller:
    std::optional<PayeStampMode> stamp;  // none: no stamp
    std::vector<PaymentNumberEntry> paymentNumbers;
    QString logoPath;       // each an image inside the documents folder, else empty
    QString stampPath;
    QString signaturePath;
    QDateTime now;          // the date the commercial invoice prints when the issue date does not parse
    // The commercial invoice only:
    QString servedBy;                         // the signed-in staff member; empty for the owner
    std::map<QString, QString> productCodes;  // product id -> its code, for the products that have one
    double oldCredit = 0;                     // what the client owes on its other invoices
};

// The institution document: header with the organisation's details, title with serial and dates,
// client box, lines, totals with the tax, the amount in words, the payment schedule, the paid
// stamp, the signature row, notes, the legal note and the payment numbers, over as many pages as
// the lines need.
QByteArray buildInstitutionDocumentPdf(const InstitutionDocumentInputs& in);

// The commercial invoice: header, city and date beside the serial's barcode, the "Facture N° "
// banner, the customer, the lines with their product codes, the count of articles, the account box
// (old credit, new total, paid, remaining), the paid stamp, the amount in words and the payment
// numbers.
QByteArray buildCommercialInvoicePdf(const InstitutionDocumentInputs& in);

// What the commercial invoice counts as paid: the payments received when the invoice has payments,
// else its total when it is paid in full ("full"), else 0.
double commercialPaid(const institution::InstDocument& document);

// The paid stamp is printed when at most 0.004 remains and something was paid.
bool showsPaidStamp(double remaining, double paid);

}  // namespace kavlo::documents
