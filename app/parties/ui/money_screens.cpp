/*
 * Builds the expenses, cash-box and reports screens on one MoneyInputs, whose getters hand over
 * the current lists and balances. Each screen has a refresh() that reads those lists again and
 * rebuilds what it shows, so a write is followed by a refresh rather than by an edit of the
 * widgets. Sheets and questions are awaited as coroutines: a sheet works on copies made before it
 * opens, passes its input to a write function, and closes with true only once that write
 * succeeded. A refused write comes back as a MoneyRefusal, which moneyErrorText turns into words
 * for a sheet or a snack.
 */
#include "parties/ui/money_screens.h"

#include "books/doc_numbering.h"
#include "books/numbered_lists.h"
#include "l10n/kavlo_localizations.h"
#include "parties/ui/parties_kit.h"
#include "screens/desktop/desktop_blocks.h"
#include "search/record_search.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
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
#include "utils/log.h"
#include "utils/time_text.h"
#include "widgets/kavlo_date_picker.h"
#include "widgets/record_search_bar.h"

#include <QComboBox>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace kavlo::parties {

using namespace kavlo::layout;

namespace {

// Stands in a static empty list when no getter is set. It outlives the call, so callers can keep
// the reference or take its address for ReportLists and CashLists without a null check.
const std::vector<Json>& rowsOf(const ListGetter& get) {
    static const std::vector<Json> none;
    return get ? get() : none;
}

// Gives day/month/year in local time without leading zeros, so 2024-03-05 reads 5/3/2024. A text
// that does not parse as a date shows a dash instead.
QString shortDate(const QString& text) {
    const auto at = timetext::parseIso(text);
    if (!at) return QStringLiteral("\u2014");
    const QDate d = at->toLocal().date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

// Empties a layout down through its nested layouts, so that a refresh can fill it again from
// nothing.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // deleteLater, because a refresh can start from a tap on a widget lying in this very
        // layout, such as a box chip. Deleting it at once would destroy the sender while its
        // signal is still running.
        if (QWidget* w = item->widget()) w->deleteLater();
        // For a nested layout the item and the layout are the same object: its contents go first,
        // and the delete below then frees the layout itself.
        if (QLayout* l = item->layout()) clearLayout(l);
        delete item;
    }
}

// A small sheet of choices; answers the chosen value.
QCoro::Task<QString> chooseFrom(QWidget* context, QString title, QList<std::pair<QString, QString>> options) {
    // The title and options are captured by value, so the builder does not depend on the caller's
    // variables.
    const QVariant picked = co_await kavlo::guarded(context, showKavloDialogValue(context, [title, options]() -> QWidget* {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setSpacing(gap::sm);
        for (const auto& [value, label] : options) {
            // Each button closes the dialog with the stored value, not with its translated label,
            // so callers compare against fixed keys in whatever language is shown.
            auto* b = new KavloButton(label, [body, value] { closeKavloModal(body, value); });
            b->setObjectName(QStringLiteral("choice_") + value);
            b->setVariant(KavloButtonVariant::soft);
            column->addWidget(b);
        }
        KavloDialog::Options o;
        o.title = title;
        o.body = body;
        o.showClose = true;
        o.maxWidth = 340;
        return new KavloDialog(o);
    }));
    // An invalid variant becomes an empty string here, and the callers take that as no choice
    // made.
    co_return picked.toString();
}

}  // namespace

// Turns a refusal into the text for the person. Only a shortage has two wordings: the expense
// paths pass true and get the box, the required and the available amount, while the cash-box paths
// pass false and get the plain sentence.
QString moneyErrorText(const MoneyInputs& in, const MoneyRefusal& refusal, const std::vector<payments::BankAccount>& banks,
                       bool boxInsufficientText) {
    const QString lang = in.language;
    switch (refusal.error) {
    case MoneyError::reasonRequired: return KavloLocalizations::t(lang, "reason_required");
    case MoneyError::amountRequired: return KavloLocalizations::t(lang, "amount_required");
    case MoneyError::sameBox: return KavloLocalizations::t(lang, "cash_same_box");
    case MoneyError::changed: return KavloLocalizations::t(lang, "parties_account_gone");
    case MoneyError::failed: return KavloLocalizations::t(lang, "save_failed_retry");
    case MoneyError::insufficient: {
        // The short wording leaves before the box and its figures are looked at.
        if (!boxInsufficientText) return KavloLocalizations::t(lang, "insufficient_balance");
        // A supervisor without the cash-box grant does not see what a box holds, here either.
        const bool sees = !in.canSeeBoxes || in.canSeeBoxes();
        // Both figures carry two decimals, so a required 1234.5 reads 1234.50. Where the boxes are
        // not to be seen, just the available figure is replaced; the required one comes from the
        // person's own entry.
        return KavloLocalizations::t(lang, "box_insufficient",
                                     {{"account", payments::PaymentBoxes::label(refusal.box, lang, banks)},
                                      {"required", QString::number(refusal.required, 'f', 2)},
                                      {"available", sees ? QString::number(refusal.available, 'f', 2) : hiddenFigure()},
                                      {"currency", in.currency}});
    }
    }
    // Reached only by a value that has no case above. The switch has no default, so a compiler
    // with switch warnings on can point out a new MoneyError without a text.
    return {};
}

namespace {

// One money write against the boxes' balances as they stand now: written, the sheet closes; refused,
// the reason shows under its fields and the sheet stays as typed.
template <class Write>
void writeFromSheet(const MoneyInputs& in, const std::vector<payments::BankAccount>& banks, QWidget* sheet, QLabel* error,
                    bool boxInsufficientText, Write write) {
    // The balances are read when save is pressed, not when the sheet opened, so money moved in
    // between counts. Without a getter the write receives default-built balances.
    const payments::BoxBalances balances = in.balances ? in.balances(banks) : payments::BoxBalances{};
    // The write is run on the spot and returns either nothing or a refusal, which lets the
    // callers' lambdas capture their locals by reference.
    const Result<void, MoneyRefusal> done = write(balances);
    if (done) {
        // This true is what the opener tests with saved.toBool() before it refreshes; the cancel
        // buttons close with false.
        closeKavloModal(sheet, true);
        return;
    }
    error->setText(moneyErrorText(in, done.error(), banks, boxInsufficientText));
}

}  // namespace

// ---- Expenses --------------------------------------------------------------------------------------

namespace {

// Shows the expenses through the screen's own rows_, a list of positions in the full expense list,
// without copying a record. The cells are read from the live list each time they are asked for.
class ExpenseRowsModel : public QAbstractTableModel {
public:
    ExpenseRowsModel(const MoneyInputs& in, const std::vector<std::size_t>& rows, QObject* parent)
        : QAbstractTableModel(parent), in_(in), rows_(rows) {}
    // The rows were already replaced by the screen, since this model merely refers to them. The
    // empty pair tells the view to drop what it knew and ask again, so it has to be called after
    // each change of rows_.
    void reset() {
        beginResetModel();
        endResetModel();
    }
    // A table has no child rows, so a valid parent answers 0 here and in columnCount.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override {
        const std::vector<Json>& list = rowsOf(in_.expenses);
        // Roles other than the display text get nothing, which leaves alignment and colours to the
        // view.
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
        const std::size_t at = rows_[std::size_t(index.row())];
        // The expense list can have become shorter since rows_ was filled. Such a row shows empty
        // cells until the next refresh instead of reading past the end.
        if (at >= list.size()) return {};
        const Json& e = list[at];
        switch (index.column()) {
        case 0: return DocNumbering::of(&e);
        case 1: return json::text(e, "title");
        case 2: return KavloLocalizations::t(in_.language, categoryTextKey(json::text(e, "category")).toUtf8().constData());
        // The record stores the category's key; the words are looked up at each read in the
        // language of the inputs.
        case 3: return shortDate(json::text(e, "date"));
        case 4: return money2(json::number(e, "amount"), in_.currency);
        }
        return {};
    }

private:
    // Refers to the screen's member, as rows_ does, so the model must not be used once the
    // screen's members are gone.
    const MoneyInputs& in_;
    const std::vector<std::size_t>& rows_;
};

}  // namespace

QString ExpensesScreen::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

// Builds the fixed widgets once and lets refresh() fill in the rows and the total. The model gets
// references to in_ and rows_, so both have to be in place before it is created.
ExpensesScreen::ExpensesScreen(MoneyInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("expensesScreen"));
    // The bank accounts are read while the screen is being built; the sheets and the error texts
    // then use this kept list.
    if (in_.books) banks_ = payments::PaymentBoxes::loadBanks(*in_.books);
    auto* add = new KavloButton(t("add_expense"), [this] { openSheet(std::nullopt); });
    add->setObjectName(QStringLiteral("expensesAdd"));
    add->setVariant(KavloButtonVariant::soft);
    add->setIcon(kavlo::Icon::add);
    RecordSearchBar::Options search;
    search.language = in_.language;
    search.series = books::seriesOf(books::keys::expenses);
    search.onChanged = [this](const QString& text) { setQuery(text); };
    auto* bar = new RecordSearchBar(search);
    summary_ = kavlo::label(QString(), kavlo::kStrongLabel);
    summary_->setObjectName(QStringLiteral("expensesTotal"));
    model_ = new ExpenseRowsModel(in_, rows_, this);
    table_ = new KavloTable;
    table_->setObjectName(QStringLiteral("expensesTable"));
    table_->setModel(model_);
    // The second value of each column is the column number that ExpenseRowsModel::data switches
    // on, so the two have to be changed together.
    table_->setColumns({KavloColumn{t("doc_number_short"), 0, {}, 1, 0}, KavloColumn{t("note"), 1, {}, 3, 0},
                        KavloColumn{t("category"), 2, {}, 2, 600}, KavloColumn{t("date"), 3, {}, 2, 0},
                        KavloColumn{t("amount") + QStringLiteral(" (") + in_.currency + QLatin1Char(')'), 4, {}, 2, 0}});
    table_->setInitialPageSize(0);
    table_->setEmpty(t("no_expenses"), kavlo::icon(kavlo::Icon::receipt));
    // A table row is a position in rows_, not in the expense list. With a search that leaves
    // entries 2 and 5, a tap on the second row passes on 5.
    table_->setOnRowTap([this](int row, int) { rowActions(rows_[std::size_t(row)]); });
    Column{Row{kavlo::label(t("expenses"), kavlo::kDialogTitle), Stretch{}, add}.spacing(gap::sm), summary_, bar, grow(table_)}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(this);
    refresh();
}


// Here and in the two screens below, a change in the books is handed to redraw_ as a request
// instead of rebuilding the widgets inside the notification.
void ExpensesScreen::booksChanged() { redraw_.request(); }

void CashBoxScreen::booksChanged() { redraw_.request(); }

void ReportsScreen::booksChanged() { redraw_.request(); }

int ExpensesScreen::rowCount() const { return int(rows_.size()); }

// Fills rows_ anew from the current list and the query, then tells the model. rows_ holds
// positions, so any change to the list makes the old ones unreliable and calls for this method.
void ExpensesScreen::refresh() {
    const std::vector<Json>& list = rowsOf(in_.expenses);
    rows_.clear();
    // A query of nothing but spaces counts as no query and keeps each record.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (query_.trimmed().isEmpty() || RecordSearch::matches(list[i], query_)) rows_.push_back(i);
    static_cast<ExpenseRowsModel*>(model_)->reset();
    // The total and the count cover the whole list, not the search result: with 10 expenses and a
    // search that finds 2, the heading still gives the sum of 10 and shows (10).
    total_ = money2(expensesTotal(list), in_.currency);
    summary_->setText(t("total_expenses") + QStringLiteral(": ") + total_ + QStringLiteral(" (") + QString::number(list.size()) + QLatin1Char(')'));
}

void ExpensesScreen::setQuery(const QString& query) {
    query_ = query;
    refresh();
}

// The position is fixed at the tap, before the menu is awaited. Both follow-ups therefore compare
// it with the size of the list as it is by then.
QCoro::Task<> ExpensesScreen::rowActions(std::size_t index) {
    const QString what = co_await kavlo::guarded(this, chooseFrom(this, t("expenses"), {{QStringLiteral("edit"), t("edit")},
                                                                                      {QStringLiteral("delete"), t("delete")}}));
    // A menu closed without a choice gives an empty text, which matches neither branch.
    if (what == QLatin1String("edit")) co_await kavlo::guarded(this, openSheet(index));
    if (what == QLatin1String("delete")) co_await kavlo::guarded(this, remove(index));
}

// One sheet serves both cases: without an index it starts a new expense, with one it edits that
// record. The draft is prepared first, the sheet then changes a copy of it, and the write happens
// on save.
QCoro::Task<> ExpensesScreen::openSheet(std::optional<std::size_t> index) {
    // This reference is used only up to the await below. From there on the sheet relies on the
    // copies in start, because the list may change while it is open.
    const std::vector<Json>& list = rowsOf(in_.expenses);
    ExpenseDraft start;
    // A new expense starts at the current local time. For an edit this is also the value that
    // stays when the stored date does not parse.
    start.date = (in_.clock ? in_.clock->now() : SystemClock().now()).toLocal();
    if (index) {
        if (*index >= list.size()) co_return;
        start.index = index;
        // A full copy of the record travels with its position, so saveExpense receives both the
        // place and what stood there when the sheet opened.
        start.original = list[*index];
        start.title = json::text(start.original, "title");
        // 17 significant digits are enough to bring a double back unchanged, so saving without
        // touching the field does not shift the amount.
        start.amountText = QString::number(json::number(start.original, "amount"), 'g', 17);
        // A whole amount gets a decimal part: 250 becomes 250.0, while 12.5 stays as it is. A text
        // with an exponent, such as 1e+17, is left alone, since a .0 after it would no longer read
        // as a number.
        if (!start.amountText.contains(QLatin1Char('.')) && !start.amountText.contains(QLatin1Char('e'))) start.amountText += QStringLiteral(".0");
        const QString cat = json::text(start.original, "category");
        const auto& cats = expenseCategories();
        // A category missing from the known list is shown as "other", and that is then what a save
        // puts into the draft.
        start.category = std::find(cats.begin(), cats.end(), cat) != cats.end() ? cat : QStringLiteral("other");
        start.box = payments::PaymentBoxes::boxOfPayment(start.original);
        if (const auto at = timetext::parseIso(json::text(start.original, "date"))) start.date = at->toLocal();
    }
    // Local copies let the [=] lambdas below work without capturing this. The copied inputs still
    // contain the getters, so balances asked for through them are current.
    const MoneyInputs in = in_;
    const auto banks = banks_;
    const QString lang = in_.language;
    const auto tr = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
    const QVariant saved = co_await kavlo::guarded(this, showAdaptiveSheetValue(this, [=](QWidget*) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("expenseSheet"));
        body->setMinimumWidth(420);
        // The draft is shared because the date and the save handlers are separate lambdas with
        // their own captures: a day picked in one has to be seen by the other.
        auto draft = std::make_shared<ExpenseDraft>(start);
        auto* title = new KavloField(kavloInputDecoration(tr("note")));
        title->setObjectName(QStringLiteral("expenseTitle"));
        title->setText(start.title);
        auto* amount = new KavloField(kavloInputDecoration(tr("amount") + QStringLiteral(" (") + in.currency + QLatin1Char(')')));
        amount->setObjectName(QStringLiteral("expenseAmount"));
        amount->setText(start.amountText);
        auto* category = new QComboBox;
        category->setObjectName(QStringLiteral("expenseCategory"));
        // Each entry shows the translated word and carries the stored key as its data; save reads
        // the data back, never the shown text.
        for (const QString& c : expenseCategories()) category->addItem(tr(categoryTextKey(c).toUtf8().constData()), c);
        // findData answers -1 when nothing matches, and the max turns that into the first entry.
        category->setCurrentIndex(std::max(0, category->findData(start.category)));
        auto* box = boxDropDown(payments::PaymentBoxes::allBoxes(banks), start.box, lang, banks);
        box->setObjectName(QStringLiteral("expenseBox"));
        auto* error = kavlo::label(QString(), 13, 500, kavlo::color(kavlo::Token::danger), nullptr, {.wordWrap = true});
        error->setObjectName(QStringLiteral("expenseError"));
        // The room of three lines is kept, so the sheet does not change height when a refusal shows.
        error->setMinimumHeight(int(13 * 1.6 * 3));
        auto* date = new KavloButton(tr("date") + QStringLiteral(": ") + shortDate(timetext::localIso(start.date)));
        date->setVariant(KavloButtonVariant::outline);
        date->setIcon(kavlo::Icon::calendar);
        date->setOnPressed([=] {
            // The coroutine is a lambda without captures, and what it needs comes in as arguments.
            // Arguments are copied into the coroutine and last across the wait, while captures
            // would vanish with this temporary lambda at the first suspension.
            [](QWidget* b, KavloButton* date, std::shared_ptr<ExpenseDraft> draft, QString label) -> QCoro::Task<> {
                // The days on offer run from here to today. The draft's day is clamped into that
                // range, so an expense of 30 June 2019 opens the picker at 1 January 2020.
                const QDate first(2020, 1, 1);
                const QDate last = QDate::currentDate();
                // The button lies in the sheet: the sheet closed during the pick, nothing is shown.
                const std::optional<QDate> picked =
                    co_await kavlo::guarded(b, showKavloDatePicker(b, first, std::clamp(draft->date.date(), first, last), last));
                if (!picked) co_return;
                // A picked day is set at midnight, so the time of day the draft had is dropped. A
                // picker closed without a day leaves the draft as it was.
                draft->date = QDateTime(*picked, QTime(0, 0));
                date->setLabel(label + QStringLiteral(": ") + shortDate(timetext::localIso(draft->date)));
            }(body, date, draft, tr("date"));
        });
        auto* cancel = new KavloButton(tr("cancel"), [body] { closeKavloModal(body, false); });
        cancel->setVariant(KavloButtonVariant::outline);
        auto* save = new KavloButton(tr("save"), [=] {
            // The fields are copied into the draft at each press, so after a refusal the person
            // can correct the input and press save again.
            draft->title = title->text();
            draft->amountText = amount->text();
            draft->category = category->currentData().toString();
            draft->box = box->currentData().toString();
            // The true asks for the long shortage text, the one that names the box and both
            // amounts.
            writeFromSheet(in, banks, body, error, true, [&](const payments::BoxBalances& balances) {
                return saveExpense(*in.books, *draft, balances);
            });
        });
        save->setObjectName(QStringLiteral("expenseSave"));
        save->setIcon(kavlo::Icon::check);
        Column{kavlo::label(tr(start.index ? "edit_expense" : "add_expense"), kavlo::kDialogTitle), title, amount,
               kavlo::label(tr("category"), kavlo::kSecondary), category, kavlo::label(tr("pay_box"), kavlo::kSecondary), box, error, date,
               Row{Stretch{}, cancel, save}.spacing(gap::sm)}
            .spacing(gap::sm)
            .margins(gap::lg)
            .attach(body);
        return body;
    }));
    if (saved.toBool()) refresh();
}

// Deletes after a question. The position is checked before anything is read, as the list may have
// shrunk while the menu was open.
QCoro::Task<> ExpensesScreen::remove(std::size_t index) {
    const std::vector<Json>& list = rowsOf(in_.expenses);
    if (index >= list.size()) co_return;
    // A copy, not a reference, because the question is awaited and the list can change meanwhile.
    // deleteExpense gets it along with the position.
    const Json original = list[index];
    KavloConfirm question(t("confirm_delete"), json::text(original, "title"), t("delete"), t("cancel"));
    question.danger = true;
    const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
    // Covers both a closed question, which has no value, and an answer of no.
    if (!yes || !*yes) co_return;
    const Result<void, MoneyRefusal> done = deleteExpense(*in_.books, index, original);
    if (!done) showAppSnack(this, partySnack(moneyErrorText(in_, done.error(), banks_, true), kavlo::Token::danger));
    // Runs after a refusal too, so the rows match the books again whatever came of the deletion.
    refresh();
}

// ---- Cash box --------------------------------------------------------------------------------------

CashHistoryModel::CashHistoryModel(const MoneyInputs& inputs, const std::vector<payments::BankAccount>& banks, QObject* parent)
    : QAbstractTableModel(parent), in_(inputs), banks_(banks) {}

// The swap lies between the begin and end of a reset, so the view does not keep indexes into the
// old rows.
void CashHistoryModel::setRows(std::vector<CashHistoryRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int CashHistoryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int CashHistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count; }

// Works out the title when a cell is asked for. row.source is a position in the list that belongs
// to the row's kind, so each case picks its own list and checks the position before reading.
QString CashHistoryModel::titleOf(const CashHistoryRow& row) const {
    const QString lang = in_.language;
    const auto t = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
    // Turns a box key held as UTF-8 into its shown name, with the bank names taken from banks_.
    const auto label = [&](std::string_view box) {
        return payments::PaymentBoxes::label(QString::fromUtf8(box.data(), qsizetype(box.size())), lang, banks_);
    };
    const QString dot = QStringLiteral(" \u00B7 ");
    using Kind = CashHistoryRow::Kind;
    switch (row.kind) {
    case Kind::tx: {
        const auto& list = rowsOf(in_.cash);
        if (row.source >= list.size()) return {};
        const Json& m = list[row.source];
        // A transfer is one movement with two boxes, so the title names both, source first; other
        // movements show their reason.
        if (row.transfer)
            return t("transfer") + dot + label(json::text(m, "fromBox").trimmed().toStdString()) + QStringLiteral(" \u2192 ") +
                   label(json::text(m, "toBox").trimmed().toStdString());
        return json::text(m, "reason");
    }
    case Kind::expense: {
        const auto& list = rowsOf(in_.expenses);
        const Json* e = row.source < list.size() ? &list[row.source] : nullptr;
        // The general word is used when the record is out of range or json::field finds no title
        // in it. A title that is present but empty is shown as it is.
        return e && json::field(*e, "title") ? json::text(*e, "title") : t("expenses");
    }
    case Kind::purchase: {
        const auto& list = rowsOf(in_.purchases);
        // When the record cannot be found, the word for purchases stays and just the supplier's
        // name is left blank.
        return t("purchases") + dot + (row.source < list.size() ? json::text(list[row.source], "supplier") : QString());
    }
    case Kind::sale: {
        const auto& list = rowsOf(in_.sales);
        if (row.source >= list.size()) return {};
        const Json& s = list[row.source];
        const QString name = json::text(s, "invoiceName");
        // A sale without an invoice name is shown by its document number.
        return name.isEmpty() ? DocNumbering::of(&s) : name;
    }
    case Kind::party: {
        // Customer and supplier payments share this kind; the supplier flag selects both the list
        // to read and the wording, so the two choices have to agree.
        const auto& list = rowsOf(row.supplier ? in_.suppliers : in_.customers);
        const QString name = row.source < list.size() ? json::text(list[row.source], "name") : QString();
        return t(row.supplier ? "supplier_payment_out" : "customer_payment_in") + dot + name;
    }
    }
    return {};
}

QVariant CashHistoryModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    const CashHistoryRow& row = rows_[std::size_t(index.row())];
    switch (index.column()) {
    case title: return titleOf(row);
    case date: {
        const auto at = timetext::parseIso(row.dateText());
        // A date that does not parse leaves this part empty, and the cell still names the box. The
        // date is isolated so that its digits keep their left-to-right order within right-to-left
        // text.
        const QString when = at ? at->toLocal().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
        return ltrIsolate(when) + QStringLiteral(" \u00B7 ") + payments::PaymentBoxes::label(row.boxKey(), in_.language, banks_);
    }
    // The direction comes from row.in and is put in front as a sign, so the cell shows it without
    // relying on colour.
    case amount: return QString(row.in ? QStringLiteral("+") : QStringLiteral("-")) + money2(row.amount, in_.currency);
    }
    return {};
}

QString CashBoxScreen::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

// Asks for the balances anew at each call. A method that needs several matching figures should
// call it once and keep the result, as refresh() does.
payments::BoxBalances CashBoxScreen::balances() const { return in_.balances ? in_.balances(banks_) : payments::BoxBalances{}; }

// Sets up the lasting widgets: the heading, the container for the changing top part, and the
// history table. The banks are loaded before refresh(), which needs them for the chips and labels.
CashBoxScreen::CashBoxScreen(MoneyInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("cashBoxScreen"));
    if (in_.books) banks_ = payments::PaymentBoxes::loadBanks(*in_.books);
    auto* banksButton = new KavloButton(t("pay_bank_accounts"), [this] { manageBanks(); });
    banksButton->setObjectName(QStringLiteral("cashBanks"));
    banksButton->setVariant(KavloButtonVariant::soft);
    banksButton->setIcon(kavlo::iconNamedOr(u"account_balance"));
    auto* top = new QWidget;
    // refresh() empties and refills only this layout. The table lies outside it and is kept,
    // receiving new rows through its model.
    top_ = new QVBoxLayout(top);
    top_->setContentsMargins(0, 0, 0, 0);
    top_->setSpacing(gap::md);
    model_ = new CashHistoryModel(in_, banks_, this);
    table_ = new KavloTable;
    table_->setObjectName(QStringLiteral("cashHistory"));
    table_->setModel(model_);
    table_->setColumns({KavloColumn{t("reason"), CashHistoryModel::title, {}, 3, 0},
                        KavloColumn{t("date"), CashHistoryModel::date, {}, 3, 560},
                        KavloColumn{t("amount"), CashHistoryModel::amount, {}, 2, 0}});
    table_->setInitialPageSize(0);
    table_->setEmpty(t("no_transactions"), kavlo::icon(kavlo::Icon::receipt));
    // The tap is passed on for each kind of row; removeRow decides which of them can be deleted.
    table_->setOnRowTap([this](int row, int) { removeRow(row); });
    Column{Row{kavlo::label(t("cashbox"), kavlo::kDialogTitle), Stretch{}, banksButton}.spacing(gap::sm), top, grow(table_)}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(this);
    refresh();
}

// No value means all the boxes together. The choice affects the headline, the chosen chip and the
// history, and it is the starting box of a new movement.
void CashBoxScreen::select(const std::optional<QString>& box) {
    selected_ = box;
    refresh();
}

// Rebuilds the top part from one reading of the balances, so the headline, the chips and the state
// of the cash-out button agree with each other.
void CashBoxScreen::refresh() {
    clearLayout(top_);
    const payments::BoxBalances b = balances();
    const double total = payments::PaymentBoxes::total(b);
    // Shows the chosen box's balance, or the sum of the boxes when none is chosen.
    headline_ = money2(selected_ ? b.valueOf(*selected_) : total, in_.currency);
    auto* headline = new KavloCard;
    headline->setObjectName(QStringLiteral("cashHeadline"));
    auto* inner = new QWidget;
    Column{kavlo::label(selected_ ? payments::PaymentBoxes::label(*selected_, in_.language, banks_) : t("pay_boxes_total"), kavlo::kSecondary),
           kavlo::label(headline_, 26, 700, kavlo::color(kavlo::Token::accentDeep))}
        .spacing(gap::xs)
        .margins(gap::lg)
        .attach(inner);
    headline->setChild(inner);
    top_->addWidget(headline);

    auto* boxes = new QWidget;
    auto* row = new QHBoxLayout(boxes);
    row->setContentsMargins(0, 0, 0, 0);
    boxTexts_.clear();
    for (const QString& key : shownBoxes(b, banks_)) {
        const QString text = payments::PaymentBoxes::label(key, in_.language, banks_) + QStringLiteral(": ") + ltrIsolate(money2(b.valueOf(key), in_.currency));
        boxTexts_ << text;
        auto* chip = new KavloChoiceChip(text, kavlo::color(kavlo::Token::accent));
        chip->setObjectName(QStringLiteral("box_") + key);
        chip->setChosen(selected_ && *selected_ == key);
        // A second tap on the chosen chip clears the choice. select() refreshes and so replaces
        // this very chip, which works because clearLayout defers the deletion; the key is captured
        // by value for the same reason.
        connect(chip, &KavloChoiceChip::tapped, this, [this, key] {
            select(selected_ && *selected_ == key ? std::nullopt : std::optional<QString>(key));
        });
        row->addWidget(chip);
    }
    row->addStretch(1);
    auto* strip = kavlo::scrollArea();
    strip->setWidget(boxes);
    strip->setWidgetResizable(true);
    // The vertical bar is switched off, so the strip has to be at least as tall as the chips, or
    // their lower edge would be cut. The 12 comes on top of that height.
    strip->setFixedHeight(boxes->sizeHint().height() + 12);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    top_->addWidget(strip);

    // These two totals cover the full sales and expense lists and do not follow the chosen box.
    top_->addWidget(new DesktopKpiRow({DesktopKpi{t("total_sales"), money2(salesTotal(rowsOf(in_.sales)), in_.currency), QStringLiteral("bar_chart"), {}, {}},
                                       DesktopKpi{t("total_expenses"), money2(expensesTotal(rowsOf(in_.expenses)), in_.currency), QStringLiteral("money_off"), {}, {}}}));
    auto* in = new KavloButton(t("cash_in"), [this] { openMove(true); });
    in->setObjectName(QStringLiteral("cashIn"));
    auto* out = new KavloButton(t("cash_out"), [this] { openMove(false); });
    out->setObjectName(QStringLiteral("cashOut"));
    out->setTone(KavloTone::danger);
    // Depends on the sum of the boxes, not on the chosen one: with 0 in the chosen box and 50 in
    // another the button stays on, as the sheet lets the person choose another box.
    out->setEnabled(total > 0);
    auto* transfer = new KavloButton(t("transfer"), [this] { openTransfer(); });
    transfer->setObjectName(QStringLiteral("cashTransfer"));
    transfer->setVariant(KavloButtonVariant::soft);
    top_->addLayout(Row{grow(in), grow(out), grow(transfer)}.spacing(gap::sm).build());

    // The pointers are matched to the fields by position, so their order here is binding. rowsOf
    // gives an address even for an unset getter.
    CashLists lists{&rowsOf(in_.cash), &rowsOf(in_.sales), &rowsOf(in_.expenses), &rowsOf(in_.purchases),
                    &rowsOf(in_.customers), &rowsOf(in_.suppliers)};
    // Has to come before the heading below, which takes its count from the model.
    model_->setRows(cashHistory(lists, selected_));
    top_->addWidget(kavlo::label(t("transactions_history") + QStringLiteral(" (") + QString::number(model_->rowCount()) + QLatin1Char(')'),
                                 kavlo::kStrongLabel));
}

// Serves money in and money out with the same sheet; the flag decides the heading, its colour and
// the direction stored in the movement.
QCoro::Task<> CashBoxScreen::openMove(bool isIn) {
    const MoneyInputs in = in_;
    const auto banks = banks_;
    const QString lang = in_.language;
    const auto tr = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
    // Starts on the chosen box, or on the cash box when none is chosen.
    const QString startBox = selected_.value_or(QStringLiteral("cash"));
    const QVariant saved = co_await kavlo::guarded(this, showAdaptiveSheetValue(this, [=](QWidget*) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("cashMoveSheet"));
        body->setMinimumWidth(420);
        auto* box = boxDropDown(payments::PaymentBoxes::allBoxes(banks), startBox, lang, banks);
        box->setObjectName(QStringLiteral("cashMoveBox"));
        auto* amount = new KavloField(kavloInputDecoration(tr("amount") + QStringLiteral(" (") + in.currency + QLatin1Char(')')));
        amount->setObjectName(QStringLiteral("cashMoveAmount"));
        auto* reason = new KavloField(kavloInputDecoration(tr("reason")));
        reason->setObjectName(QStringLiteral("cashMoveReason"));
        auto* notes = new KavloField(kavloInputDecoration(tr("notes")));
        auto* error = kavlo::label(QString(), 13, 500, kavlo::color(kavlo::Token::danger), nullptr, {.wordWrap = true});
        error->setObjectName(QStringLiteral("cashMoveError"));
        // The room of three lines is kept, so the sheet does not change height when a refusal shows.
        error->setMinimumHeight(int(13 * 1.6 * 3));
        auto* cancel = new KavloButton(tr("cancel"), [body] { closeKavloModal(body, false); });
        cancel->setVariant(KavloButtonVariant::outline);
        // The movement is built from the fields at each press, so a refused entry can be corrected
        // in the open sheet and sent again.
        auto* save = new KavloButton(tr("save"), [=] {
            CashMove move;
            move.isIn = isIn;
            move.box = box->currentData().toString();
            move.amountText = amount->text();
            move.reason = reason->text();
            move.notes = notes->text();
            // The false asks for the plain shortage sentence, without the box and its figures.
            writeFromSheet(in, banks, body, error, false, [&](const payments::BoxBalances& balances) {
                return addCashMove(*in.books, move, balances, in.clock);
            });
        });
        save->setObjectName(QStringLiteral("cashMoveSave"));
        auto* heading = kavlo::label(tr(isIn ? "cash_in" : "cash_out"), 18, 700,
                                     kavlo::color(isIn ? kavlo::Token::success : kavlo::Token::danger));
        Column{heading, kavlo::label(tr("pay_box"), kavlo::kSecondary), box, amount, reason, notes, error,
               Row{Stretch{}, cancel, save}.spacing(gap::sm)}
            .spacing(gap::sm)
            .margins(gap::lg)
            .attach(body);
        return body;
    }));
    if (saved.toBool()) refresh();
}

// Moves money between two boxes in one sheet. The To list is rebuilt from the From choice, and the
// amounts shown next to the names are those of the moment the sheet was opened.
QCoro::Task<> CashBoxScreen::openTransfer() {
    const MoneyInputs in = in_;
    const auto banks = banks_;
    const QString lang = in_.language;
    const auto tr = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
    const std::vector<QString> all = payments::PaymentBoxes::allBoxes(banks_);
    // The chosen box is offered as the source only if it is among the boxes that can be listed;
    // otherwise the cash box is.
    const QString from = selected_ && std::find(all.begin(), all.end(), *selected_) != all.end() ? *selected_ : QStringLiteral("cash");
    // These balances serve just the labels. The write gets its own reading in writeFromSheet when
    // the button is pressed.
    const payments::BoxBalances now = balances();
    const QVariant saved = co_await kavlo::guarded(this, showAdaptiveSheetValue(this, [=](QWidget*) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("transferSheet"));
        body->setMinimumWidth(420);
        auto labelled = [=](const QString& key) {
            return payments::PaymentBoxes::label(key, lang, banks) + QStringLiteral(" \u00B7 ") + money2(now.valueOf(key), in.currency);
        };
        auto* fromBox = new QComboBox;
        fromBox->setObjectName(QStringLiteral("transferFrom"));
        for (const QString& k : all) fromBox->addItem(labelled(k), k);
        fromBox->setCurrentIndex(std::max(0, fromBox->findData(from)));
        auto* toBox = new QComboBox;
        toBox->setObjectName(QStringLiteral("transferTo"));
        auto* error = kavlo::label(QString(), 13, 500, kavlo::color(kavlo::Token::danger), nullptr, {.wordWrap = true});
        error->setObjectName(QStringLiteral("transferError"));
        // The room of three lines is kept, so the sheet does not change height when a refusal shows.
        error->setMinimumHeight(int(13 * 1.6 * 3));
        // To lists every box but From, so the two are always different boxes.
        auto fillTo = [=] {
            // Remembers To across the refill. With boxes cash, A and B and To on B, changing From
            // to A keeps B; changing From to B removes it from the list, and To falls back to the
            // first entry, cash.
            const QString keep = toBox->currentData().toString();
            toBox->clear();
            for (const QString& k : all)
                if (k != fromBox->currentData().toString()) toBox->addItem(labelled(k), k);
            const int at = toBox->findData(keep);
            toBox->setCurrentIndex(at >= 0 ? at : 0);
            // A refusal spoke of the earlier pair of boxes, so it goes when the pair changes.
            error->clear();
        };
        // Called once by hand, because From was set before the connection below and that change
        // therefore filled nothing.
        fillTo();
        QObject::connect(fromBox, &QComboBox::currentIndexChanged, body, fillTo);
        // activated fires for a choice by the person, not for the changes fillTo makes itself.
        QObject::connect(toBox, &QComboBox::activated, body, [error] { error->clear(); });
        auto* amount = new KavloField(kavloInputDecoration(tr("amount") + QStringLiteral(" (") + in.currency + QLatin1Char(')')));
        amount->setObjectName(QStringLiteral("transferAmount"));
        auto* go = new KavloButton(tr("transfer"), [=] {
            // The fourth value is the translated word for a transfer, in the language at the time
            // the sheet was opened.
            CashTransfer transfer{fromBox->currentData().toString(), toBox->currentData().toString(), amount->text(), tr("transfer")};
            writeFromSheet(in, banks, body, error, false, [&](const payments::BoxBalances& balances) {
                return addTransfer(*in.books, transfer, balances, in.clock);
            });
        });
        go->setObjectName(QStringLiteral("transferSave"));
        Column{kavlo::label(tr("transfer"), kavlo::kDialogTitle), kavlo::label(tr("pay_box"), kavlo::kSecondary), fromBox,
               kavlo::label(tr("transfer_to"), kavlo::kSecondary), toBox, amount, error, go}
            .spacing(gap::sm)
            .margins(gap::lg)
            .attach(body);
        return body;
    }));
    // A sheet closed without a successful write ends here, with neither a refresh nor a message.
    if (!saved.toBool()) co_return;
    refresh();
    showAppSnack(this, partySnack(t("transfer_complete"), kavlo::Token::success));
}

// Deletes a cash movement after a guard and a question. Sales, expenses, purchases and party
// payments also appear in the history, but they come from records of their own and are not deleted
// here.
QCoro::Task<> CashBoxScreen::removeRow(int row) {
    if (row < 0 || row >= model_->rowCount()) co_return;
    // A copy of the row, since a refresh during the question would replace the model's rows.
    const CashHistoryRow history = model_->row(row);
    if (history.kind != CashHistoryRow::Kind::tx) co_return;
    const auto& list = rowsOf(in_.cash);
    if (history.source >= list.size()) co_return;
    // Copied for the same reason: the movement itself, not its position, is what deleteCashMove is
    // given after the wait.
    const Json movement = list[history.source];
    // The guard runs before the question, and not again after it.
    const payments::BoxBalances now = balances();
    // A refusal is told at once and the question is not asked.
    if (std::optional<MoneyRefusal> refused = deleteGuard(movement, now)) {
        showAppSnack(this, partySnack(t("insufficient_balance"), kavlo::Token::danger));
        co_return;
    }
    KavloConfirm question(t("confirm_delete"), t("delete_transaction_confirm"), t("delete"), t("cancel"));
    question.danger = true;
    const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
    if (!yes || !*yes) co_return;
    // The balances as they were when the guard passed: the question does not check again.
    const Result<void, MoneyRefusal> done = deleteCashMove(*in_.books, movement, now);
    if (!done) showAppSnack(this, partySnack(moneyErrorText(in_, done.error(), banks_, false), kavlo::Token::danger));
    refresh();
}

// Shows the bank menu again after each action until it is closed without a choice. Each pass
// builds the options from banks_ anew, so a new or renamed account is there the next time.
QCoro::Task<> CashBoxScreen::manageBanks() {
    // Tested before each round, so the loop does not start another one on a screen that has gone.
    QPointer<CashBoxScreen> self(this);
    while (self) {
        QList<std::pair<QString, QString>> options;
        for (const payments::BankAccount& b : banks_) {
            // The choice carries the action and the account's id in one text, which is taken apart
            // again below.
            options.append({QStringLiteral("rename:") + b.id, t("pay_bank_name") + QStringLiteral(": ") + b.name});
            options.append({QStringLiteral("delete:") + b.id, t("delete") + QStringLiteral(": ") + b.name});
        }
        options.append({QStringLiteral("add"), t("pay_bank_add")});
        const QString title = t("pay_bank_accounts") + (banks_.empty() ? QStringLiteral(" \u2014 ") + t("pay_bank_none") : QString());
        const QString what = co_await kavlo::guarded(this, chooseFrom(this, title, options));
        if (what.isEmpty()) co_return;
        // Takes all that follows the first colon, so an id with a colon in it stays whole:
        // rename:a:b gives a:b. The plain word add has no colon and gives an empty id, which its
        // branch does not use.
        const QString id = what.section(QLatin1Char(':'), 1);
        // The bank functions report a failure by throwing, unlike the money writes above, which
        // return a Result; hence the catch at the end of the round.
        try {
            if (what == QLatin1String("add") || what.startsWith(QLatin1String("rename:"))) {
                const QVariant name = co_await kavlo::guarded(this, showKavloDialogValue(this, [this]() -> QWidget* {
                    auto* body = new QWidget;
                    auto* field = new KavloField(kavloInputDecoration(t("pay_bank_name")));
                    field->setObjectName(QStringLiteral("bankName"));
                    auto* save = new KavloButton(t("save"), [body, field, this] {
                        // A name of spaces counts as empty: the field shows why, and the dialog
                        // stays open.
                        if (field->text().trimmed().isEmpty()) {
                            field->setErrorText(t("pay_bank_name_required"));
                            return;
                        }
                        closeKavloModal(body, field->text().trimmed());
                    });
                    save->setObjectName(QStringLiteral("bankNameSave"));
                    Column{field}.spacing(gap::sm).attach(body);
                    KavloDialog::Options o;
                    o.title = t("pay_bank_name");
                    o.body = body;
                    o.actions = {save};
                    o.showClose = true;
                    return new KavloDialog(o);
                }));
                // No name was given, so nothing is stored and the menu opens again.
                if (!name.isValid()) continue;
                if (what == QLatin1String("add")) {
                    // Here and in the two calls below, the returned list replaces banks_. If the
                    // call throws, the assignment does not take place and the old list remains.
                    banks_ = payments::PaymentBoxes::addBank(*in_.books, name.toString(), in_.clock);
                } else {
                    banks_ = renameBank(*in_.books, id, name.toString());
                }
            } else if (what.startsWith(QLatin1String("delete:"))) {
                KavloConfirm question(t("confirm_delete"), t("pay_bank_delete_confirm"), t("delete"), t("cancel"));
                question.danger = true;
                const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
                if (!yes || !*yes) continue;
                banks_ = deleteBank(*in_.books, id);
                // If the deleted account was the chosen box, the choice is dropped, so that the
                // refresh below returns to the total of the boxes instead of a box that is no
                // longer there.
                if (selected_ == payments::PayMethod::bank(id)) selected_.reset();
            }
        } catch (const std::exception& e) {
            // Nothing was stored: the list stays as it was, and the person is told so.
            qCWarning(kavloUi).noquote() << "bank accounts not saved:" << e.what();
            showAppSnack(this, partySnack(t("save_failed_retry"), kavlo::Token::danger));
        }
        // Runs after a success and after a caught failure alike; the continue statements above
        // skip it, since nothing changed there.
        refresh();
    }
}

// ---- Reports ---------------------------------------------------------------------------------------

QString ReportsScreen::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

// Creates just the scrolling frame; the contents of body_, the header included, come from
// refresh() each time.
ReportsScreen::ReportsScreen(MoneyInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("reportsScreen"));
    auto* scroll = kavlo::scrollArea();
    auto* content = new QWidget;
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(gap::lg, gap::lg, gap::lg, gap::lg);
    body_->setSpacing(gap::md);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    Column{grow(scroll)}.attach(this);
    refresh();
}

// Names the period in words, or by its dates once a custom range is set: 1/3/2024 and 15/3/2024
// are joined by a dash, and a range of one day shows a single date.
QString ReportsScreen::periodLabel() const {
    if (period_ != ReportPeriod::custom) return t(periodKey(period_).toLatin1().constData());
    if (!custom_) return t("period_custom");
    const auto d = [](const QDate& x) { return QStringLiteral("%1/%2/%3").arg(x.day()).arg(x.month()).arg(x.year()); };
    return custom_->first == custom_->last ? d(custom_->first) : d(custom_->first) + QStringLiteral(" \u2013 ") + d(custom_->last);
}

void ReportsScreen::setPeriod(ReportPeriod period, std::optional<DayRange> custom) {
    period_ = period;
    // An ordinary period brings no range, so the last custom range is kept and the range picker
    // can start from it the next time.
    if (custom) custom_ = custom;
    refresh();
}

// Clears the page and builds it again from the figures for the current period. banners_ and cards_
// keep the shown texts beside the widgets made from them.
void ReportsScreen::refresh() {
    clearLayout(body_);
    const QDateTime now = (in_.clock ? in_.clock->now() : SystemClock().now()).toLocal();
    const PeriodBounds bounds = periodBounds(period_, now, custom_);
    ReportLists lists{&rowsOf(in_.sales), &rowsOf(in_.expenses), &rowsOf(in_.products), &rowsOf(in_.returns)};
    // A reference to figures that view_ keeps, used within this call only, as a later request can
    // replace them. Asking again for the same version and period, as a resize does, brings no new
    // walk over the records.
    const ReportFigures& f = view_.figures(lists, in_.version ? in_.version() : 0, bounds);
    const ReportMask mask = reportMask(in_.role ? in_.role() : UserRole::owner);

    auto* pick = new KavloButton(t("reports_select_period"), [this] { pickPeriod(); });
    pick->setObjectName(QStringLiteral("reportsPeriod"));
    pick->setVariant(KavloButtonVariant::soft);
    pick->setIcon(kavlo::icon(kavlo::Icon::calendar));
    auto* period = kavlo::label(periodLabel(), kavlo::kSecondary);
    period->setObjectName(QStringLiteral("reportsPeriodLabel"));
    body_->addLayout(Row{Column{kavlo::label(t("reports"), kavlo::kDialogTitle), period}.spacing(0), Stretch{}, pick}.spacing(gap::sm).build());

    const auto amount = [this](double v) { return money2(v, in_.currency); };
    // The zero-cost text is added last on purpose of the loop below, which places the repair
    // button on the last banner.
    banners_.clear();
    if (mask.banners && f.freeLines > 0)
        banners_ << t("report_free_nocost").replace(QStringLiteral("{n}"), QString::number(f.freeLines)).replace(QStringLiteral("{amount}"), amount(f.freeAmount));
    if (mask.banners && f.zeroLines > 0)
        banners_ << t("report_zero_cost").replace(QStringLiteral("{n}"), QString::number(f.zeroLines)).replace(QStringLiteral("{amount}"), amount(f.zeroAmount));
    for (int i = 0; i < banners_.size(); ++i) {
        auto* card = new KavloCard;
        card->setColor(kavlo::color(kavlo::Token::warningTint));
        auto* inner = new QWidget;
        QWidget* fixRow = nullptr;
        // With zeroLines above 0 the last banner is the zero-cost one: at index 1 when both are
        // shown, at 0 when it stands alone. A banner about free lines by itself gets no button.
        if (i == banners_.size() - 1 && f.zeroLines > 0) {
            auto* fix = new KavloButton(t("report_zero_cost_fix"), [this] { fixZeroCost(); });
            fix->setObjectName(QStringLiteral("reportsFixZeroCost"));
            fix->setVariant(KavloButtonVariant::soft);
            fixRow = new QWidget;
            Row{Stretch{}, fix}.attach(fixRow);
        }
        Column{Row{kavlo::label(QStringLiteral("\u26A0"), 18, 700, kavlo::color(kavlo::Token::warning)),
                   grow(kavlo::label(banners_[i], kavlo::kBody, nullptr, {.wordWrap = true}))}
                   .spacing(gap::sm),
               fixRow}
            .spacing(gap::sm)
            .margins(gap::md)
            .attach(inner);
        card->setChild(inner);
        body_->addWidget(card);
    }

    struct Card {
        QString label;
        QString value;
        const char* icon;
    };
    std::vector<Card> cards{{t("total_sales"), amount(f.totalSales), "bar_chart"},
                            {t("total_paid"), amount(f.totalPaid), "point_of_sale"},
                            {t("total_debts"), amount(f.debts), "account_balance_wallet"}};
    // The returns card appears only when there is something to show, so the page has eight or nine
    // cards.
    if (f.returns > 0) cards.push_back({t("report_returns"), amount(f.returns), "history"});
    // A role without the right to a figure still gets its card, with the value hidden, so the page
    // keeps the same cards for each role.
    cards.push_back({t("profits"), mask.profits ? amount(f.profits) : hiddenFigure(), "account_balance_wallet"});
    cards.push_back({t("total_expenses"), mask.expenses ? amount(f.expenses) : hiddenFigure(), "money_off"});
    cards.push_back({t("net_profit"), mask.profits ? amount(f.netProfit) : hiddenFigure(), "bar_chart"});
    cards.push_back({t("inventory"), QString::number(f.products) + QLatin1Char(' ') + t("total_items"), "inventory_2"});
    cards.push_back({t("saved_invoices"), QString::number(f.invoices) + QLatin1Char(' ') + t("invoices"), "receipt_long"});
    cards_.clear();
    const int columns = width() >= 640 ? 2 : 1;
    // Remembered for resizeEvent, which compares it with the column count the new width calls for.
    columns_ = columns;
    QList<DesktopKpi> row;
    for (const Card& c : cards) {
        cards_ << c.label + QStringLiteral(": ") + c.value;
        row.append(DesktopKpi{c.label, c.value, QString::fromLatin1(c.icon), {}, {}});
        // A full row is placed at once. Nine cards in two columns give four full rows and leave
        // one card over for the line after the loop; in one column each card is a row.
        if (row.size() == columns) {
            body_->addWidget(new DesktopKpiRow(row));
            row.clear();
        }
    }
    if (!row.isEmpty()) body_->addWidget(new DesktopKpiRow(row));
    body_->addStretch(1);
}

// Rebuilds only when the width crosses the limit: going from 700 to 600 does, going from 700 to
// 800 does not. Without that test each step of a drag would rebuild the page.
void ReportsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Two columns of cards from 640 wide; the figures themselves are kept (ReportView).
    if ((width() >= 640 ? 2 : 1) != columns_) refresh();
}

// Offers the periods by their keys and finds the chosen one by comparing keys again. Custom leads
// on to a second dialog for its range.
QCoro::Task<> ReportsScreen::pickPeriod() {
    QList<std::pair<QString, QString>> options;
    for (ReportPeriod p : reportPeriods()) {
        const QString key = periodKey(p);
        options.append({key, t(p == ReportPeriod::custom ? "period_custom" : key.toLatin1().constData())});
    }
    const QString picked = co_await kavlo::guarded(this, chooseFrom(this, t("reports_select_period"), options));
    if (picked.isEmpty()) co_return;
    for (ReportPeriod p : reportPeriods()) {
        if (periodKey(p) != picked) continue;
        if (p != ReportPeriod::custom) {
            setPeriod(p);
            co_return;
        }
        const QDate today = (in_.clock ? in_.clock->now() : SystemClock().now()).toLocal().date();
        // Without an earlier range the picker proposes the current month so far: on 15 March that
        // is 1 to 15 March.
        const QDate start = custom_ ? custom_->first : QDate(today.year(), today.month(), 1);
        const QDate end = custom_ ? custom_->last : today;
        const std::optional<KavloDateRange> range = co_await kavlo::guarded(
            this, showKavloDateRangePicker(this, QDate(2018, 1, 1), today, start, end, t("period_from"), t("period_to")));
        // Closing the range picker without a range leaves the earlier period in force.
        if (range) setPeriod(ReportPeriod::custom, DayRange{range->start, range->end});
        co_return;
    }
}

// Counts, asks, repairs, refreshes and then offers to undo it in a snack.
QCoro::Task<> ReportsScreen::fixZeroCost() {
    const std::vector<Json>& products = rowsOf(in_.products);
    // Counts over every sale, while the banner's figure belongs to the chosen period, so the
    // number in the question can be higher than the one in the banner.
    const std::size_t n = zeroCostCount(rowsOf(in_.sales), products);
    if (n == 0) co_return;
    KavloConfirm question(t("report_zero_cost_fix"), t("report_zero_cost_confirm").replace(QStringLiteral("{n}"), QString::number(n)),
                          t("report_zero_cost_apply"), t("cancel"));
    const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
    if (!yes || !*yes) co_return;
    // The namespace is needed because the method of the same name hides the free function. The
    // product list is read again here, since the question was awaited after the first reading.
    const Result<std::size_t, RepairError> done = parties::fixZeroCost(*in_.books, rowsOf(in_.products));
    if (!done) {
        showAppSnack(this, partySnack(t("save_failed_retry"), kavlo::Token::danger));
        co_return;
    }
    refresh();
    KavloSnack snack = partySnack(t("report_zero_cost_done").replace(QStringLiteral("{n}"), QString::number(n)), kavlo::Token::success, 0);
    snack.actionLabel = t("report_zero_cost_undo");
    // The snack may still be there when the screen is gone; the action then finds a null pointer
    // and does nothing.
    QPointer<ReportsScreen> self(this);
    snack.onAction = [self] {
        if (self) self->undoZeroCost();
    };
    showAppSnack(this, snack);
}

// Restores each line that still carries its old cost, which can include lines from earlier repairs
// and not just from the last one.
void ReportsScreen::undoZeroCost() {
    const Result<std::size_t, RepairError> done = parties::undoZeroCost(*in_.books);
    if (!done) showAppSnack(this, partySnack(t("save_failed_retry"), kavlo::Token::danger));
    // Also runs after a failure, so the page shows what the books hold.
    refresh();
}

}  // namespace kavlo::parties
