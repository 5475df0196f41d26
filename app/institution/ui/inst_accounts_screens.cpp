/*
 * Shows the bank and cash accounts as a searchable list, shows one account's balance and movements
 * on a page of its own, and opens the sheets that change them. Both pages draw from the state's
 * "banks" rows, and a tap on a list row pushes the detail page, which gets the account's id and
 * looks the account up again at each redraw. Sheets work on values copied when they open; their
 * save button checks the input, then hands a task of the core (saveAccount, recordMovement) the
 * state and the clock. Nothing here edits the rows directly, and saving does not call redraw from
 * here.
 */
#include "institution/ui/inst_accounts_screens.h"

#include "books/numbered_lists.h"
#include "institution/core/inst_accounts.h"
#include "institution/core/inst_format.h"
#include "institution/core/institution_state.h"
#include "institution/ui/inst_staff_kit.h"
#include "institution/ui/inst_widgets.h"
#include "l10n/kavlo_localizations.h"
#include "screens/desktop/desktop_blocks.h"
#include "screens/desktop/pushed_page.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_theme.h"
#include "utils/clock.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavlo::institution {

using namespace kavlo::layout;
using namespace staffui;

namespace {

// The text key is put together from the stored word: "cash" looks up "account_type_cash". A new
// account type therefore needs a text under that prefix.
QString typeText(const QString& lang, const QString& type) {
    return KavloLocalizations::t(lang, ("account_type_" + type).toUtf8().constData());
}

}  // namespace

// ---- Accounts ----------------------------------------------------------------------------------------

InstBanksScreen::InstBanksScreen(StaffScreenInputs inputs, QWidget* parent) : InstListPage(std::move(inputs), "instBanksScreen", parent) {
    // The column weights 3, 2, 2 repeat the stretches rowOf gives its cells, and the leading 36 is
    // the row's left margin of 8 plus the mark's width of 28. Change them together, or the
    // headings drift away from the values under them.
    buildFrame({.title = "banks",
                .searchKey = books::keys::banks,
                .onAdd = [this] { openForm(std::nullopt); },
                .columns = {{t("name"), 3}, {t("account_type"), 2}, {t("account_balance"), 2}},
                .leading = 36,
                .trailing = 90});
}

// The total is taken over all the rows, whatever the search text is, while the rows below it go
// through showMatching first.
void InstBanksScreen::redraw() {
    if (!state_) return;
    const TrackedRows& rows = state_->banks().rows;
    auto* total = summaryCard(t("total_cash"), money0(totalCash(rows), in_.currency), teal(), QStringLiteral("account_balance"));
    total->setMaximumWidth(320);
    setFigures({total});
    showMatching(rows.view());
    // The first argument tells whether the stored list itself is empty, not whether the search
    // found nothing. The index passed on is a place in the stored list, since rowOf reads the row
    // at it directly.
    fillRows(rows.empty(), "no_accounts", [this](std::size_t index, bool odd) { return rowOf(index, odd); });
}

// The index is good just while the row is being built. The tap, edit and delete callbacks keep the
// account's id instead, because a save may move rows between the drawing and the click.
QWidget* InstBanksScreen::rowOf(std::size_t index, bool odd) {
    const Json& a = std::as_const(state_->banks().rows)[index];
    const QString id = json::idOf(a);
    // The sign decides the colours of the whole row: below zero the figure, mark and edge warn,
    // while a balance of exactly 0 still counts as good.
    const double balance = bankBalance(a);
    const QColor tone = balance < 0 ? red() : teal();
    // An account stored without a type is taken as "bank", the same default openForm uses, so the
    // list and the form agree.
    const QString type = json::text(a, "type", QStringLiteral("bank"));
    // The callbacks check this pointer first, so a click that arrives after the page has been
    // destroyed does nothing.
    QPointer<InstBanksScreen> self(this);
    auto* row = listRow(new TapRow([self, id] {
                            if (self) self->openDetail(id);
                        }),
                        odd, balance < 0 ? kavlo::SheetEdge::danger : kavlo::SheetEdge::hairline);
    auto* mark = new QLabel;
    // "cash" and "pocket" have icons of their own; any other word, an unknown one included, falls
    // to the bank icon.
    const kavlo::Icon icon = type == QLatin1String("cash")     ? kavlo::Icon::pointOfSale
                             : type == QLatin1String("pocket") ? kavlo::Icon::wallet
                                                               : kavlo::Icon::accountBalance;
    mark->setPixmap(kavlo::icon(icon, tone).pixmap(18, 18));
    mark->setFixedWidth(28);
    auto* value = cellText(money0(balance, in_.currency), tone, 700, Qt::AlignTrailing);
    value->setObjectName(QStringLiteral("instAccountBalance"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 4, 4);
    line->addWidget(mark);
    line->addWidget(cellText(json::text(a, "name"), inkText(), 600), 3);
    line->addWidget(cellText(typeText(in_.language, type), mutedText()), 2);
    line->addWidget(value, 2);
    line->addWidget(iconButton(kavlo::Icon::editNote, teal(), t("edit"), [self, id] {
        if (self) self->openForm(id);
    }));
    line->addWidget(iconButton(kavlo::Icon::deleteForever, red(), t("delete"), [self, id] {
        if (self) self->remove(id);
    }));
    return row;
}

// Without an id the sheet starts blank and adds an account; with one it starts from a copy of that
// account's row. An id no longer in the list ends the call quietly, before a sheet is shown.
QCoro::Task<> InstBanksScreen::openForm(std::optional<QString> id) {
    if (!state_ || !in_.clock) co_return;
    Json a = Json::object();
    if (id) {
        const std::optional<std::size_t> at = accountIndex(state_->banks().rows, *id);
        if (!at) co_return;
        a = std::as_const(state_->banks().rows)[*at];
    }
    // The sheet's lambdas capture these copies by value and so never read through the page. The
    // state can still go away while the sheet is open, which is why the save tests in.state again.
    const StaffScreenInputs in = in_;
    const QString lang = in_.language;
    const auto tr = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
    co_await kavlo::guarded(this, showAdaptiveSheetValue(this, [=](QWidget*) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("instAccountForm"));
        body->setMinimumWidth(420);
        auto* name = new KavloField(kavloInputDecoration(tr("account_name"), kavlo::icon(kavlo::Icon::accountBalance)));
        name->setObjectName(QStringLiteral("instName"));
        name->setText(json::text(a, "name"));
        auto* type = new QComboBox;
        for (const QString& ty : accountTypes()) type->addItem(typeText(lang, ty), ty);
        // findData answers -1 for a type that accountTypes() does not offer; max turns that into
        // 0, so the first type is selected and is what the form then holds on save.
        type->setCurrentIndex(std::max(0, type->findData(json::text(a, "type", QStringLiteral("bank")))));
        // The opening balance may be negative: the sign can be typed.
        auto* opening = amountField(amountLabel(lang, "opening_balance", in.currency));
        opening->setObjectName(QStringLiteral("instAmount"));
        const Json* stored = json::field(a, "opening");
        // An opening balance that is missing, or stored as something other than a number, starts
        // the field at 0.
        opening->setText(stored && stored->is_number() ? json::textForm(a, "opening") : QStringLiteral("0"));
        QPointer<QWidget> sheet(body);
        auto* save = sheetSave(lang, [=] {
            const AccountForm form{name->text(), type->currentData().toString(), opening->text()};
            // The name is checked before the opening balance, so when both are wrong the name is
            // the one reported.
            if (form.name.trimmed().isEmpty()) return tellRefusal(body, lang, InstListError::blankName, "name");
            if (!formOpening(form.opening)) return tellRefusal(body, lang, InstListError::badAmount, "opening_balance");
            if (!in.state) return;
            // The id goes along unchanged, so saveAccount gets the same "none means new"
            // distinction the title was chosen by. The account is addressed by id here, not by the
            // place found when the sheet opened.
            runFromSheet(sheet, lang, "name", saveAccount(InstLists{*in.state, *in.clock}, id, form));
        });
        Column{kavlo::label(tr(id ? "edit" : "add_account"), kavlo::kDialogTitle), name, kavlo::label(tr("account_type"), kavlo::kSecondary),
               type, opening, Row{Stretch{}, sheetCancel(body, lang), save}.spacing(gap::sm)}
            .spacing(gap::sm)
            .margins(gap::lg)
            .attach(body);
        return body;
    }));
}

// The id is taken by value because the coroutine is suspended while the deletion runs, and a
// reference to the caller's string could be dangling by the time it resumes.
QCoro::Task<> InstBanksScreen::remove(QString id) {
    if (!state_ || !in_.clock) co_return;
    const Result<void, InstListError> done = co_await kavlo::guarded(this, deleteAccount(InstLists{*state_, *in_.clock}, id));
    if (!done) tellRefusal(this, in_.language, done.error(), nullptr);
}

void InstBanksScreen::openDetail(const QString& id) { kavlo::pushOverTab(this, new InstBankDetail(in_, id), in_.language); }

// ---- Account detail -----------------------------------------------------------------------------------

InstBankDetail::InstBankDetail(StaffScreenInputs inputs, QString id, QWidget* parent)
    : InstDetailPage(std::move(inputs), "instBankDetail", parent), id_(std::move(id)) {
    buildFrame({{t("type"), 2}, {t("note"), 3}, {t("date"), 2}, {t("amount"), 2}}, 28);
}

// Everything is derived afresh from the row found under id_. If the account is gone, an empty
// object takes its place, so the page has no movements to list instead of reading a row that does
// not exist.
void InstBankDetail::redraw() {
    if (!state_) return;
    const std::optional<std::size_t> at = accountIndex(state_->banks().rows, id_);
    const Json account = at ? std::as_const(state_->banks().rows)[*at] : Json::object();
    const double balance = bankBalance(account);
    // The card shows this very text, so balanceText() answers exactly what is on the screen as of
    // the latest redraw.
    balance_ = money2(balance, in_.currency);
    auto* value = kavlo::label(balance_, 24, 800, onFill(), nullptr, {.align = Qt::AlignCenter});
    QFrame* card = balanceCard((balance < 0 ? red() : teal()).name(), json::text(account, "name"), t("account_balance"), value);
    QPointer<InstBankDetail> self(this);
    // Makes one callback per action. The words given to it must match what addMovement expects: it
    // compares against "transfer" and uses the word as the text key of the sheet's title.
    const auto act = [self](const char* kind) {
        return [self, kind = QString::fromLatin1(kind)] {
            if (self) self->addMovement(kind);
        };
    };
    setSide(260, card,
            {actionButton(QStringLiteral("download"), green(), t("deposit"), act("deposit")),
             actionButton(QStringLiteral("money_off"), red(), t("withdraw"), act("withdraw")),
             actionButton(QStringLiteral("currency_exchange"), teal(), t("transfer"), act("transfer"))});
    fillHistory("no_movements", [&] {
        const Json* movements = json::field(account, "transactions");
        if (!movements || !movements->is_array()) return;
        for (const Json& m : *movements) {
            if (!m.is_object()) continue;
            const QString type = json::text(m, "type");
            // Only "deposit" and "transfer_in" count as money coming in; any other type is drawn
            // as going out. A "transfer_in" of 50 gets the down arrow and a plus sign, under the
            // same label as every type starting with "transfer".
            const bool in = type == QLatin1String("deposit") || type == QLatin1String("transfer_in");
            const QString label = type.startsWith(QLatin1String("transfer")) ? t("transfer") : t(type.toUtf8().constData());
            addHistoryEntry(in ? kavlo::Icon::chevronDown : kavlo::Icon::chevronUp, in ? green() : red(), label, m,
                            (in ? QStringLiteral("+") : QStringLiteral("-")) + money0(json::number(m, "amount"), in_.currency));
        }
    });
}

// One sheet serves all three actions; a transfer adds the choice of a target account. Amounts are
// typed as positive numbers and the direction comes from the kind alone.
QCoro::Task<> InstBankDetail::addMovement(QString kind) {
    if (!state_ || !in_.clock) co_return;
    const StaffScreenInputs in = in_;
    const QString lang = in_.language;
    const QString id = id_;
    const auto tr = [lang](const char* key) { return KavloLocalizations::t(lang, key); };
    // The other accounts when the sheet opens, in list order.
    QList<std::pair<QString, QString>> others;
    // The account itself is left out, so it cannot be picked as its own target. The choices stay
    // as they were when the sheet opened, even if the list changes meanwhile.
    for (const Json& a : state_->banks().rows.view())
        if (a.is_object() && json::idOf(a) != id) others.append({json::idOf(a), json::text(a, "name")});
    co_await kavlo::guarded(this, showAdaptiveSheetValue(this, [=](QWidget*) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("instMovementForm"));
        body->setMinimumWidth(400);
        auto* amount = amountField(amountLabel(lang, "amount", in.currency));
        amount->setObjectName(QStringLiteral("instAmount"));
        // Both stay null for a deposit or a withdrawal, and the save then sends an empty target
        // id.
        QComboBox* target = nullptr;
        QWidget* targetLabel = nullptr;
        if (kind == QLatin1String("transfer")) {
            target = new QComboBox;
            target->setObjectName(QStringLiteral("instTransferTo"));
            for (const auto& [otherId, name] : others) target->addItem(name, otherId);
            // A combo box selects its first item by itself once one is added; clearing that makes
            // the user choose. With nothing chosen, currentData() is invalid and the target
            // reaches recordMovement as an empty string.
            target->setCurrentIndex(-1);
            targetLabel = kavlo::label(tr("transfer_to"), kavlo::kSecondary);
        }
        auto* note = new KavloField(kavloInputDecoration(tr("note")));
        note->setObjectName(QStringLiteral("instNote"));
        auto* error = kavlo::label(QString(), 13, 600, red(), nullptr, {.align = Qt::AlignCenter, .wordWrap = true});
        error->setObjectName(QStringLiteral("instMovementError"));
        QPointer<QWidget> sheet(body);
        QPointer<QLabel> errorLine(error);
        auto* save = sheetSave(lang, [=] {
            // Only the amount is judged here. Whether the balance covers it and whether the target
            // fits is answered by recordMovement through its error.
            if (!positiveAmount(amount->text())) return tellRefusal(body, lang, InstListError::badAmount, "amount");
            if (!in.state) return;
            const Movement movement{id, kind, amount->text(), note->text(), target ? target->currentData().toString() : QString()};
            // The lambda captures nothing and takes its values as parameters on purpose:
            // parameters are kept in the coroutine's frame, while captures would die with this
            // temporary lambda at the end of the statement, before the awaited task finishes.
            [](QPointer<QWidget> sheet, QPointer<QLabel> errorLine, QString lang, QCoro::Task<Result<void, InstListError>> task) -> QCoro::Task<> {
                const Result<void, InstListError> done = co_await kavlo::guarded(sheet.data(), std::move(task));
                // A failed save closes the sheet just as a success does; the other refusals leave
                // it open with what was typed, so the user can correct it.
                if (done || done.error() == InstListError::saveFailed) {
                    closeKavloModal(sheet, true);
                    co_return;
                }
                // The balance and the target are said on the sheet's own line; the rest as elsewhere.
                if (errorLine && (done.error() == InstListError::exceedsBalance || done.error() == InstListError::sameAccount))
                    errorLine->setText(KavloLocalizations::t(lang, done.error() == InstListError::exceedsBalance ? "withdraw_exceeds"
                                                                                                               : "same_account_transfer"));
                else tellRefusal(sheet, lang, done.error(), "amount");
            }(sheet, errorLine, lang, recordMovement(InstLists{*in.state, *in.clock}, movement));
        });
        Column{kavlo::label(tr(kind.toUtf8().constData()), kavlo::kDialogTitle), amount, targetLabel, target, note, error,
               Row{Stretch{}, sheetCancel(body, lang), save}.spacing(gap::sm)}
            .spacing(gap::sm)
            .margins(gap::lg)
            .attach(body);
        return body;
    }));
}

// The page is made without a parent, so the caller has to place it in a widget that will own it.
QWidget* banksScreen(InstitutionScreen& root) { return new InstBanksScreen(staffInputsOf(root)); }

}  // namespace kavlo::institution
