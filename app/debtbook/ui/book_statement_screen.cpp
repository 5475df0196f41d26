/*
 * Shows one account's balance and entries in one currency at a time and starts the changes the
 * user can make to them. Everything on display passes through redraw, which fetches the account
 * from the keeper, or falls back on the last copy seen, and refills the title, chips, balance and
 * table. The actions that write are coroutines: they gather the input first, then give
 * runBookChange a closure made of copied values and, where the screen must follow, a done closure
 * guarded by a QPointer. The keeper's changed signal leads to redraw as well.
 */
#include "debtbook/ui/book_statement_screen.h"

#include "debtbook/core/book_reports.h"
#include "debtbook/ui/book_look.h"
#include "debtbook/ui/book_outcome.h"
#include "debtbook/ui/book_sheets.h"
#include "debtbook/ui/entry_sheet.h"
#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "platform/share_sheet.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_table.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"
#include "widgets/compact_options.h"
#include "widgets/kavlo_date_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

namespace kavlo::debtbook {

using namespace kavlo::layout;

BookStatementScreen::BookStatementScreen(StatementInputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), currency_(in_.selected) {
    setObjectName(QStringLiteral("bookStatement"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#bookStatement { background: %1; }").arg(css(Token::canvas)));
    if (const Json* a = in_.keeper->account(in_.accountId)) last_ = *a;

    auto* back = new KavloIconButton(Icon::back, this);
    back->setObjectName(QStringLiteral("bookBack"));
    back->setOnPressed([this] {
        if (Navigator* nav = Navigator::of(this)) nav->pop();
    });
    title_ = kavlo::label(QString(), kDialogTitle, this);
    auto* shareButton = new KavloIconButton(Icon::copy, this);
    shareButton->setObjectName(QStringLiteral("bookShare"));
    shareButton->setTooltip(t("book_share"));
    shareButton->setOnPressed([this] { share(); });
    auto* menu = new KavloIconButton(Icon::moreHoriz, this);
    menu->setObjectName(QStringLiteral("bookMenu"));
    QPointer<KavloIconButton> menuGuard(menu);
    menu->setOnPressed([this, menuGuard]() -> void {
        // The coroutine gets the screen and the button as parameters, not captures. Parameters are
        // copied into the coroutine's frame, whereas captures live in the lambda object, a
        // temporary that is gone once the first suspension returns to the caller.
        [](BookStatementScreen* self, QPointer<KavloIconButton> anchor) -> QCoro::Task<> {
            if (!anchor) co_return;
            const auto chosen = co_await kavlo::guarded(
                self, showCompactOptions<int>(anchor, {{0, self->t("book_transfer"), {}, kavlo::icon(Icon::currencyExchange), {}, {}},
                                                       {1, self->t("book_add_reminder"), {}, kavlo::icon(Icon::clock), {}, {}},
                                                       {2, self->t("book_close"), {}, kavlo::icon(Icon::lock), {}, {}}}));
            if (!chosen) co_return;
            // The numbers are the option ids listed above: 0 transfers, 1 adds a reminder, and
            // what is left, 2, closes. A new option needs a branch of its own here, or it would
            // close the account.
            if (*chosen == 0) co_await kavlo::guarded(self, self->transfer());
            else if (*chosen == 1) co_await kavlo::guarded(self, self->reminder());
            else co_await kavlo::guarded(self, self->close());
        }(this, menuGuard);
    });

    chips_ = new QWidget(this);
    chipRow_ = new QHBoxLayout(chips_);
    chipRow_->setContentsMargins(0, 0, 0, 0);
    chipRow_->setSpacing(gap::sm);
    QScrollArea* chipScroll = scrollArea(this);
    chipScroll->setWidget(chips_);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFixedHeight(48);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setObjectName(QStringLiteral("bookStatementChips"));

    auto* balanceCard = new KavloCard(nullptr, this);
    balanceCard->setElevation(KavloCard::Elevation::faint);
    auto* balanceBox = new QWidget(balanceCard);
    balance_ = kavlo::label(QString(), TextStyle{18, 900, 1.3, kInk}, balanceBox);
    balance_->setObjectName(QStringLiteral("bookBalance"));
    arrow_ = kavlo::label(QString(), TextStyle{18, 900, 1.3, kInk}, balanceBox);
    direction_ = kavlo::label(QString(), kSecondary, balanceBox);
    direction_->setObjectName(QStringLiteral("bookDirectionText"));
    Column{kavlo::label(t("book_balance"), kSecondary, balanceBox), Row{arrow_, balance_, Stretch{1}}.spacing(gap::xs), direction_}
        .spacing(gap::xs)
        .attach(balanceBox);
    balanceCard->setChild(balanceBox);
    balanceCard->setInset(gap::lg);

    // The three text functions stand for the three columns and answer nothing, because each column
    // paints its cells itself from the row's entry.
    model_ = new KavloRowsModel<Json>({[](const Json&) { return QString(); }, [](const Json&) { return QString(); },
                                       [](const Json&) { return QString(); }},
                                      this);
    table_ = new KavloTable(this);
    table_->setObjectName(QStringLiteral("bookEntries"));
    table_->setModel(model_);
    const QString lang = in_.language;
    // Gives a reference into the model's rows, which the next setRows replaces. The painters use
    // it within one call and must not keep it.
    auto entryAt = [this](const QModelIndex& index) -> const Json& { return model_->row(index.row()); };
    KavloColumn movement;
    movement.label = t("book_amount");
    movement.flex = 2;
    movement.paintCell = [entryAt, lang](QPainter& p, const QRect& r, const QModelIndex& index) {
        // The sign decides arrow, word and colour, and wholeAmount then drops it: -30 is painted
        // in the success colour with an upward arrow, the book_i_owe word and 30. An amount of 0
        // counts as owed to me, in line with directionKey.
        const double amount = json::number(entryAt(index), "amount");
        p.setFont(kitFont(14, 700));
        p.setPen(color(amount >= 0 ? Token::danger : Token::success));
        const QString text = QString(amount >= 0 ? QStringLiteral("▼ ") : QStringLiteral("▲ ")) +
                             KavloLocalizations::t(lang, directionKey(amount)) + QStringLiteral("  ") + wholeAmount(amount);
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeading, text);
    };
    KavloColumn detail;
    detail.label = t("book_date");
    detail.flex = 3;
    detail.paintCell = [entryAt](QPainter& p, const QRect& r, const QModelIndex& index) {
        const Json& e = entryAt(index);
        QString text = json::text(e, "date");
        // Ten characters are the length of yyyy-MM-dd, so a time that follows an ISO day is
        // dropped; shorter text stays whole.
        if (text.size() > 10) text = text.left(10);
        if (const QString note = json::text(e, "note"); !note.isEmpty()) text += QStringLiteral("  •  ") + note;
        p.setFont(kitFont(12.5, 500));
        p.setPen(color(Token::muted));
        // Cut to the cell's width, so a long note ends in an ellipsis rather than running into the
        // next column.
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeading, p.fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
    };
    KavloColumn mark;
    mark.flex = 1;
    mark.paintCell = [entryAt](QPainter& p, const QRect& r, const QModelIndex& index) {
        // The receipt marks the entries that editOrDelete refuses to change. The 16 pixel icon
        // sits at the cell's right edge, starting 8 above its centre line.
        if (!DebtBook::isInvoiceEntry(entryAt(index))) return;
        const int side = 16;
        paintIcon(p, QRectF(r.right() - side, r.center().y() - side / 2, side, side), Icon::receipt, color(Token::faint), false);
    };
    table_->setColumns({movement, detail, mark});
    table_->setEmpty(QStringLiteral("—"), kavlo::icon(Icon::menuBook));
    table_->setOnRowTap([this](int row, int) { editOrDelete(row); });

    auto* addButton = new KavloButton(t("book_add"), this);
    addButton->setObjectName(QStringLiteral("bookStatementAdd"));
    addButton->setIcon(Icon::add);
    addButton->setVariant(KavloButtonVariant::soft);
    addButton->setOnPressed([this] { add(); });

    Column{Row{back, title_, Stretch{1}, shareButton, menu}.spacing(gap::sm), chipScroll, balanceCard, grow(table_, 1),
           Row{Stretch{1}, addButton}}
        .spacing(gap::md)
        .margins(gap::xl)
        .attach(this);

    // Gathers bursts of heard changes into one redraw. Starting a running timer begins its 300 ms
    // again, so changes at 0, 100 and 200 ms give a single redraw at 500 ms. Changes that are not
    // flagged as heard are redrawn at once.
    remoteTimer_.setSingleShot(true);
    remoteTimer_.setInterval(300);
    connect(&remoteTimer_, &QTimer::timeout, this, [this] { redraw(); });
    connect(in_.keeper, &BookKeeper::changed, this, [this](bool heard) {
        if (heard) remoteTimer_.start();
        else redraw();
    });
    // Has to come last, as redraw touches the labels, the chip row, the scroll area around it and
    // the model.
    redraw();
}

QString BookStatementScreen::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

QString BookStatementScreen::label(const Currency& c) const { return currencyLabel(c, in_.baseLabel); }

// Refreshes last_ from the keeper and answers it. When the keeper no longer has the account, the
// previous copy stays, so the screen goes on showing what it last knew. The reference is to last_,
// not into the keeper's list, and a later call may overwrite what it refers to.
const Json& BookStatementScreen::account() {
    if (const Json* a = in_.keeper->account(in_.accountId)) last_ = *a;
    return last_;
}

const std::vector<Json>& BookStatementScreen::shownEntries() const { return model_->rows(); }

// Called by a tapped chip and after an entry is added. The currency is not checked against the
// account: one without entries simply has no chosen chip.
void BookStatementScreen::setCurrency(const Currency& currency) {
    currency_ = currency;
    redraw();
}

// Refills everything from the account as it is now. It can be called at any time after
// construction and as often as needed, since it clears the chips before adding new ones.
void BookStatementScreen::redraw() {
    const Json& a = account();
    title_->setText(json::text(a, "name"));
    // Currency chips, only when the account holds more than one currency.
    while (QLayoutItem* item = chipRow_->takeAt(0)) {
        // Deferred, because a tapped chip reaches this line through setCurrency while its own
        // signal is still being handled; deleting it on the spot would pull the sender away.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const std::vector<Currency> currencies = DebtBook::currenciesOf(a);
    // The first parent is the scroll area's viewport and the second the scroll area itself. Hiding
    // the area, not just chips_, also gives back its fixed height of 48. This depends on chips_
    // having been set as the area's widget.
    chips_->parentWidget()->parentWidget()->setVisible(currencies.size() > 1);
    if (currencies.size() > 1) {
        for (const Currency& c : currencies) {
            auto* chip = new KavloChoiceChip(label(c), color(Token::accent), chips_);
            chip->setObjectName(QStringLiteral("bookStatementChip"));
            chip->setChosen(c == currency_);
            connect(chip, &KavloChoiceChip::tapped, this, [this, c] { setCurrency(c); });
            chipRow_->addWidget(chip);
        }
        chipRow_->addStretch(1);
    }
    const double balance = DebtBook::balanceOf(a, currency_);
    // One shade serves both amount and arrow. At balance 0 it is the muted one, the arrow is
    // hidden and the direction text is empty; at -120 the amount reads 120 in the success colour
    // beside an upward arrow.
    const QColor shade = color(directionToken(balance));
    balance_->setText(wholeAmount(balance) + u' ' + label(currency_));
    setLabelColor(balance_, shade);
    arrow_->setText(balance > 0 ? QStringLiteral("▼") : balance < 0 ? QStringLiteral("▲") : QString());
    setLabelColor(arrow_, shade);
    arrow_->setVisible(balance != 0);
    direction_->setText(balance > 0 ? t("book_owes_me") : balance < 0 ? t("book_i_owe") : QString());
    model_->setRows(DebtBook::entriesOf(a, currency_));
}

// Covers the shown currency alone; entries in the account's other currencies call for a switch of
// chip first.
QString BookStatementScreen::statement() {
    return DebtBook::statementText(account(), currency_,
                                   StatementLabels{label(currency_), t("book_balance"), t("book_i_owe"), t("book_owes_me")});
}

QCoro::Task<> BookStatementScreen::add() {
    EntrySheetInputs in;
    // Without a source of currencies the sheet is offered the base currency alone, which is what
    // nullopt stands for.
    in.currencies = in_.currencies ? in_.currencies() : std::vector<Currency>{std::nullopt};
    in.baseLabel = in_.baseLabel;
    in.accounts = &in_.keeper->accounts();
    in.account = account();
    in.initialCurrency = currency_;
    in.language = in_.language;
    in.clock = &in_.keeper->clock();
    const std::optional<EntryResult> r = co_await kavlo::guarded(this, showEntrySheet(this, std::move(in)));
    if (!r) co_return;
    // Copied out of the screen because runBookChange may keep the change for a retry; the closure
    // then depends on the keeper, not on this widget.
    BookKeeper* keeper = in_.keeper;
    const QString id = in_.accountId;
    const EntryResult entry = *r;
    QPointer<BookStatementScreen> self(this);
    runBookChange(
        this, in_.language,
        [keeper, id, entry]() -> BookResult<void> {
            const auto added = keeper->addEntry(id, {}, {}, entry.currency, entry.date, entry.note, entry.owesMe, entry.amount);
            // addEntry answers more than success, while runBookChange takes a BookResult<void>, so
            // the value is dropped and the error passed on, which decides the message and whether
            // a retry is offered.
            if (!added) return kavlo::fail(added.error());
            return kavlo::success;
        },
        [self, entry] {
            // Moves to the new entry's currency, which may differ from the one on show; otherwise
            // the entry would not be in the table.
            if (self) self->setCurrency(entry.currency);
        });
}

QCoro::Task<> BookStatementScreen::editOrDelete(int row) {
    if (row < 0 || row >= static_cast<int>(model_->rows().size())) co_return;
    // A copy, since a heard change can refill the model while the menu or a dialog is open, and
    // the row number could then mean another entry. From here on the entry is known by its id.
    const Json entry = model_->row(row);
    if (DebtBook::isInvoiceEntry(entry)) {
        KavloSnack snack;
        snack.text = t("book_invoice_entry");
        showAppSnack(this, snack);
        co_return;
    }
    const auto choice = co_await kavlo::guarded(
        this, showCompactOptions<int>(table_, {{0, t("book_edit_entry"), {}, kavlo::icon(Icon::editNote), {}, {}},
                                               {1, t("book_delete_entry"), {}, kavlo::icon(Icon::deleteForever), {}, color(Token::danger)}}));
    if (!choice) co_return;
    BookKeeper* keeper = in_.keeper;
    const QString accountId = in_.accountId;
    const QString entryId = json::idOf(entry);
    QPointer<BookStatementScreen> self(this);
    // Shared by the delete and edit paths. The QPointer covers a done call that comes after the
    // screen has gone.
    auto redraw = [self] {
        if (self) self->redraw();
    };
    if (*choice == 1) {
        KavloConfirm ask(t("confirm_delete"), t("delete_transaction_confirm"), t("delete"), t("cancel"));
        ask.danger = true;
        const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, ask));
        // Dismissing the question counts as no, the same as pressing cancel.
        if (!yes || !*yes) co_return;
        runBookChange(this, in_.language, [keeper, accountId, entryId] { return keeper->deleteEntry(accountId, entryId); }, redraw);
        co_return;
    }
    EntrySheetInputs in;
    in.baseLabel = in_.baseLabel;
    in.accounts = &keeper->accounts();
    in.account = account();
    // Setting editing tells the sheet which entry to start from. The result's currency is not
    // passed to editEntry below, so an edit leaves the currency alone.
    in.editing = entry;
    in.language = in_.language;
    in.clock = &keeper->clock();
    const std::optional<EntryResult> r = co_await kavlo::guarded(this, showEntrySheet(this, std::move(in)));
    if (!r) co_return;
    const EntryResult e = *r;
    runBookChange(
        this, in_.language,
        [keeper, accountId, entryId, e] { return keeper->editEntry(accountId, entryId, e.date, e.note, e.owesMe, e.amount); }, redraw);
}

QCoro::Task<> BookStatementScreen::share() {
    if (!in_.share) co_return;
    // The text is made before the wait, so it matches the account and currency on show at the tap.
    const QString text = statement();
    bool shared = false;
    // Three outcomes: an exception shows the red message, false ends silently, and true confirms
    // with the success snack.
    try {
        shared = co_await kavlo::guarded(this, in_.share->shareText(text));
    } catch (const std::exception&) {
        showBookMessage(this, in_.language, "book_share_failed");
        co_return;
    }
    if (!shared) co_return;
    KavloSnack snack;
    snack.text = t("book_statement_copied");
    snack.fill = QColor::fromRgba(kSnackSuccessFill);
    showAppSnack(this, snack);
}

QCoro::Task<> BookStatementScreen::transfer() {
    const auto answer = co_await kavlo::guarded(
        this, askTransfer(this, in_.language, &in_.keeper->accounts(), in_.accountId, label(currency_)));
    if (!answer) co_return;
    BookKeeper* keeper = in_.keeper;
    const QString from = in_.accountId;
    const Currency c = currency_;
    // The answer's toId may be empty, when a name was typed rather than picked; the id and the
    // name both go to the keeper, which settles the target.
    const TransferAnswer a = *answer;
    QPointer<BookStatementScreen> self(this);
    runBookChange(
        this, in_.language,
        [keeper, from, a, c]() -> BookResult<void> {
            const auto moved = keeper->transfer(from, a.toId, a.toName, c, a.amount);
            if (!moved) return kavlo::fail(moved.error());
            return kavlo::success;
        },
        [self] {
            // Stays on the same currency, as the transfer was made in it, and shows what is left
            // of the balance.
            if (self) self->redraw();
        });
}

QCoro::Task<> BookStatementScreen::reminder() {
    // Read once, so the three dates given to the picker are counted from the same day even around
    // midnight.
    const QDateTime now = in_.keeper->clock().nowLocal();
    const std::optional<QDate> day = co_await kavlo::guarded(
        this, showKavloDatePicker(this, now.addDays(-1).date(), now.addDays(1).date(), now.addDays(3650).date()));
    if (!day) co_return;
    // Not checked, unlike the day and the note: dismissing the time picker leaves the time empty
    // and goes on, and dueAt is handed the empty value. Cancelling the note still drops the whole
    // reminder.
    const std::optional<QTime> time = co_await kavlo::guarded(this, showKavloTimePicker(this));
    const std::optional<QString> note = co_await kavlo::guarded(this, askReminderNote(this, in_.language));
    if (!note) co_return;
    BookKeeper* keeper = in_.keeper;
    const QString id = in_.accountId;
    const QDateTime due = BookReminders::dueAt(*day, time);
    const QString text = *note;
    // No done callback, because nothing on this screen shows reminders.
    runBookChange(this, in_.language, [keeper, id, due, text] { return keeper->addReminder(id, due, text); }, {});
}

QCoro::Task<> BookStatementScreen::close() {
    const std::optional<bool> yes = co_await kavlo::guarded(
        this, showKavloConfirm(this, t("book_close"), t("book_close_confirm"), t("book_close"), t("cancel")));
    if (!yes || !*yes) co_return;
    BookKeeper* keeper = in_.keeper;
    const QString id = in_.accountId;
    // Only the currency on show is closed, not the account's other ones.
    const Currency c = currency_;
    // Looked up now, so a retry passes the same note, in the language in use when the user
    // confirmed.
    const QString note = t("book_closing_note");
    QPointer<BookStatementScreen> self(this);
    runBookChange(this, in_.language, [keeper, id, c, note] { return keeper->closeAccount(id, c, note); }, [self] {
        if (self) self->redraw();
    });
}

}  // namespace kavlo::debtbook
