/*
 * Shows customer or supplier accounts as a searchable table with summary cards, and one account as
 * a page with its balance, actions and history. The table model pulls the live list through the
 * inputs, lets its view compute rows and summary, and keeps the rows that pass the query and
 * filter; the cards are then drawn from that same view. Opening a row pushes an account page that
 * finds its record again in the live list at each use. Changes made there are written to the
 * books, after which the page redraws and calls back so the list does too. One flag, isSupplier,
 * turns the meaning of signs and colours throughout.
 */
#include "parties/ui/parties_screens.h"

#include "books/doc_numbering.h"
#include "books/numbered_lists.h"
#include "debt/core/debt_book_view.h"
#include "debt/core/unified_debt.h"
#include "l10n/kavlo_localizations.h"
#include "navigation/navigator.h"
#include "parties/ui/parties_kit.h"
#include "screens/desktop/desktop_blocks.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_table.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"
#include "utils/clock.h"
#include "utils/time_text.h"
#include "widgets/record_search_bar.h"

#include <QLineEdit>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace kavlo::parties {

using namespace kavlo::layout;

namespace {

// Static, since callers bind the result by reference, in place of a list getter that is not set.
const std::vector<Json>& noRows() {
    static const std::vector<Json> none;
    return none;
}

// Takes every item out, nested layouts with their widgets.
void clearLayout(QLayout* layout) {
    // takeAt() shifts the remaining items down, so index 0 is taken until it gives null.
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deferred deletion: the rebuild may have been started by a button in this very layout,
        // which must survive until its signal has returned.
        if (QWidget* w = item->widget()) w->deleteLater();
        // A nested layout is its own item, so the delete below destroys it. That would leave its
        // widgets on the page, hence it is emptied first.
        if (QLayout* l = item->layout()) clearLayout(l);
        delete item;
    }
}

// The day is the local one: 23:30 UTC on 1 March reads as 2 March in a zone two hours ahead. No
// instant gives an empty text.
QString dayText(const std::optional<timetext::Instant>& at) {
    if (!at) return {};
    return at->toLocal().date().toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

QString partyErrorText(const QString& language, PartyWriteError error) {
    switch (error) {
    case PartyWriteError::emptyName:
        return KavloLocalizations::t(language, "required_field_missing", {{"field", KavloLocalizations::t(language, "name")}});
    case PartyWriteError::nameTaken: return KavloLocalizations::t(language, "parties_name_taken");
    case PartyWriteError::badPhone: return KavloLocalizations::t(language, "parties_bad_phone");
    case PartyWriteError::badAmount:
        return KavloLocalizations::t(language, "required_field_missing", {{"field", KavloLocalizations::t(language, "amount")}});
    case PartyWriteError::notAllowed: return KavloLocalizations::t(language, "parties_not_allowed");
    case PartyWriteError::changed: return KavloLocalizations::t(language, "parties_account_gone");
    case PartyWriteError::refused:
    case PartyWriteError::failed: return KavloLocalizations::t(language, "save_failed_retry");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new error is left without a text.
    return {};
}

// ---- Rows ------------------------------------------------------------------------------------------

PartyRowsModel::PartyRowsModel(const PartiesInputs& inputs, QObject* parent)
    : QAbstractTableModel(parent), in_(inputs), view_(inputs.isSupplier) {}

// Runs wholly inside a model reset, because rows may come, go or move. The view is updated before
// filtering, and rows_ is refilled straight after: data() dereferences its entries, so they must
// not be left over from before the update. The present time goes in as well as the version, since
// lateness grows without any change to the books.
void PartyRowsModel::refresh() {
    beginResetModel();
    const std::vector<Json>& parties = in_.parties ? in_.parties() : noRows();
    const timetext::Instant now = in_.clock ? in_.clock->now() : SystemClock().now();
    view_.update(parties, in_.version ? in_.version() : 0, now);
    rows_ = view_.filtered(parties, query_, filter_);
    endResetModel();
}

void PartyRowsModel::setQuery(const QString& query) {
    query_ = query;
    refresh();
}

void PartyRowsModel::setFilter(PartyFilter filter) {
    filter_ = filter;
    refresh();
}

// A valid parent means a cell, and cells of a flat table have no children, hence 0.
int PartyRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int PartyRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count; }

// Joins two sources: the computed figures come from the row of the last refresh, while name, phone
// and number are read from the live list through row.index.
QVariant PartyRowsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() || !in_.parties) return {};
    const std::vector<Json>& parties = in_.parties();
    const PartyRow& row = *rows_[std::size_t(index.row())];
    // The list can shrink between a change and the redraw that follows it. With 5 accounts left, a
    // row still holding index 5 shows blank cells instead of reading past the end.
    if (row.index >= parties.size()) return {};
    const Json& p = parties[row.index];
    const auto t = [this](const char* key) { return KavloLocalizations::t(in_.language, key); };
    switch (index.column()) {
    case number: return DocNumbering::of(&p);
    case name: {
        QString text = json::text(p, "name");
        // The count is isolated as left-to-right so that its digits keep their place within
        // right-to-left names and wording.
        if (row.daysLate) text += QStringLiteral("  \u2022 ") + ltrIsolate(QString::number(*row.daysLate)) + QLatin1Char(' ') + t("days_late");
        return text;
    }
    case phone: {
        const QString ph = json::textForm(p, "phone");
        // Only a supplier without a phone shows a dash; for a customer the cell stays empty.
        return ph.isEmpty() && in_.isSupplier ? QStringLiteral("\u2014") : ph;
    }
    case total: {
        // A supplier's total keeps its sign. A customer's is shown without one, and arrow and
        // wording carry the direction: -1250 gives an up arrow, 1250 and "i_owe". Zero gets no
        // arrow but still reads "owes_me".
        if (in_.isSupplier) return wholeMoney(row.total, in_.currency);
        QString text = ltrIsolate(wholeMoney(std::abs(row.total), in_.currency));
        if (row.total > 0) text = QStringLiteral("\u2193 ") + text;
        if (row.total < 0) text = QStringLiteral("\u2191 ") + text;
        return text + QStringLiteral("  \u00B7 ") + t(row.total >= 0 ? "owes_me" : "i_owe");
    }
    case lastPayment: return row.lastPayment ? dayText(row.lastPayment) : t("never_paid");
    default: return {};
    }
}

// ---- List screen -----------------------------------------------------------------------------------

QString PartiesScreen::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

PartiesScreen::PartiesScreen(PartiesInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    const bool supplier = in_.isSupplier;
    setObjectName(supplier ? QStringLiteral("suppliersScreen") : QStringLiteral("customersScreen"));
    // The click drops the returned task. That is fine with QCoro, whose tasks start at the call
    // and run on without a holder.
    auto* add = new KavloButton(t("add"), [this] { openSheet(std::nullopt); });
    add->setObjectName(QStringLiteral("partiesAdd"));
    add->setVariant(KavloButtonVariant::soft);
    add->setIcon(kavlo::Icon::add);

    RecordSearchBar::Options search;
    search.language = in_.language;
    search.series = books::seriesOf(supplier ? books::keys::suppliers : books::keys::customers);
    search.onChanged = [this](const QString& text) { setQuery(text); };
    auto* bar = new RecordSearchBar(search);
    bar->setObjectName(QStringLiteral("partiesSearch"));

    model_ = new PartyRowsModel(in_, this);
    table_ = new KavloTable;
    table_->setObjectName(QStringLiteral("partiesTable"));
    table_->setModel(model_);
    table_->setColumns({KavloColumn{t("doc_number_short"), PartyRowsModel::number, {}, 1, 0},
                        KavloColumn{t("name"), PartyRowsModel::name, {}, 3, 0},
                        KavloColumn{t("shop_phone"), PartyRowsModel::phone, {}, 2, 700},
                        KavloColumn{t(supplier ? "total_debts" : "balance"), PartyRowsModel::total, {}, 2, 0},
                        KavloColumn{t("last_payment"), PartyRowsModel::lastPayment, {}, 2, 560}});
    table_->setInitialPageSize(0);
    table_->setEmpty(t(supplier ? "no_suppliers" : "no_customers"), kavlo::icon(kavlo::Icon::people));
    // What is handed on must be an index into the full list, not the table row: with a query or
    // filter set the two differ.
    table_->setOnRowTap([this](int row, int) { openAccount(model_->partyAt(row)); });

    auto* cards = new QWidget;
    cardsHost_ = new QVBoxLayout(cards);
    cardsHost_->setContentsMargins(0, 0, 0, 0);
    // Only customers have filter chips. rebuildCards() returns early for suppliers, before it
    // touches chips_.
    if (!supplier) {
        chips_ = new QWidget;
        chips_->setObjectName(QStringLiteral("partiesChips"));
        new QHBoxLayout(chips_);
        chips_->layout()->setContentsMargins(0, 0, 0, 0);
    }
    Column{Row{kavlo::label(t(supplier ? "suppliers" : "customers"), kavlo::kDialogTitle), Stretch{}, add}.spacing(gap::sm),
           cards, Row{grow(bar), chips_}.spacing(gap::sm), grow(table_)}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(this);
    // Comes last because it fills the card and chip hosts created above.
    refresh();
}

// The model goes first: the cards read the summary that its refresh computes.
void PartiesScreen::refresh() {
    model_->refresh();
    rebuildCards();
}

// The cards stay as they are, since the query takes no part in the summary or the chips.
void PartiesScreen::setQuery(const QString& query) { model_->setQuery(query); }

void PartiesScreen::booksChanged() {
    // The account page shows over this list on the tab's stack: it follows the lists too.
    if (account_ && account_->isVisible()) account_->refresh();
    // The list is only asked to redraw, so until that happens its rows may be older than the
    // books; data() checks its index for this reason.
    redraw_.request();
}

// The cards are rebuilt too because the chosen chip is drawn from the model's filter.
void PartiesScreen::setFilter(PartyFilter filter) {
    model_->setFilter(filter);
    rebuildCards();
}

// Replaces the cards and, for customers, the chips. It reads the summary as it stands and does not
// recompute it, so the model has to be refreshed before.
void PartiesScreen::rebuildCards() {
    while (QLayoutItem* item = cardsHost_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const PartySummary& s = model_->view().summary();
    if (in_.isSupplier) {
        cardTexts_ = {wholeMoney(s.positive, in_.currency), wholeMoney(s.paid, in_.currency), wholeMoney(s.positive, in_.currency)};
        cardsHost_->addWidget(new DesktopKpiRow({DesktopKpi{t("total_debts"), cardTexts_[0], QStringLiteral("bar_chart"), {}, {}},
                                                 DesktopKpi{t("total_paid"), cardTexts_[1], QStringLiteral("point_of_sale"), {}, {}},
                                                 DesktopKpi{t("remaining"), cardTexts_[2], QStringLiteral("account_balance_wallet"), {}, {}}}));
        return;
    }
    // Shared by the card and the chip, so both show the same count, as in "overdue (3)".
    const QString overdue = t("overdue") + QStringLiteral(" (") + QString::number(s.overdueCount) + QLatin1Char(')');
    cardTexts_ = {wholeMoney(s.positive, in_.currency), wholeMoney(s.overdue, in_.currency), QString::number(s.count)};
    cardsHost_->addWidget(new DesktopKpiRow({DesktopKpi{t("total_receivables"), cardTexts_[0], QStringLiteral("bar_chart"), {}, {}},
                                             DesktopKpi{overdue, cardTexts_[1], QStringLiteral("warning"), {}, {}},
                                             DesktopKpi{t("customers"), cardTexts_[2], QStringLiteral("people"), {}, {}}}));
    // The chips, with the overdue count.
    QLayout* row = chips_->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        // Must be deferred: a tapped chip calls setFilter() and so lands here while its own signal
        // is still being delivered.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    struct Chip {
        PartyFilter filter;
        QString label;
        const char* name;
    };
    const Chip chips[] = {{PartyFilter::all, t("all"), "chipAll"},
                          {PartyFilter::owesMe, t("owes_me"), "chipOwesMe"},
                          {PartyFilter::iOwe, t("i_owe"), "chipIOwe"},
                          {PartyFilter::overdue, overdue, "chipOverdue"}};
    for (const Chip& c : chips) {
        auto* chip = new KavloChoiceChip(c.label, kavlo::color(kavlo::Token::accent));
        chip->setObjectName(QString::fromLatin1(c.name));
        chip->setCompact(true);
        // The model alone holds the filter; the chips keep no choice of their own, so they cannot
        // disagree with the rows.
        chip->setChosen(model_->filter() == c.filter);
        // Copied for the lambda, which outlives both the loop variable and the local array.
        const PartyFilter f = c.filter;
        connect(chip, &KavloChoiceChip::tapped, this, [this, f] { setFilter(f); });
        row->addWidget(chip);
    }
}

// Takes an index into the full list. An index past its end, or inputs without a push, opens
// nothing.
void PartiesScreen::openAccount(std::size_t index) {
    if (!in_.parties || index >= in_.parties().size() || !in_.push) return;
    // The page lives on the stack and could outlast this list, so its callback holds the list
    // weakly.
    QPointer<PartiesScreen> self(this);
    auto* page = new PartyAccountScreen(in_, in_.parties()[index], [self] {
        if (self) self->refresh();
    });
    // Kept so that booksChanged() can refresh the page while it is visible.
    account_ = page;
    in_.push(page);  // the page belongs to the stack, or is dropped there
}

QCoro::Task<> PartiesScreen::openSheet(std::optional<std::size_t> index) {
    const std::vector<Json>& parties = in_.parties ? in_.parties() : noRows();
    std::optional<Json> party;
    // A copy, because the list may change while the sheet is open. No index, or one past the end,
    // leaves it empty and the sheet starts a new account.
    if (index && *index < parties.size()) party = parties[*index];
    const bool saved = co_await kavlo::guarded(this, editPartySheet(this, in_, party));
    if (saved) refresh();
}

// ---- Account page ----------------------------------------------------------------------------------

QString PartyAccountScreen::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

PartyAccountScreen::PartyAccountScreen(const PartiesInputs& inputs, Json opened, std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), in_(inputs), opened_(std::move(opened)), onChanged_(std::move(onChanged)) {
    setObjectName(in_.isSupplier ? QStringLiteral("supplierAccount") : QStringLiteral("customerAccount"));
    // Loaded before the first refresh(), which needs the banks to name the boxes in the totals and
    // entries.
    if (in_.banks) banks_ = in_.banks();
    auto* scroll = kavlo::scrollArea();
    content_ = new QWidget;
    body_ = new QVBoxLayout(content_);
    body_->setContentsMargins(gap::lg, gap::lg, gap::lg, gap::lg);
    body_->setSpacing(gap::md);
    scroll->setWidget(content_);
    scroll->setWidgetResizable(true);
    Column{grow(scroll)}.attach(this);
    refresh();
}

// Looks the account up afresh in the live list, so edits made elsewhere show here. When it is no
// longer found, the copy taken at opening stands in and the page still has something to draw. The
// reference may point into the live list: do not keep it across a co_await or a write.
const Json& PartyAccountScreen::party() const {
    const std::vector<Json>& parties = in_.parties ? in_.parties() : noRows();
    const std::optional<std::size_t> at = liveParty(parties, opened_);
    return at ? parties[*at] : opened_;
}

QString PartyAccountScreen::key() const { return debt::recordKey(party()); }
QStringList PartyAccountScreen::statementTexts() const { return statement_; }
QString PartyAccountScreen::headerText() const { return header_; }
bool PartyAccountScreen::paymentEnabled() const { return canPay_; }

// Empties the page and builds it again from the current record, also setting the texts and the
// payment flag that the accessors above return. Nothing is awaited, so the reference to the record
// holds throughout.
void PartyAccountScreen::refresh() {
    clearLayout(body_);
    const Json& p = party();
    const bool supplier = in_.isSupplier;
    const double value = storedTotal(p, supplier);
    // Red means the shop owes. A supplier total of 300 is red, "owed_to_supplier"; a customer
    // total of 300 is green, "owes_me", and -40 is red, "i_owe". The figure itself drops the sign,
    // and zero is green for both.
    const bool red = supplier ? value > 0 : value < 0;
    header_ = money2(std::abs(value), in_.currency);

    // Needs this-> because the local button hides the method of the same name; the same goes for
    // remove below.
    auto* edit = new KavloButton(t("edit"), [this] { this->edit(); });
    edit->setObjectName(QStringLiteral("accountEdit"));
    edit->setVariant(KavloButtonVariant::soft);
    auto* remove = new KavloButton(t("delete"), [this] { this->remove(); });
    remove->setObjectName(QStringLiteral("accountDelete"));
    remove->setTone(KavloTone::danger);
    remove->setVariant(KavloButtonVariant::soft);
    body_->addLayout(Row{kavlo::label(json::text(p, "name"), kavlo::kDialogTitle), Stretch{}, edit, remove}.spacing(gap::sm).build());

    // The header: balance, its figure and which way it leans.
    auto* header = new KavloCard;
    header->setObjectName(QStringLiteral("accountHeader"));
    header->setColor(kavlo::color(red ? kavlo::Token::danger : kavlo::Token::success));
    auto* headerBody = new QWidget;
    const QColor onColor = kavlo::color(kavlo::Token::onAccent);
    Column{kavlo::label(t("balance"), 14, 500, onColor), kavlo::label(header_, 26, 700, onColor),
           kavlo::label(t(supplier ? (red ? "owed_to_supplier" : "paid_to_supplier") : (red ? "i_owe" : "owes_me")), 14, 500, onColor)}
        .spacing(gap::xs)
        .margins(gap::lg)
        .attach(headerBody);
    header->setChild(headerBody);
    body_->addWidget(header);

    // Taken from the debt balance, not from the stored total in the header; at zero or below the
    // button is disabled.
    canPay_ = debt::UnifiedDebt::balance(p) > 0;
    auto* pay = new KavloButton(t("record_payment"), [this] { recordPayment(); });
    pay->setObjectName(QStringLiteral("accountPay"));
    pay->setEnabled(canPay_);
    body_->addWidget(pay);
    // The two buttons differ only in the flag passed to addEntry(), which hands it on to the entry
    // sheet.
    auto* up = new KavloButton(t(supplier ? "paid_to_supplier" : "amount_for_him"), [this] { addEntry(true); });
    up->setObjectName(QStringLiteral("accountEntryUp"));
    up->setTone(KavloTone::primary);
    up->setVariant(KavloButtonVariant::soft);
    auto* down = new KavloButton(t(supplier ? "owed_to_supplier" : "amount_for_me"), [this] { addEntry(false); });
    down->setObjectName(QStringLiteral("accountEntryDown"));
    down->setTone(KavloTone::danger);
    down->setVariant(KavloButtonVariant::soft);
    body_->addLayout(Row{grow(up), grow(down)}.spacing(gap::sm).build());

    body_->addWidget(kavlo::label(t("transaction_history"), kavlo::kStrongLabel));
    const Json* txs = json::field(p, "transactions");
    const auto totals = paymentTotals(txs);
    if (!totals.empty()) {
        QStringList chips;
        for (const auto& [box, total] : totals)
            chips << payments::PaymentBoxes::label(box, in_.language, banks_) + QStringLiteral(": ") + ltrIsolate(money2(total, in_.currency));
        auto* row = kavlo::label(chips.join(QStringLiteral("   ")), kavlo::kSecondary, nullptr, {.wordWrap = true});
        row->setObjectName(QStringLiteral("accountTotals"));
        body_->addWidget(row);
    }
    statement_.clear();
    // A missing field, a value that is not an array and an empty array all count as no history.
    if (!txs || !txs->is_array() || txs->empty()) {
        body_->addWidget(kavlo::label(t("no_debts"), kavlo::kSecondary));
    } else {
        // Stands in for the date of an entry whose own date cannot be read.
        const QDate today = (in_.clock ? in_.clock->now() : SystemClock().now()).toLocal().date();
        // Walks the stored order backwards, so the entry appended last comes first; nothing is
        // sorted by date.
        for (auto it = txs->rbegin(); it != txs->rend(); ++it) {
            const Json& entry = *it;
            const double amount = statementAmount(entry);
            const bool settlement = json::text(entry, "kind") == QLatin1String("invoice_settlement");
            // An ordinary entry of -50 shows as 50, since arrow and colour tell its direction. An
            // invoice settlement keeps its minus.
            const QString amountText = money2(settlement ? amount : std::abs(amount), in_.currency);
            statement_ << amountText;
            // The sides mirror each other: -50 is green with a check mark for a supplier, but red
            // with a down arrow for a customer. Zero is red for both.
            const bool green = supplier ? amount < 0 : amount > 0;
            const auto date = timetext::parseIso(json::text(entry, "date"));
            const QDate day = date ? date->toLocal().date() : today;
            const QString arrow = supplier ? (amount < 0 ? QStringLiteral("\u2713") : QStringLiteral("\u2191"))
                                           : (amount > 0 ? QStringLiteral("\u2191") : QStringLiteral("\u2193"));
            auto* card = new KavloCard;
            card->setFlat(true);
            auto* inner = new QWidget;
            const QColor tone = kavlo::color(green ? kavlo::Token::success : kavlo::Token::danger);
            Row{kavlo::label(arrow, 18, 700, tone),
                grow(Column{kavlo::label(amountText, 15, 700, tone),
                            kavlo::label(entrySubtitle(entry, in_.language, banks_), kavlo::kSecondary)}
                         .spacing(0)),
                kavlo::label(QStringLiteral("%1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year()), kavlo::kSecondary)}
                .spacing(gap::md)
                .margins(gap::md)
                .attach(inner);
            card->setChild(inner);
            body_->addWidget(card);
        }
    }
    // Takes up the spare height so that a short history stays at the top.
    body_->addStretch(1);
}

QCoro::Task<> PartyAccountScreen::recordPayment() {
    if (!in_.recordPayment) co_return;
    // The key is copied before the wait, as the record may be replaced while the payment is
    // written.
    const QString k = key();
    co_await kavlo::guarded(this, in_.recordPayment(this, in_.isSupplier, k));
    // The flow returns no result, so the banks are read again and page and list redrawn even if
    // nothing was paid. The banks come first because refresh() names boxes from them.
    if (in_.banks) banks_ = in_.banks();
    refresh();
    if (onChanged_) onChanged_();
}

// Asks for an amount and note, writes them as an entry and redraws. A refused role, a closed sheet
// or a failed write ends it early with the page left as it was.
QCoro::Task<> PartyAccountScreen::addEntry(bool flag) {
    // The same rule as payments: the cash-desk seller changes no account.
    if (!in_.role || !mayChangeAccounts(in_.role())) {
        showAppSnack(this, partySnack(partyErrorText(in_.language, PartyWriteError::notAllowed), kavlo::Token::danger));
        co_return;
    }
    const std::optional<ManualEntry> typed = co_await kavlo::guarded(this, manualEntrySheet(this, in_, flag));
    if (!typed) co_return;
    ManualEntry entry = *typed;
    // The sheet supplies only what was typed. Key and role are read after it closes, so the entry
    // carries the account and the role as they are at the time of writing.
    entry.key = key();
    entry.isSupplier = in_.isSupplier;
    entry.role = in_.role();
    const Result<double, PartyWriteError> done = addManualEntry(*in_.books, entry, in_.clock);
    if (!done) {
        showAppSnack(this, partySnack(partyErrorText(in_.language, done.error()), kavlo::Token::danger));
        co_return;
    }
    refresh();
    if (onChanged_) onChanged_();
    if (!in_.isSupplier) showAppSnack(this, partySnack(t("transaction_added"), kavlo::Token::success));
}

QCoro::Task<> PartyAccountScreen::edit() {
    // The sheet receives its own copy of the record, so a change to the live list does not alter
    // it midway.
    const bool saved = co_await kavlo::guarded(this, editPartySheet(this, in_, party()));
    if (!saved) co_return;
    refresh();
    if (onChanged_) onChanged_();
}

QCoro::Task<> PartyAccountScreen::remove() {
    KavloConfirm question(t("confirm_delete"), json::text(party(), "name"), t("delete"), t("cancel"));
    question.danger = true;
    const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
    // Closing the question without an answer counts as no.
    if (!yes || !*yes) co_return;
    const Result<void, PartyWriteError> done = deleteParty(*in_.books, in_.isSupplier, key());
    if (!done) {
        showAppSnack(this, partySnack(partyErrorText(in_.language, done.error()), kavlo::Token::danger));
        co_return;
    }
    // The list is told before the pop, because leaving the stack may destroy this page and the
    // callback with it.
    if (onChanged_) onChanged_();
    if (Navigator* navigator = Navigator::of(this)) navigator->pop();
}

}  // namespace kavlo::parties
