/*
 * Draws the row of payment box chips with a bank account list under it, and runs the dialog that
 * adds an account. A tap or a pick is turned into a box key and handed to onChanged; the chips and
 * the list change when setState brings a key back. When an account has to be created first, the
 * flow waits for onAddAccount and reports the new account's key, or reports nothing when none was
 * made. The two functions at the end ask for the name and store the account, the second turning a
 * failed store into a snack.
 */
#include "shop/ui/payment_method_picker.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/log.h"
#include "ui/kavlo_guard.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace kavlo::shop {

// Cash leaves the switch and shares the return below it, so a look outside the listed cases also
// gets the cash colour.
QColor boxColor(const QString& key) {
    switch (payments::PaymentBoxes::look(key)) {
    case payments::BoxLook::bankily: return kavlo::color(kavlo::Token::boxBankily);
    case payments::BoxLook::sedad: return kavlo::color(kavlo::Token::boxSedad);
    case payments::BoxLook::bank: return kavlo::color(kavlo::Token::boxBank);
    case payments::BoxLook::cash: break;
    }
    return kavlo::color(kavlo::Token::boxCash);
}

kavlo::Icon boxIcon(const QString& key) {
    switch (payments::PaymentBoxes::look(key)) {
    case payments::BoxLook::bankily: return kavlo::Icon::phoneAndroid;
    case payments::BoxLook::sedad: return kavlo::Icon::qrCode;
    case payments::BoxLook::bank: return kavlo::Icon::accountBalance;
    case payments::BoxLook::cash: break;
    }
    return kavlo::Icon::wallet;
}

PaymentMethodPicker::PaymentMethodPicker(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    using namespace kavlo::layout;
    auto* heading = kavlo::label(KavloLocalizations::t(in_.lang, "payment_method_label"), kavlo::kStrongLabel);
    const std::pair<const char*, const char*> fixed[] = {
        {"cash", "pay_cash"}, {"bankily", "pay_bankily"}, {"sedad", "pay_sedad"}, {"bank", "pay_bank"}};
    std::vector<Item> chipItems;
    for (const auto& [key, textKey] : fixed) {
        const QString k = QLatin1String(key);
        auto* c = new KavloChoiceChip(KavloLocalizations::t(in_.lang, textKey), boxColor(k));
        c->setObjectName(QStringLiteral("boxChip_") + k);
        c->setIcon(boxIcon(k));
        if (k == QLatin1String("bank")) {
            connect(c, &KavloChoiceChip::tapped, this, [this] { tapBank(); });
        } else {
            // k is captured by value because it ends with each pass of the loop, while the tap
            // comes much later.
            connect(c, &KavloChoiceChip::tapped, this, [this, k] {
                if (in_.onChanged) in_.onChanged(k);
            });
        }
        chips_.emplace_back(k, c);
        chipItems.emplace_back(c);
    }
    chipItems.emplace_back(Stretch{});

    dropDownRow_ = new QWidget;
    dropDown_ = new QComboBox;
    dropDown_->setObjectName(QStringLiteral("bankDropDown"));
    // activated comes from a user's choice, not from setCurrentIndex, and it also comes when the
    // entry already shown is picked again. Refilling the list therefore never runs chooseEntry.
    connect(dropDown_, &QComboBox::activated, this, [this](int index) { chooseEntry(index); });
    Column{kavlo::label(KavloLocalizations::t(in_.lang, "pay_bank_account"), kavlo::kSecondary), dropDown_}
        .spacing(gap::xs)
        .attach(dropDownRow_);

    Column{heading, Row(std::move(chipItems)).spacing(gap::sm), dropDownRow_}.spacing(gap::sm).attach(this);
    // Runs last because it needs the chips and the drop-down to exist. The key is passed as a
    // reference to the member it is assigned to, which leaves it unchanged; the accounts are
    // copied into the parameter before being moved back.
    setState(in_.selected, in_.banks);
}

void PaymentMethodPicker::setState(const QString& selected, std::vector<payments::BankAccount> banks) {
    in_.selected = selected;
    in_.banks = std::move(banks);
    const bool bankChosen = payments::PayMethod::isBank(selected);
    // The bank chip stands for all accounts, so it lights up for any bank key; the other chips
    // need an exact match.
    for (auto& [key, c] : chips_) c->setChosen(key == QLatin1String("bank") ? bankChosen : key == selected);
    rebuildDropDown();
}

void PaymentMethodPicker::rebuildDropDown() {
    const bool bankChosen = payments::PayMethod::isBank(in_.selected);
    dropDownRow_->setVisible(bankChosen);
    // Clearing, filling and setting the index below would otherwise send index change signals as
    // if a choice had been made.
    QSignalBlocker quiet(dropDown_);
    dropDown_->clear();
    if (!bankChosen) return;
    int current = -1;
    for (const payments::BankAccount& account : in_.banks) {
        const QString key = payments::PayMethod::bank(account.id);
        // The count before adding is the index this account is about to get. With accounts A and B
        // and B selected, the count is 1 when B is reached, so current is 1 and the add entry
        // lands at 2. The first match wins if a key occurs twice.
        if (key == in_.selected && current < 0) current = dropDown_->count();
        dropDown_->addItem(account.name, key);
    }
    dropDown_->addItem(QStringLiteral("+ ") + KavloLocalizations::t(in_.lang, "pay_bank_add"), QLatin1String(kAddBankEntry));
    QFont bold = dropDown_->font();
    bold.setBold(true);
    dropDown_->setItemData(dropDown_->count() - 1, bold, Qt::FontRole);
    // Qt makes the first item added to an empty combo box current, so this also undoes that: with
    // -1, for a key not among the accounts, no entry is shown as chosen.
    dropDown_->setCurrentIndex(current);
}

KavloChoiceChip* PaymentMethodPicker::chip(const QString& key) const {
    for (const auto& [k, c] : chips_) {
        if (k == key) return c;
    }
    return nullptr;
}

QCoro::Task<> PaymentMethodPicker::tapBank() {
    // With accounts at hand the tap reports the first one, whichever is selected now; the add flow
    // starts only from an empty list.
    if (!in_.banks.empty()) {
        if (in_.onChanged) in_.onChanged(payments::PayMethod::bank(in_.banks.front().id));
        co_return;
    }
    if (!in_.onAddAccount) co_return;
    // The copy lives in the coroutine's frame, so the callable and what it captured outlast the
    // wait even if the picker and its inputs are gone.
    const AddAccount add = in_.onAddAccount;
    auto adding = add();
    const std::optional<payments::BankAccount> added = co_await kavlo::guarded(this, std::move(adding));
    if (!added) co_return;
    if (in_.onChanged) in_.onChanged(payments::PayMethod::bank(added->id));
}

QCoro::Task<> PaymentMethodPicker::chooseEntry(int index) {
    // An index outside the list, such as the -1 of an empty choice, is ignored.
    if (index < 0 || index >= dropDown_->count()) co_return;
    const QString value = dropDown_->itemData(index).toString();
    if (value != QLatin1String(kAddBankEntry)) {
        if (in_.onChanged) in_.onChanged(value);
        co_return;
    }
    std::optional<payments::BankAccount> added;
    if (in_.onAddAccount) {
        const AddAccount add = in_.onAddAccount;
        auto adding = add();
        added = co_await kavlo::guarded(this, std::move(adding));
    }
    if (added) {
        if (in_.onChanged) in_.onChanged(payments::PayMethod::bank(added->id));
        co_return;
    }
    // The combo box itself has already moved to the add entry, so it is refilled from the stored
    // key to show the earlier account again.
    rebuildDropDown();  // the selection stays as it was
}

namespace {

// The name form of the bank-account dialog.
class BankNameForm : public QWidget {
public:
    explicit BankNameForm(const QString& lang) {
        using namespace kavlo::layout;
        setObjectName(QStringLiteral("bankAccountDialog"));
        field_ = new KavloField(kavloInputDecoration(KavloLocalizations::t(lang, "pay_bank_name_hint")));
        field_->setObjectName(QStringLiteral("bankNameField"));
        auto* cancel = new KavloButton(KavloLocalizations::t(lang, "cancel"));
        cancel->setObjectName(QStringLiteral("bankCancel"));
        cancel->setVariant(KavloButtonVariant::outline);
        cancel->setTone(KavloTone::neutral);
        cancel->setOnPressed([this] { closeKavloModal(this); });
        auto* save = new KavloButton(KavloLocalizations::t(lang, "save"));
        save->setObjectName(QStringLiteral("bankSave"));
        save->setIcon(kavlo::Icon::check);
        save->setOnPressed([this, lang] {
            const QString name = field_->text().trimmed();
            // A name of blanks only counts as empty: the error is shown and the dialog stays open.
            // Otherwise the trimmed name becomes the dialog's result.
            if (name.isEmpty()) {
                field_->setErrorText(KavloLocalizations::t(lang, "pay_bank_name_required"));
                return;
            }
            field_->setErrorText({});
            closeKavloModal(this, name);
        });
        auto* body = new QWidget;
        Column{kavlo::label(KavloLocalizations::t(lang, "pay_bank_name"), kavlo::kSecondary), field_}
            .spacing(gap::xs)
            .attach(body);
        KavloDialog::Options options;
        options.title = KavloLocalizations::t(lang, "pay_bank_add");
        options.icon = kavlo::icon(kavlo::Icon::accountBalance);
        options.body = body;
        options.actions = {cancel, save};
        auto* dialog = new KavloDialog(options);
        Column{dialog}.attach(this);
        // Focus is asked for once control is back in the event loop, since the form is not on
        // screen while its constructor runs.
        QTimer::singleShot(0, field_->lineEdit(), [edit = QPointer<QLineEdit>(field_->lineEdit())] {
            if (edit) edit->setFocus();
        });
    }

private:
    KavloField* field_;
};

}  // namespace

QCoro::Task<std::optional<payments::BankAccount>> showAddBankAccountDialog(QWidget* context, books::Books& books, QString lang,
                                                                 const Clock* clock) {
    const std::function<QWidget*()> build = [lang] { return new BankNameForm(lang); };
    const std::optional<QString> name = co_await kavlo::guarded(context, showKavloDialog<QString>(context, build));
    // Cancel closes the dialog without a value, so name is empty here and nothing is stored.
    if (!name || name->trimmed().isEmpty()) co_return std::nullopt;
    co_return payments::PaymentBoxes::addBank(books, *name, clock).back();
}

QCoro::Task<std::optional<payments::BankAccount>> addBankAccountOrSay(QWidget* context, books::Books& books, QString lang,
                                                            const Clock* clock) {
    try {
        auto asking = showAddBankAccountDialog(context, books, lang, clock);
        co_return co_await kavlo::guarded(context, std::move(asking));
    } catch (const std::exception& e) {
        // A cancelled dialog returns from inside the try, so only a thrown failure goes on to the
        // snack. The caller gets none in both cases.
        qCWarning(kavloUi) << "bank account not stored:" << e.what();
    }
    KavloSnack snack;
    snack.text = KavloLocalizations::t(lang, "save_failed_retry");
    snack.fill = QColor::fromRgba(kavlo::kSnackFailureFill);
    showAppSnack(context, snack);
    co_return std::nullopt;
}

}  // namespace kavlo::shop
