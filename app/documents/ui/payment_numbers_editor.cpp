/*
 * Builds the page for editing payment numbers, reads it back into a form and saves that form to
 * the books. showPaymentNumbersEditor loads the record and opens the page; the constructor fills
 * the controls from it, and form() collects them again for save(). The fixed wallets live in two
 * arrays with the same index as kPaymentWallets, while the other accounts are rows in others_ that
 * come and go. Nothing is written to the books until save() is called, and only a successful save
 * closes the page with true.
 */
#include "documents/ui/payment_numbers_editor.h"

#include "l10n/kavlo_localizations.h"
#include "screens/desktop/desktop_blocks.h"
#include "screens/settings/settings_tiles.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/log.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace kavlo::documents {

using namespace kavlo::layout;

// Edits the text in place instead of refusing it. The cursor moves to the length of the filtered
// text before it: "12#3" with the cursor after "#" becomes "123" with the cursor at 2. The result
// is Acceptable even for an empty field, so a missing number has to be caught in save().
QValidator::State PaymentNumberValidator::validate(QString& input, int& pos) const {
    // Taken before input is replaced, since the old cursor position only fits the old text.
    const QString before = input.left(pos);
    const QString filtered = PaymentNumbers::filterNumber(input);
    if (filtered != input) {
        pos = int(std::min(PaymentNumbers::filterNumber(before).size(), filtered.size()));
        input = filtered;
    }
    return Acceptable;
}

namespace {

// A QLineEdit does not own its validator, so one object without a parent can serve many fields and
// outlive each of them. It holds no state about a field.
PaymentNumberValidator* sharedValidator() {
    // One filter for every number field of the run.
    static PaymentNumberValidator* validator = new PaymentNumberValidator;
    return validator;
}

KavloField* numberField(const QString& language, const QString& text) {
    auto* field = new KavloField(kavloInputDecoration(KavloLocalizations::t(language, "pay_number_field")));
    QLineEdit* edit = field->lineEdit();
    edit->setValidator(sharedValidator());
    edit->setMaxLength(PaymentNumbers::kMaxNumberLength);
    edit->setLayoutDirection(Qt::LeftToRight);
    // Without AlignAbsolute, Qt would mirror AlignLeft in a right-to-left layout.
    edit->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    QFont bold = edit->font();
    bold.setBold(true);
    edit->setFont(bold);
    // This only guides on-screen keyboards; what may be entered is decided by the validator.
    edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    field->setText(text);
    return field;
}

}  // namespace

PaymentNumbersEditor::PaymentNumbersEditor(Inputs inputs, books::Books& books, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), books_(books) {
    setObjectName(QStringLiteral("paymentNumbersEditor"));
    // Refers to the member, not to the parameter, which has been moved from by now.
    const QString& lang = in_.language;
    const auto t = [&lang](const char* key) { return KavloLocalizations::t(lang, key); };
    const PaymentNumbersForm form = PaymentNumbersForm::of(in_.record);

    auto* title = kavlo::label(t("pay_numbers_title"), kavlo::kDialogTitle);
    save_ = new KavloButton(t("save"));
    save_->setObjectName(QStringLiteral("paymentNumbersSave"));
    save_->setIcon(kavlo::Icon::check);
    save_->setOnPressed([this] { save(); });

    auto* hint = kavlo::label(t("pay_numbers_hint"), kavlo::kSecondary, nullptr, kavlo::LabelOptions{{}, true});
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(gap::lg, gap::lg, gap::lg, gap::lg);
    column->setSpacing(gap::md);
    column->addWidget(hint);
    for (int i = 0; i < int(kPaymentWallets.size()); ++i) {
        // Has to come first: walletCard creates the switch and the field that the next lines fill.
        column->addWidget(walletCard(i));
        switches_[std::size_t(i)]->setChecked(form.on[std::size_t(i)]);
        numbers_[std::size_t(i)]->setText(form.numbers[std::size_t(i)]);
        // Set directly because a switch whose state does not change emits no toggled signal. The
        // number of a wallet that starts switched off would otherwise stay visible.
        numbers_[std::size_t(i)]->setVisible(form.on[std::size_t(i)]);
    }
    column->addWidget(kavlo::label(t("pay_numbers_other"), kavlo::kStrongLabel));
    auto* othersHost = new QWidget;
    othersBox_ = new QVBoxLayout(othersHost);
    othersBox_->setContentsMargins(0, 0, 0, 0);
    othersBox_->setSpacing(gap::sm);
    column->addWidget(othersHost);
    // Needs othersBox_, which is why the box is created above.
    for (const PaymentAccount& account : form.others) appendOther(account);
    add_ = new KavloButton(t("pay_add_account"));
    add_->setObjectName(QStringLiteral("paymentNumbersAdd"));
    add_->setVariant(KavloButtonVariant::soft);
    add_->setIcon(kavlo::Icon::add);
    add_->setOnPressed([this] { addOther(); });
    column->addWidget(add_, 0, Qt::AlignLeading);
    column->addStretch();

    QScrollArea* scroll = kavlo::scrollArea();
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    Column{Row{title, Stretch{}, save_}.spacing(gap::sm).margins(QMargins(gap::lg, gap::md, gap::lg, 0)), grow(scroll)}
        .spacing(gap::sm)
        .attach(this);
    setMinimumSize(480, 560);
}

QWidget* PaymentNumbersEditor::walletCard(int wallet) {
    const PaymentWallet& w = kPaymentWallets[std::size_t(wallet)];
    auto* body = new QWidget;
    auto* name = kavlo::label(QString::fromLatin1(w.label), kavlo::kStrongLabel);
    auto* toggle = new settings::SettingsSwitch;
    toggle->setObjectName(QStringLiteral("paymentWallet_") + QString::fromLatin1(w.key));
    KavloField* number = numberField(in_.language, QString());
    number->setObjectName(QStringLiteral("paymentNumber_") + QString::fromLatin1(w.key));
    switches_[std::size_t(wallet)] = toggle;
    numbers_[std::size_t(wallet)] = number;
    // Turning a wallet off hides its number but keeps the text until the page closes.
    connect(toggle, &QAbstractButton::toggled, number, [number](bool on) { number->setVisible(on); });
    Column{Row{name, Stretch{}, toggle}, number}.spacing(gap::sm).margins(gap::md).attach(body);
    auto* card = new KavloCard(body);
    card->setFlat(true);
    return card;
}

// Adds the row to the layout and to others_ at the same end, so both keep the same order and
// form() returns the accounts as they are shown.
void PaymentNumbersEditor::appendOther(const PaymentAccount& account) {
    OtherRow r;
    r.row = new QWidget;
    r.name = new KavloField(kavloInputDecoration(KavloLocalizations::t(in_.language, "pay_bank_name")));
    r.name->setText(account.name);
    r.name->setObjectName(QStringLiteral("paymentOtherName"));
    r.number = numberField(in_.language, account.number);
    r.number->setObjectName(QStringLiteral("paymentOtherNumber"));
    auto* remove = new KavloIconButton(kavlo::icon(kavlo::Icon::deleteForever, kavlo::color(kavlo::Token::danger)));
    remove->setObjectName(QStringLiteral("paymentOtherDelete"));
    QWidget* row = r.row;
    // The button remembers its row widget and not an index, since indexes shift. After row 1 of
    // three is removed, the former row 2 is found at index 1.
    remove->setOnPressed([this, row] {
        for (std::size_t i = 0; i < others_.size(); ++i) {
            if (others_[i].row == row) return removeOther(int(i));
        }
    });
    Row{grow(r.name, 2), grow(r.number, 3), remove}.spacing(gap::sm).attach(r.row);
    othersBox_->addWidget(r.row);
    others_.push_back(r);
}

void PaymentNumbersEditor::addOther() { appendOther({}); }

// An index out of range is ignored. The row leaves others_ at once, so form() no longer reads its
// fields, but the widget is only hidden and deleted later: the call can come from the row's own
// delete button, which must survive until its handler returns.
void PaymentNumbersEditor::removeOther(int row) {
    if (row < 0 || row >= int(others_.size())) return;
    QWidget* widget = others_[std::size_t(row)].row;
    others_.erase(others_.begin() + row);
    widget->hide();
    widget->deleteLater();
}

// The number of a wallet that is switched off is included too, so the form carries it along with
// the off state.
PaymentNumbersForm PaymentNumbersEditor::form() const {
    PaymentNumbersForm f;
    for (std::size_t i = 0; i < kPaymentWallets.size(); ++i) {
        f.on[i] = switches_[i]->isChecked();
        f.numbers[i] = numbers_[i]->text();
    }
    for (const OtherRow& r : others_) f.others.push_back({r.name->text(), r.number->text()});
    return f;
}

void PaymentNumbersEditor::showMessage(const QString& text) {
    KavloSnack snack;
    snack.text = text;
    snack.fill = QColor::fromRgba(kavlo::kSnackFailureFill);
    showAppSnack(this, snack);
}

// saving_ blocks a second call while one is under way. Each way out after it is set clears it
// again and stops the button's loading state, so a failed save can be tried once more with the
// typed text still there.
void PaymentNumbersEditor::save() {
    if (saving_) return;
    const PaymentNumbersForm f = form();
    // missingNumber() gives a wallet's index, or a negative value when nothing is missing. The
    // message names that wallet.
    if (const int missing = f.missingNumber(); missing >= 0) {
        showMessage(QString::fromLatin1(kPaymentWallets[std::size_t(missing)].label) + QStringLiteral(": ") +
                    KavloLocalizations::t(in_.language, "pay_number_missing"));
        return;
    }
    saving_ = true;
    save_->setLoading(true);
    try {
        PaymentNumbers::save(books_, f.record(), in_.institution);
    } catch (const std::exception& e) {
        qCWarning(kavloStore) << "payment numbers not saved:" << e.what();
        saving_ = false;
        save_->setLoading(false);
        showMessage(KavloLocalizations::t(in_.language, "pay_numbers_save_failed"));
        return;
    }
    saving_ = false;
    save_->setLoading(false);
    closeKavloModal(this, true);
}

// The language is taken by value because a coroutine can outlive the caller's string. The books
// are only referred to, so they must live until the editor has closed.
QCoro::Task<std::optional<bool>> showPaymentNumbersEditor(QWidget* context, books::Books& books, QString language,
                                                          bool institution) {
    QPointer<QWidget> from(context);
    TextMap record;
    try {
        record = PaymentNumbers::load(books, institution);
    } catch (const std::exception& e) {
        // Opening on an empty record would write over the stored numbers at the next save.
        qCWarning(kavloStore) << "payment numbers not read:" << e.what();
        if (from) {
            KavloSnack snack;
            snack.text = KavloLocalizations::t(language, "pay_numbers_read_failed");
            snack.fill = QColor::fromRgba(kavlo::kSnackFailureFill);
            showAppSnack(from.data(), snack);
        }
        co_return std::nullopt;
    }
    // A null context opens nothing, even when the record was read.
    if (!from) co_return std::nullopt;
    // A pointer lets the build function be copied while still referring to the same books.
    books::Books* shared = &books;
    const std::function<QWidget*(QWidget*)> build = [record, shared, language, institution](QWidget*) {
        return new PaymentNumbersEditor({language, record, institution}, *shared);
    };
    co_return co_await kavlo::guarded(from.data(), showAdaptiveSheet<bool>(from.data(), build));
}

}  // namespace kavlo::documents
