#pragma once
// One quote or invoice of the institution, read-only, with every action on it: approve or reject a
// quote, convert it into an invoice, print or share the PDF, edit (the editor), move to the trash,
// and the payment schedule (inst_payment_schedule.h). It holds no list: each action hands the store
// an edit resting on the copy the page shows (inst_document_actions.h), which re-reads the document
// in the write's turn and writes only the action's change; a document changed since in what the
// action rests on, or moved to the trash (on another device, or another page), is refused with a
// message and shown again as it is now, never overwritten; each write ends with the page reading the
// document again.
//
// The PDF is made of the stored copy, one making at a time per document, the serial given inside
// the store first (inst_document_actions.h); a failure of the making is shown in the user's language.
// The page closes with true after a move to the trash.

#include "documents/core/document_outlets.h"
#include "institution/core/inst_document_actions.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class QVBoxLayout;

namespace kavlo::books {
class Books;
}

namespace kavlo::institution {

class InstPaymentSchedule;

struct InstDocumentDetailInputs {
    books::Books* books = nullptr;
    const Clock* clock = nullptr;
    QString documentId;
    QString language;
    QString currency;
    QString actor;  // "owner" for the owner, else the staff member's name
    std::optional<documents::DocumentOutlets> outlets;  // print and share; none: the export shows nothing
    DocumentPdfBuilder buildPdf;
    // The editor on this document as a page over `from`; true when it saved.
    std::function<QCoro::Task<bool>(QWidget* from, InstDocument document)> openEditor;
};

class InstDocumentDetail : public QWidget {
    Q_OBJECT
public:
    explicit InstDocumentDetail(InstDocumentDetailInputs inputs, QWidget* parent = nullptr);
    ~InstDocumentDetail() override;

    // Reads the document again and shows it.
    QCoro::Task<> reload();

    // The actions, as their buttons run them.
    QCoro::Task<> setStatus(QString status);
    QCoro::Task<> convert();
    QCoro::Task<> exportPdf(QString entry);  // "print" or "share"
    QCoro::Task<> trash();
    QCoro::Task<> edit();
    // A payment stored (added or replaced), as the schedule's sheet and toggle do.
    QCoro::Task<> storePayment(InstPayment payment);

    bool loading() const { return loading_; }
    const std::optional<InstDocument>& document() const { return document_; }
    // The last PDF made here (for tests).
    const QByteArray& lastPdf() const { return lastPdf_; }
    InstPaymentSchedule* schedule() const { return schedule_; }

private:
    DocBooks books() const { return DocBooks{*in_.books, *in_.clock}; }
    void rebuild();
    // The stored copy an export left (its serial given) shown: only the header card, which shows
    // the serial, is built again (the whole page built again held the window 40-50 ms).
    void showSerialOf(InstDocument stored);
    QWidget* headerCard();
    QWidget* totalsCard();
    QWidget* linesCard();
    QWidget* actionsCard();
    // Says why a write was refused; a document changed elsewhere is read again.
    QCoro::Task<> refused(const DocRefusal& refusal);
    void say(const QString& text, bool failure);

    InstDocumentDetailInputs in_;
    std::optional<InstDocument> document_;
    bool loading_ = true;
    QByteArray lastPdf_;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    InstPaymentSchedule* schedule_ = nullptr;
    QPointer<QWidget> header_;
    QPointer<QWidget> cards_;
};

}  // namespace kavlo::institution
