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

// The figures side by side.
QWidget* figuresRow(const QList<QWidget*>& cards) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap::md);
    for (QWidget* c : cards) row->addWidget(c, 1);
    return box;
}

QString amountLabel(const QString& lang, const char* key, const QString& currency) {
    return KavloLocalizations::t(lang, key) + QStringLiteral(" (") + currency + QLatin1Char(')');
}

// The text a stored number starts an amount field with: 1500.0 for a stored 1500.
QString numberText(const Json& record, const char* key) {
    const Json* v = json::field(record, key);
    if (!v || !v->is_number()) return {};
    QString text = QString::number(v->get<double>(), 'g', 17);
    if (v->is_number_float() && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

// A date field of a form: the label alone when no date is set, else the label, ": " and the day; a
// tap picks a day (past: 2000 to today; else today to ten years on). `iso` holds the stored text
// until a day is picked.
KavloButton* dateField(QWidget* body, const QString& label, std::shared_ptr<QString> iso, bool past, const Clock* clock) {
    const auto caption = [label](const QString& text) {
        if (text.trimmed().isEmpty()) return label;
        const std::optional<timetext::Instant> at = timetext::parseIso(text.trimmed());
        return label + QStringLiteral(": ") + ltrIsolate(at ? instDateDay(at->toLocal().date()) : text);
    };
    auto* field = new KavloButton(caption(*iso));
    field->setVariant(KavloButtonVariant::outline);
    field->setIcon(kavlo::Icon::calendar);
    field->setOnPressed([=] {
        [](QWidget* body, KavloButton* field, std::shared_ptr<QString> iso, bool past, QDate today,
           std::function<QString(const QString&)> caption) -> QCoro::Task<> {
            const QDate first = past ? QDate(2000, 1, 1) : today;
            const QDate last = past ? today : QDate(today.year() + 10, 1, 1);
            const std::optional<timetext::Instant> at = timetext::parseIso(iso->trimmed());
            const QDate start = std::clamp(at ? at->toLocal().date() : today, first, last);
            const std::optional<QDate> picked = co_await kavlo::guarded(body, showKavloDatePicker(body, first, start, last));
            if (!picked) co_return;
            *iso = timetext::localIso(QDateTime(*picked, QTime(0, 0)));
            field->setLabel(caption(*iso));
        }(body, field, iso, past, (clock ? clock->nowLocal() : QDateTime::currentDateTime()).date(), caption);
    });
    return field;
}

KavloButton* cancelButton(QWidget* body, const QString& lang) {
    auto* cancel = new KavloButton(KavloLocalizations::t(lang, "cancel"), [body] { closeKavloModal(body, false); });
    cancel->setVariant(KavloButtonVariant::outline);
    return cancel;
}

KavloButton* saveButton(const QString& lang, std::function<void()> onPress) {
    auto* save = new KavloButton(KavloLocalizations::t(lang, "save"), std::move(onPress));
    save->setObjectName(QStringLiteral("instSave"));
    save->setIcon(kavlo::Icon::check);
    return save;
}

// Runs a use case from a sheet: the sheet closes when it is done (or kept for the next save),
// else the refusal is told over it and it stays as typed.
template <typename T>
QCoro::Task<> runFromSheet(QPointer<QWidget> body, QString lang, const char* field, QCoro::Task<Result<T, InstListError>> task) {
    if (!body) co_return;
    const Result<T, InstListError> done = co_await kavlo::guarded(body.data(), std::move(task));
    if (done || done.error() == InstListError::saveFailed) {
        closeKavloModal(body, true);
        co_return;
    }
    tellRefusal(body, lang, done.error(), field);
}

QWidget* searchBarOf(const QString& lang, books::StorageKey key, const QString& text, std::function<void(const QString&)> onChanged) {
    RecordSearchBar::Options o;
    o.language = lang;
    o.series = books::seriesOf(key);
    o.initialText = text;
    o.onChanged = std::move(onChanged);
    auto* bar = new RecordSearchBar(o);
    bar->setObjectName(QStringLiteral("instSearch"));
    return bar;
}

}  // namespace

StaffScreenInputs staffInputsOf(InstitutionScreen& root) {
    StaffScreenInputs in;
    in.state = root.state();
    in.clock = root.services().clock;
    in.language = root.language();
    in.currency = root.currency();
    return in;
}

// ---- Employees -------------------------------------------------------------------------------------

QString InstEmployeesScreen::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

InstEmployeesScreen::InstEmployeesScreen(StaffScreenInputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), state_(in_.state) {
    setObjectName(QStringLiteral("instEmployeesScreen"));
    auto* add = new KavloButton(t("add"), [this] { openForm(std::nullopt); });
    add->setObjectName(QStringLiteral("instAdd"));
    add->setVariant(KavloButtonVariant::soft);
    add->setIcon(kavlo::Icon::add);
    figures_ = new QWidget;
    searchBar_ = searchBarOf(in_.language, books::keys::instEmployees, {}, [this](const QString& text) { setSearch(text); });
    Column{Row{kavlo::label(t("employees"), kavlo::kDialogTitle), Stretch{}, add}.spacing(gap::sm), figures_,
           headerRow({{t("name"), 3}, {t("salary"), 2}, {t("employee_balance"), 2}, {t("next_salary"), 2}}, 40, 100), searchBar_,
           grow(scrolledRows(rows_))}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(this);
    followLists(this, state_, [this] { redraw(); });
    redraw();
}

void InstEmployeesScreen::setSearch(const QString& text) {
    search_ = text;
    redraw();
}

void InstEmployeesScreen::redraw() {
    if (!state_) return;
    const TrackedRows& rows = state_->employees().rows;
    const EmployeeSheet sheet = employeeSheet(rows);
    replaceWidget(figures_, figuresRow({summaryCard(t("total_salaries"), money0(sheet.salaries, in_.currency), teal(), QStringLiteral("account_balance_wallet")),
                                        summaryCard(t("employees"), QString::number(sheet.count), green(), QStringLiteral("badge")),
                                        summaryCard(t("employee_balance"), QString::number(sheet.owing), red(), QStringLiteral("warning"))}));
    searchBar_->setVisible(!rows.empty());
    shown_.clear();
    const std::vector<Json>& all = rows.view();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].is_object() && (search_.trimmed().isEmpty() || RecordSearch::matches(all[i], search_))) shown_.push_back(i);
    clearRows(rows_);
    if (all.empty()) rows_->addWidget(greyLine(t("no_employees")));
    else if (shown_.empty()) rows_->addWidget(new SearchEmptyHint(in_.language, search_));
    for (std::size_t k = 0; k < shown_.size(); ++k) rows_->addWidget(rowOf(shown_[k], k % 2 == 1));
    rows_->addStretch(1);
}

QWidget* InstEmployeesScreen::rowOf(std::size_t index, bool odd) {
    const Json& e = std::as_const(state_->employees().rows)[index];
    const QDateTime now = in_.clock ? in_.clock->nowLocal() : QDateTime::currentDateTime();
    const bool due = salaryDue(e, now);
    const double owed = employeeOutstanding(e);
    QPointer<InstEmployeesScreen> self(this);
    const RowRef ref = refAt(state_->employees().rows, index);
    auto* row = listRow(new TapRow([self, ref] {
                             if (self) self->openDetail(ref);
                         }),
                         odd, due ? kavlo::color(Token::danger, 0.2) : rowBorder());
    const QString name = json::text(e, "name");
    auto* avatar = kavlo::label(name.isEmpty() ? QStringLiteral("?") : name.left(1), 15, 700, teal(), nullptr, {.align = Qt::AlignCenter});
    avatar->setFixedSize(32, 32);
    avatar->setStyleSheet(QStringLiteral("background:%1;border-radius:16px;").arg(kavlo::css(Token::accentTint)));
    auto* who = new QWidget;
    auto* nameLine = cellText(name, inkText(), 600);
    QWidget* badge = nullptr;
    if (due) {
        auto* b = kavlo::label(t("unpaid"), 10, 700, onFill());
        b->setObjectName(QStringLiteral("instUnpaid"));
        b->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;padding:1px 6px;").arg(kavlo::css(Token::danger)));
        badge = b;
    }
    const QString position = json::text(e, "position");
    Column{Row{grow(nameLine), badge}.spacing(gap::xs), position.isEmpty() ? nullptr : cellText(position, mutedText())}.spacing(0).attach(who);
    auto* salary = cellText(money0(json::number(e, "salary"), in_.currency), teal(), 700);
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

QCoro::Task<> InstEmployeesScreen::openForm(std::optional<RowRef> row) {
    if (!state_ || !in_.clock) co_return;
    const Json e = row ? row->seen : Json::object();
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
        auto* salary = new KavloField(kavloInputDecoration(amountLabel(lang, "salary", in.currency), kavlo::icon(kavlo::Icon::wallet)));
        salary->setObjectName(QStringLiteral("instAmount"));
        salary->setText(numberText(e, "salary"));
        auto hire = std::make_shared<QString>(json::text(e, "hireDate"));
        auto due = std::make_shared<QString>(json::text(e, "salaryDate"));
        auto* hireField = dateField(body, tr("hire_date"), hire, true, in.clock);
        auto* dueField = dateField(body, tr("salary_date"), due, false, in.clock);
        QPointer<QWidget> sheet(body);
        auto* save = saveButton(lang, [=] {
            const EmployeeForm form{name->text(), position->text(), phone->text(), salary->text(), *hire, *due};
            // Told here at once; the use case checks the same again.
            if (form.name.trimmed().isEmpty()) return tellRefusal(body, lang, InstListError::blankName, "name");
            if (!formSalary(form.salary)) return tellRefusal(body, lang, InstListError::badAmount, "salary");
            if (!in.state) return;
            runFromSheet(sheet, lang, "name", saveEmployee(InstLists{*in.state, *in.clock}, row, form));
        });
        Column{kavlo::label(tr(row ? "edit" : "add_employee"), kavlo::kDialogTitle), name, position, phone, salary, hireField, dueField,
               Row{Stretch{}, cancelButton(body, lang), save}.spacing(gap::sm)}
            .spacing(gap::sm)
            .margins(gap::lg)
            .attach(body);
        return body;
    }));
}

QCoro::Task<> InstEmployeesScreen::confirmDelete(RowRef row) {
    if (!state_ || !in_.clock) co_return;
    KavloConfirm question(t("confirm_delete"), QString(), t("delete"), t("cancel"));
    question.danger = true;
    const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
    if (!yes || !*yes || !state_) co_return;
    const Result<void, InstListError> done = co_await kavlo::guarded(this, deleteEmployee(InstLists{*state_, *in_.clock}, row));
    if (!done) tellRefusal(this, in_.language, done.error(), nullptr);
}

void InstEmployeesScreen::openDetail(RowRef row) {
    if (!state_) return;
    pushOverTab(this, new InstEmployeeDetail(in_, std::move(row)), in_.language);
}

// ---- Employee detail ---------------------------------------------------------------------------------

namespace {

struct EntryLook {
    const char* kind;
    const char* button;
    const char* title;
    QColor colour;
    const char* icon;  // a kit icon name
};

const std::array<EntryLook, 4>& entryLooks() {
    static const std::array<EntryLook, 4> kLooks{{
        {"pay", "pay_salary", "pay_salary", teal(), "account_balance_wallet"},
        {"advance", "advance", "give_advance", red(), "point_of_sale"},
        {"bonus", "bonus", "give_bonus", green(), "add"},
        {"deduction", "deduction", "apply_deduction", red(), "remove"},
    }};
    return kLooks;
}

const EntryLook* lookOf(const QString& kind) {
    for (const EntryLook& l : entryLooks())
        if (kind == QLatin1String(l.kind)) return &l;
    return nullptr;
}

}  // namespace

QString InstEmployeeDetail::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

InstEmployeeDetail::InstEmployeeDetail(StaffScreenInputs inputs, RowRef row, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), state_(in_.state), row_(std::move(row)) {
    setObjectName(QStringLiteral("instEmployeeDetail"));
    side_ = new QWidget;
    auto* history = new QWidget;
    Column{headerRow({{t("type"), 2}, {t("note"), 3}, {t("date"), 2}, {t("amount"), 2}}, 40, 0), grow(scrolledRows(history_))}
        .spacing(gap::sm)
        .attach(history);
    Row{side_, grow(history)}.spacing(gap::lg).margins(gap::lg).attach(this);
    followLists(this, state_, [this] { redraw(); });
    redraw();
}

void InstEmployeeDetail::redraw() {
    if (!state_) return;
    // The record as stored now (found by its number when another device changed it); one removed
    // meanwhile stays as it was last seen, and an entry for it is refused.
    const std::optional<std::size_t> at = locateRow(state_->employees().rows, row_, true);
    if (at) row_ = refAt(state_->employees().rows, *at);
    const Json& e = row_.seen;
    const double owed = employeeOutstanding(e);
    auto* side = new QWidget;
    side->setFixedWidth(280);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("instBalanceCard"));
    const QColor tone = owed > 0 ? red() : green();
    card->setStyleSheet(QStringLiteral("#instBalanceCard{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2);border-radius:16px;}")
                            .arg(tone.name(), tone.darker(125).name()));
    auto* balance = kavlo::label(money2(owed, in_.currency), 26, 800, onFill(), nullptr, {.align = Qt::AlignCenter});
    balance->setObjectName(QStringLiteral("instBalanceValue"));
    Column{kavlo::label(json::text(e, "name"), 16, 700, onFill(), nullptr, {.align = Qt::AlignCenter}),
           kavlo::label(t("employee_balance"), 13, 500, onFill(), nullptr, {.align = Qt::AlignCenter}), balance,
           kavlo::label(t("salary") + QStringLiteral(": ") + ltrIsolate(money0(json::number(e, "salary"), in_.currency)), 13, 500, onFill(),
                        nullptr, {.align = Qt::AlignCenter}),
           kavlo::label(t("next_salary") + QStringLiteral(": ") + ltrIsolate(instDateOpt(e, "salaryDate")), 13, 500, onFill(), nullptr,
                        {.align = Qt::AlignCenter})}
        .spacing(gap::xs)
        .margins(gap::lg)
        .attach(card);
    QList<QWidget*> parts{card};
    QPointer<InstEmployeeDetail> self(this);
    for (const EntryLook& look : entryLooks()) {
        const QString kind = QString::fromLatin1(look.kind);
        QWidget* action = actionButton(QString::fromLatin1(look.icon), look.colour, t(look.button), [self, kind] {
            if (self) self->addEntry(kind);
        });
        // As wide as the column, so no label is cut.
        action->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        parts << action;
    }
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap::sm);
    for (QWidget* p : parts) column->addWidget(p);
    column->addStretch(1);
    replaceWidget(side_, side);

    clearRows(history_);
    const Json* entries = json::field(e, "transactions");
    if (!entries || !entries->is_array() || entries->empty()) history_->addWidget(greyLine(t("no_salary_history")));
    if (entries && entries->is_array()) {
        int k = 0;
        const QDateTime now = in_.clock ? in_.clock->nowLocal() : QDateTime::currentDateTime();
        for (auto it = entries->rbegin(); it != entries->rend(); ++it, ++k) {
            const Json& entry = *it;
            if (!entry.is_object()) continue;
            const QString kind = json::text(entry, "type");
            const EntryLook* look = lookOf(kind);
            const QColor colour = look ? look->colour : grey();
            auto* row = listRow(new QFrame, k % 2 == 1, rowBorder());
            auto* mark = new QLabel;
            mark->setPixmap(kavlo::icon(look ? kavlo::iconNamedOr(QString::fromLatin1(look->icon)) : kavlo::Icon::info, colour).pixmap(16, 16));
            mark->setFixedWidth(28);
            const QString date = instDateOpt(entry, "date");
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(8, 6, 12, 6);
            line->addWidget(mark);
            line->addWidget(cellText(look ? t(look->button) : kind, colour, 600), 2);
            line->addWidget(cellText(json::field(entry, "note") ? json::text(entry, "note") : QStringLiteral("\u2014"), inkText()), 3);
            line->addWidget(cellText(date == QStringLiteral("\u2014") ? instDateDay(now.date()) : date, mutedText()), 2);
            line->addWidget(cellText(money0(json::number(entry, "amount"), in_.currency), colour, 700, Qt::AlignTrailing), 2);
            history_->addWidget(row);
        }
    }
    history_->addStretch(1);
}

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
        auto* amount = new KavloField(kavloInputDecoration(amountLabel(lang, "amount", in.currency), kavlo::icon(kavlo::Icon::wallet)));
        amount->setObjectName(QStringLiteral("instAmount"));
        auto* note = new KavloField(kavloInputDecoration(tr("note"), kavlo::icon(kavlo::Icon::editNote)));
        note->setObjectName(QStringLiteral("instNote"));
        QPointer<QWidget> sheet(body);
        auto* save = saveButton(lang, [=] {
            if (!positiveAmount(amount->text())) return tellRefusal(body, lang, InstListError::badAmount, "amount");
            if (!self || !in.state) return;
            [](QPointer<QWidget> sheet, QPointer<InstEmployeeDetail> self, StaffScreenInputs in, QString kind, QString amount,
               QString note) -> QCoro::Task<> {
                const Result<RowRef, InstListError> done =
                    co_await kavlo::guarded(sheet.data(), recordEmployeeEntry(InstLists{*in.state, *in.clock}, self->row(), kind, amount, note));
                if (!done && done.error() != InstListError::saveFailed) {
                    tellRefusal(sheet, in.language, done.error(), "amount");
                    co_return;
                }
                if (self && done) {
                    self->row_ = *done;
                    self->redraw();
                }
                closeKavloModal(sheet, true);
            }(sheet, self, in, kind, amount->text(), note->text());
        });
        Column{kavlo::label(tr(look->title), 18, 700, look->colour), amount, note, Row{Stretch{}, cancelButton(body, lang), save}.spacing(gap::sm)}
            .spacing(gap::sm)
            .margins(gap::lg)
            .attach(body);
        return body;
    }));
}

// ---- Expenses ------------------------------------------------------------------------------------------

QString InstExpensesScreen::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

InstExpensesScreen::InstExpensesScreen(StaffScreenInputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), state_(in_.state) {
    setObjectName(QStringLiteral("instExpensesScreen"));
    const QDate today = (in_.clock ? in_.clock->nowLocal() : QDateTime::currentDateTime()).date();
    month_ = QDate(today.year(), today.month(), 1);
    auto* add = new KavloButton(t("add"), [this] { openForm(); });
    add->setObjectName(QStringLiteral("instAdd"));
    add->setVariant(KavloButtonVariant::soft);
    add->setIcon(kavlo::Icon::add);
    auto* back = iconButton(kavlo::Icon::chevronLeft, inkText(), QString(), [this] { moveMonth(-1); });
    back->setObjectName(QStringLiteral("instMonthBack"));
    auto* on = iconButton(kavlo::Icon::chevronRight, inkText(), QString(), [this] { moveMonth(1); });
    on->setObjectName(QStringLiteral("instMonthOn"));
    monthLabel_ = kavlo::label(QString(), 16, 700, inkText());
    monthLabel_->setObjectName(QStringLiteral("instMonth"));
    totalCard_ = new QWidget;
    monthBar_ = new QWidget;
    Row{back, monthLabel_, on, Stretch{}, totalCard_}.spacing(gap::sm).attach(monthBar_);
    auto* search = searchBarOf(in_.language, books::keys::instExpenses, {}, [this](const QString& text) { setSearch(text); });
    Column{Row{kavlo::label(t("expenses"), kavlo::kDialogTitle), Stretch{}, add}.spacing(gap::sm), monthBar_, search,
           headerRow({{t("note"), 3}, {t("category"), 2}, {t("date"), 2}, {t("amount"), 2}}, 0, 48), grow(scrolledRows(rows_))}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(this);
    followLists(this, state_, [this] { redraw(); });
    redraw();
}

void InstExpensesScreen::setSearch(const QString& text) {
    search_ = text;
    redraw();
}

void InstExpensesScreen::moveMonth(int by) {
    month_ = month_.addMonths(by);
    redraw();
}

void InstExpensesScreen::redraw() {
    if (!state_) return;
    monthLabel_->setText(QStringLiteral("%1-%2").arg(month_.year()).arg(month_.month(), 2, 10, QLatin1Char('0')));
    const ExpenseMonth shown = expensesOfMonth(state_->expenses().rows, month_, search_);
    shown_ = shown.rows;
    total_ = money2(shown.total, in_.currency);
    auto* card = summaryCard(t("total_expenses"), total_, red(), QStringLiteral("money_off"));
    card->setMinimumWidth(220);
    replaceWidget(totalCard_, card);
    clearRows(rows_);
    if (shown_.empty()) rows_->addWidget(greyLine(t("no_expenses")));
    QPointer<InstExpensesScreen> self(this);
    for (std::size_t k = 0; k < shown_.size(); ++k) {
        const std::size_t index = shown_[k];
        const Json& e = std::as_const(state_->expenses().rows)[index];
        auto* row = listRow(new QFrame, k % 2 == 1, rowBorder());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 4, 4, 4);
        line->addWidget(cellText(json::text(e, "title"), inkText(), 600), 3);
        line->addWidget(cellText(t(expenseCategory(e).toUtf8().constData()), mutedText()), 2);
        line->addWidget(cellText(instDateOpt(e, "date"), mutedText()), 2);
        line->addWidget(cellText(money2(json::number(e, "amount"), in_.currency), red(), 700, Qt::AlignTrailing), 2);
        auto* del = iconButton(kavlo::Icon::deleteForever, red(), t("delete"), [self, ref = refAt(state_->expenses().rows, index)] {
            if (self) self->remove(ref);
        });
        del->setFixedWidth(40);
        line->addWidget(del);
        rows_->addWidget(row);
    }
    rows_->addStretch(1);
}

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
        auto* amount = new KavloField(kavloInputDecoration(amountLabel(lang, "amount", in.currency), kavlo::icon(kavlo::Icon::wallet)));
        amount->setObjectName(QStringLiteral("instAmount"));
        auto* category = new QComboBox;
        category->setObjectName(QStringLiteral("instCategory"));
        for (const QString& c : expenseCategories()) category->addItem(tr(c.toUtf8().constData()), c);
        QPointer<QWidget> sheet(body);
        auto* save = saveButton(lang, [=] {
            if (note->text().trimmed().isEmpty()) return tellRefusal(body, lang, InstListError::blankName, nullptr);
            if (!positiveAmount(amount->text())) return tellRefusal(body, lang, InstListError::badAmount, "amount");
            if (!in.state) return;
            runFromSheet(sheet, lang, "amount",
                         addExpense(InstLists{*in.state, *in.clock}, note->text(), amount->text(), category->currentData().toString()));
        });
        Column{kavlo::label(tr("add_expense"), kavlo::kDialogTitle), note, amount, kavlo::label(tr("category"), kavlo::kSecondary), category,
               Row{Stretch{}, cancelButton(body, lang), save}.spacing(gap::sm)}
            .spacing(gap::sm)
            .margins(gap::lg)
            .attach(body);
        return body;
    }));
}

QCoro::Task<> InstExpensesScreen::remove(RowRef row) {
    if (!state_ || !in_.clock) co_return;
    const Result<void, InstListError> done = co_await kavlo::guarded(this, deleteExpense(InstLists{*state_, *in_.clock}, row));
    if (!done) tellRefusal(this, in_.language, done.error(), nullptr);
}

// ---- Fixed assets ------------------------------------------------------------------------------------------

QString InstAssetsScreen::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

InstAssetsScreen::InstAssetsScreen(StaffScreenInputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), state_(in_.state) {
    setObjectName(QStringLiteral("instAssetsScreen"));
    auto* add = new KavloButton(t("add"), [this] { openForm(std::nullopt); });
    add->setObjectName(QStringLiteral("instAdd"));
    add->setVariant(KavloButtonVariant::soft);
    add->setIcon(kavlo::Icon::add);
    figures_ = new QWidget;
    searchBar_ = searchBarOf(in_.language, books::keys::assets, {}, [this](const QString& text) { setSearch(text); });
    Column{Row{kavlo::label(t("assets"), kavlo::kDialogTitle), Stretch{}, add}.spacing(gap::sm), figures_,
           headerRow({{t("name"), 3}, {t("category"), 2}, {t("purchase_date"), 2}, {t("annual_depreciation"), 2}, {t("current_value"), 2}}, 36, 90),
           searchBar_, grow(scrolledRows(rows_))}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(this);
    followLists(this, state_, [this] { redraw(); });
    redraw();
}

void InstAssetsScreen::setSearch(const QString& text) {
    search_ = text;
    redraw();
}

void InstAssetsScreen::redraw() {
    if (!state_) return;
    const QDateTime now = in_.clock ? in_.clock->nowLocal() : QDateTime::currentDateTime();
    const TrackedRows& rows = state_->assets().rows;
    const AssetTotals totals = assetTotals(rows, now);
    replaceWidget(figures_, figuresRow({summaryCard(t("total_assets_value"), money0(totals.current, in_.currency), teal(), QStringLiteral("business_center")),
                                        summaryCard(t("accumulated_depreciation"), money0(totals.accumulated, in_.currency), orange(), QStringLiteral("bar_chart")),
                                        summaryCard(t("asset_cost"), money0(totals.cost, in_.currency), slate(), QStringLiteral("account_balance_wallet"))}));
    searchBar_->setVisible(!rows.empty());
    shown_.clear();
    const std::vector<Json>& all = rows.view();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].is_object() && (search_.trimmed().isEmpty() || RecordSearch::matches(all[i], search_))) shown_.push_back(i);
    clearRows(rows_);
    if (all.empty()) rows_->addWidget(greyLine(t("no_assets")));
    else if (shown_.empty()) rows_->addWidget(new SearchEmptyHint(in_.language, search_));
    QPointer<InstAssetsScreen> self(this);
    for (std::size_t k = 0; k < shown_.size(); ++k) {
        const std::size_t index = shown_[k];
        const Json& a = all[index];
        const AssetValues v = assetValues(a, now);
        const QString category = json::text(a, "category", QStringLiteral("other"));
        const kavlo::Icon icon = category == QLatin1String("vehicle")       ? kavlo::Icon::localShipping
                                 : category == QLatin1String("furniture")   ? kavlo::Icon::apartment
                                 : category == QLatin1String("electronics") ? kavlo::Icon::devices
                                 : category == QLatin1String("equipment")   ? kavlo::Icon::engineering
                                                                            : kavlo::Icon::businessCenter;
        auto* row = listRow(new QFrame, k % 2 == 1, rowBorder());
        auto* mark = new QLabel;
        mark->setPixmap(kavlo::icon(icon, teal()).pixmap(18, 18));
        mark->setFixedWidth(28);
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
        rows_->addWidget(row);
    }
    rows_->addStretch(1);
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
        category->setCurrentIndex(std::max(0, category->findData(json::text(a, "category", QStringLiteral("equipment")))));
        auto* cost = amountField(amountLabel(lang, "asset_cost", in.currency), kavlo::icon(kavlo::Icon::wallet));
        cost->setObjectName(QStringLiteral("instAmount"));
        cost->setText(numberText(a, "cost"));
        auto* life = amountField(tr("useful_life_years"));
        life->setText(json::field(a, "usefulLifeYears") ? json::textForm(a, "usefulLifeYears") : QStringLiteral("5"));
        const QString stored = json::text(a, "purchaseDate");
        auto bought = std::make_shared<QString>(stored.isEmpty() ? timetext::localIso(in.clock->now()) : stored);
        auto* boughtField = dateField(body, tr("purchase_date"), bought, true, in.clock);
        QPointer<QWidget> sheet(body);
        auto* save = saveButton(lang, [=] {
            const AssetForm form{name->text(), category->currentData().toString(), cost->text(), life->text(), *bought};
            if (form.name.trimmed().isEmpty()) return tellRefusal(body, lang, InstListError::blankName, "name");
            if (!formCost(form.cost)) return tellRefusal(body, lang, InstListError::badAmount, "asset_cost");
            if (!in.state) return;
            runFromSheet(sheet, lang, "name", saveAsset(InstLists{*in.state, *in.clock}, row, form));
        });
        Column{kavlo::label(tr(row ? "edit" : "add_asset"), kavlo::kDialogTitle), name, kavlo::label(tr("asset_category"), kavlo::kSecondary),
               category, cost, life, boughtField, Row{Stretch{}, cancelButton(body, lang), save}.spacing(gap::sm)}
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

QWidget* employeesScreen(InstitutionScreen& root) { return new InstEmployeesScreen(staffInputsOf(root)); }
QWidget* expensesScreen(InstitutionScreen& root) { return new InstExpensesScreen(staffInputsOf(root)); }
QWidget* assetsScreen(InstitutionScreen& root) { return new InstAssetsScreen(staffInputsOf(root)); }

}  // namespace kavlo::institution
