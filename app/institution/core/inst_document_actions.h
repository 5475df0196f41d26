#pragma once
// What the document page does beyond the store's writes: its actions as edits of the stored copy
// (each resting on what the page shows, the way the editor's save rests on what it opened), the
// PDF of a document made from its stored copy (one making at a time per document, the official
// serial given inside the store first), and the payment schedule's rules (a payment made from the
// sheet's fields, a payment marked paid or unpaid).

#include "institution/core/inst_documents.h"
#include "storage/record_list.h"
#include "utils/json_util.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace kavlo::institution {

// ---- The page's actions ---------------------------------------------------------------------------
// Each is handed the stored copy inside the write's turn and answers it with only the action's own
// change, or refuses (changedElsewhere) when the document is gone, in the trash, or no longer holds
// what the page shows of it (stillAsShown); a payment recorded, a serial given or a stamp written
// meanwhile stays.

// The stored copy itself, to trash or convert.
DocumentEdit asShownEdit(InstDocument shown);
// The stored copy in the status given (approve, reject).
DocumentEdit statusEdit(InstDocument shown, QString status);
// The stored copy for a payment stored from the page: also refused when the page shows a payment of
// that id and the stored one is no longer it (changed or removed elsewhere).
DocumentEdit paymentEdit(InstDocument shown, QString paymentId);

// ---- The PDF of a document -----------------------------------------------------------------------

// Builds the PDF bytes of a document with the organisation profile; a failure is thrown (the
// documents' builders throw a DocumentError, which the screen words).
using DocumentPdfBuilder = std::function<QCoro::Task<QByteArray>(InstDocument document, TextMap profile)>;

enum class ExportError {
    busy,              // this document's PDF is being made already: the first making goes on alone
    headerIncomplete,  // the organisation profile has no name
    gone,              // no stored document has the id, or it is in the trash
    store,             // the serial could not be given (`refusal`)
};
struct ExportRefusal {
    ExportError error = ExportError::store;
    DocRefusal refusal;
};
struct DocumentPdf {
    InstDocument document;  // the stored copy the PDF was made of, with its serial
    QByteArray pdf;
};

// The PDF of the stored document of `documentId`: refused while another making of the same
// document runs (two quick presses give one serial and one PDF); refused for a document not stored
// or in the trash; refused without the organisation's name; a document without a serial receives it
// inside the store (assignSerial re-reads the stored copy, so a serial is never given twice), then
// the stored copy is read again and built. What the builder throws reaches the caller; nothing it
// does is written.
QCoro::Task<Result<DocumentPdf, ExportRefusal>> documentPdf(DocBooks in, QString documentId, DocumentPdfBuilder build);

// The file name and the share subject of a document's PDF: "quote_" or "invoice_" and the serial;
// "Quote " or "Invoice " and the serial (the same English words in every language).
QString documentPdfName(const InstDocument& document);
QString documentPdfSubject(const InstDocument& document);

// A quantity or a tax rate as the documents write it: no decimals when whole, else one (3, 2.5).
QString documentQuantityText(double value);

// ---- The payment schedule --------------------------------------------------------------------------

// The fields of the payment sheet when Save is pressed.
struct PaymentSheetFields {
    QString label;
    QString amount;                     // as typed
    bool paid = false;
    std::optional<QDateTime> plannedDate;  // a picked day at midnight, or the stored planned date
    std::optional<QDateTime> paidDate;     // a picked day at midnight, the stored one, or when the switch went on
};
// The payment the sheet stores, or none when the amount is not a number above 0 (nothing is stored):
// the label trimmed, or `amountWord` (the word "amount" in the interface language) when blank; the
// planned date while there is one; the paid date (`now` when the sheet has none) only while paid. The
// id and the note stay as `payment` has them.
std::optional<InstPayment> paymentFromSheet(InstPayment payment, const PaymentSheetFields& fields, const QString& amountWord,
                                            const QDateTime& now);
// The amount field's first text: the amount with at least one decimal ("1500.0") when not 0, else empty.
QString paymentAmountText(double amount);
// The payment marked paid now, or unpaid again (its planned date kept either way).
InstPayment togglePaid(InstPayment payment, const QDateTime& now);

}  // namespace kavlo::institution
