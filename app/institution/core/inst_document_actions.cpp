/*
 * Builds guarded edits of a stored document, makes its PDF and applies the payment rules. The edit
 * makers capture what the page shows and return a function that checks it against the stored copy
 * handed in later; statusEdit and paymentEdit run asShownEdit's check first, then their own step.
 * documentPdf holds the document's id in a set kept on the books while it loads, checks, gives a
 * missing serial and builds, in that order. The payment functions change a payment passed by value
 * and leave storing it to the caller.
 */
#include "institution/core/inst_document_actions.h"

#include "books/books.h"
#include "books/storage_keys.h"
#include "utils/time_text.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace kavlo::institution {

namespace {

// The documents whose PDF is being made now, kept on the books (a child object), so two pages of
// the same document share it.
class ExportsRunning : public QObject {
public:
    // The books are the QObject parent and so own this object; the object name is what `of` finds
    // it by.
    explicit ExportsRunning(QObject* books) : QObject(books) { setObjectName(QStringLiteral("instDocumentExports")); }
    static ExportsRunning& of(books::Books& books) {
        // The class declares no Q_OBJECT, so the search is by name on plain QObject. The cast
        // holds only while no other direct child of the books carries that name.
        if (auto* found = books.findChild<QObject*>(QStringLiteral("instDocumentExports"), Qt::FindDirectChildrenOnly))
            return *static_cast<ExportsRunning*>(found);
        return *new ExportsRunning(&books);
    }
    QSet<QString> ids;
};

// Holds a document's place among the exports running until the making ends.
class ExportHold {
public:
    // running_ is declared before id_, and the body inserts id_ because the parameter has been
    // moved from by then.
    ExportHold(ExportsRunning& running, QString id) : running_(&running), id_(std::move(id)) { running_->ids.insert(id_); }
    // A copy would free the document's place when destroyed, while the first making was still
    // running.
    ExportHold(const ExportHold&) = delete;
    ExportHold& operator=(const ExportHold&) = delete;
    ~ExportHold() {
        // The pointer is null when the books were destroyed during the making; there is no set
        // left to clear then.
        if (running_) running_->ids.remove(id_);
    }

private:
    QPointer<ExportsRunning> running_;
    QString id_;
};

}  // namespace

DocumentEdit asShownEdit(InstDocument shown) {
    return [shown = std::move(shown)](const std::optional<InstDocument>& stored) -> Result<InstDocument, DocRefusal> {
        // The dereference below relies on this check refusing an absent document.
        if (!stillAsShown(shown, stored)) return fail(DocRefusal{DocError::changedElsewhere, {}});
        return *stored;
    };
}

DocumentEdit statusEdit(InstDocument shown, QString status) {
    return [check = asShownEdit(std::move(shown)), status = std::move(status)](const std::optional<InstDocument>& stored) {
        Result<InstDocument, DocRefusal> out = check(stored);
        if (out) out->status = status;
        return out;
    };
}

DocumentEdit paymentEdit(InstDocument shown, QString paymentId) {
    // Taken out before `shown` is moved into the check. It stays empty for a payment the page does
    // not show yet, and then only the document itself is checked.
    std::optional<Json> shownPayment;
    for (const InstPayment& p : shown.payments)
        if (p.id == paymentId) shownPayment = p.toMap();
    return [check = asShownEdit(std::move(shown)), shownPayment = std::move(shownPayment),
            paymentId = std::move(paymentId)](const std::optional<InstDocument>& stored) -> Result<InstDocument, DocRefusal> {
        Result<InstDocument, DocRefusal> out = check(stored);
        if (!out || !shownPayment) return out;
        const auto same = std::find_if(out->payments.begin(), out->payments.end(), [&](const InstPayment& p) { return p.id == paymentId; });
        // The payments are compared by their whole maps, so a change in one stored field, such as
        // the paid date, is enough to refuse.
        if (same == out->payments.end() || same->toMap() != *shownPayment) return fail(DocRefusal{DocError::changedElsewhere, {}});
        return out;
    };
}

QCoro::Task<Result<DocumentPdf, ExportRefusal>> documentPdf(DocBooks in, QString documentId, DocumentPdfBuilder build) {
    ExportsRunning& running = ExportsRunning::of(in.books);
    // Nothing is awaited between this test and the hold, so a second call on the same thread
    // cannot slip in between. The hold lives in the coroutine and frees the id on each return and
    // on a throw.
    if (running.ids.contains(documentId)) co_return fail(ExportRefusal{ExportError::busy, {}});
    const ExportHold hold(running, documentId);

    co_await loadDocuments(in.books);
    std::optional<InstDocument> document = documentById(in, documentId);
    // A document moved to the trash (on another device, or another page) is not printed, and never
    // takes a serial.
    if (!document || document->isTrashed()) co_return fail(ExportRefusal{ExportError::gone, {}});
    TextMap profile;
    try {
        profile = in.books.map(books::keys::orgInfo).load();
    } catch (const std::exception&) {
        co_return fail(ExportRefusal{ExportError::store, DocRefusal{DocError::failed, {}}});
    }
    // Tested before the serial step, so a profile without a name uses up no number.
    if (profile.valueOr(QStringLiteral("name")).trimmed().isEmpty()) co_return fail(ExportRefusal{ExportError::headerIncomplete, {}});

    if (document->serial.trimmed().isEmpty()) {
        // Given inside the store: the stored copy's serial when another device or page gave it
        // meanwhile, else the next one, written on the stored document and the counter together.
        Result<QString, DocRefusal> serial = co_await assignSerial(in, *document);
        if (!serial) co_return fail(ExportRefusal{ExportError::store, serial.error()});
        // The copy in hand was read before the serial was written and other writes may have run
        // during the wait, so the document is read again for printing.
        document = documentById(in, documentId);
        if (!document) co_return fail(ExportRefusal{ExportError::gone, {}});
        profile = in.books.map(books::keys::orgInfo).load();
    }
    QByteArray pdf = co_await build(*document, profile);
    co_return DocumentPdf{std::move(*document), std::move(pdf)};
}

QString documentPdfName(const InstDocument& document) {
    return (document.isQuote() ? QStringLiteral("quote_") : QStringLiteral("invoice_")) + document.serial;
}

QString documentPdfSubject(const InstDocument& document) {
    return (document.isQuote() ? QStringLiteral("Quote ") : QStringLiteral("Invoice ")) + document.serial;
}

QString documentQuantityText(double value) {
    // The tolerance absorbs rounding left by arithmetic: 2.9999999999 is written "3", while 2.04
    // is written "2.0".
    const bool whole = std::abs(value - std::round(value)) < 1e-9;
    return QString::number(value, 'f', whole ? 0 : 1);
}

std::optional<InstPayment> paymentFromSheet(InstPayment payment, const PaymentSheetFields& fields, const QString& amountWord,
                                            const QDateTime& now) {
    bool ok = false;
    const double amount = fields.amount.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(amount) || !(amount > 0)) return std::nullopt;
    const QString label = fields.label.trimmed();
    payment.label = label.isEmpty() ? amountWord : label;
    payment.amount = amount;
    // Set in both cases, so a planned date cleared in the sheet is cleared in the payment too.
    payment.dueDate = fields.plannedDate ? std::optional<QString>(timetext::localIso(*fields.plannedDate)) : std::nullopt;
    // The switch decides: a paid date still held by the sheet is dropped when `paid` is off.
    if (!fields.paid) payment.paidDate.reset();
    else payment.paidDate = timetext::localIso(fields.paidDate ? *fields.paidDate : now);
    return payment;
}

QString paymentAmountText(double amount) {
    if (amount == 0) return {};
    QString text = QString::number(amount, 'g', 15);
    // 1500 becomes "1500.0" and 1234.56 stays as it is. From 1e15 on the text has an exponent,
    // where an added ".0" would spoil the number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

InstPayment togglePaid(InstPayment payment, const QDateTime& now) {
    // Marking unpaid forgets the earlier paid date, so marking paid again records the new `now`.
    if (payment.isPaid()) payment.paidDate.reset();
    else payment.paidDate = timetext::localIso(now);
    return payment;
}

}  // namespace kavlo::institution
