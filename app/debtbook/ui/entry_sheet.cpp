/*
 * Builds the form for one entry of the debt book and returns what was filled in; writing it is
 * left to the caller. The form has three shapes: a new entry for someone to be named, a new entry
 * for a given account, and the edit of an existing entry. Direction and date live in members that
 * the controls update, while the other fields are read when Save is pressed. Then check()
 * validates the form and either shows the refusal or emits saved, which showEntrySheet() turns
 * into the result of its coroutine.
 */
#include "debtbook/ui/entry_sheet.h"

#include "debtbook/core/book_input.h"
#include "debtbook/ui/book_look.h"
#include "l10n/kavlo_localizations.h"
#include "screens/desktop/desktop_blocks.h"
#include "shop/ui/customer_name_field.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_digits.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"
#include "utils/clock.h"
#include "widgets/kavlo_date_picker.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <memory>

namespace kavlo::debtbook {

using namespace kavlo::layout;

namespace {

QString t(const QString& lang, const char* key) { return KavloLocalizations::t(lang, key); }

}  // namespace

EntrySheet::EntrySheet(EntrySheetInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("bookEntrySheet"));
    const QString& lang = in_.language;
    const QDateTime now = in_.clock ? in_.clock->nowLocal() : QDateTime::currentDateTime();

    // Starting values.
    if (in_.editing) {
        owesMe_ = json::number(*in_.editing, "amount") >= 0;
        const auto when = timetext::parseIso(json::text(*in_.editing, "date"));
        // A stored date that can't be parsed is replaced by the current time, so date_ holds a
        // usable start.
        date_ = when ? when->toLocal() : now;
    } else {
        date_ = now;
    }

    title_ = label(t(lang, in_.editing ? "book_edit_entry" : "book_add"), kDialogTitle, this);
    title_->setAlignment(Qt::AlignCenter);

    QWidget* who = nullptr;
    if (in_.account) {
        who = label(json::text(*in_.account, "name"), kStrongLabel, this);
        static_cast<QLabel*>(who)->setAlignment(Qt::AlignCenter);
    } else {
        // The phone field is made before the name field, although it stands below it in the
        // layout, because the name field is handed its line edit. Both stay null when an account
        // is given, so other code must test in_.account before using them.
        phone_ = new KavloField(kavloInputDecoration(t(lang, "customer_phone_label")), this);
        phone_->setObjectName(QStringLiteral("bookPhone"));
        phone_->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        shop::CustomerNameField::Inputs names;
        names.phone = phone_->lineEdit();
        names.customers = in_.accounts;
        names.lang = lang;
        names.label = t(lang, "book_name");
        name_ = new shop::CustomerNameField(std::move(names), this);
        name_->setObjectName(QStringLiteral("bookName"));
    }

    // The segments carry true and false as their values, and the handler writes the chosen one
    // straight into owesMe_, where check() picks it up.
    direction_ = new KavloSegmented(
        {KavloSegment{{}, QStringLiteral("▼ ") + t(lang, "book_owes_me"), true},
         KavloSegment{{}, QStringLiteral("▲ ") + t(lang, "book_i_owe"), false}},
        owesMe_, [this](const QVariant& v) { owesMe_ = v.toBool(); }, this);
    direction_->setObjectName(QStringLiteral("bookDirection"));

    amount_ = new KavloField(kavloInputDecoration(t(lang, "book_amount")), this);
    amount_->setObjectName(QStringLiteral("bookAmount"));
    amount_->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amount_->lineEdit()->setFont(kitFont(20, 800));
    if (in_.editing) amount_->setText(BookInput::amountText(json::number(*in_.editing, "amount")));

    QWidget* currencyPart = nullptr;
    // An existing entry keeps its currency, so it is shown as a plain label and currency_ stays
    // null.
    if (in_.editing) {
        currencyPart = label(currencyLabel(DebtBook::currencyOf(*in_.editing), in_.baseLabel), kStrongLabel, this);
    } else {
        currency_ = new QComboBox(this);
        currency_->setObjectName(QStringLiteral("bookCurrency"));
        // The base currency has no code and is stored as an invalid QVariant, which check() turns
        // back into the empty Currency. Its label can't be mistaken for a code this way.
        for (const Currency& c : in_.currencies) currency_->addItem(currencyLabel(c, in_.baseLabel), c ? QVariant(*c) : QVariant());
        const auto at = std::find(in_.currencies.begin(), in_.currencies.end(), in_.initialCurrency);
        // A starting currency that isn't offered falls back to the first item. With the base
        // currency and USD in the list, a start of USD gives index 1, and an unknown one gives 0.
        currency_->setCurrentIndex(at == in_.currencies.end() ? 0 : static_cast<int>(at - in_.currencies.begin()));
        currencyPart = currency_;
    }

    dateButton_ = new KavloButton(QString(), this);
    dateButton_->setObjectName(QStringLiteral("bookDate"));
    dateButton_->setIcon(Icon::calendarToday);
    dateButton_->setVariant(KavloButtonVariant::outline);
    dateButton_->setOnPressed([this] { pickDate(); });
    showDate();

    note_ = new KavloField(kavloInputDecoration(t(lang, "book_note")), this);
    note_->setObjectName(QStringLiteral("bookNote"));
    if (in_.editing) note_->setText(json::text(*in_.editing, "note"));

    error_ = label(QString(), kSecondary, this);
    error_->setObjectName(QStringLiteral("bookError"));
    setLabelColor(error_, color(Token::danger));
    error_->setWordWrap(true);
    error_->hide();

    save_ = new KavloButton(t(lang, "save"), this);
    save_->setObjectName(QStringLiteral("bookSave"));
    save_->setIcon(Icon::check);
    // On a refusal nothing is emitted, so the sheet stays open with the input kept and the error
    // shown.
    save_->setOnPressed([this] {
        if (const auto result = check()) emit saved(*result);
    });

    Column{title_,
           in_.account ? who : nullptr,
           in_.account ? nullptr : static_cast<QWidget*>(name_),
           in_.account ? nullptr : static_cast<QWidget*>(phone_),
           direction_,
           Row{grow(amount_, 1), currencyPart}.spacing(gap::sm),
           dateButton_,
           note_,
           error_,
           save_}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(this);
    // With the person already known the amount is the first thing to type, so the cursor starts
    // there.
    if (in_.account) amount_->lineEdit()->setFocus();
}

QString EntrySheet::titleText() const { return title_->text(); }

void EntrySheet::setDate(const QDateTime& date) {
    date_ = date;
    showDate();
}

// Sets the member as well as the control, so the saved direction doesn't depend on the control
// calling its handler for a change made by code.
void EntrySheet::setOwesMe(bool owesMe) {
    owesMe_ = owesMe;
    direction_->setSelected(owesMe);
}

// The button shows the day alone; the time of day stays in date_ and goes out with the result.
void EntrySheet::showDate() {
    // The date keeps its order inside an Arabic line.
    const QString day = date_.date().toString(QStringLiteral("yyyy-MM-dd"));
    dateButton_->setLabel(t(in_.language, "book_date") + QStringLiteral(": ") +
                          (in_.language == QLatin1String("ar") ? ltrIsolate(day) : day));
}

QCoro::Task<> EntrySheet::pickDate() {
    const QDateTime now = in_.clock ? in_.clock->nowLocal() : QDateTime::currentDateTime();
    // The date is brought into the picker's range just for its starting position. If the picker is
    // closed without a choice, date_ keeps its value even when it lies outside that range.
    const QDate initial = BookInput::withinRange(date_.date(), now);
    const std::optional<QDate> day =
        co_await kavlo::guarded(this, showKavloDatePicker(this, BookInput::firstDay(), initial, BookInput::lastDay(now)));
    if (!day) co_return;
    // The picker returns a day without a time, so the present date_ is passed along with it to
    // make the new date and time.
    setDate(BookInput::onDay(date_, *day));
}

// Gathers the form as text and lets BookInput::check() judge it. The answer is either a text key
// for the refusal or the checked values. With a given account, name and phone come from that
// account and the name isn't demanded.
std::optional<EntryResult> EntrySheet::check() {
    BookInput::EntryForm form;
    form.needsName = !in_.account;
    form.name = in_.account ? json::text(*in_.account, "name") : name_->text();
    form.phone = in_.account ? json::text(*in_.account, "phone") : phone_->text();
    form.amount = amount_->text();
    const auto checked = BookInput::check(form);
    if (const auto* refusal = std::get_if<const char*>(&checked)) {
        error_->setText(t(in_.language, *refusal));
        error_->show();
        return std::nullopt;
    }
    const auto& ok = std::get<BookInput::CheckedEntry>(checked);
    // Clears the message of an earlier failed try once the form passes.
    error_->hide();
    EntryResult r;
    r.amount = ok.amount;
    r.name = ok.name;
    r.phone = ok.phone;
    r.note = note_->text().trimmed();
    r.owesMe = owesMe_;
    r.date = date_;
    // An edit takes the currency from the entry itself, as there is no combo box to read then.
    if (in_.editing) r.currency = DebtBook::currencyOf(*in_.editing);
    else if (currency_) {
        const QVariant v = currency_->currentData();
        r.currency = v.isValid() ? Currency(v.toString()) : Currency();
    }
    return r;
}

QCoro::Task<std::optional<EntryResult>> showEntrySheet(QWidget* context, EntrySheetInputs inputs) {
    // The result is shared between this coroutine and the signal handler inside the sheet. It
    // stays empty unless saved is emitted, which is how the caller tells a dismissed sheet from a
    // saved one.
    auto result = std::make_shared<std::optional<EntryResult>>();
    co_await kavlo::guarded(context, showAdaptiveSheetValue(context, [inputs = std::move(inputs), result](QWidget* sheetContext) -> QWidget* {
        // The lambda isn't mutable, so its captured inputs are const and the sheet gets a copy of
        // them.
        auto* sheet = new EntrySheet(inputs, sheetContext);
        QPointer<EntrySheet> guard(sheet);
        QObject::connect(sheet, &EntrySheet::saved, sheet, [sheet, result](const EntryResult& r) {
            *result = r;
            // The entry is stored before the sheet is closed, because closing is what lets the
            // waiting coroutine go on and read it.
            closeKavloModal(sheet, true);
        });
        return sheet;
    }));
    co_return *result;
}

}  // namespace kavlo::debtbook
