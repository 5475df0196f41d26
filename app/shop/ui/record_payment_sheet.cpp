/*
 * Takes the details of one payment by a customer or to a supplier, and afterwards shows a
 * confirmation from which a receipt can be sent or printed. The sheet stores no payment: it checks
 * the amount and closes with a RecordedPayment as its value, or with none when cancelled. The
 * caller passes that payment on to the confirmation together with the remaining balance, which is
 * not computed here. The payment carries its list of bank accounts along, so the confirmation can
 * name the chosen box without loading them again.
 */
#include "shop/ui/record_payment_sheet.h"

#include "l10n/kavlo_localizations.h"
#include "platform/url_launcher.h"
#include "screens/desktop/desktop_blocks.h"
#include "payments/core/invoice_payments.h"
#include "shop/ui/payment_method_picker.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_dialog.h"
#include "utils/bidi.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/money.h"
#include "utils/typed_number.h"
#include "widgets/kavlo_date_picker.h"
#include "ui/kavlo_guard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <stdexcept>

namespace kavlo::shop {

namespace {

// Local time, because the day shown on the button and chosen in the picker is a local day. The
// system clock stands in when the services have none.
QDateTime nowOf(const Clock* clock) { return (clock ? clock->now() : SystemClock().now()).toLocal(); }

// An amount or a date keeps its left-to-right order inside an Arabic line.
QString shownLtr(const QString& lang, const QString& text) { return lang == QLatin1String("ar") ? ltrIsolate(text) : text; }

}  // namespace

// ---- Record-payment sheet -----------------------------------------------------------------------

std::optional<double> RecordPaymentSheet::readAmount(const QString& text) {
    const std::optional<double> v = typed::parseNumber(text, typed::kLoose);
    // Zero, negative numbers, infinities and text that is not a number all give nullopt, so a
    // caller that gets a value can rely on a finite amount above zero.
    if (!v || !std::isfinite(*v) || !(*v > 0)) return std::nullopt;
    return v;
}

RecordPaymentSheet::RecordPaymentSheet(Inputs inputs, PaymentScreensServices services, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), services_(services), date_(nowOf(services.clock)) {
    using namespace kavlo::layout;
    setObjectName(QStringLiteral("recordPaymentSheet"));
    // Refers to the member, since inputs has already been moved from at this point.
    const QString& lang = in_.lang;
    const auto t = [&lang](const char* key) { return KavloLocalizations::t(lang, key); };

    auto* title = kavlo::label(t(in_.isCustomer ? "record_payment_customer" : "record_payment_supplier"),
                               kavlo::kDialogTitle);
    title->setAlignment(Qt::AlignCenter);
    auto* party = kavlo::label(in_.partyName, kavlo::kSecondary);
    party->setAlignment(Qt::AlignCenter);
    // The name is free text; as plain text, a name containing markup is shown letter by letter and
    // not rendered.
    party->setTextFormat(Qt::PlainText);

    amount_ = new KavloField(kavloInputDecoration(t("amount") + QStringLiteral(" (") + in_.currency + u')'));
    amount_->setObjectName(QStringLiteral("paymentAmount"));
    amount_->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited fires for typing but not for text set by code, so an old error goes away at the
    // first keystroke, while the chip below has to clear it itself.
    connect(amount_->lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!amount_->errorText().isEmpty()) amount_->setErrorText({});
    });

    // No chip is offered when the balance is within the tolerance that counts as paid, or when it
    // is negative.
    if (in_.balance > payments::kPaidTolerance) {
        full_ = new KavloChoiceChip(t("full_remaining") + QStringLiteral(": ") + shownLtr(in_.lang, money::format(in_.balance, in_.currency)),
                                    kavlo::color(kavlo::Token::accent));
        full_->setObjectName(QStringLiteral("fullBalanceChip"));
        connect(full_, &KavloChoiceChip::tapped, this, [this] {
            // Writes plain digits with two decimals and no currency, so that readAmount() can read
            // it back: 1250.456 becomes "1250.46".
            amount_->setText(QString::number(in_.balance, 'f', 2));
            amount_->setErrorText({});
        });
    }

    PaymentMethodPicker::Inputs pickerInputs;
    pickerInputs.selected = box_;
    pickerInputs.banks = in_.banks;
    pickerInputs.lang = lang;
    pickerInputs.onChanged = [this](const QString& key) {
        box_ = key;
        // Passes in_.banks and not the list given to the picker at the start, because addAccount()
        // may have added to it since.
        picker_->setState(box_, in_.banks);
    };
    pickerInputs.onAddAccount = [this] { return addAccount(); };
    picker_ = new PaymentMethodPicker(std::move(pickerInputs));

    dateButton_ = new KavloButton;
    dateButton_->setObjectName(QStringLiteral("paymentDate"));
    dateButton_->setVariant(KavloButtonVariant::outline);
    dateButton_->setIcon(kavlo::Icon::calendar);
    dateButton_->setOnPressed([this] { chooseDate(); });
    showDate();

    note_ = new KavloField(kavloInputDecoration(t("payment_note_hint")));
    note_->setObjectName(QStringLiteral("paymentNote"));

    cancel_ = new KavloButton(t("cancel"));
    cancel_->setObjectName(QStringLiteral("paymentCancel"));
    cancel_->setVariant(KavloButtonVariant::outline);
    cancel_->setTone(KavloTone::neutral);
    // Closes without a value, so the caller receives no payment.
    cancel_->setOnPressed([this] { closeKavloModal(this); });
    save_ = new KavloButton(t("save"));
    save_->setObjectName(QStringLiteral("paymentSave"));
    save_->setIcon(kavlo::Icon::check);
    save_->setOnPressed([this] { save(); });

    // The picker carries its own heading.
    Column{title, party, amount_, full_, picker_, Row{dateButton_, Stretch{}}, note_,
           Row{Stretch{}, cancel_, save_}.spacing(gap::sm)}
        .spacing(gap::md)
        .margins(gap::xl)
        .attach(this);
    // The sheet is not on screen yet while its constructor runs, so the focus is set on the next
    // turn of the event loop. The QPointer covers a sheet destroyed before then.
    QTimer::singleShot(0, amount_->lineEdit(), [edit = QPointer<QLineEdit>(amount_->lineEdit())] {
        if (edit) edit->setFocus();
    });
}

// Has to be called after each change of date_, as the button does not follow it by itself. Only
// the day is shown, though date_ holds a time as well.
void RecordPaymentSheet::showDate() {
    dateButton_->setLabel(KavloLocalizations::t(in_.lang, "date") + QStringLiteral(": ") +
                          shownLtr(in_.lang, date_.date().toString(QStringLiteral("yyyy-MM-dd"))));
}

// The amount is checked first as a number and then by the caller's rule. At the first failure the
// reason appears under the field and the sheet stays open with everything that was entered.
void RecordPaymentSheet::save() {
    const std::optional<double> amount = readAmount(amount_->text());
    if (!amount) {
        amount_->setErrorText(KavloLocalizations::t(in_.lang, "enter_valid_amount"));
        return;
    }
    // The rule is optional. It returns the reason as text ready to show, and an empty text accepts
    // the amount.
    if (in_.refuse) {
        if (const QString why = in_.refuse(*amount); !why.isEmpty()) {
            amount_->setErrorText(why);
            return;
        }
    }
    // The accounts go along with the payment because in_.banks may hold one that was added in this
    // sheet, and its label is looked up there later.
    RecordedPayment payment{*amount, box_, date_, note_->text().trimmed(), in_.banks};
    // The stored type must stay the one that showRecordPaymentSheet() names in showAdaptiveSheet,
    // or the value could not be read back.
    closeKavloModal(this, QVariant::fromValue(payment));
}

QCoro::Task<> RecordPaymentSheet::chooseDate() {
    const QDateTime now = nowOf(services_.clock);
    // Days up to tomorrow can be chosen.
    auto picking = showKavloDatePicker(this, QDate(2015, 1, 1), date_.date(), now.addDays(1).date());
    const std::optional<QDate> day = co_await kavlo::guarded(this, std::move(picking));
    if (!day) co_return;
    // The clock is read again, since the picker may have been open for a while. The chosen day
    // gets the current time with the seconds cut: a day picked at 14:37:52 is stored with
    // 14:37:00.
    const QTime at = nowOf(services_.clock).time();
    date_ = QDateTime(*day, QTime(at.hour(), at.minute(), 0));
    showDate();
}

// Returns the new account to the picker and also adds it to in_.banks. The list is extended before
// the return, so that the picker's next setState() and the finished payment both include it. A
// cancelled or failed addition leaves the list alone.
QCoro::Task<std::optional<payments::BankAccount>> RecordPaymentSheet::addAccount() {
    auto asking = addBankAccountOrSay(this, services_.books, in_.lang, services_.clock);
    std::optional<payments::BankAccount> added = co_await kavlo::guarded(this, std::move(asking));
    if (!added) co_return std::nullopt;
    std::vector<payments::BankAccount> banks = in_.banks;
    banks.push_back(*added);
    in_.banks = std::move(banks);
    co_return added;
}

// Reading the accounts can throw; in a coroutine that error reaches the caller when it awaits the
// task, before any sheet has opened.
QCoro::Task<std::optional<RecordedPayment>> showRecordPaymentSheet(QWidget* context, PaymentScreensServices services,
                                                                   QString currency, bool isCustomer, QString lang,
                                                                   QString partyName, double balance,
                                                                   std::function<QString(double amount)> refuse) {
    // Filled by position, so the order must match the fields of Inputs.
    RecordPaymentSheet::Inputs inputs{currency, isCustomer, lang, partyName, balance,
                                      payments::PaymentBoxes::loadBanks(services.books), std::move(refuse)};
    const std::function<QWidget*(QWidget*)> build = [inputs, services](QWidget*) {
        return new RecordPaymentSheet(inputs, services);
    };
    co_return co_await kavlo::guarded(context, showAdaptiveSheet<RecordedPayment>(context, build));
}

// ---- Payment-done dialog ------------------------------------------------------------------------

PaymentDoneView::PaymentDoneView(Inputs inputs, PaymentScreensServices services, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), services_(services) {
    using namespace kavlo::layout;
    setObjectName(QStringLiteral("paymentDoneDialog"));
    const auto t = [this](const char* key) { return KavloLocalizations::t(in_.lang, key); };

    auto* mark = new kavlo::IconView(kavlo::Icon::checkCircle, 56, kavlo::color(kavlo::Token::success));
    auto* title = kavlo::label(t("payment_recorded"), kavlo::kDialogTitle);
    title->setAlignment(Qt::AlignCenter);
    auto* amount = kavlo::label(amountLine(), kavlo::kStrongLabel);
    amount->setObjectName(QStringLiteral("doneAmount"));
    amount->setAlignment(Qt::AlignCenter);
    auto* remaining = kavlo::label(remainingLine(), kavlo::kSecondary);
    remaining->setObjectName(QStringLiteral("doneRemaining"));
    remaining->setAlignment(Qt::AlignCenter);

    send_ = new KavloButton(t("send_receipt"));
    send_->setObjectName(QStringLiteral("sendReceipt"));
    send_->setIcon(kavlo::Icon::whatsapp);
    send_->setOnPressed([this] { sendReceipt(); });
    print_ = new KavloButton(t("print_receipt"));
    print_->setObjectName(QStringLiteral("printReceipt"));
    print_->setVariant(KavloButtonVariant::outline);
    print_->setIcon(kavlo::Icon::receipt);
    print_->setOnPressed([this] { printReceipt(); });
    close_ = new KavloButton(t("close"));
    close_->setObjectName(QStringLiteral("closeDone"));
    close_->setVariant(KavloButtonVariant::outline);
    close_->setTone(KavloTone::neutral);
    close_->setOnPressed([this] { closeKavloModal(this); });

    auto* card = new QWidget;
    Column{aligned(mark, Qt::AlignHCenter), title, amount, remaining,
           Row{Stretch{}, send_, print_, close_, Stretch{}}.spacing(gap::sm)}
        .spacing(gap::md)
        .margins(gap::xl)
        .attach(card);
    KavloDialog::Options options;
    options.body = card;
    options.maxWidth = 520;  // the three buttons side by side without cutting their labels
    dialog_ = new KavloDialog(options);
    // The view is only a shell around the dialog, which holds all the content.
    Column{dialog_}.attach(this);
}

// The size questions are passed to the inner dialog, so that the shell is laid out by the height
// its wrapped text really needs.
int PaymentDoneView::heightForWidth(int width) const { return dialog_->heightForWidth(width); }

QSize PaymentDoneView::sizeHint() const { return dialog_->sizeHint(); }

// Looks in the accounts that came with the payment, which include one added while it was being
// recorded.
QString PaymentDoneView::boxLabel() const { return payments::PaymentBoxes::label(in_.payment.method, in_.lang, in_.payment.banks); }

QString PaymentDoneView::amountLine() const {
    return money::format(in_.payment.amount, in_.currency) + QStringLiteral(" \u00B7 ") + boxLabel();
}

QString PaymentDoneView::remainingLine() const {
    return KavloLocalizations::t(in_.lang, "remaining_balance") + QStringLiteral(": ") +
           shownLtr(in_.lang, money::format(in_.remaining, in_.currency));
}

// Put together afresh from the inputs at each call and changing nothing, so the sent text and the
// printed PDF carry the same figures however often either button is pressed.
payments::PaymentReceipt PaymentDoneView::receipt() const {
    payments::PaymentReceipt r;
    r.currency = in_.currency;
    r.date = timetext::Instant::fromDateTime(in_.payment.date);
    r.isCustomer = in_.isCustomer;
    r.language = in_.lang;
    r.boxLabel = boxLabel();
    r.note = in_.payment.note;
    r.amount = in_.payment.amount;
    r.remaining = in_.remaining;
    r.partyName = in_.partyName;
    r.shopName = in_.shopName;
    return r;
}

std::optional<QUrl> PaymentDoneView::whatsAppLink(const QString& phone, const QString& text) {
    QString digits;
    for (const QChar c : phone) {
        // Only the digits 0 to 9 are kept, as the link needs a bare number: "+1 (23) 456-789"
        // becomes "123456789". QChar::isDigit() would also let through digits of other scripts.
        if (c >= u'0' && c <= u'9') digits.append(c);
    }
    // With fewer than eight digits there is no link, and sendReceipt() goes to the share sheet.
    if (digits.size() < 8) return std::nullopt;
    // The text is percent-encoded first and the link read as already encoded, so an "&" or a line
    // break in the receipt stays part of the message and does not end it.
    return QUrl::fromEncoded("https://wa.me/" + digits.toLatin1() + "?text=" + QUrl::toPercentEncoding(text));
}

// One message serves both sending and printing; the cause goes to the log only.
void PaymentDoneView::showFailure() {
    KavloSnack snack;
    snack.text = KavloLocalizations::t(in_.lang, "payment_action_failed");
    snack.fill = QColor::fromRgba(kavlo::kSnackFailureFill);
    showAppSnack(this, snack);
}

// Tries WhatsApp first and the share sheet second. A missing link, a missing launcher or a launch
// that returns false moves on to sharing, while an exception from the launcher goes straight to
// the failure message.
QCoro::Task<> PaymentDoneView::sendReceipt() {
    const QString text = payments::PartyPayments::receiptText(receipt());
    try {
        if (const std::optional<QUrl> link = whatsAppLink(in_.phone, text); link && services_.launcher) {
            UrlLauncher* launcher = services_.launcher;
            auto launching = launcher->launch(*link);
            const bool launched = co_await kavlo::guarded(this, std::move(launching));
            if (launched) co_return;
        }
        // Thrown so that a missing outlet ends in the same log line and message as a failed share.
        if (!services_.outlets) throw std::runtime_error("no share sheet");
        ReceiptOutlets* outlets = services_.outlets;
        auto sharing = outlets->shareText(text);
        co_await kavlo::guarded(this, std::move(sharing));
    } catch (const std::exception& e) {
        qCWarning(kavloUi) << "receipt not sent:" << e.what();
        showFailure();
    }
}

QCoro::Task<> PaymentDoneView::printReceipt() {
    try {
        // Both parts are checked before the PDF is built, so no work is done for a receipt that
        // could not be printed.
        if (!services_.receiptPdf || !services_.outlets) throw std::runtime_error("no printing");
        payments::ReceiptPdfBuilder* builder = services_.receiptPdf;
        ReceiptOutlets* outlets = services_.outlets;
        auto building = builder->build(receipt());
        const QByteArray pdf = co_await kavlo::guarded(this, std::move(building));
        auto printing = outlets->printPdf(pdf);
        co_await kavlo::guarded(this, std::move(printing));
    } catch (const std::exception& e) {
        qCWarning(kavloUi) << "receipt not printed:" << e.what();
        showFailure();
    }
}

// Finishes when the dialog closes, whatever was sent or printed. The dialog gives back no value
// that is used.
QCoro::Task<> showPaymentDoneDialog(QWidget* context, PaymentScreensServices services, QString currency,
                                    bool isCustomer, QString lang, QString partyName, QString phone, double remaining,
                                    RecordedPayment payment, QString shopName) {
    // Filled by position: the party name and the phone are neighbouring strings, so swapping them
    // would still compile and put the wrong one in the receipt and the link.
    PaymentDoneView::Inputs inputs{currency, isCustomer, lang, partyName, phone, remaining, std::move(payment), shopName};
    const std::function<QWidget*()> build = [inputs, services] { return new PaymentDoneView(inputs, services); };
    co_await kavlo::guarded(context, showKavloDialogValue(context, build));
}

}  // namespace kavlo::shop
