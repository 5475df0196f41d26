/*
 * Shows one quote or invoice as a page of cards (header, totals, lines, payments, actions) and
 * runs the edits, payments, conversion, trashing and PDF export started from it. The constructor
 * puts up a spinner and starts reload(), which reads the books, finds the document by its id and
 * has rebuild() lay the page out anew from document_. The card builders read document_ without
 * checking it, so it must hold a value before they run. A write goes to the books first; a refusal
 * passes through refused(), which says why and reloads, so the page returns to what is stored. The
 * open document's number is also kept in desktopOpenDocNo(), which is set on load and emptied when
 * the screen is destroyed.
 */
#include "institution/ui/inst_document_detail.h"

#include "documents/ui/document_actions.h"
#include "institution/core/inst_format.h"
#include "institution/ui/inst_documents_list.h"
#include "institution/ui/inst_payment_schedule.h"
#include "institution/ui/inst_widgets.h"
#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "screens/desktop/desktop_blocks.h"
#include "state/desktop_selection.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_spinner.h"
#include "ui/kavlo_text.h"
#include "utils/bidi.h"
#include "utils/log.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kavlo::institution {

using L = KavloLocalizations;

namespace {

QWidget* card(QWidget* inner) {
    auto* c = new KavloCard(inner);
    c->setInset(16);
    return c;
}

// One key/value row of the header card: the label and ": " in grey, the value in bold.
QWidget* keyValue(const QString& label, const QString& value, kavlo::Token valueColour = kavlo::Token::ink) {
    auto* box = new QWidget;
    auto* key = kavlo::label(label + QStringLiteral(": "), 12.5, 500, kavlo::color(kavlo::Token::muted));
    auto* shown = kavlo::label(ltrIsolate(value), 12.5, 700, kavlo::color(valueColour));
    using namespace kavlo::layout;
    // No spacing between the two labels: the gap is the space already in the ": " after the key.
    Row{key, shown, Stretch{}}.spacing(0).attach(box);
    return box;
}

// A totals row: the label at the start, the amount at the end.
QWidget* amountRow(const QString& label, const QString& amount, bool bold, kavlo::Token colour = kavlo::Token::ink) {
    auto* box = new QWidget;
    auto* l = kavlo::label(label, bold ? 14 : 12.5, bold ? 800 : 500, kavlo::color(bold ? kavlo::Token::ink : kavlo::Token::muted));
    auto* a = kavlo::label(ltrIsolate(amount), bold ? 15 : 13, bold ? 900 : 700, kavlo::color(colour));
    using namespace kavlo::layout;
    Row{l, Stretch{}, a}.attach(box);
    return box;
}

// How much of an invoice is collected: a rounded bar 8 high, the collected share in the success
// colour on the card's hairline, filled from the reading's start (the right in Arabic).
class CollectedBar final : public QWidget {
public:
    // The share is held within 0 to 1, so an invoice paid beyond its total (1.2, say) fills the
    // bar exactly and a negative share draws as empty.
    explicit CollectedBar(double share) : share_(std::clamp(share, 0.0, 1.0)) {
        setObjectName(QStringLiteral("instDetailProgress"));
        setFixedHeight(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The clamped share, which may differ from the one passed in.
    double share() const { return share_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track(rect());
        const double radius = track.height() / 2;
        p.setBrush(kavlo::color(kavlo::Token::hairline));
        p.drawRoundedRect(track, radius, radius);
        // Nothing collected shows the bare track. Without this return the minimum width below
        // would draw a dot for a share of 0.
        if (share_ <= 0) return;
        QRectF done = track;
        // The filled part is at least as wide as the bar is high, so its rounded ends keep their
        // shape. On a track 200 wide and 8 high, a share of 0.01 gives 2 and is raised to 8, while
        // 0.5 gives 100.
        done.setWidth(std::max(track.height(), track.width() * share_));
        // The painter's coordinates are not mirrored with the layout direction, so the filled part
        // is moved to the right edge by hand; its width stays the same.
        if (layoutDirection() == Qt::RightToLeft) done.moveRight(track.right());
        p.setBrush(kavlo::color(kavlo::Token::success));
        p.drawRoundedRect(done, radius, radius);
    }

private:
    double share_ = 0;
};

}  // namespace

// The first load is started here and not awaited: the constructor returns while the read may still
// be going on, and the spinner stands until reload() calls rebuild(). Without books or a clock
// reload() returns at once and the spinner stays.
InstDocumentDetail::InstDocumentDetail(InstDocumentDetailInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("instDocumentDetail"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new KavloSpinner(36, 3, kavlo::color(kavlo::Token::accent), this);
    content_ = spinner;
    column_->addStretch();
    column_->addWidget(spinner, 0, Qt::AlignHCenter);
    column_->addStretch();
    reload();
}

// The open document's number is shared outside this screen, so it must not outlive it. A detail
// pushed by convert() writes the same value, which is one reason convert() ends with a reload().
InstDocumentDetail::~InstDocumentDetail() { desktopOpenDocNo().setValue(QString()); }

// Reads the books again, looks the document up by id and redraws the whole page. It serves the
// first load as well as the end of a status change, a payment, a saved edit, a conversion and a
// refusal.
QCoro::Task<> InstDocumentDetail::reload() {
    if (!in_.books || !in_.clock) co_return;
    try {
        co_await kavlo::guarded(this, loadDocuments(*in_.books));
        document_ = documentById(books(), in_.documentId);
    } catch (const std::exception& e) {
        qCWarning(kavloUi) << "the institution's document could not be read:" << e.what();
        // After a failed read the earlier document is dropped rather than left on the page as if
        // it were current; rebuild() then shows the "none" text.
        document_.reset();
    }
    // Reached after a failed read too, since the catch does not leave the function: the spinner
    // gives way either to the document or to the "none" page.
    loading_ = false;
    desktopOpenDocNo().setValue(document_ ? document_->docNo : QString());
    rebuild();
}

// Empties the column and fills it again from document_. The scroll area is new as well, so the
// scroll position and whatever was open in the payment schedule are lost; showSerialOf() exists to
// avoid that after an export.
void InstDocumentDetail::rebuild() {
    while (QLayoutItem* item = column_->takeAt(0)) {
        // Deletion is put off to the event loop because the rebuild can be running on behalf of
        // one of these very widgets, such as the button just pressed or the schedule whose payment
        // was stored. The stretches have no widget, and takeAt() hands over the layout item, which
        // is deleted here.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // The old schedule is on its way to deletion, and the "none" page below builds no new one, so
    // the pointer must not keep the old address.
    schedule_ = nullptr;
    const QString& lang = in_.language;
    auto* back = new KavloIconButton(kavlo::Icon::back);
    back->setObjectName(QStringLiteral("instDetailBack"));
    back->setMirroredInRtl(true);
    connect(back, &KavloIconButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->pop();
    });
    // With no document the page is just the back button and a line of text. It must return here,
    // as everything below dereferences document_.
    if (!document_) {
        auto* none = kavlo::label(L::t(lang, "none"), kavlo::kSecondary);
        none->setObjectName(QStringLiteral("instDetailNone"));
        column_->addWidget(back, 0, Qt::AlignLeading);
        column_->addStretch();
        column_->addWidget(none, 0, Qt::AlignHCenter);
        column_->addStretch();
        return;
    }
    const InstDocument& d = *document_;
    auto* title = kavlo::label(L::t(lang, d.isQuote() ? "quote" : "invoice"), kavlo::kDialogTitle);
    title->setObjectName(QStringLiteral("instDetailTitle"));

    auto* cards = new QWidget;
    auto* stack = new QVBoxLayout(cards);
    stack->setContentsMargins(kavlo::layout::gap::lg, 0, kavlo::layout::gap::lg, kavlo::layout::gap::lg);
    stack->setSpacing(kavlo::layout::gap::md);
    // The header card and its container are remembered so that showSerialOf() can later swap this
    // one card.
    header_ = headerCard();
    cards_ = cards;
    stack->addWidget(header_);
    stack->addWidget(totalsCard());
    stack->addWidget(linesCard());
    InstPaymentScheduleInputs payments;
    payments.payments = d.payments;
    payments.language = lang;
    payments.currency = in_.currency;
    payments.clock = in_.clock;
    // The schedule is given a copy of the payments and stores through this hook. A stored payment
    // ends in reload(), which replaces this schedule by a new one while its store task is still
    // finishing; the deferred deletion in rebuild() is what lets that task end first.
    payments.store = [this](InstPayment payment) { return storePayment(std::move(payment)); };
    schedule_ = new InstPaymentSchedule(std::move(payments));
    stack->addWidget(schedule_);
    stack->addWidget(actionsCard());
    stack->addStretch();
    QScrollArea* scroll = kavlo::scrollArea();
    scroll->setWidget(cards);
    // The cards follow the width of the viewport; the stretch at the end of the stack keeps them
    // at the top when the viewport is taller than they are.
    scroll->setWidgetResizable(true);

    // Each action starts its coroutine and does not wait for it. The lambdas hold `this` and not
    // the document, so they act on whatever document_ is when they are pressed.
    const QList<DesktopToolAction> tools{
        {QStringLiteral("edit_note"), [this] { this->edit(); }, L::t(lang, "edit"), std::nullopt},
        {QStringLiteral("delete_forever"), [this] { this->trash(); }, L::t(lang, "delete"), kavlo::color(kavlo::Token::danger)},
    };
    auto* head = new QWidget;
    {
        using namespace kavlo::layout;
        Row{back, title, Stretch{}}.margins(QMargins(gap::lg, gap::md, gap::lg, gap::sm)).attach(head);
    }
    column_->addWidget(head);
    // The stretch factor gives the body the height left over by the head row.
    column_->addWidget(desktopToolbarBody(scroll, tools), 1);
}

// Takes over the document as stored after an export and swaps the header card alone, leaving the
// other cards and the scroll position as they are. When there is no header or stack to work on,
// the whole page is rebuilt instead.
void InstDocumentDetail::showSerialOf(InstDocument stored) {
    // Set before headerCard() is called, because that reads the new serial from document_.
    document_ = std::move(stored);
    auto* stack = cards_ ? qobject_cast<QVBoxLayout*>(cards_->layout()) : nullptr;
    if (!header_ || !stack) {
        rebuild();
        return;
    }
    QWidget* fresh = headerCard();
    // replaceWidget() returns the layout item that held the old header, and the caller must delete
    // it. The old widget itself is not deleted by this, hence the deleteLater() that follows.
    delete stack->replaceWidget(header_, fresh);
    header_->deleteLater();
    header_ = fresh;
}

QWidget* InstDocumentDetail::headerCard() {
    const InstDocument& d = *document_;
    const QString& lang = in_.language;
    auto* inner = new QWidget;
    auto* rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    // A document without a client name shows the field's own label in its place, so the row is
    // never blank.
    auto* client = kavlo::label(d.clientName.isEmpty() ? L::t(lang, "client_name") : d.clientName, 16, 700, kavlo::color(kavlo::Token::ink));
    client->setObjectName(QStringLiteral("instDetailClient"));
    // A quote's badge shows its stored status, while an invoice's shows the state given by
    // paymentState().
    const QString state = d.isQuote() ? d.status : d.paymentState();
    const kavlo::Token stateToken = documentStateToken(state, d.isQuote());
    // The text key is "st_" plus the state, so "draft" looks up "st_draft". The Latin-1 bytes are
    // a temporary that lives to the end of this statement, so the pointer must not be kept in a
    // variable for later use.
    auto* badge = kavlo::label(L::t(lang, (QStringLiteral("st_") + state).toLatin1().constData()), 11.5, 700, kavlo::color(stateToken));
    badge->setObjectName(QStringLiteral("instDetailBadge"));
    auto* badgeCard = new KavloCard(badge);
    badgeCard->setFlat(true);
    badgeCard->setRadius(20);
    badgeCard->setInset(QMargins(12, 3, 12, 3));
    badgeCard->setColor(kavlo::color(stateToken, 0.12));
    badgeCard->setBorderColor(Qt::transparent);
    auto* first = new QWidget;
    {
        using namespace kavlo::layout;
        Row{client, Stretch{}, badgeCard}.attach(first);
    }
    rows->addWidget(first);
    if (!d.projectName.isEmpty()) rows->addWidget(keyValue(L::t(lang, "project_name"), d.projectName));
    // The row is left out while there is no serial. An export can give the document one, and
    // showSerialOf() then builds this card again with the row in it.
    if (!d.serial.isEmpty()) {
        QWidget* serial = keyValue(L::t(lang, "serial"), d.serial, kavlo::Token::warning);
        serial->setObjectName(QStringLiteral("instDetailSerial"));
        rows->addWidget(serial);
    }
    rows->addWidget(keyValue(L::t(lang, "issue_date"), instDate(d.issueDate)));
    // The due date can be absent or present but empty; both count as none. For a quote the same
    // field is labelled as the date it is valid until.
    if (d.dueDate && !d.dueDate->isEmpty())
        rows->addWidget(keyValue(L::t(lang, d.isQuote() ? "valid_until" : "due_date"), instDate(*d.dueDate)));
    if (!d.clientPhone.isEmpty()) rows->addWidget(keyValue(L::t(lang, "client_phone"), d.clientPhone));
    return card(inner);
}

QWidget* InstDocumentDetail::totalsCard() {
    const InstDocument& d = *document_;
    const QString& lang = in_.language;
    const QString& cur = in_.currency;
    auto* inner = new QWidget;
    auto* rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    rows->addWidget(amountRow(L::t(lang, "subtotal"), instMoney(cur, d.subtotal()), false));
    rows->addWidget(amountRow(L::t(lang, "tax_amount") + QStringLiteral(" (") + documentQuantityText(d.taxRate) + QStringLiteral("%)"),
                              instMoney(cur, d.taxAmount()), false));
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(QStringLiteral("instDetailDivider"));
    rows->addWidget(line);
    QWidget* total = amountRow(L::t(lang, "grand_total"), instMoney(cur, d.subtotal() + d.taxAmount()), true, kavlo::Token::accentText);
    total->setObjectName(QStringLiteral("instDetailTotal"));
    rows->addWidget(total);
    // A quote has nothing to collect, so the collected and remaining amounts and the bar are for
    // invoices alone.
    if (d.isInvoice()) {
        rows->addWidget(amountRow(L::t(lang, "collected"), instMoney(cur, d.paidTotal()), false, kavlo::Token::success));
        rows->addWidget(amountRow(L::t(lang, "remaining"), instMoney(cur, d.remaining()), false, kavlo::Token::warning));
        // progressPercent() is on a scale of 100 and the bar takes a share of 1: 45 becomes 0.45.
        rows->addWidget(new CollectedBar(d.progressPercent() / 100));
    }
    return card(inner);
}

QWidget* InstDocumentDetail::linesCard() {
    const InstDocument& d = *document_;
    const QString& lang = in_.language;
    const QString& cur = in_.currency;
    auto* inner = new QWidget;
    auto* rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    rows->addWidget(kavlo::label(L::t(lang, "lines"), kavlo::kStrongLabel));
    for (const InstDocLine& line : d.lines) {
        auto* icon = new kavlo::IconView(line.isProduct() ? kavlo::Icon::inventory : kavlo::Icon::engineering, 18, kavlo::color(kavlo::Token::accent));
        icon->setFixedSize(20, 20);
        QString text = line.description + QStringLiteral("  ·  ") + documentQuantityText(line.qty);
        // The space goes in together with the unit, so a line without one has no double gap before
        // the "×".
        if (!line.unit.isEmpty()) text += QLatin1Char(' ') + line.unit;
        text += QStringLiteral(" × ") + ltrIsolate(instMoney(cur, line.unitPrice));
        // As wide as the row: the text starts at the reading's start whatever its own script.
        auto* what = kavlo::label(text, kavlo::kBody, nullptr, {.align = Qt::AlignLeft | Qt::AlignVCenter});
        what->setObjectName(QStringLiteral("instDetailLine"));
        // The row's amount is worked out here as quantity times unit price, without the tax, which
        // appears in the totals card: 3 at 20 shows 60.
        auto* amount = kavlo::label(ltrIsolate(instMoney(cur, line.qty * line.unitPrice)), 13, 700, kavlo::color(kavlo::Token::ink));
        auto* row = new QWidget;
        using namespace kavlo::layout;
        Row{icon, grow(what), amount}.spacing(gap::sm).attach(row);
        rows->addWidget(row);
    }
    return card(inner);
}

// The buttons follow the kind and status of the document. A draft quote gets approve, reject,
// convert, print and share; an approved or rejected one loses the first two; a converted quote and
// an invoice keep print and share.
QWidget* InstDocumentDetail::actionsCard() {
    const InstDocument& d = *document_;
    const QString& lang = in_.language;
    QList<QWidget*> buttons;
    // Makes a button and adds it to the list; it gets its parent further down, when the grid takes
    // it. The helper captures this function's locals by reference and so is for use in here, while
    // the actions handed to it capture `this`, as they run long after the function has returned.
    auto button = [&](const char* key, const QString& icon, kavlo::Token colour, std::function<void()> run, const char* name) {
        auto* b = actionButton(icon, kavlo::color(colour), L::t(lang, key), std::move(run));
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumWidth(b->sizeHint().width());  // the whole label, never cut
        buttons << b;
    };
    // Approving and rejecting are offered while the quote is still a draft or sent. Converting has
    // a looser condition: any status but "converted" will do.
    const bool open = d.status == QLatin1String("draft") || d.status == QLatin1String("sent");
    if (d.isQuote() && open) {
        button("mark_approved", QStringLiteral("check_circle"), kavlo::Token::success, [this] { setStatus(QStringLiteral("approved")); }, "instDetailApprove");
        button("mark_rejected", QStringLiteral("close"), kavlo::Token::danger, [this] { setStatus(QStringLiteral("rejected")); }, "instDetailReject");
    }
    if (d.isQuote() && d.status != QLatin1String("converted"))
        button("convert_to_invoice", QStringLiteral("receipt_long"), kavlo::Token::accent, [this] { convert(); }, "instDetailConvert");
    // Print and share make the PDF in the same way; the word passed on decides at the end of
    // exportPdf() where it goes.
    button("print", QStringLiteral("print"), kavlo::Token::warning, [this] { exportPdf(QStringLiteral("print")); }, "instDetailPrint");
    button("share", QStringLiteral("drive_folder_upload"), kavlo::Token::warning, [this] { exportPdf(QStringLiteral("share")); }, "instDetailShare");
    auto* inner = new QWidget;
    auto* grid = new QHBoxLayout(inner);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(kavlo::layout::gap::sm);
    for (QWidget* b : buttons) grid->addWidget(b);
    grid->addStretch();
    return card(inner);
}

void InstDocumentDetail::say(const QString& text, bool failure) {
    KavloSnack snack;
    snack.text = text;
    // Without a failure the snack keeps its default fill.
    if (failure) snack.fill = QColor::fromRgba(kavlo::kSnackFailureFill);
    showAppSnack(this, snack);
}

// Says why a write was refused, then reloads. The refusal is taken by reference, which holds
// because it is read before the first wait and because the callers await this call while the
// object still exists.
QCoro::Task<> InstDocumentDetail::refused(const DocRefusal& refusal) {
    const QString& lang = in_.language;
    switch (refusal.error) {
    case DocError::changedElsewhere:
        say(L::t(lang, "inst_docs_changed_elsewhere"), true);
        break;
    case DocError::stockRefused:
        say(L::t(lang, "inst_expiry_blocked", {{"items", refusal.items.join(QStringLiteral(u"\u060C "))}}), true);
        break;
    case DocError::unreadableStored:
    case DocError::failed:
        say(L::t(lang, "inst_docs_write_failed"), true);
        break;
    }
    // Reloading after any refusal replaces the page the user acted on with what is stored now, so
    // the next try starts from that.
    co_await kavlo::guarded(this, reload());
}

// The status is taken by value since the coroutine goes on after the button's lambda, and the
// string it made, are gone.
QCoro::Task<> InstDocumentDetail::setStatus(QString status) {
    if (!document_) co_return;
    // The edit is built from the document on the page, and nothing in document_ is changed by
    // hand: the new status appears through reload() after a success, and a refusal reloads in
    // refused().
    const Result<InstDocument, DocRefusal> written =
        co_await kavlo::guarded(this, saveDocumentEdit(books(), document_->id, statusEdit(*document_, status), in_.actor));
    if (!written) {
        co_await kavlo::guarded(this, refused(written.error()));
        co_return;
    }
    co_await kavlo::guarded(this, reload());
}

// Makes an invoice from the quote, opens it on top of this screen and waits until it is closed
// before reading the quote again.
QCoro::Task<> InstDocumentDetail::convert() {
    if (!document_ || !document_->isQuote()) co_return;
    const Result<InstDocument, DocRefusal> invoice =
        co_await kavlo::guarded(this, convertQuoteToInvoice(books(), *document_, asShownEdit(*document_)));
    if (!invoice) {
        co_await kavlo::guarded(this, refused(invoice.error()));
        co_return;
    }
    say(L::t(in_.language, "converted_done"), false);
    if (Navigator* nav = Navigator::of(this)) {
        // The new screen gets a copy of this one's inputs (books, clock, language, outlets and so
        // on) with just the document id changed.
        InstDocumentDetailInputs next = in_;
        next.documentId = invoice->id;
        co_await kavlo::guarded(this, nav->pushForResult<bool>(new InstDocumentDetail(std::move(next))));
    }
    // Runs once the invoice's screen has closed, or straight away when there is no navigator. It
    // shows the quote's new state and puts the quote's number back as the open document.
    co_await kavlo::guarded(this, reload());
}

// Has the PDF made, shows a serial given on the way, then prints or shares it. Without a document
// or a PDF builder the press does nothing.
QCoro::Task<> InstDocumentDetail::exportPdf(QString entry) {
    if (!document_ || !in_.buildPdf) co_return;
    const QString& lang = in_.language;
    // Empty means that the making threw. A coroutine cannot co_await inside a catch block, so the
    // handler just shows the error and the reload waits for the check after it.
    std::optional<Result<DocumentPdf, ExportRefusal>> making;
    try {
        making = co_await kavlo::guarded(this, documentPdf(books(), document_->id, in_.buildPdf));
    } catch (const std::exception& e) {
        // The making failed: said in the user's language. A serial given before it shows.
        documents::DocumentActions::showError(this, lang, e);
    }
    if (!making) {
        co_await kavlo::guarded(this, reload());
        co_return;
    }
    Result<DocumentPdf, ExportRefusal>& made = *making;
    if (!made) {
        // A refusal is an answer and not an exception. A missing document is treated like one
        // changed elsewhere, and a refusal by the store is passed on as it came; both end in a
        // reload, while an incomplete header gets a dialog and leaves the page alone.
        switch (made.error().error) {
        case ExportError::busy: co_return;  // the first press's making goes on and shows its PDF
        case ExportError::headerIncomplete:
            co_await kavlo::guarded(this, showKavloConfirm(this, KavloConfirm(QString(), L::t(lang, "header_incomplete"), L::t(lang, "close"), QString())));
            co_return;
        case ExportError::gone: co_await kavlo::guarded(this, refused(DocRefusal{DocError::changedElsewhere, {}})); co_return;
        case ExportError::store: co_await kavlo::guarded(this, refused(made.error().refusal)); co_return;
        }
    }
    // Kept before the outlets are looked at, so the PDF is there even when there is nowhere to
    // send it.
    lastPdf_ = made->pdf;
    // The serial given shows (nothing else of the page changes for an export).
    if (document_->serial != made->document.serial) showSerialOf(made->document);
    // Without outlets the export ends here, with the PDF made and the serial shown.
    if (!in_.outlets) co_return;
    // A failure to print or share is caught apart from one in the making: the document and its
    // serial are already stored and shown by now, so the error is told and no reload follows.
    try {
        if (entry == QLatin1String("print")) {
            co_await kavlo::guarded(this, documents::DocumentActions::printPdf(*in_.outlets, made->pdf));
        } else {
            co_await kavlo::guarded(this, documents::DocumentActions::saveAndSharePdf(*in_.outlets, made->pdf, documentPdfName(made->document),
                                                                                       documentPdfSubject(made->document)));
        }
    } catch (const std::exception& e) {
        documents::DocumentActions::showError(this, lang, e);
    }
}

// Asks first, then moves the document to the trash and leaves the screen. A refusal keeps the
// screen open, with its message and a reload.
QCoro::Task<> InstDocumentDetail::trash() {
    if (!document_) co_return;
    const QString& lang = in_.language;
    KavloConfirm question(QString(), L::t(lang, "delete_doc_confirm"), L::t(lang, "delete"), L::t(lang, "cancel"));
    question.danger = true;
    const std::optional<bool> answer = co_await kavlo::guarded(this, showKavloConfirm(this, question));
    // A dialog closed without an answer gives no value and counts as a "no".
    if (!answer || !*answer) co_return;
    const Result<void, DocRefusal> done = co_await kavlo::guarded(this, trashDocument(books(), document_->id, in_.actor, asShownEdit(*document_)));
    if (!done) {
        co_await kavlo::guarded(this, refused(done.error()));
        co_return;
    }
    // Said before the pop, while this screen, which the snack is shown from, is still in place.
    say(L::t(lang, "moved_to_trash"), false);
    // The value true tells whoever opened the screen that the document went; the back button
    // passes no value.
    if (Navigator* nav = Navigator::of(this)) nav->pop(QVariant(true));
}

// The editor is supplied by the caller through the inputs and answers whether it saved; after a
// cancelled edit the page is left as it is, with no new read.
QCoro::Task<> InstDocumentDetail::edit() {
    if (!document_ || !in_.openEditor) co_return;
    const bool saved = co_await kavlo::guarded(this, in_.openEditor(this, *document_));
    if (saved) co_await kavlo::guarded(this, reload());
}

QCoro::Task<> InstDocumentDetail::storePayment(InstPayment payment) {
    if (!document_) co_return;
    // A copy of the id, so the save does not depend on document_, which a reload may replace
    // during the wait.
    const QString id = document_->id;
    // Built in a statement of its own because it reads payment.id and the next call moves the
    // payment away. The order in which a call's arguments are evaluated is not fixed, so inside
    // that call the id could be read after the move.
    DocumentEdit rests = paymentEdit(*document_, payment.id);
    const Result<void, DocRefusal> done = co_await kavlo::guarded(this, savePayment(books(), id, std::move(payment), std::move(rests)));
    if (!done) {
        co_await kavlo::guarded(this, refused(done.error()));
        co_return;
    }
    co_await kavlo::guarded(this, reload());
}

}  // namespace kavlo::institution
