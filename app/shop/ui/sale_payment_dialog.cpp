#include "shop/ui/sale_payment_dialog.h"

#include "widgets/debt_term_field.h"
#include "l10n/kavlo_localizations.h"
#include "models/audit.h"
#include "shop/ui/customer_name_field.h"
#include "shop/ui/payment_method_picker.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"
#include "utils/log.h"
#include "utils/money.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kavlo::shop {

namespace {

struct StatusLook {
    const char* status;
    const char* label;
    kavlo::Icon icon;
    kavlo::Token colour;
};

const StatusLook kStatuses[] = {
    {"paid", "status_paid", kavlo::Icon::check, kavlo::Token::success},
    {"partial", "status_partial", kavlo::Icon::clock, kavlo::Token::warning},
    {"debt", "status_debt", kavlo::Icon::warning, kavlo::Token::danger},
};

// The dialog's widest: 560 on a wide screen (700 and more), else the screen less a margin.
int widestFor(int screenWidth) { return screenWidth >= 700 ? 560 : std::max(280, screenWidth - 32); }

}  // namespace

SalePaymentDialog::SalePaymentDialog(Inputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), form_(SalePaymentForm::start(*in_.editor, in_.clock)) {
    using namespace kavlo::layout;
    setObjectName(QStringLiteral("salePaymentDialog"));
    const QString lang = in_.lang;
    const auto t = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
    total_ = in_.editor->total();

    name_ = new KavloField(kavloInputDecoration(t("invoice_name_hint"), kavlo::icon(kavlo::Icon::receipt)));
    name_->setObjectName(QStringLiteral("saleInvoiceName"));
    name_->setText(form_.invoiceName);
    connect(name_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) { form_.invoiceName = text; });

    error_ = kavlo::label(QString(), kavlo::kBody, nullptr, {.wordWrap = true, .colorRule = true});
    error_->setObjectName(QStringLiteral("salePaymentError"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setTextFormat(Qt::PlainText);
    kavlo::setLabelColor(error_, kavlo::color(kavlo::Token::danger));
    error_->hide();

    totalLine_ = kavlo::label(totalText(), kavlo::kStrongLabel);
    totalLine_->setObjectName(QStringLiteral("saleTotal"));
    totalLine_->setAlignment(Qt::AlignCenter);

    auto* statusHeading = kavlo::label(t("payment_status_label"), kavlo::kStrongLabel);
    auto* chipsRow = new QWidget;
    QList<QWidget*> chipWidgets;
    for (const StatusLook& look : kStatuses) {
        auto* chip = new KavloChoiceChip(t(look.label), kavlo::color(look.colour));
        chip->setObjectName(QStringLiteral("saleStatus_") + QLatin1String(look.status));
        chip->setIcon(look.icon);
        const QString status = QLatin1String(look.status);
        connect(chip, &KavloChoiceChip::tapped, this, [this, status] { tapStatus(status); });
        chips_.emplace_back(status, chip);
        chipWidgets << chip;
    }
    Row{grow(chipWidgets[0]), grow(chipWidgets[1]), grow(chipWidgets[2])}.spacing(gap::sm).attach(chipsRow);

    PaymentMethodPicker::Inputs pickerInputs;
    pickerInputs.selected = form_.box;
    pickerInputs.banks = in_.banks;
    pickerInputs.lang = lang;
    pickerInputs.onChanged = [this](const QString& key) {
        form_.box = key;
        picker_->setState(form_.box, in_.banks);
    };
    pickerInputs.onAddAccount = [this] { return addAccount(); };
    picker_ = new PaymentMethodPicker(std::move(pickerInputs));
    boxSection_ = new QWidget;
    Column{picker_}.attach(boxSection_);

    paid_ = new KavloField(kavloInputDecoration(t("paid_amount") + QStringLiteral(" (") + in_.currency + u')'));
    paid_->setObjectName(QStringLiteral("salePaidAmount"));
    paid_->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A tap on the amount selects it, so the amount typed replaces the one shown ("0.00").
    selectAllOnFocus(paid_->lineEdit());
    paid_->setText(form_.paidText);
    connect(paid_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) { form_.paidText = text; });
    paidSection_ = paid_;

    phone_ = new KavloField(kavloInputDecoration(t("customer_phone_label"), kavlo::icon(kavlo::Icon::phoneAndroid)));
    phone_->setObjectName(QStringLiteral("salePhone"));
    phone_->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phone_->setText(form_.phone);
    connect(phone_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) { form_.phone = text; });

    CustomerNameField::Inputs nameInputs;
    nameInputs.phone = phone_->lineEdit();
    nameInputs.customers = &in_.editor->customers.rows.view();
    nameInputs.lang = lang;
    nameInputs.onSelected = [this](const Json* picked) {
        if (picked) {
            // The pick is a map of the shared list: it gets its id there (handed out for changing,
            // so the next save writes it).
            const std::vector<Json>& customers = in_.editor->customers.rows.view();
            if (picked >= customers.data() && picked < customers.data() + customers.size()) {
                Json& shared = in_.editor->customers.rows[static_cast<std::size_t>(picked - customers.data())];
                Audit::ensureId(shared, in_.clock);
                picked = &shared;
            }
        }
        form_.pickCustomer(picked, in_.clock);
        rebuildDueField();
        showMessages({});
    };
    customer_ = new CustomerNameField(std::move(nameInputs));
    customer_->setObjectName(QStringLiteral("saleCustomerName"));
    customer_->setText(form_.customerName);
    // The prefilled name is not a search: no suggestions until the user types.
    customer_->suggestionList()->hide();
    connect(customer_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) { form_.customerName = text; });

    dueHolder_ = new QWidget;
    auto* dueLayout = new QVBoxLayout(dueHolder_);
    dueLayout->setContentsMargins(0, 0, 0, 0);
    rebuildDueField();
    customerSection_ = new QWidget;
    Column{kavlo::label(t("customer_info"), kavlo::kStrongLabel), customer_, phone_, dueHolder_}
        .spacing(gap::sm)
        .attach(customerSection_);

    auto* cancel = new KavloButton(t("cancel"));
    cancel->setObjectName(QStringLiteral("salePaymentCancel"));
    cancel->setVariant(KavloButtonVariant::outline);
    cancel->setTone(KavloTone::neutral);
    cancel->setOnPressed([this] { closeKavloModal(this); });
    save_ = new KavloButton(t("save"));
    save_->setObjectName(QStringLiteral("salePaymentSave"));
    save_->setIcon(kavlo::Icon::check);
    save_->setOnPressed([this] { save(); });

    auto* body = new QWidget;
    Column{name_, error_, totalLine_, statusHeading, chipsRow, boxSection_, paidSection_, customerSection_}
        .spacing(gap::md)
        .margins(gap::xl)
        .attach(body);
    KavloDialog::Options options;
    // Cancel and save stay in the card's action bar, in sight whatever the body shows (an error
    // line, the partial amount, the customer's fields): the body scrolls between title and bar.
    options.actions = {cancel, save_};
    options.title = t(form_.edit ? "edit_invoice" : "invoice_name");
    options.icon = kavlo::icon(kavlo::Icon::receipt);
    options.body = body;
    // Enter saves when no field takes it (the customer's suggestions take it to pick one).
    options.enterAction = save_;
    options.maxWidth = widestFor(in_.screenWidth);
    Column{new KavloDialog(options)}.attach(this);
    showState();
    if (in_.commit && in_.commit->writePending()) {
        save_->setLabel(t("retry"));
        showMessages({{QStringLiteral("save_failed_retry"), {}}});
    }
}

bool SalePaymentDialog::opensAgainFor(const Inputs& inputs) const {
    return inputs.editor == in_.editor && inputs.lang == in_.lang && inputs.currency == in_.currency &&
           widestFor(inputs.screenWidth) == widestFor(in_.screenWidth) &&
           SalePaymentForm::start(*inputs.editor, inputs.clock).edit == form_.edit;
}

void SalePaymentDialog::startAgain(Inputs inputs) {
    const QString lang = inputs.lang;
    // The name of the last sale's picked customer goes first: its field reports the lost pick to
    // the form, which is made anew right after.
    const SalePaymentForm fresh = SalePaymentForm::start(*inputs.editor, inputs.clock);
    customer_->setText(fresh.customerName);
    customer_->suggestionList()->hide();
    in_ = std::move(inputs);
    form_ = fresh;
    total_ = in_.editor->total();
    totalLine_->setText(totalText());
    name_->setText(form_.invoiceName);
    paid_->setText(form_.paidText);
    phone_->setText(form_.phone);
    picker_->setState(form_.box, in_.banks);
    rebuildDueField();
    showMessages({});
    save_->setLoading(false);
    save_->setLabel(KavloLocalizations::t(lang, "save"));
    showState();
    if (in_.commit && in_.commit->writePending()) {
        save_->setLabel(KavloLocalizations::t(lang, "retry"));
        showMessages({{QStringLiteral("save_failed_retry"), {}}});
    }
    if (auto* dialog = findChild<KavloDialog*>(); dialog && dialog->bodyArea()) dialog->bodyArea()->ensureVisible(0, 0);
}

bool SalePaymentDialog::event(QEvent* event) {
    // Claimed before the shortcuts are looked at: the editor's own Ctrl+S stands behind the dialog.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Save)) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void SalePaymentDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Save)) {
        event->accept();
        if (save_->isEnabled()) save();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString SalePaymentDialog::totalText() const {
    const QString amount = QString::number(total_, 'f', 2) + u' ' + in_.currency;
    return KavloLocalizations::t(in_.lang, "total") + QStringLiteral(": ") + (in_.lang == QLatin1String("ar") ? ltrIsolate(amount) : amount);
}

KavloChoiceChip* SalePaymentDialog::statusChip(const QString& status) const {
    for (const auto& [key, chip] : chips_)
        if (key == status) return chip;
    return nullptr;
}

void SalePaymentDialog::tapStatus(const QString& status) {
    form_.tapStatus(status, total_);
    if (status != QLatin1String("partial")) {
        const QSignalBlocker block(paid_->lineEdit());
        paid_->setText(form_.paidText);
    }
    showState();
}

void SalePaymentDialog::showState() {
    for (const auto& [key, chip] : chips_) chip->setChosen(key == form_.status);
    boxSection_->setVisible(form_.status != QLatin1String("debt"));
    paidSection_->setVisible(form_.status == QLatin1String("partial"));
    customerSection_->setVisible(form_.status != QLatin1String("paid"));
}

void SalePaymentDialog::rebuildDueField() {
    // A chip of the old field holds the focus when the user tapped it: the focus moves to the new
    // field before the old one goes, else it falls back to the first field and the body scrolls
    // up to it, away from what was tapped.
    QPointer<DebtTermField> old = due_;
    const bool hadFocus = old && (old == QApplication::focusWidget() || old->isAncestorOf(QApplication::focusWidget()));
    DebtTermField::Inputs dueInputs;
    dueInputs.lang = in_.lang;
    dueInputs.debtDueDate = form_.dueDate;
    dueInputs.allowMonth = false;
    dueInputs.clock = in_.clock;
    dueInputs.onChanged = [this](const QString& due) {
        form_.chooseDueDate(due);
        // Rebuilt on the next turn: the field that reports is still running its own code.
        QTimer::singleShot(0, this, [this] { rebuildDueField(); });
    };
    due_ = new DebtTermField(std::move(dueInputs));
    due_->setObjectName(QStringLiteral("saleDueDate"));
    dueHolder_->layout()->addWidget(due_);
    if (hadFocus) {
        for (QWidget* w : due_->findChildren<QWidget*>()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(due_)) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    if (old) {
        old->hide();
        old->deleteLater();
    }
}

void SalePaymentDialog::showMessages(const std::vector<SaleMessage>& messages) {
    QStringList lines;
    for (const SaleMessage& m : messages) {
        QString text = KavloLocalizations::t(in_.lang, m.key);
        for (const auto& [name, value] : m.params) text.replace(u'{' + name + u'}', value);
        lines << text;
    }
    error_->setText(lines.join(u'\n'));
    error_->setVisible(!lines.isEmpty());
    if (lines.isEmpty()) return;
    // The message sits under the invoice name while save is at the bottom: a dialog scrolled down
    // to its save button would otherwise refuse without anything changing in sight.
    QTimer::singleShot(0, this, [this] {
        auto* dialog = findChild<KavloDialog*>();
        if (QScrollArea* area = dialog ? dialog->bodyArea() : nullptr) area->ensureWidgetVisible(error_, 0, kavlo::layout::gap::md);
    });
}

QCoro::Task<> SalePaymentDialog::save() {
    if (!in_.commit || in_.editor->saving) co_return;
    // What is stored is what the person confirmed: a sale that changed under the dialog is shown
    // again with its new total and saved only on a second press.
    if (const double now = in_.editor->total(); std::abs(now - total_) > 0.005) {
        total_ = now;
        totalLine_->setText(totalText());
        if (form_.status != QLatin1String("partial")) tapStatus(form_.status);
        showMessages({{QStringLiteral("sale_total_changed"), {}}});
        co_return;
    }
    QPointer<SalePaymentDialog> self(this);
    save_->setLoading(true);
    SaleCommit* commit = in_.commit;
    auto running = commit->run(form_.answers());
    const SaleCommitResult result = co_await kavlo::guarded(this, std::move(running));
    save_->setLoading(false);
    switch (result.outcome) {
    case SaleCommitOutcome::saved:
        if (in_.onSaved) in_.onSaved(result);
        if (!self) co_return;
        // A new sale's sheet goes at once: "Invoice saved" takes its place without waiting for the
        // sheet's exit animation (180 ms of the cashier's wait). An edit closes as any page does.
        if (KavloModalHost* host = KavloModalHost::of(this); host && !result.edit) host->closeNow();
        else closeKavloModal(this);
        co_return;
    case SaleCommitOutcome::writeFailed:
        save_->setLabel(KavloLocalizations::t(in_.lang, "retry"));
        showMessages(result.messages);
        co_return;
    case SaleCommitOutcome::closed:
    case SaleCommitOutcome::ignored:
        co_return;
    case SaleCommitOutcome::refused:
    case SaleCommitOutcome::refusedByData:
        save_->setLabel(KavloLocalizations::t(in_.lang, "save"));
        showMessages(result.messages);
        co_return;
    }
}

QCoro::Task<std::optional<payments::BankAccount>> SalePaymentDialog::addAccount() {
    if (!in_.books) co_return std::nullopt;
    auto asking = addBankAccountOrSay(this, *in_.books, in_.lang, in_.clock);
    std::optional<payments::BankAccount> added = co_await kavlo::guarded(this, std::move(asking));
    if (!added) co_return std::nullopt;
    std::vector<payments::BankAccount> banks = in_.banks;
    banks.push_back(*added);
    in_.banks = banks;
    if (in_.onBanksChanged) in_.onBanksChanged(banks);
    co_return added;
}

QCoro::Task<> showSalePaymentDialog(QWidget* context, SalePaymentDialog::Inputs inputs) {
    if (!inputs.editor || inputs.editor->lines.empty() || !KavloModalHost::targetFor(context, false)) co_return;
    auto* host = new KavloModalHost(context, KavloModalHost::Kind::dialog);
    // Made inside its page from the start: a dialog made alone and moved into the page afterwards
    // is restyled whole under the application's style sheet as it moves, on every Ctrl+S.
    host->setContent(new SalePaymentDialog(std::move(inputs), host));
    co_await kavlo::guarded(context, runKavloModal(host));
}

SalePaymentSheet::~SalePaymentSheet() { delete page_.data(); }

SalePaymentDialog* SalePaymentSheet::dialog() const { return page_ ? qobject_cast<SalePaymentDialog*>(page_->content()) : nullptr; }

QCoro::Task<> SalePaymentSheet::show(QWidget* context, SalePaymentDialog::Inputs inputs) {
    if (!inputs.editor || inputs.editor->lines.empty() || !KavloModalHost::targetFor(context, false)) co_return;
    if (page_ && !page_->finished()) co_return;
    SalePaymentDialog* kept = dialog();
    if (kept && page_->owner() == context && page_->over() == KavloModalHost::targetFor(context, false) &&
        kept->opensAgainFor(inputs) && page_->openAgain()) {
        kept->startAgain(std::move(inputs));
    } else {
        delete page_.data();
        page_ = new KavloModalHost(context, KavloModalHost::Kind::dialog);
        page_->setKeptWhenClosed(true);
        // Made inside its page from the start (see showSalePaymentDialog).
        page_->setContent(new SalePaymentDialog(std::move(inputs), page_));
    }
    co_await kavlo::guarded(context, runKavloModal(page_));
}

}  // namespace kavlo::shop
