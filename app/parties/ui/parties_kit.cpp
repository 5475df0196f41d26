/*
 * Formats amounts, builds notices and a box picker, and runs two modal sheets: one adds or edits a
 * customer or supplier, the other takes a manual amount with a note. Both sheets are coroutines
 * that build their widgets in a callback, wait for the modal to close and turn its QVariant into
 * the result. The party sheet saves through saveParty while still open, so a refusal leaves the
 * typed text in place. The entry sheet writes nothing itself and hands the typed values back to
 * its caller. State that must outlive the building callback sits in shared pointers captured by
 * the button handlers.
 */
#include "parties/ui/parties_kit.h"

#include "debt/core/debt_book_view.h"
#include "l10n/kavlo_localizations.h"
#include "screens/desktop/desktop_blocks.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_text.h"
#include "utils/money.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include <cmath>
#include <memory>

namespace kavlo::parties {

using namespace kavlo::layout;

QString wholeMoney(double amount, const QString& currency) {
    // std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    const double rounded = std::round(amount);
    // An amount such as -0.4 rounds to negative zero, which equals 0 but would print as "-0"; the
    // comparison swaps in a plain 0.0.
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 0) + QLatin1Char(' ') + currency;
}

QString money2(double amount, const QString& currency) { return money::format(amount, currency, 2); }

KavloSnack partySnack(const QString& text, kavlo::Token tone, int durationMs) {
    KavloSnack snack;
    snack.text = text;
    snack.fill = kavlo::color(tone);
    snack.durationMs = durationMs;
    return snack;
}

// Each item shows the label and carries the box id as its data, so read the choice from
// currentData, not from the text. The combo is created without a parent; the caller has to give it
// one.
QComboBox* boxDropDown(const std::vector<QString>& boxes, const QString& selected, const QString& language,
                       const std::vector<payments::BankAccount>& banks) {
    auto* combo = new QComboBox;
    for (const QString& box : boxes) combo->addItem(payments::PaymentBoxes::label(box, language, banks), box);
    int at = combo->findData(selected);
    // findData gives -1 when the selected box is not among those offered. It is then appended as
    // the last item, so the combo shows the box really selected instead of another one. With three
    // boxes offered it lands at index 3.
    if (at < 0) {
        combo->addItem(payments::PaymentBoxes::label(selected, language, banks), selected);
        at = combo->count() - 1;
    }
    combo->setCurrentIndex(at);
    return combo;
}

QCoro::Task<bool> editPartySheet(QWidget* context, const PartiesInputs& inputs, std::optional<Json> party) {
    const QString lang = inputs.language;
    const auto t = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
    // The parameter is a reference and this coroutine suspends, so the sheet works on its own
    // copy. The books and clock are still reached through it and must outlive the sheet.
    const PartiesInputs in = inputs;
    const QVariant saved = co_await kavlo::guarded(context, showAdaptiveSheetValue(context, [in, party, t, lang](QWidget*) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("partySheet"));
        body->setMinimumWidth(420);
        auto* name = new KavloField(kavloInputDecoration(t("employee_name"), kavlo::icon(kavlo::Icon::person)));
        name->setObjectName(QStringLiteral("partyName"));
        auto* phone = new KavloField(kavloInputDecoration(t("shop_phone")));
        phone->setObjectName(QStringLiteral("partyPhone"));
        // The handlers capture by value, so a plain bool would give each its own copy. Sharing it
        // lets save read what the chips last set.
        auto wholesale = std::make_shared<bool>(false);
        if (party) {
            name->setText(json::text(*party, "name"));
            phone->setText(json::textForm(*party, "phone"));
            *wholesale = json::text(*party, "type") == QLatin1String("wholesale");
        }
        QWidget* typeRow = nullptr;
        // A supplier gets no type choice: typeRow stays null and the flag keeps the value it was
        // loaded with.
        if (!in.isSupplier) {
            auto* retail = new KavloChoiceChip(t("customer_retail"), kavlo::color(kavlo::Token::accent));
            auto* whole = new KavloChoiceChip(t("customer_wholesale"), kavlo::color(kavlo::Token::accent));
            whole->setObjectName(QStringLiteral("partyWholesale"));
            retail->setChosen(!*wholesale);
            whole->setChosen(*wholesale);
            // Each handler sets the flag and both chips together, which keeps exactly one chosen
            // after a tap.
            QObject::connect(retail, &KavloChoiceChip::tapped, body, [=] {
                *wholesale = false;
                retail->setChosen(true);
                whole->setChosen(false);
            });
            QObject::connect(whole, &KavloChoiceChip::tapped, body, [=] {
                *wholesale = true;
                retail->setChosen(false);
                whole->setChosen(true);
            });
            typeRow = new QWidget;
            Row{kavlo::label(t("customer_type") + QStringLiteral(":  "), kavlo::kBody), retail, whole, Stretch{}}.spacing(gap::sm).attach(typeRow);
        }
        auto* cancel = new KavloButton(t("cancel"), [body] { closeKavloModal(body, false); });
        cancel->setVariant(KavloButtonVariant::outline);
        // Taken from the record being edited, so that save refers to that same record even when
        // its name or phone has been retyped.
        const QString key = party ? debt::recordKey(*party) : QString();
        auto* save = new KavloButton(t("save"), [=] {
            PartyDraft draft;
            draft.isSupplier = in.isSupplier;
            draft.key = key;
            draft.name = name->text();
            draft.phone = phone->text();
            draft.wholesale = *wholesale;
            // The sheet closes with true only once the write has succeeded.
            const Result<QString, PartyWriteError> done = saveParty(*in.books, draft, in.clock);
            if (done) {
                closeKavloModal(body, true);
                return;
            }
            const QString text = partyErrorText(lang, done.error());
            // A missing name raises the required-field notice, a bad phone is marked on its own
            // field, and other refusals show as a danger snack for 6000 ms.
            if (done.error() == PartyWriteError::emptyName) showRequiredMissing(body, lang, t("name"));
            else if (done.error() == PartyWriteError::badPhone) phone->setErrorText(text);
            else showAppSnack(body, partySnack(text, kavlo::Token::danger, 6000));
        });
        save->setObjectName(QStringLiteral("partySave"));
        save->setIcon(kavlo::Icon::check);
        const char* title = party ? "edit" : (in.isSupplier ? "add_supplier" : "add_customer");
        Column{kavlo::label(t(title), kavlo::kDialogTitle), name, phone, typeRow, Row{Stretch{}, cancel, save}.spacing(gap::sm)}
            .spacing(gap::md)
            .margins(gap::lg)
            .attach(body);
        return body;
    }));
    // Cancel closes with false, and an empty QVariant also converts to false, so true means a
    // party was written.
    co_return saved.toBool();
}

QCoro::Task<std::optional<ManualEntry>> manualEntrySheet(QWidget* context, const PartiesInputs& inputs, bool flag) {
    const QString lang = inputs.language;
    const QString currency = inputs.currency;
    const bool supplier = inputs.isSupplier;
    const auto t = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
    // Shared between the save handler, which fills it, and this coroutine, which reads it after
    // the sheet has closed.
    auto typed = std::make_shared<ManualEntry>();
    const QVariant ok = co_await kavlo::guarded(context, showAdaptiveSheetValue(context, [=](QWidget*) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("entrySheet"));
        body->setMinimumWidth(420);
        const bool green = flag;
        // The flag picks the direction and the supplier setting the wording: a supplier with flag
        // true gets "paid_to_supplier" in the success colour, with false "owed_to_supplier" in the
        // danger colour.
        const char* title = supplier ? (flag ? "paid_to_supplier" : "owed_to_supplier") : (flag ? "amount_for_him" : "amount_for_me");
        auto* heading = kavlo::label(t(title), 18, 700, kavlo::color(green ? kavlo::Token::success : kavlo::Token::danger));
        auto* amount = new KavloField(kavloInputDecoration(t("amount") + QStringLiteral(" (") + currency + QLatin1Char(')')));
        amount->setObjectName(QStringLiteral("entryAmount"));
        auto* note = new KavloField(kavloInputDecoration(t("note")));
        note->setObjectName(QStringLiteral("entryNote"));
        auto* cancel = new KavloButton(t("cancel"), [body] { closeKavloModal(body, false); });
        cancel->setVariant(KavloButtonVariant::outline);
        auto* save = new KavloButton(t("save"), [=] {
            if (!typedAmount(amount->text())) {
                // The sheet stays open under the notice, with what was typed.
                showRequiredMissing(body, lang, t("amount"));
                return;
            }
            // Filled before closing, because closing delivers the result on which the coroutine
            // goes on to read these values. The amount travels as typed text, so the caller has to
            // parse it again.
            typed->flag = flag;
            typed->amountText = amount->text();
            typed->note = note->text();
            closeKavloModal(body, true);
        });
        save->setObjectName(QStringLiteral("entrySave"));
        save->setIcon(kavlo::Icon::check);
        Column{heading, amount, note, Row{Stretch{}, cancel, save}.spacing(gap::sm)}.spacing(gap::md).margins(gap::lg).attach(body);
        return body;
    }));
    // Without a confirmed save there is no entry at all, rather than one with blank fields.
    if (!ok.toBool()) co_return std::optional<ManualEntry>{};
    co_return std::optional<ManualEntry>(*typed);
}

}  // namespace kavlo::parties
