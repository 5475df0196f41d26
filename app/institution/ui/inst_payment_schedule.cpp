/*
 * Draws a card with one row per payment, and lets the user mark a payment received or open a sheet
 * to add or change one. The card shows the payments it was built with: toggle() and edit() await
 * in_.store with the changed payment, and the rows stay as they are until a new schedule is built.
 * edit() opens InstPaymentSheet in a dialog. The sheet holds its own copy of the payment, the paid
 * switch and both dates, and result() joins them with the typed texts on Save. The saved payment
 * returns through the onSaved callback, which runs before the dialog closes.
 */
#include "institution/ui/inst_payment_schedule.h"

#include "institution/core/inst_format.h"
#include "l10n/kavlo_localizations.h"
#include "models/audit.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_list_row.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"
#include "utils/clock.h"
#include "utils/time_text.h"
#include "widgets/kavlo_date_picker.h"

#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kavlo::institution {

using L = KavloLocalizations;

namespace {

// Gives nothing for a date that is missing, empty or unreadable, so the sheet handles the three
// alike. A readable date is turned into local time, because the sheet shows and picks calendar
// days as the user counts them.
std::optional<QDateTime> dateOf(const std::optional<QString>& iso) {
    if (!iso || iso->isEmpty()) return std::nullopt;
    const std::optional<timetext::Instant> at = timetext::parseIso(*iso);
    if (!at) return std::nullopt;
    return at->toLocal();
}

// The round mark at the start of a payment's row: a check in the success colour when the payment is
// received, an empty ring otherwise; a click or Space turns it. The kit's icon buttons draw every
// icon in the neutral ink, which made a received payment look open.
class PaidMark final : public KavloPressable {
public:
    PaidMark(bool paid, std::function<void()> onPressed) : paid_(paid) {
        setObjectName(QStringLiteral("instPaymentMark"));
        setAttribute(Qt::WA_Hover);
        // Strong focus lets Tab reach the mark as well as a click; without it the keyboard could
        // not turn a payment.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(32, 32);
        setOnPressed(std::move(onPressed));
    }
    bool paid() const { return paid_; }
    QColor markColour() const { return kavlo::color(paid_ ? kavlo::Token::success : kavlo::Token::muted); }

protected:
    // The flag is ignored, since paintEvent reads the hover, press and focus state itself and a
    // repaint is enough.
    void refresh(bool) override { update(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        // The disc behind the icon is 28 px wide, the 32 px box less 2 px on each side, so it
        // stays visible around the 20 px icon.
        if (hovered_ || pressed_ || focused_) {
            p.setPen(Qt::NoPen);
            p.setBrush(kavlo::color(paid_ ? kavlo::Token::success : kavlo::Token::muted, pressed_ ? 0.2 : 0.12));
            p.drawEllipse(box.adjusted(2, 2, -2, -2));
        }
        QRectF icon(0, 0, 20, 20);
        icon.moveCenter(box.center());
        kavlo::paintIcon(p, icon, paid_ ? kavlo::Icon::checkCircle : kavlo::Icon::radio, markColour());
    }

private:
    bool paid_ = false;
};

}  // namespace

InstPaymentSchedule::InstPaymentSchedule(InstPaymentScheduleInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("instPaymentSchedule"));
    const QString& lang = in_.language;
    auto* title = kavlo::label(L::t(lang, "payment_schedule"), kavlo::kStrongLabel);
    // QCoro starts the coroutine at the call and lets it run on after the returned task is
    // dropped, so the button keeps nothing.
    auto* add = new KavloButton(L::t(lang, "add_payment"), [this] { edit(std::nullopt); });
    add->setObjectName(QStringLiteral("instPaymentAdd"));
    add->setVariant(KavloButtonVariant::soft);
    add->setIcon(kavlo::Icon::add);

    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    if (in_.payments.empty()) {
        auto* none = kavlo::label(L::t(lang, "no_payments"), kavlo::kCaption);
        none->setObjectName(QStringLiteral("instPaymentsNone"));
        rows->addWidget(none);
    }
    // Each row remembers its payment by position, not by id, so in_.payments must keep its order
    // and length while these rows exist.
    for (std::size_t i = 0; i < in_.payments.size(); ++i) rows->addWidget(row(in_.payments[i], int(i)));

    auto* inner = new QWidget;
    using namespace kavlo::layout;
    Column{Row{title, Stretch{}, add}, body}.spacing(gap::sm).attach(inner);
    auto* card = new KavloCard(inner);
    card->setInset(16);
    Column{card}.attach(this);
}

QWidget* InstPaymentSchedule::row(const InstPayment& payment, int index) {
    const QString& lang = in_.language;
    const bool paid = payment.isPaid();
    auto* mark = new PaidMark(paid, [this, index] { toggle(index); });
    mark->setToolTip(L::t(lang, paid ? "paid" : "unpaid"));

    QString under;
    // A received payment shows its paid date even when it also has a planned one. The date is read
    // without a check, so this relies on isPaid() being true only when paidDate is set.
    if (paid) under = L::t(lang, "paid_on") + QStringLiteral(": ") + instDate(*payment.paidDate);
    else if (!payment.dueDate || payment.dueDate->isEmpty()) under = L::t(lang, "unpaid");
    else under = L::t(lang, "planned_date") + QStringLiteral(": ") + instDate(*payment.dueDate);
    // The column is as wide as the row: each text starts at the reading's start, also a label typed
    // in another script than the page's (a French label on an Arabic page).
    const kavlo::LabelOptions start{.align = Qt::AlignLeft | Qt::AlignVCenter};
    auto* label = kavlo::label(payment.label, 12.5, 700, kavlo::color(kavlo::Token::ink), nullptr, start);
    label->setObjectName(QStringLiteral("instPaymentLabel"));
    auto* sub = kavlo::label(under, 10.5, 500, kavlo::color(kavlo::Token::muted), nullptr, start);
    sub->setObjectName(QStringLiteral("instPaymentUnder"));
    // Isolated as left-to-right text, so the digits and the currency keep their order on a
    // right-to-left page.
    auto* amount = kavlo::label(ltrIsolate(instMoney(in_.currency, payment.amount)), 12.5, 700,
                                kavlo::color(paid ? kavlo::Token::success : kavlo::Token::ink));
    auto* more = new KavloIconButton(kavlo::icon(kavlo::Icon::moreHoriz, kavlo::color(kavlo::Token::muted)));
    more->setObjectName(QStringLiteral("instPaymentEdit"));
    more->setTooltip(L::t(lang, "edit_payment"));
    more->setOnPressed([this, index] { edit(index); });

    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("instPaymentRow"));
    using namespace kavlo::layout;
    Row{mark, grow(Column{label, sub}.spacing(0)), amount, more}.spacing(gap::sm).attach(box);
    return box;
}

// Hands the turned payment to the store and leaves in_.payments as it was, so the row's mark does
// not change here. An index outside the list, or inputs without a store or clock, end it without a
// word.
QCoro::Task<> InstPaymentSchedule::toggle(int index) {
    if (index < 0 || std::size_t(index) >= in_.payments.size() || !in_.store || !in_.clock) co_return;
    co_await kavlo::guarded(this, in_.store(togglePaid(in_.payments[std::size_t(index)], in_.clock->nowLocal())));
}

// Waits for the dialog first and stores afterwards, so the sheet itself never touches the store.
QCoro::Task<> InstPaymentSchedule::edit(std::optional<int> index) {
    if (!in_.store || !in_.clock) co_return;
    std::optional<InstPayment> given;
    // An index outside the list leaves this empty and the sheet opens as for a new payment: with
    // three payments, index 3 adds a fourth.
    if (index && *index >= 0 && std::size_t(*index) < in_.payments.size()) given = in_.payments[std::size_t(*index)];
    // Shared between this coroutine and the sheet's callback, because the sheet is gone by the
    // time the answer is read. It stays empty on cancel.
    auto chosen = std::make_shared<std::optional<InstPayment>>();
    const QString lang = in_.language;
    const QString currency = in_.currency;
    const Clock* clock = in_.clock;
    co_await kavlo::guarded(this, showKavloDialogValue(this, [given, lang, currency, clock, chosen]() -> QWidget* {
        // The sheet keeps the clock by reference, so the clock must outlive the dialog.
        auto* sheet = new InstPaymentSheet(given, lang, currency, *clock);
        sheet->onSaved([chosen](InstPayment payment) { *chosen = std::move(payment); });
        return sheet;
    }));
    if (*chosen) co_await kavlo::guarded(this, in_.store(**chosen));
}

// ---- The sheet ---------------------------------------------------------------------------------------

InstPaymentSheet::InstPaymentSheet(std::optional<InstPayment> payment, QString language, QString currency, const Clock& clock,
                                   QWidget* parent)
    : QWidget(parent), language_(std::move(language)), clock_(clock) {
    setObjectName(QStringLiteral("instPaymentSheet"));
    const bool adding = !payment;
    if (payment) payment_ = *payment;
    else payment_.id = Audit::newId(&clock_);
    paid_ = payment_.isPaid();
    planned_ = dateOf(payment_.dueDate);
    paidAt_ = dateOf(payment_.paidDate);
    auto t = [this](const char* key) { return L::t(language_, key); };

    auto* title = kavlo::label(t(adding ? "add_payment" : "edit_payment"), kavlo::kDialogTitle);
    label_ = new KavloField(kavloInputDecoration(t("payment_label"), kavlo::icon(kavlo::Icon::editNote)));
    label_->setObjectName(QStringLiteral("instPaymentLabel"));
    label_->setText(payment_.label);
    auto* chips = new QWidget;
    QList<QWidget*> chipWidgets;
    // A tap replaces the whole label, also one typed by hand. The layout below takes exactly three
    // chips by position, so a fourth key here would need a fourth place there.
    for (const char* key : {"advance", "milestone", "final_payment"}) {
        auto* chip = new KavloChoiceChip(t(key), kavlo::color(kavlo::Token::accent));
        chip->setCompact(true);
        chip->setObjectName(QStringLiteral("instPaymentChip"));
        const QString text = t(key);
        connect(chip, &KavloChoiceChip::tapped, this, [this, text] { label_->setText(text); });
        chipWidgets << chip;
    }
    {
        using namespace kavlo::layout;
        Row{chipWidgets.value(0), chipWidgets.value(1), chipWidgets.value(2), Stretch{}}.spacing(gap::sm).attach(chips);
    }
    amount_ = new KavloField(kavloInputDecoration(t("amount") + QStringLiteral(" (") + currency + QLatin1Char(')'),
                                                  kavlo::icon(kavlo::Icon::wallet)));
    amount_->setObjectName(QStringLiteral("instPaymentAmount"));
    amount_->setText(paymentAmountText(payment_.amount));
    // This only limits the characters: an empty text or "1.2.3" still passes, so whether the
    // amount is a number above 0 is decided in result().
    amount_->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), amount_));
    amount_->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    selectAllOnFocus(amount_->lineEdit());
    // textEdited fires for the user's typing and not for setText, so the error goes away once the
    // amount is being corrected.
    connect(amount_->lineEdit(), &QLineEdit::textEdited, this, [this] { amount_->setErrorText(QString()); });

    paidChip_ = new KavloChoiceChip(t(paid_ ? "paid" : "unpaid"), kavlo::color(kavlo::Token::success));
    paidChip_->setObjectName(QStringLiteral("instPaymentPaid"));
    paidChip_->setChosen(paid_);
    connect(paidChip_, &KavloChoiceChip::tapped, this, [this] { setPaid(!paid_); });

    dateTile_ = kavlo::label(QString(), kavlo::kBody);
    dateTile_->setObjectName(QStringLiteral("instPaymentDate"));
    auto* dateButton = new KavloButton(QString(), [this] { chooseDate(); });
    dateButton->setIcon(kavlo::Icon::calendar);
    dateButton->setVariant(KavloButtonVariant::outline);
    dateButton->setObjectName(QStringLiteral("instPaymentPickDate"));
    // Needs dateTile_ created and paid_, planned_ and paidAt_ set, as it writes the tile from
    // them.
    refreshDateTile();

    auto* cancel = new KavloButton(t("cancel"), [this] { closeKavloModal(this); });
    cancel->setVariant(KavloButtonVariant::outline);
    // The button variable has the method's name, so the call needs this-> to reach the method.
    auto* save = new KavloButton(t("save"), [this] { this->save(); });
    save->setObjectName(QStringLiteral("instPaymentSave"));
    save->setIcon(kavlo::Icon::check);

    using namespace kavlo::layout;
    Column{title, chips, label_, amount_, Row{paidChip_, Stretch{}}, Row{grow(dateTile_), dateButton},
           Row{grow(cancel), grow(save)}}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(this);
}

// Changes only the sheet; the payment is stored on Save. The date tile follows the switch, from
// the planned date to the paid date and back, and neither date is lost by switching.
void InstPaymentSheet::setPaid(bool paid) {
    paid_ = paid;
    // Turned on without a paid date: received now; turned off, the date stays for a turn back on.
    if (paid_ && !paidAt_) paidAt_ = clock_.nowLocal();
    paidChip_->setChosen(paid_);
    refreshDateTile();
}

QCoro::Task<> InstPaymentSheet::chooseDate() {
    // Opens on the date the tile shows, or on today when there is none yet.
    const QDate initial = (paid_ ? paidAt_ : planned_).value_or(clock_.nowLocal()).date();
    const std::optional<QDate> picked = co_await kavlo::guarded(this, showKavloDatePicker(this, QDate(2020, 1, 1), initial, QDate(2100, 1, 1)));
    // A picker closed without a choice leaves the date as it was.
    if (picked) pickDate(*picked);
}

// Sets the date that the paid switch selects and leaves the other alone. The time becomes local
// midnight, so a payment marked received at 14:30 and then given a day by hand is kept as 00:00 of
// that day.
void InstPaymentSheet::pickDate(const QDate& day) {
    const QDateTime midnight(day, QTime(0, 0));
    if (paid_) paidAt_ = midnight;
    else planned_ = midnight;
    refreshDateTile();
}

void InstPaymentSheet::refreshDateTile() {
    const std::optional<QDateTime>& shown = paid_ ? paidAt_ : planned_;
    const QString label = L::t(language_, paid_ ? "paid_on" : "planned_date");
    dateTile_->setText(label + QStringLiteral(": ") + (shown ? instDate(timetext::localIso(*shown)) : QStringLiteral("—")));
}

// Passes both dates along with the switch, not just the visible one. payment_ goes in as the base
// and is not changed, so this can be called at any time without saving.
std::optional<InstPayment> InstPaymentSheet::result() const {
    PaymentSheetFields fields;
    fields.label = label_->text();
    fields.amount = amount_->text();
    fields.paid = paid_;
    fields.plannedDate = planned_;
    fields.paidDate = paidAt_;
    return paymentFromSheet(payment_, fields, L::t(language_, "amount"), clock_.nowLocal());
}

// With no valid payment the sheet stays open, with the error under the amount and the cursor in
// it.
void InstPaymentSheet::save() {
    std::optional<InstPayment> payment = result();
    if (!payment) {
        amount_->setErrorText(L::t(language_, "amount_positive"));
        amount_->lineEdit()->setFocus();
        return;
    }
    // Told before closing: edit() reads the handed-over payment as soon as the dialog ends, and
    // would find nothing if the order were turned round.
    if (saved_) saved_(std::move(*payment));
    closeKavloModal(this);
}

}  // namespace kavlo::institution
