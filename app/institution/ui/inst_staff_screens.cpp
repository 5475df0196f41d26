/*
 * Draws the institution's employees, expenses and fixed assets as searchable lists, with the
 * sheets that add or change their records and a page for one employee's pay history. A redraw
 * reads the shared InstitutionState, sets the figures, works out which rows to show and hands
 * rowOf to fillRows. A row's buttons hold a RowRef, not a list position, and that reference later
 * tells the use case which record is meant. Forms gather the texts as typed, check for plain
 * mistakes, then start a use case as a coroutine. The lists redraw because they follow the state's
 * changes; the employee page also redraws itself after an entry.
 */
#include "institution/ui/inst_staff_screens.h"

#include "books/numbered_lists.h"
#include "institution/core/inst_format.h"
#include "institution/core/inst_staff.h"
#include "institution/core/inst_staff_assets.h"
#include "institution/core/inst_staff_expenses.h"
#include "institution/core/institution_state.h"
#include "institution/ui/inst_staff_kit.h"
#include "institution/ui/inst_widgets.h"
#include "institution/ui/institution_screen.h"
#include "l10n/kavlo_localizations.h"
#include "screens/desktop/desktop_blocks.h"
#include "screens/desktop/pushed_page.h"
#include "search/record_search.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_theme.h"
#include "utils/bidi.h"
#include "utils/clock.h"
#include "utils/time_text.h"
#include "widgets/kavlo_date_picker.h"
#include "widgets/record_search_bar.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>

namespace kavlo::institution {

using namespace kavlo::layout;
using namespace staffui;

namespace {

// The text a stored number starts an amount field with: 1500.0 for a stored 1500.
QString numberText(const Json& record, const char* key) {
    const Json* v = json::field(record, key);
    // A missing or non-numeric value gives an empty text, so a form for a new record, which reads
    // from an empty object, starts with a blank field.
    if (!v || !v->is_number()) return {};
    // Seventeen significant digits are enough for any double to read back as the same value, so
    // saving a form without touching the amount does not shift it.
    QString text = QString::number(v->get<double>(), 'g', 17);
    // Only a number stored as floating point gets the suffix: a float 1500 becomes "1500.0", an
    // integer 1500 stays "1500", and 12.5 already has its point. Exponent forms such as "1e+20"
    // are left alone, as "1e+20.0" would no longer be a number.
    if (v->is_number_float() && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

// A date field of a form: the label alone when no date is set, else the label, ": " and the day; a
// tap picks a day (past: 2000 to today; else today to ten years on). `iso` holds the stored text
// until a day is picked.
KavloButton* dateField(QWidget* body, const QString& label, std::shared_ptr<QString> iso, bool past, const Clock* clock) {
    // Captures the label by value because the caption is built again after a day is picked, long
    // after dateField has returned. A text that does not parse as a date is shown as it is stored
    // rather than hidden.
    const auto caption = [label](const QString& text) {
        if (text.trimmed().isEmpty()) return label;
        const std::optional<timetext::Instant> at = timetext::parseIso(text.trimmed());
        return label + QStringLiteral(": ") + ltrIsolate(at ? instDateDay(at->toLocal().date()) : text);
    };
    auto* field = new KavloButton(caption(*iso));
    field->setVariant(KavloButtonVariant::outline);
    field->setIcon(kavlo::Icon::calendar);
    field->setOnPressed([=] {
        // The coroutine is a lambda without captures and takes what it needs as parameters.
        // Parameters are copied into the coroutine's frame, while captures would live in the
        // temporary lambda object, which is gone after the first suspension.
        [](QWidget* body, KavloButton* field, std::shared_ptr<QString> iso, bool past, QDate today,
           std::function<QString(const QString&)> caption) -> QCoro::Task<> {
            const QDate first = past ? QDate(2000, 1, 1) : today;
            // The later limit is 1 January of the tenth year, not the same day: on 15 June 2025 a
            // coming date can be picked up to 1 January 2035.
            const QDate last = past ? today : QDate(today.year() + 10, 1, 1);
            const std::optional<timetext::Instant> at = timetext::parseIso(iso->trimmed());
            // A stored day outside the range opens the picker at the nearest end, so a salary date
            // from last month starts at today. An unset or unreadable one starts from today as
            // well. std::clamp needs `first` not to be after `last`.
            const QDate start = std::clamp(at ? at->toLocal().date() : today, first, last);
            const std::optional<QDate> picked = co_await kavlo::guarded(body, showKavloDatePicker(body, first, start, last));
            // Closing the picker without a choice leaves the stored text and the caption as they
            // were.
            if (!picked) co_return;
            *iso = timetext::localIso(QDateTime(*picked, QTime(0, 0)));
            // The caption does not watch `iso`, so it must be set again here. The form's save
            // needs no notice: it reads the same shared string.
            field->setLabel(caption(*iso));
        }(body, field, iso, past, (clock ? clock->nowLocal() : QDateTime::currentDateTime()).date(), caption);
    });
    return field;
}

}  // namespace

// ---- Employees -------------------------------------------------------------------------------------

InstEmployeesScreen::InstEmployeesScreen(StaffScreenInputs inputs, QWidget* parent)
    : InstListPage(std::move(inputs), "instEmployeesScreen", parent) {
    // The shares 3, 2, 2, 2 have to match the stretches in rowOf or the labels drift from their
    // cells. The leading 40 is the row's left margin of 8 plus the 32 wide avatar, and the
    // trailing 100 is the width of the actions cell.
    buildFrame({.title = "employees",
                .searchKey = books::keys::instEmployees,
                .onAdd = [this] { openForm(std::nullopt); },
                .columns = {{t("name"), 3}, {t("salary"), 2}, {t("employee_balance"), 2}, {t("next_salary"), 2}},
                .leading = 40,
                .trailing = 100});
}

void InstEmployeesScreen::redraw() {
    // state_ is a QPointer, so it turns null when the state is destroyed before the page; there is
    // nothing to draw then.
    if (!state_) return;
    const TrackedRows& rows = state_->employees().rows;
    const EmployeeSheet sheet = employeeSheet(rows);
    // The figures come from the whole list, so typing in the search narrows the rows below but
    // does not change the totals.
    setFigures({summaryCard(t("total_salaries"), money0(sheet.salaries, in_.currency), teal(), QStringLiteral("account_balance_wallet")),
                           summaryCard(t("employees"), QString::number(sheet.count), green(), QStringLiteral("badge")),
                           summaryCard(t("employee_balance"), QString::number(sheet.owing), red(), QStringLiteral("warning"))});
    // Must come before fillRows, which draws whatever shown_ holds.
    showMatching(rows.view());
    // `none` is asked of the whole list, not of shown_: a search without matches then gets the
    // search's hint instead of the "no_employees" line.
    fillRows(rows.empty(), "no_employees", [this](std::size_t index, bool odd) { return rowOf(index, odd); });
}

// `index` is the place in the whole list, not among the rows shown, so it can be used on the
// state's rows directly.
QWidget* InstEmployeesScreen::rowOf(std::size_t index, bool odd) {
    // std::as_const selects the read-only access to the tracked rows. The reference is used only
    // while the row is being built; the handlers below keep `ref` instead.
    const Json& e = std::as_const(state_->employees().rows)[index];
    const QDateTime now = in_.clock ? in_.clock->nowLocal() : QDateTime::currentDateTime();
    // One test drives three marks that have to agree: the row's edge, the unpaid badge and the
    // colour of the next salary date.
    const bool due = salaryDue(e, now);
    const double owed = employeeOutstanding(e);
    QPointer<InstEmployeesScreen> self(this);
    // The list may change between drawing and pressing, so the handlers carry a reference to the
    // record. A bare index could by then point at another employee.
    const RowRef ref = refAt(state_->employees().rows, index);
    auto* row = listRow(new TapRow([self, ref] {
                             if (self) self->openDetail(ref);
                         }),
                         odd, due ? kavlo::SheetEdge::faintDanger : kavlo::SheetEdge::hairline);
    const QString name = json::text(e, "name");
    // The avatar shows the first character of the name, or "?" for a record without one.
    auto* avatar = kavlo::label(name.isEmpty() ? QStringLiteral("?") : name.left(1), 15, 700, teal(), nullptr, {.align = Qt::AlignCenter});
    avatar->setFixedSize(32, 32);
    kavlo::setSheetLook(avatar, kavlo::SheetLook::accentDisc);
    auto* who = new QWidget;
    auto* nameLine = cellText(name, inkText(), 600);
    QWidget* badge = nullptr;
    if (due) {
        auto* b = kavlo::label(t("unpaid"), 10, 700, onFill());
        b->setObjectName(QStringLiteral("instUnpaid"));
        kavlo::setSheetLook(b, kavlo::SheetLook::dangerBadge);
        badge = b;
    }
    // Without a position the second line is passed as null, leaving the name alone in the cell.
    const QString position = json::text(e, "position");
    Column{Row{grow(nameLine), badge}.spacing(gap::xs), position.isEmpty() ? nullptr : cellText(position, mutedText())}.spacing(0).attach(who);
    auto* salary = cellText(money0(json::number(e, "salary"), in_.currency), teal(), 700);
    // Red only when something is owed; a balance of exactly zero or below it is green.
    auto* balance = cellText(money0(owed, in_.currency), owed > 0 ? red() : green(), 600);
    balance->setObjectName(QStringLiteral("instBalance"));
    auto* next = cellText(instDateOpt(e, "salaryDate"), due ? red() : mutedText());
    auto* edit = iconButton(kavlo::Icon::editNote, teal(), t("edit"), [self, ref] {
        if (self) self->openForm(ref);
    });
    auto* del = iconButton(kavlo::Icon::deleteForever, red(), t("delete"), [self, ref] {
        if (self) self->confirmDelete(ref);
    });
    auto* actions = new QWidget;
    // Keep equal to the header's trailing gap set in the constructor.
    actions->setFixedWidth(100);
    Row{Stretch{}, edit, del, Stretch{}}.spacing(0).attach(actions);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 12, 6);
    line->addWidget(avatar);
    line->addWidget(who, 3);
    line->addWidget(salary, 2);
    line->addWidget(balance, 2);
    line->addWidget(next, 2);
    line->addWidget(actions);
    return row;
}

// Serves both adding and editing. Without a row the fields are read from an empty object and so
// start blank; with one they start from the record as the reference last saw it. The same optional
// goes on to saveEmployee.
QCoro::Task<> InstEmployeesScreen::openForm(std::optional<RowRef> row) {
    // The clock is required here, unlike in redraw, because the use case is handed a reference to
    // it and there is no fallback.
    if (!state_ || !in_.clock) co_return;
    const Json e = row ? row->seen : Json::object();
    // Inputs and language are copied into locals so that the sheet's handlers, which capture by
    // value, hold their own copies and do not read this screen's members.
    const StaffScreenInputs in = in_;
    const QString lang = in_.language;
    const auto tr = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
    co_await kavlo::guarded(this, showAdaptiveSheetValue(this, [=](QWidget*) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("instEmployeeForm"));
        body->setMinimumWidth(440);
        auto* name = new KavloField(kavloInputDecoration(tr("employee_name"), kavlo::icon(kavlo::Icon::person)));
        name->setObjectName(QStringLiteral("instName"));
        name->setText(json::text(e, "name"));
        auto* position = new KavloField(kavloInputDecoration(tr("position"), kavlo::icon(kavlo::Icon::businessCenter)));
        position->setText(json::text(e, "position"));
        auto* phone = new KavloField(kavloInputDecoration(tr("employee_phone"), kavlo::icon(kavlo::Icon::phone)));
        phone->setText(json::text(e, "phone"));
        auto* salary = amountField(amountLabel(lang, "salary", in.currency), kavlo::icon(kavlo::Icon::wallet));
        salary->setObjectName(QStringLiteral("instAmount"));
        salary->setText(numberText(e, "salary"));
        // Shared strings, because the date button writes them and the save handler reads them,
        // both long after this builder function has returned.
        auto hire = std::make_shared<QString>(json::text(e, "hireDate"));
        auto due = std::make_shared<QString>(json::text(e, "salaryDate"));
        auto* hireField = dateField(body, tr("hire_date"), hire, true, in.clock);
        auto* dueField = dateField(body, tr("salary_date"), due, false, in.clock);
        // Lets runFromSheet notice that the sheet was closed before it starts; it then does
        // nothing.
        QPointer<QWidget> sheet(body);
        auto* save = sheetSave(lang, [=] {
            // The texts and both dates are gathered at the press, so the form holds what the sheet
            // shows at that moment.
            const EmployeeForm form{name->text(), position->text(), phone->text(), salary->text(), *hire, *due};
            // Told here at once; the use case checks the same again.
            if (form.name.trimmed().isEmpty()) return tellRefusal(body, lang, InstListError::blankName, "name");
            // Checked after the name, so with both wrong the user is told about the name first. A
            // refusal returns before any task starts and the sheet keeps what was typed.
            if (!formSalary(form.salary)) return tellRefusal(body, lang, InstListError::badAmount, "salary");
            if (!in.state) return;
            // The returned task is dropped on purpose: a QCoro task starts running at once and
            // carries on without its handle. "name" is the field a later refusal by the use case
            // would be told with.
            runFromSheet(sheet, lang, "name", saveEmployee(InstLists{*in.state, *in.clock}, row, form));
        });
        Column{kavlo::label(tr(row ? "edit" : "add_employee"), kavlo::kDialogTitle), name, position, phone, salary, hireField, dueField,
               Row{Stretch{}, sheetCancel(body, lang), save}.spacing(gap::sm)}
            .spacing(gap::sm)
            .margins(gap::lg)
            .attach(body);
        return body;
    }));
}

// Takes the reference by value, since the coroutine goes on using it after the button's handler
// has returned.
QCoro::Task<> InstEmployeesScreen::confirmDelete(RowRef row) {
    if (!state_ || !in_.clock) co_return;
    KavloConfirm question(t("confirm_delete"), QString(), t("delete"), t("cancel"));
    question.danger = true;
    const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
    // An empty answer, a "no" and a state that went away while the question was open all end here.
    // The last is why state_ is tested a second time, before it is dereferenced below.
    if (!yes || !*yes || !state_) co_return;
    const Result<void, InstListError> done = co_await kavlo::guarded(this, deleteEmployee(InstLists{*state_, *in_.clock}, row));
    // Success needs no step of its own, as the page redraws when the list changes.
    if (!done) tellRefusal(this, in_.language, done.error(), nullptr);
}

// The detail page gets its own copy of the inputs and takes over the reference, so it does not
// depend on this row widget, which the next redraw may replace.
void InstEmployeesScreen::openDetail(RowRef row) {
    if (!state_) return;
    kavlo::pushOverTab(this, new InstEmployeeDetail(in_, std::move(row)), in_.language);
}

// ---- Employee detail ---------------------------------------------------------------------------------

namespace {

// `kind` is compared with an entry's stored "type", so changing it would orphan existing entries.
// `button` is the text key for both the action and the history line, while `title` heads the
// sheet: an advance has "advance" on its button and "give_advance" over its form.
struct EntryLook {
    const char* kind;
    const char* button;
    const char* title;
    QColor colour;
    const char* icon;  // a kit icon name
};

// The order here is the order of the action buttons. The table is built on the first call, not at
// program start, and then lives until exit, so the pointers lookOf hands out stay valid inside
// sheet handlers.
const std::array<EntryLook, 4>& entryLooks() {
    static const std::array<EntryLook, 4> kLooks{{
        {"pay", "pay_salary", "pay_salary", teal(), "account_balance_wallet"},
        {"advance", "advance", "give_advance", red(), "point_of_sale"},
        {"bonus", "bonus", "give_bonus", green(), "add"},
        {"deduction", "deduction", "apply_deduction", red(), "remove"},
    }};
    return kLooks;
}

// Returns null for a kind not in the table. redraw then falls back to a plain look, while addEntry
// does nothing.
const EntryLook* lookOf(const QString& kind) {
    for (const EntryLook& l : entryLooks())
        if (kind == QLatin1String(l.kind)) return &l;
    return nullptr;
}

}  // namespace

InstEmployeeDetail::InstEmployeeDetail(StaffScreenInputs inputs, RowRef row, QWidget* parent)
    : InstDetailPage(std::move(inputs), "instEmployeeDetail", parent), row_(std::move(row)) {
    buildFrame({{t("type"), 2}, {t("note"), 3}, {t("date"), 2}, {t("amount"), 2}}, 40);
}

void InstEmployeeDetail::redraw() {
    if (!state_) return;
    // The record as stored now (found by its number when another device changed it); one removed
    // meanwhile stays as it was last seen, and an entry for it is refused.
    const std::optional<std::size_t> at = locateRow(state_->employees().rows, row_, true);
    // Refreshing the reference also refreshes the copy in `seen`, and the next entry is then
    // recorded against the record as it is now.
    if (at) row_ = refAt(state_->employees().rows, *at);
    // Reads the page's own copy rather than the list, which is what lets the page still draw when
    // locateRow finds nothing.
    const Json& e = row_.seen;
    const double owed = employeeOutstanding(e);
    const QColor tone = owed > 0 ? red() : green();
    // The page gives the balance with two decimals where the list rounds it: 1234.5 reads 1234.50
    // here.
    auto* balance = kavlo::label(money2(owed, in_.currency), 26, 800, onFill(), nullptr, {.align = Qt::AlignCenter});
    // The gradient runs from the tone to a darker shade of it; darker(125) divides the brightness
    // by 1.25.
    QFrame* card = balanceCard(QStringLiteral("qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2)").arg(tone.name(), tone.darker(125).name()),
                               json::text(e, "name"), t("employee_balance"), balance,
                               {t("salary") + QStringLiteral(": ") + ltrIsolate(money0(json::number(e, "salary"), in_.currency)),
                                t("next_salary") + QStringLiteral(": ") + ltrIsolate(instDateOpt(e, "salaryDate"))});
    QList<QWidget*> actions;
    QPointer<InstEmployeeDetail> self(this);
    for (const EntryLook& look : entryLooks()) {
        const QString kind = QString::fromLatin1(look.kind);
        // Captures the kind as its own string and the page through a QPointer, since the press
        // comes after this loop has ended.
        actions << actionButton(QString::fromLatin1(look.icon), look.colour, t(look.button), [self, kind] {
            if (self) self->addEntry(kind);
        });
    }
    setSide(280, card, actions);

    // The callback captures by reference, so it has to run before redraw returns. The entries it
    // adds hold their record by value, which lets a long history be drawn in parts later.
    fillHistory("no_salary_history", [&] {
        const Json* entries = json::field(e, "transactions");
        // Without a proper array nothing is added, and fillHistory shows its empty line.
        if (!entries || !entries->is_array()) return;
        // Walks backwards so that the last stored entry stands on top: pay, bonus, advance is
        // listed as advance, bonus, pay.
        for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
            const Json& entry = *it;
            // Skips array items that are not objects, as the fields below could not be read from
            // them.
            if (!entry.is_object()) continue;
            const QString kind = json::text(entry, "type");
            const EntryLook* look = lookOf(kind);
            const QColor colour = look ? look->colour : grey();
            // An entry of an unlisted kind is still shown, with the info icon, in grey and under
            // its raw stored type, so the history does not hide an amount.
            addHistoryEntry(look ? kavlo::iconNamedOr(QString::fromLatin1(look->icon)) : kavlo::Icon::info, colour,
                                     look ? t(look->button) : kind, entry, money0(json::number(entry, "amount"), in_.currency));
        }
    });
}

// Opens the sheet for one kind of entry. Unlike the other forms it does not use runFromSheet,
// because the answer carries a new reference that the page has to take over before the sheet
// closes.
QCoro::Task<> InstEmployeeDetail::addEntry(QString kind) {
    const EntryLook* look = lookOf(kind);
    if (!look || !state_ || !in_.clock) co_return;
    const StaffScreenInputs in = in_;
    const QString lang = in_.language;
    const auto tr = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
    QPointer<InstEmployeeDetail> self(this);
    co_await kavlo::guarded(this, showAdaptiveSheetValue(this, [=](QWidget*) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("instEntryForm"));
        body->setMinimumWidth(400);
        auto* amount = amountField(amountLabel(lang, "amount", in.currency), kavlo::icon(kavlo::Icon::wallet));
        amount->setObjectName(QStringLiteral("instAmount"));
        auto* note = new KavloField(kavloInputDecoration(tr("note"), kavlo::icon(kavlo::Icon::editNote)));
        note->setObjectName(QStringLiteral("instNote"));
        QPointer<QWidget> sheet(body);
        auto* save = sheetSave(lang, [=] {
            // Only the amount is checked; an empty note is accepted and passed on.
            if (!positiveAmount(amount->text())) return tellRefusal(body, lang, InstListError::badAmount, "amount");
            if (!self || !in.state) return;
            // Again a lambda without captures, with its values as parameters, so they survive the
            // wait below. The amount and note are copied at the press.
            [](QPointer<QWidget> sheet, QPointer<InstEmployeeDetail> self, StaffScreenInputs in, QString kind, QString amount,
               QString note) -> QCoro::Task<> {
                // self->row() is read when the save starts, so the entry goes to the record as the
                // page last refreshed it, not as it was when the sheet opened.
                const Result<RowRef, InstListError> done =
                    co_await kavlo::guarded(sheet.data(), recordEmployeeEntry(InstLists{*in.state, *in.clock}, self->row(), kind, amount, note));
                // A real refusal leaves the sheet open with its texts. A failed save falls through
                // and closes it, since the change is kept for the next save.
                if (!done && done.error() != InstListError::saveFailed) {
                    tellRefusal(sheet, in.language, done.error(), "amount");
                    co_return;
                }
                // The page may have been closed during the wait, hence the second look at `self`.
                // After a failed save there is no new reference, so row_ stays as it is.
                if (self && done) {
                    // Must precede the redraw, which looks the record up from row_.
                    self->row_ = *done;
                    self->redraw();
                }
                closeKavloModal(sheet, true);
            }(sheet, self, in, kind, amount->text(), note->text());
        });
        Column{kavlo::label(tr(look->title), 18, 700, look->colour), amount, note, Row{Stretch{}, sheetCancel(body, lang), save}.spacing(gap::sm)}
            .spacing(gap::sm)
            .margins(gap::lg)
            .attach(body);
        return body;
    }));
}

// ---- Expenses ------------------------------------------------------------------------------------------

InstExpensesScreen::InstExpensesScreen(StaffScreenInputs inputs, QWidget* parent)
    : InstListPage(std::move(inputs), "instExpensesScreen", parent) {
    const QDate today = (in_.clock ? in_.clock->nowLocal() : QDateTime::currentDateTime()).date();
    // The month is kept as its first day so that stepping is exact. From 31 January a step on
    // would land on 28 or 29 February and a step back on that day in January; day 1 exists in
    // every month.
    month_ = QDate(today.year(), today.month(), 1);
    auto* back = iconButton(kavlo::Icon::chevronLeft, inkText(), QString(), [this] { moveMonth(-1); });
    back->setObjectName(QStringLiteral("instMonthBack"));
    auto* on = iconButton(kavlo::Icon::chevronRight, inkText(), QString(), [this] { moveMonth(1); });
    on->setObjectName(QStringLiteral("instMonthOn"));
    monthLabel_ = kavlo::label(QString(), 16, 700, inkText());
    monthLabel_->setObjectName(QStringLiteral("instMonth"));
    totalCard_ = new QWidget;
    auto* monthBar = new QWidget;
    Row{back, monthLabel_, on, Stretch{}, totalCard_}.spacing(gap::sm).attach(monthBar);
    buildFrame({.title = "expenses",
                .searchKey = books::keys::instExpenses,
                .onAdd = [this] { openForm(); },
                .columns = {{t("note"), 3}, {t("category"), 2}, {t("date"), 2}, {t("amount"), 2}},
                .trailing = 48,
                .bar = monthBar,
                .searchAboveHeader = true});
}

// Redraws directly, because choosing a month changes nothing in the lists and so brings no redraw
// by itself. The year follows along: one step on from 2025-12 is 2026-01.
void InstExpensesScreen::moveMonth(int by) {
    month_ = month_.addMonths(by);
    redraw();
}

void InstExpensesScreen::redraw() {
    if (!state_) return;
    // The month is padded to two digits: March 2025 reads 2025-03.
    monthLabel_->setText(QStringLiteral("%1-%2").arg(month_.year()).arg(month_.month(), 2, 10, QLatin1Char('0')));
    const ExpenseMonth shown = expensesOfMonth(state_->expenses().rows, month_, search_);
    // Takes the place of showMatching: month and search are applied together in expensesOfMonth,
    // so shown_ is set here, before fillRows reads it.
    shown_ = shown.rows;
    total_ = money2(shown.total, in_.currency);
    auto* card = summaryCard(t("total_expenses"), total_, red(), QStringLiteral("money_off"));
    card->setMinimumWidth(220);
    // totalCard_ is passed by reference so that it can name the new card; the next redraw has to
    // replace that one, not the one dropped here.
    replaceWidget(totalCard_, card);
    // The month's list searched: nothing found reads as no expenses that month.
    fillRows(shown_.empty(), "no_expenses", [this](std::size_t index, bool odd) { return rowOf(index, odd); });
}

QWidget* InstExpensesScreen::rowOf(std::size_t index, bool odd) {
    const Json& e = std::as_const(state_->expenses().rows)[index];
    QPointer<InstExpensesScreen> self(this);
    // A plain frame rather than a TapRow, as an expense has no page to open; the row's only action
    // is to delete.
    auto* row = listRow(new QFrame, odd);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 4, 4, 4);
    line->addWidget(cellText(json::text(e, "title"), inkText(), 600), 3);
    // The category's code doubles as its text key. The temporary UTF-8 bytes live to the end of
    // this statement, long enough for t() to read them.
    line->addWidget(cellText(t(expenseCategory(e).toUtf8().constData()), mutedText()), 2);
    line->addWidget(cellText(instDateOpt(e, "date"), mutedText()), 2);
    line->addWidget(cellText(money2(json::number(e, "amount"), in_.currency), red(), 700, Qt::AlignTrailing), 2);
    auto* del = iconButton(kavlo::Icon::deleteForever, red(), t("delete"), [self, ref = refAt(state_->expenses().rows, index)] {
        if (self) self->remove(ref);
    });
    del->setFixedWidth(40);
    line->addWidget(del);
    return row;
}

// Only adds: there is no row to pass, and the fields start blank.
QCoro::Task<> InstExpensesScreen::openForm() {
    if (!state_ || !in_.clock) co_return;
    const StaffScreenInputs in = in_;
    const QString lang = in_.language;
    const auto tr = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
    co_await kavlo::guarded(this, showAdaptiveSheetValue(this, [=](QWidget*) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("instExpenseForm"));
        body->setMinimumWidth(420);
        auto* note = new KavloField(kavloInputDecoration(tr("note"), kavlo::icon(kavlo::Icon::description)));
        note->setObjectName(QStringLiteral("instNote"));
        auto* amount = amountField(amountLabel(lang, "amount", in.currency), kavlo::icon(kavlo::Icon::wallet));
        amount->setObjectName(QStringLiteral("instAmount"));
        auto* category = new QComboBox;
        category->setObjectName(QStringLiteral("instCategory"));
        // The list shows the translated name but carries the code as item data. The save reads the
        // data, so what is stored does not depend on the language in use.
        for (const QString& c : expenseCategories()) category->addItem(tr(c.toUtf8().constData()), c);
        QPointer<QWidget> sheet(body);
        auto* save = sheetSave(lang, [=] {
            // The note is required here, while the sheet for an employee's entry lets it stay
            // empty.
            if (note->text().trimmed().isEmpty()) return tellRefusal(body, lang, InstListError::blankName, nullptr);
            if (!positiveAmount(amount->text())) return tellRefusal(body, lang, InstListError::badAmount, "amount");
            if (!in.state) return;
            runFromSheet(sheet, lang, "amount",
                         addExpense(InstLists{*in.state, *in.clock}, note->text(), amount->text(), category->currentData().toString()));
        });
        Column{kavlo::label(tr("add_expense"), kavlo::kDialogTitle), note, amount, kavlo::label(tr("category"), kavlo::kSecondary), category,
               Row{Stretch{}, sheetCancel(body, lang), save}.spacing(gap::sm)}
            .spacing(gap::sm)
            .margins(gap::lg)
            .attach(body);
        return body;
    }));
}

// Deletes at the press without a question, unlike confirmDelete for employees. Nothing is awaited
// before state_ is used, so one test of it is enough.
QCoro::Task<> InstExpensesScreen::remove(RowRef row) {
    if (!state_ || !in_.clock) co_return;
    const Result<void, InstListError> done = co_await kavlo::guarded(this, deleteExpense(InstLists{*state_, *in_.clock}, row));
    if (!done) tellRefusal(this, in_.language, done.error(), nullptr);
}

// ---- Fixed assets ------------------------------------------------------------------------------------------

InstAssetsScreen::InstAssetsScreen(StaffScreenInputs inputs, QWidget* parent)
    : InstListPage(std::move(inputs), "instAssetsScreen", parent) {
    // The shares 3, 2, 2, 2, 2 mirror the stretches in rowOf, and the leading 36 is the row's left
    // margin of 8 plus the 28 wide icon.
    buildFrame({.title = "assets",
                .searchKey = books::keys::assets,
                .onAdd = [this] { openForm(std::nullopt); },
                .columns = {{t("name"), 3}, {t("category"), 2}, {t("purchase_date"), 2}, {t("annual_depreciation"), 2}, {t("current_value"), 2}},
                .leading = 36,
                .trailing = 90});
}

void InstAssetsScreen::redraw() {
    if (!state_) return;
    // One moment serves the totals and the rows, so the cards and the lines are worked out for the
    // same time. The row callback below captures it by value, because the later parts of a long
    // list are drawn after this method has returned.
    const QDateTime now = in_.clock ? in_.clock->nowLocal() : QDateTime::currentDateTime();
    const TrackedRows& rows = state_->assets().rows;
    const AssetTotals totals = assetTotals(rows, now);
    setFigures({summaryCard(t("total_assets_value"), money0(totals.current, in_.currency), teal(), QStringLiteral("business_center")),
                           summaryCard(t("accumulated_depreciation"), money0(totals.accumulated, in_.currency), orange(), QStringLiteral("bar_chart")),
                           summaryCard(t("asset_cost"), money0(totals.cost, in_.currency), slate(), QStringLiteral("account_balance_wallet"))});
    showMatching(rows.view());
    fillRows(rows.empty(), "no_assets", [this, now](std::size_t index, bool odd) { return rowOf(index, odd, now); });
}

QWidget* InstAssetsScreen::rowOf(std::size_t index, bool odd, const QDateTime& now) {
    const TrackedRows& rows = state_->assets().rows;
    const Json& a = std::as_const(rows)[index];
    const AssetValues v = assetValues(a, now);
    // A record without a category counts as "other". The code also forms the text key in the row,
    // so "vehicle" is labelled by asset_cat_vehicle.
    const QString category = json::text(a, "category", QStringLiteral("other"));
    // Any code not listed here, "other" included, gets the last icon.
    const kavlo::Icon icon = category == QLatin1String("vehicle")       ? kavlo::Icon::localShipping
                             : category == QLatin1String("furniture")   ? kavlo::Icon::apartment
                             : category == QLatin1String("electronics") ? kavlo::Icon::devices
                             : category == QLatin1String("equipment")   ? kavlo::Icon::engineering
                                                                        : kavlo::Icon::businessCenter;
    auto* row = listRow(new QFrame, odd);
    auto* mark = new QLabel;
    mark->setPixmap(kavlo::icon(icon, teal()).pixmap(18, 18));
    mark->setFixedWidth(28);
    QPointer<InstAssetsScreen> self(this);
    const RowRef ref = refAt(rows, index);
    auto* edit = iconButton(kavlo::Icon::editNote, teal(), t("edit"), [self, ref] {
        if (self) self->openForm(ref);
    });
    auto* del = iconButton(kavlo::Icon::deleteForever, red(), t("delete"), [self, ref] {
        if (self) self->remove(ref);
    });
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 4, 4);
    line->addWidget(mark);
    line->addWidget(cellText(json::text(a, "name"), inkText(), 600), 3);
    line->addWidget(cellText(t(("asset_cat_" + category).toUtf8().constData()), mutedText()), 2);
    line->addWidget(cellText(instDateOpt(a, "purchaseDate"), mutedText()), 2);
    line->addWidget(cellText(money0(v.annual, in_.currency), inkText()), 2);
    auto* value = cellText(money0(v.current, in_.currency), teal(), 700);
    value->setObjectName(QStringLiteral("instAssetValue"));
    line->addWidget(value, 2);
    line->addWidget(edit);
    line->addWidget(del);
    return row;
}

QCoro::Task<> InstAssetsScreen::openForm(std::optional<RowRef> row) {
    if (!state_ || !in_.clock) co_return;
    const Json a = row ? row->seen : Json::object();
    const StaffScreenInputs in = in_;
    const QString lang = in_.language;
    const auto tr = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
    co_await kavlo::guarded(this, showAdaptiveSheetValue(this, [=](QWidget*) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("instAssetForm"));
        body->setMinimumWidth(440);
        auto* name = new KavloField(kavloInputDecoration(tr("asset_name"), kavlo::icon(kavlo::Icon::businessCenter)));
        name->setObjectName(QStringLiteral("instName"));
        name->setText(json::text(a, "name"));
        auto* category = new QComboBox;
        for (const QString& c : assetCategories()) category->addItem(tr(("asset_cat_" + c).toUtf8().constData()), c);
        // findData gives -1 for a code that is not in the list, and std::max turns that into 0,
        // the first category, so the box is not left without a choice. A new asset starts on
        // "equipment".
        category->setCurrentIndex(std::max(0, category->findData(json::text(a, "category", QStringLiteral("equipment")))));
        auto* cost = amountField(amountLabel(lang, "asset_cost", in.currency), kavlo::icon(kavlo::Icon::wallet));
        cost->setObjectName(QStringLiteral("instAmount"));
        cost->setText(numberText(a, "cost"));
        auto* life = amountField(tr("useful_life_years"));
        // Five years is offered only when the record has no such field; a stored value is shown as
        // it is, whatever its type.
        life->setText(json::field(a, "usefulLifeYears") ? json::textForm(a, "usefulLifeYears") : QStringLiteral("5"));
        const QString stored = json::text(a, "purchaseDate");
        // A new asset starts with the current moment as its purchase date, so the button shows a
        // day from the start, unlike the employee form's dates, which may stay unset.
        auto bought = std::make_shared<QString>(stored.isEmpty() ? timetext::localIso(in.clock->now()) : stored);
        auto* boughtField = dateField(body, tr("purchase_date"), bought, true, in.clock);
        QPointer<QWidget> sheet(body);
        auto* save = sheetSave(lang, [=] {
            const AssetForm form{name->text(), category->currentData().toString(), cost->text(), life->text(), *bought};
            if (form.name.trimmed().isEmpty()) return tellRefusal(body, lang, InstListError::blankName, "name");
            // Only the name and the cost are checked on the sheet; the useful life goes to
            // saveAsset as typed, and any refusal from there is told over the open sheet.
            if (!formCost(form.cost)) return tellRefusal(body, lang, InstListError::badAmount, "asset_cost");
            if (!in.state) return;
            runFromSheet(sheet, lang, "name", saveAsset(InstLists{*in.state, *in.clock}, row, form));
        });
        Column{kavlo::label(tr(row ? "edit" : "add_asset"), kavlo::kDialogTitle), name, kavlo::label(tr("asset_category"), kavlo::kSecondary),
               category, cost, life, boughtField, Row{Stretch{}, sheetCancel(body, lang), save}.spacing(gap::sm)}
            .spacing(gap::sm)
            .margins(gap::lg)
            .attach(body);
        return body;
    }));
}

QCoro::Task<> InstAssetsScreen::remove(RowRef row) {
    if (!state_ || !in_.clock) co_return;
    const Result<void, InstListError> done = co_await kavlo::guarded(this, deleteAsset(InstLists{*state_, *in_.clock}, row));
    if (!done) tellRefusal(this, in_.language, done.error(), nullptr);
}

// These three hide the screen classes behind plain QWidget pointers. No parent is passed, so the
// caller has to place the widget in a parent that will own it.
QWidget* employeesScreen(InstitutionScreen& root) { return new InstEmployeesScreen(staffInputsOf(root)); }
QWidget* expensesScreen(InstitutionScreen& root) { return new InstExpensesScreen(staffInputsOf(root)); }
QWidget* assetsScreen(InstitutionScreen& root) { return new InstAssetsScreen(staffInputsOf(root)); }

}  // namespace kavlo::institution
