/*
 * Builds the debt book's secondary sheets and small dialogs and hands their answers back through
 * coroutines. The reports sheet reads the keeper once, while it is constructed, whereas the
 * reminders sheet rebuilds its rows when the keeper signals a change and sends ticks and deletions
 * to it through runBookChange. The three ask functions share askInDialog: one closure builds the
 * body, another checks the input on confirm, and a shared pointer holds what both need. A
 * dismissed dialog gives an invalid QVariant, which they turn into nullopt, and none of them
 * writes to the book itself.
 */
#include "debtbook/ui/book_sheets.h"

#include "debtbook/core/book_input.h"
#include "debtbook/core/book_reports.h"
#include "debtbook/ui/book_look.h"
#include "debtbook/ui/book_outcome.h"
#include "l10n/kavlo_localizations.h"
#include "screens/desktop/desktop_blocks.h"
#include "shop/ui/customer_name_field.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace kavlo::debtbook {

using namespace kavlo::layout;

namespace {

QString t(const QString& lang, const char* key) { return KavloLocalizations::t(lang, key); }

QLabel* divider(QWidget* parent) {
    auto* line = new QLabel(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(css(Token::divider)));
    return line;
}

// Wraps content in a scroll area that is at least as tall as the content wants, up to maxHeight.
// With a cap of 560, a size hint of 200 gives a minimum of 208, while a hint of 900 gives 560 and
// the rest scrolls. The hint is read once, at the call, so content that grows later changes
// neither bound.
QWidget* scrolling(QWidget* content, QWidget* parent, int maxHeight) {
    QScrollArea* area = scrollArea(parent);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setMinimumHeight(std::min(maxHeight, content->sizeHint().height() + 8));
    area->setMaximumHeight(maxHeight);
    return area;
}

}  // namespace

// ---- Reports ---------------------------------------------------------------------------------

BookReportsSheet::BookReportsSheet(ReportsInputs in, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bookReports"));
    const QString& lang = in.language;
    const Clock& clock = in.keeper->clock();
    const QDateTime now = clock.nowLocal();
    // A reference into the keeper, not a copy. It is used only while the constructor runs; the tap
    // handlers below must not capture it.
    const std::vector<Json>& accounts = in.keeper->accounts();

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(gap::lg, gap::md, gap::lg, gap::lg);
    column->setSpacing(gap::sm);
    QLabel* title = label(t(lang, "book_reports"), kDialogTitle, content);
    column->addWidget(title);

    // One card per currency with something owed either way.
    for (const Currency& c : in.currencies) {
        const Totals totals = DebtBook::totals(accounts, c);
        // A currency is skipped when both sides are 0, not when the net is: 50 owed each way nets
        // to 0 but still gets its card.
        if (totals.owesMe == 0 && totals.iOwe == 0) continue;
        auto* card = new KavloCard(nullptr, content);
        card->setObjectName(QStringLiteral("bookReportCard"));
        card->setFlat(true);
        // wholeAmount drops the sign, so the net's minus is put in front by hand: a net of -150
        // becomes "-" followed by "150". The two totals are told apart by their captions instead.
        const QString subtitle = t(lang, "book_total_owes_me") + QStringLiteral(": ") + wholeAmount(totals.owesMe) +
                                 QStringLiteral("  •  ") + t(lang, "book_total_i_owe") + QStringLiteral(": ") +
                                 wholeAmount(totals.iOwe) + QStringLiteral("  •  ") + t(lang, "book_net") + QStringLiteral(": ") +
                                 (totals.net() < 0 ? QStringLiteral("-") : QString()) + wholeAmount(totals.net());
        auto* inner = new QWidget(card);
        QLabel* sub = label(subtitle, kSecondary, inner);
        sub->setWordWrap(true);
        Column{label(currencyLabel(c, in.baseLabel), kStrongLabel, inner), sub}.spacing(gap::xs).margins(gap::md).attach(inner);
        card->setChild(inner);
        card->setInset(gap::sm);
        column->addWidget(card);
    }

    column->addWidget(divider(content));
    column->addWidget(label(t(lang, "book_monthly") + QStringLiteral(" — ") + currencyLabel(in.selected, in.baseLabel), kStrongLabel, content));
    // From here down the sheet covers the selected currency alone, unlike the cards above, which
    // go through all the currencies passed in.
    for (const MonthMovement& m : BookReports::monthly(accounts, in.selected, now)) {
        QLabel* key = label(m.month, kBody, content);
        // The arrows and colours are fixed per column rather than taken from directionToken, so a
        // month with 0 on one side still shows a coloured arrow.
        QLabel* inn = label(QStringLiteral("▼ ") + wholeAmount(m.inn), kBody, content);
        setLabelColor(inn, color(Token::danger));
        QLabel* out = label(QStringLiteral("▲ ") + wholeAmount(m.out), kBody, content);
        setLabelColor(out, color(Token::success));
        column->addLayout(Row{key, Stretch{1}, inn, Space{gap::lg}, out}.build());
    }

    column->addWidget(divider(content));
    column->addWidget(label(t(lang, "book_overdue"), kStrongLabel, content));
    // The result holds indexes into accounts, not ids, so it is valid only against this same,
    // unchanged list. The loop below uses it straight away.
    const std::vector<std::size_t> overdue = BookReports::overdue(accounts, in.selected, clock.now());
    if (overdue.empty()) column->addWidget(label(QStringLiteral("—"), kSecondary, content));
    for (std::size_t i : overdue) {
        const Json& a = accounts[i];
        const QString id = json::idOf(a);
        auto* row = new KavloCard(nullptr, content);
        row->setObjectName(QStringLiteral("bookOverdueRow"));
        row->setFlat(true);
        auto* inner = new QWidget(row);
        QLabel* amount = label(wholeAmount(DebtBook::balanceOf(a, in.selected)), kStrongLabel, inner);
        setLabelColor(amount, color(Token::danger));
        Row{label(json::text(a, "name"), kBody, inner), Stretch{1}, amount}.margins(gap::sm).attach(inner);
        row->setChild(inner);
        row->setInset(gap::xs);
        // The id is captured by value because the tap comes long after the loop's reference to the
        // account has gone. The sheet only reports the choice; closing is left to showBookReports.
        row->setOnTap([this, id] { emit accountChosen(id); });
        column->addWidget(row);
    }
    column->addStretch(1);

    Column{scrolling(content, this, 560)}.attach(this);
}

QCoro::Task<std::optional<QString>> showBookReports(QWidget* context, ReportsInputs inputs) {
    // Shared between this coroutine and the handler inside the sheet, so the choice can still be
    // read after the sheet has closed.
    auto chosen = std::make_shared<std::optional<QString>>();
    co_await kavlo::guarded(context, showAdaptiveSheetValue(context, [inputs = std::move(inputs), chosen](QWidget* sheetContext) -> QWidget* {
        auto* sheet = new BookReportsSheet(inputs, sheetContext);
        QObject::connect(sheet, &BookReportsSheet::accountChosen, sheet, [sheet, chosen](const QString& id) {
            *chosen = id;
            // The id is stored before the modal closes, because the coroutine reads it once the
            // wait ends.
            closeKavloModal(sheet, true);
        });
        return sheet;
    }));
    // Still nullopt when the sheet was closed without a tap on an overdue row.
    co_return *chosen;
}

// ---- Reminders -------------------------------------------------------------------------------

BookRemindersSheet::BookRemindersSheet(BookKeeper* keeper, QString language, QWidget* parent)
    : QWidget(parent), keeper_(keeper), lang_(std::move(language)) {
    setObjectName(QStringLiteral("bookReminders"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(gap::lg, gap::md, gap::lg, gap::lg);
    column->addWidget(label(t(lang_, "book_reminders"), kDialogTitle, this));
    list_ = new QWidget(this);
    // The constructor installs the layout on list_, which owns it from then on; rebuild gets it
    // back through list_->layout().
    new QVBoxLayout(list_);
    list_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scrolling(list_, this, 480));
    rebuild();
    // The signal's flag is ignored: whatever kind of change is reported, the rows are rebuilt at
    // once.
    connect(keeper_, &BookKeeper::changed, this, [this](bool) { rebuild(); });
}

// Empties the list and fills it again from the keeper, so the rows keep no state of their own.
// Taking an item out of a layout passes its ownership to the caller, and deleting the item does
// not delete its widget, hence the two separate steps in the loop.
void BookRemindersSheet::rebuild() {
    QLayout* layout = list_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deferred, because the rebuild may be set off by a change that a row's own checkbox or
        // button has just started, while that widget is still handling its signal.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const std::vector<Json> sorted = BookReminders::sorted(keeper_->reminders());
    if (sorted.empty()) {
        layout->addWidget(label(t(lang_, "book_no_reminders"), kSecondary, list_));
        return;
    }
    for (const Json& r : sorted) {
        const QString id = json::idOf(r);
        auto* row = new QWidget(list_);
        row->setObjectName(QStringLiteral("bookReminderRow"));
        auto* box = new QCheckBox(row);
        // Set before toggled is connected below. The other way round, showing a reminder that is
        // already done would itself count as a tick and write to the book.
        box->setChecked(json::boolean(r, "done"));
        QString subtitle = BookReminders::dateText(r);
        if (const QString note = json::text(r, "note"); !note.isEmpty()) subtitle += QStringLiteral("  •  ") + note;
        QLabel* name = label(json::text(r, "name"), TextStyle{14, 600, 1.4, kInk}, row);
        auto* remove = new KavloIconButton(Icon::deleteForever, row);
        remove->setObjectName(QStringLiteral("bookReminderDelete"));
        remove->setTooltip(t(lang_, "delete"));
        Row{box, grow(Column{name, label(subtitle, kCaption, row)}.spacing(0), 1), remove}.spacing(gap::sm).attach(row);
        QPointer<BookRemindersSheet> self(this);
        connect(box, &QCheckBox::toggled, this, [self, id](bool done) {
            if (!self) return;
            // The change captures the keeper and the id, not the row, since runBookChange may keep
            // it for a retry after the rows have been rebuilt. No done callback is passed: the
            // list follows the keeper's changed signal.
            runBookChange(self, self->lang_, [k = self->keeper_, id, done] { return k->setReminderDone(id, done); }, {});
        });
        remove->setOnPressed([self, id] {
            if (!self) return;
            runBookChange(self, self->lang_, [k = self->keeper_, id] { return k->deleteReminder(id); }, {});
        });
        layout->addWidget(row);
    }
    // The stretch takes up the spare height, so a few rows stay at the top. The cast relies on the
    // constructor having given list_ a QVBoxLayout, as plain QLayout has no addStretch.
    static_cast<QVBoxLayout*>(layout)->addStretch(1);
}

QCoro::Task<> showBookReminders(QWidget* context, BookKeeper* keeper, QString language) {
    // Answers nothing, as the sheet sends its changes to the keeper itself; the keeper must
    // therefore outlive the sheet.
    co_await kavlo::guarded(context, showAdaptiveSheetValue(context, [keeper, language](QWidget* sheetContext) -> QWidget* {
        return new BookRemindersSheet(keeper, language, sheetContext);
    }));
}

// ---- Dialogs ---------------------------------------------------------------------------------

namespace {

// A dialog with the given body and cancel / confirm buttons; `confirm` answers the value to close
// with, or an invalid value to stay open.
QCoro::Task<QVariant> askInDialog(QWidget* context, QString title, QWidget* (*)(QWidget*), std::function<QWidget*(QWidget*)> body,
                                  QString confirmLabel, QString cancelLabel, std::function<QVariant()> confirm, int width = 420) {
    // The lambda copies all the arguments, so the dialog can be built and confirmed after this
    // function has returned the task.
    return showKavloDialogValue(context, [=]() -> QWidget* {
        auto* holder = new QWidget;
        QWidget* content = body(holder);
        auto* cancel = new KavloButton(cancelLabel);
        cancel->setVariant(KavloButtonVariant::outline);
        auto* ok = new KavloButton(confirmLabel);
        ok->setObjectName(QStringLiteral("bookDialogConfirm"));
        ok->setIcon(Icon::check);
        KavloDialog::Options o;
        o.title = title;
        o.body = content;
        o.actions = {cancel, ok};
        o.maxWidth = width;
        o.enterAction = ok;
        auto* dialog = new KavloDialog(o);
        // Closes without a value, which is how the callers recognise a cancelled dialog.
        cancel->setOnPressed([dialog] { closeKavloModal(dialog); });
        ok->setOnPressed([dialog, confirm] {
            // Validity is what counts, not content: a QVariant holding an empty string is valid
            // and closes the dialog, while a default-made QVariant keeps it open so that the input
            // can be corrected.
            const QVariant v = confirm();
            if (v.isValid()) closeKavloModal(dialog, v);
        });
        // The holder is a temporary parent offered to body; the three bodies in use ignore it and
        // return parentless widgets. It is deleted on a later pass of the event loop with whatever
        // is still parented to it, so the content must belong to the dialog by then.
        holder->deleteLater();
        return dialog;
    });
}

}  // namespace

QCoro::Task<std::optional<QString>> askCurrencyName(QWidget* context, QString language) {
    // Links the two closures: the body one stores the field it creates, and the confirm one reads
    // it. The QPointer turns null if the dialog takes the field down with it.
    auto field = std::make_shared<QPointer<KavloField>>();
    const QVariant v = co_await kavlo::guarded(context, askInDialog(
        context, t(language, "book_add_currency"), nullptr,
        [field, language](QWidget*) -> QWidget* {
            auto* f = new KavloField(kavloInputDecoration(t(language, "book_currency_name")));
            f->setObjectName(QStringLiteral("bookCurrencyName"));
            *field = f;
            f->lineEdit()->setFocus();
            return f;
        },
        t(language, "add"), t(language, "cancel"), [field, language]() -> QVariant {
            if (!*field) return {};
            const QString name = BookInput::currencyName((*field)->text());
            // An empty name after clean-up marks the field and leaves the dialog open, so a
            // returned name is never empty.
            if (name.isEmpty()) {
                (*field)->setErrorText(t(language, "book_currency_name_required"));
                return {};
            }
            return name;
        }));
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toString();
}

QCoro::Task<std::optional<TransferAnswer>> askTransfer(QWidget* context, QString language, const std::vector<Json>* accounts,
                                                       QString selfId, QString currencyLabel) {
    // What the body, the selection callback and the confirm closure share. The widgets are held by
    // QPointer because the dialog owns them. The others list is a copy that the name field points
    // into, so it must not be changed once the field exists.
    struct State {
        QPointer<shop::CustomerNameField> name;
        QPointer<KavloField> amount;
        QPointer<QLabel> error;
        QString pickedId;
        std::vector<Json> others;
    };
    auto state = std::make_shared<State>();
    // Leaves out the account the debt moves from and the deleted ones. The copy is made before the
    // first wait, so the caller's list need not stay unchanged while the dialog is open.
    for (const Json& a : *accounts)
        if (json::idOf(a) != selfId && !DebtBook::isDeleted(a)) state->others.push_back(a);
    const QVariant v = co_await kavlo::guarded(context, askInDialog(
        context, t(language, "book_transfer"), nullptr,
        [state, language, currencyLabel](QWidget*) -> QWidget* {
            auto* body = new QWidget;
            shop::CustomerNameField::Inputs in;
            in.customers = &state->others;
            in.lang = language;
            in.label = t(language, "book_transfer_to");
            // A weak pointer, so that the field's callback does not keep the state alive; once the
            // state is gone, the callback does nothing.
            std::weak_ptr<State> weak = state;
            in.onSelected = [weak](const Json* picked) {
                // A null pick clears the id, so that an earlier choice does not stay attached to
                // the answer; the typed name is then all that identifies the target.
                if (auto s = weak.lock()) s->pickedId = picked ? json::idOf(*picked) : QString();
            };
            state->name = new shop::CustomerNameField(std::move(in), body);
            state->name->setObjectName(QStringLiteral("bookTransferTo"));
            state->amount = new KavloField(kavloInputDecoration(t(language, "book_amount") + QStringLiteral(" (") + currencyLabel + u')'), body);
            state->amount->setObjectName(QStringLiteral("bookTransferAmount"));
            state->error = label(QString(), kSecondary, body);
            setLabelColor(state->error, color(Token::danger));
            state->error->hide();
            Column{state->name.data(), state->amount.data(), state->error.data()}.spacing(gap::md).attach(body);
            return body;
        },
        t(language, "save"), t(language, "cancel"), [state, language]() -> QVariant {
            if (!state->name || !state->amount) return {};
            const QString name = BookInput::name(state->name->text());
            const char* refusal = nullptr;
            const std::optional<double> amount = BookInput::amount(state->amount->text());
            // The name is checked first, so when both inputs are wrong only the name's message
            // appears. Either refusal keeps the dialog open.
            if (name.isEmpty()) refusal = "book_name_required";
            else if (!amount) refusal = "book_amount_invalid";
            if (refusal) {
                state->error->setText(t(language, refusal));
                state->error->show();
                return {};
            }
            // The order is id, name, amount, and the unpacking after the wait relies on it: an
            // empty id, "Sara" and 50 come back as parts 0, 1 and 2. Change both places together.
            return QVariantList{state->pickedId, name, *amount};
        },
        420));
    if (!v.isValid()) co_return std::nullopt;
    const QVariantList parts = v.toList();
    co_return TransferAnswer{parts.value(0).toString(), parts.value(1).toString(), parts.value(2).toDouble()};
}

QCoro::Task<std::optional<QString>> askReminderNote(QWidget* context, QString language) {
    auto field = std::make_shared<QPointer<KavloField>>();
    const QVariant v = co_await kavlo::guarded(context, askInDialog(
        context, t(language, "book_add_reminder"), nullptr,
        [field, language](QWidget*) -> QWidget* {
            auto* f = new KavloField(kavloInputDecoration(t(language, "book_note")));
            f->setObjectName(QStringLiteral("bookReminderNote"));
            *field = f;
            return f;
        },
        t(language, "save"), t(language, "cancel"), [field]() -> QVariant { return *field ? (*field)->text().trimmed() : QString(); }));
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toString();
}

}  // namespace kavlo::debtbook
