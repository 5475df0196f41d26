/*
 * Builds the institution's landing page: a top bar, quick action buttons and, for the owner, a row
 * of month figures with the recent expenses. The page can be shown before the figures are known;
 * the expenses panel then holds a spinner until setFigures puts the row in and swaps the panel's
 * content. Separately, copyListsInSlices takes a copy of four of the state's lists in short steps,
 * so that the event loop keeps running, and gives up if the lists change meanwhile.
 */
#include "institution/ui/inst_dashboard_screen.h"

#include "institution/core/institution_modules.h"
#include "institution/core/institution_state.h"
#include "ui/kavlo_guard.h"
#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_spinner.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"
#include "utils/money.h"

#include <QBoxLayout>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QScrollArea>

namespace kavlo::institution {

namespace {

using L = KavloLocalizations;

// Amounts keep "1250 USD" order inside right-to-left text.
QString shownMoney(const QString& language, double value, const QString& currency) {
    const QString text = money::format(value, currency, 0);
    return language == QLatin1String("ar") ? ltrIsolate(text) : text;
}

// Looks the key up among the module entries by id; a key that matches none gets the general grid
// icon, so a button still has a picture.
QString iconOf(const QString& key) {
    for (const modules::ModuleEntry& entry : moduleEntries())
        if (entry.id == key) return entry.icon;
    return QStringLiteral("grid_view");
}

// Notes any change of the state's lists while it lives.
class ChangeWatch {
public:
    // Both signals raise the same flag, and nothing lowers it again, so a watch covers one attempt
    // and a new attempt needs a new watch.
    explicit ChangeWatch(InstitutionState* state) {
        const auto note = [seen = seen_] { *seen = true; };
        connections_[0] = QObject::connect(state, &InstitutionState::changed, note);
        connections_[1] = QObject::connect(state, &InstitutionState::loadStateChanged, note);
    }
    // The connections were made without a receiver object whose end would cut them, so they are
    // cut here; otherwise each finished copy would leave its two slots on the state.
    ~ChangeWatch() {
        for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
    }
    // A copy's destructor would cut the connections the other one still relies on, so copying is
    // ruled out.
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;
    bool seen() const { return *seen_; }

private:
    // Shared with the slots, which hold their own reference, so the flag stays valid for as long
    // as either connection exists.
    std::shared_ptr<bool> seen_ = std::make_shared<bool>(false);
    QMetaObject::Connection connections_[2];
};

}  // namespace

// Copies rows until sliceMs has passed, then lets the event loop run and goes on. The result is
// either complete and from one unchanged state of the lists, or null; callers must handle null.
// With sliceMs at 0 it pauses after every row.
QCoro::Task<std::shared_ptr<const DashboardLists>> copyListsInSlices(QObject* owner, InstitutionState* from, int sliceMs) {
    using namespace std::chrono_literals;
    // The state may be destroyed during any pause, so it is held weakly and tested after each one
    // before it is used.
    QPointer<InstitutionState> state(from);
    // A save numbers and merges the lists in place on a worker: the copy waits for its end.
    while (state && state->saving()) co_await kavlo::guarded(owner, QCoro::sleepFor(10ms));
    if (!state) co_return std::shared_ptr<const DashboardLists>();
    // Made after the wait, with no pause in between, so changes signalled during the save that was
    // waited for do not count against this copy.
    const ChangeWatch watch(state);
    auto out = std::make_shared<DashboardLists>();
    const std::pair<books::StorageKey, std::vector<Json>*> parts[] = {
        {books::keys::instEmployees, &out->employees},
        {books::keys::instExpenses, &out->expenses},
        {books::keys::contracts, &out->contracts},
        {books::keys::banks, &out->banks},
    };
    QElapsedTimer slice;
    slice.start();
    for (const auto& [key, into] : parts) {
        // The list objects live as long as the state (a reload refills them); their rows are read
        // again after every pause.
        const RecordList& list = state->list(key);
        const std::vector<Json>* rows = &list.rows.view();
        // Room for the whole list is taken first, so the vector does not have to grow and move its
        // rows while they are being added.
        into->reserve(rows->size());
        for (std::size_t i = 0; i < rows->size(); ++i) {
            into->push_back((*rows)[i]);
            // The timer is looked at after each row and runs on from one list to the next, so
            // several short lists can share a slice, and a slice can overrun by the time one row
            // takes.
            if (slice.elapsed() < sliceMs) continue;
            co_await kavlo::guarded(owner, QCoro::sleepFor(0ms));
            // Rows copied before the pause may no longer fit those still to come if a list changed
            // or a save began. The part copied so far is dropped rather than mixing two states.
            if (!state || watch.seen() || state->saving()) co_return std::shared_ptr<const DashboardLists>();
            // A change of the list could have moved its rows, so the pointer is taken again
            // instead of being kept across the pause.
            rows = &list.rows.view();
            slice.restart();
        }
    }
    co_return out;
}

// The order here is the order of the buttons. Someone who is not the owner, without inventory or
// projects, gets just inst_invoices and expenses; an owner with both gets all eight keys.
QStringList InstDashboardScreen::quickActionKeys(bool isOwner, bool hasInventory, bool hasProjects) {
    QStringList keys;
    if (hasInventory) keys << QStringLiteral("inst_inventory");
    if (hasProjects) keys << QStringLiteral("inst_quotes");
    keys << QStringLiteral("inst_invoices");
    if (isOwner) keys << QStringLiteral("employees") << QStringLiteral("contracts");
    keys << QStringLiteral("expenses");
    if (isOwner) keys << QStringLiteral("banks") << QStringLiteral("monthly_report");
    return keys;
}

QList<DesktopKpi> InstDashboardScreen::kpisFor(const InstDashboardFigures& f, const QString& language, const QString& currency) {
    return {
        {L::t(language, "kpi_revenue"), shownMoney(language, f.monthRevenue, currency), QStringLiteral("account_balance_wallet"), {}, {}},
        {L::t(language, "kpi_expenses_month"), shownMoney(language, f.monthExpenses, currency), QStringLiteral("money_off"), {}, {}},
        {L::t(language, "kpi_net_profit"), shownMoney(language, f.net, currency),
         f.net >= 0 ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("expand_more"), {}, {}},
        {L::t(language, "kpi_alerts"), QString::number(f.alerts), QStringLiteral("notifications"), {}, {}},
    };
}

QString InstDashboardScreen::describe(const RecentExpense& expense, const QString& language) {
    // A title of blanks alone counts as missing, but one that is used is returned as stored, not
    // trimmed.
    if (!expense.title.trimmed().isEmpty()) return expense.title;
    // A category without a text of its own ("salaries") reads as the stored word.
    return L::t(language, expense.category);
}

// The widgets are built first and the figures filled in last, because setFigures needs the column
// and the expenses holder. For anyone but the owner neither the expenses panel nor the lower area
// is made, so the methods that read them test for that.
InstDashboardScreen::InstDashboardScreen(InstDashboardInputs inputs, const QDateTime& now, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("instDashboard"));
    // A plain QWidget subclass does not paint a style sheet's background without this attribute.
    // The rule selects by object name, so that name and the selector have to stay the same.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#instDashboard { background: %1; }").arg(kavlo::color(Token::canvas).name()));
    const QString& lang = inputs_.language;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = kavlo::scrollArea(this);
    scroll->setObjectName(QStringLiteral("instDashboardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area and its page are kept transparent so that the canvas colour set on the
    // dashboard shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);

    auto* page = new QWidget();
    auto* centred = new QHBoxLayout(page);
    centred->setContentsMargins(24, 22, 24, 28);
    auto* content = new QWidget(page);
    content->setMaximumWidth(kMaxWidth);
    centred->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column_ = column;

    const QString name = inputs_.name.trimmed();
    topbar_ = new DesktopTopbar(DesktopTopbar::Options{QStringLiteral("business_center"),
                                                       name.isEmpty() ? L::t(lang, "inst_dashboard") : name,
                                                       L::t(lang, "period_summary"), now, inputs_.onNotifications,
                                                       inputs_.onSettings, inputs_.logoPath},
                                content);
    if (inputs_.bindUnread) inputs_.bindUnread(topbar_);
    // The top bar and the spacing after it take places 0 and 1 of the column. setFigures inserts
    // by number, so an item added before or between them means changing its numbers too.
    column->addWidget(topbar_);
    column->addSpacing(22);

    quickPanel_ = new DesktopPanel(L::t(lang, "quick_actions"), QStringLiteral("bolt"), quickActions());
    quickPanel_->setObjectName(QStringLiteral("instQuickActions"));
    if (inputs_.isOwner) {
        // The figures' row goes above the lower area once they are worked out (setFigures).
        auto onOpen = inputs_.onOpen;
        // The panel is given this holder rather than the content itself, so setFigures can swap
        // the spinner for the table without rebuilding the panel.
        expensesHolder_ = new QWidget();
        auto* holder = new QVBoxLayout(expensesHolder_);
        holder->setContentsMargins(0, 0, 0, 0);
        holder->addWidget(expensesContent());
        expensesPanel_ = new DesktopPanel(L::t(lang, "expenses"), QStringLiteral("money_off"), expensesHolder_,
                                          DesktopPanel::Trailing{L::t(lang, "view_all"), [onOpen] {
                                                                     if (onOpen) onOpen(QStringLiteral("expenses"));
                                                                 }});
        expensesPanel_->setObjectName(QStringLiteral("instRecentExpenses"));
        lower_ = new DesktopSideBySide(expensesPanel_, quickPanel_, content);
        lower_->setObjectName(QStringLiteral("instDashboardLower"));
        column->addWidget(lower_);
    } else {
        quickPanel_->setParent(content);
        column->addWidget(quickPanel_, 0, Qt::AlignTop);
    }
    column->addStretch(1);
    scroll->setWidget(page);
    // Figures that were already known at construction take the same path as later ones, which is
    // what adds their row above the lower area.
    if (inputs_.isOwner && inputs_.figures) setFigures(*inputs_.figures);
}

// One button for each key, which serves as its text key, icon lookup, object name and the argument
// of onOpen alike. The callback is copied into each button and may be unset.
QWidget* InstDashboardScreen::quickActions() {
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("instQuickActionButtons"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (const QString& key : quickActionKeys(inputs_.isOwner, inputs_.hasInventory, inputs_.hasProjects)) {
        const QColor colour = kavlo::color(key == QLatin1String("expenses") ? Token::danger : Token::accent);
        auto onOpen = inputs_.onOpen;
        auto* button = new DesktopActionButton(L::t(inputs_.language, key), iconOf(key), colour, [onOpen, key] {
            if (onOpen) onOpen(key);
        }, box);
        button->setObjectName(QStringLiteral("quick_") + key);
        column->addWidget(button);
    }
    return box;
}

// Answers one of three things: a spinner while there are no figures, a hint when they hold no
// recent expense, or the table. The widget has no parent yet; the caller's layout takes it in.
QWidget* InstDashboardScreen::expensesContent() {
    const QString& lang = inputs_.language;
    if (!inputs_.figures) {
        // Worked out on a worker; the panel waits for them.
        auto* wait = new QWidget();
        wait->setObjectName(QStringLiteral("instRecentExpensesWait"));
        auto* row = new QHBoxLayout(wait);
        row->setContentsMargins(0, 12, 0, 12);
        row->addWidget(new KavloSpinner(24, 2.5, kavlo::color(Token::accent)), 0, Qt::AlignCenter);
        return wait;
    }
    if (inputs_.figures->recent.empty()) return new DesktopEmptyHint(L::t(lang, "no_data"));
    auto* header = new DesktopTableRow({L::t(lang, "date"), L::t(lang, "description"), L::t(lang, "amount")}, true);
    header->setObjectName(QStringLiteral("instExpenseHeaderRow"));
    QList<DesktopTableRow*> rows;
    for (const RecentExpense& expense : inputs_.figures->recent) {
        const QString date = lang == QLatin1String("ar") ? ltrIsolate(expense.date) : expense.date;
        auto* row = new DesktopTableRow({date, describe(expense, lang), shownMoney(lang, expense.amount, inputs_.currency)}, false,
                                        kavlo::color(Token::danger));
        row->setObjectName(QStringLiteral("instExpenseRow"));
        rows << row;
    }
    QWidget* table = desktopTable(header, rows);
    table->setObjectName(QStringLiteral("instRecentExpensesTable"));
    return table;
}

// May be called again with newer figures: the first call inserts the row, later ones put the new
// row in the old one's place. It does nothing unless the user is the owner, since the expenses
// holder exists only then.
void InstDashboardScreen::setFigures(const InstDashboardFigures& figures) {
    if (!inputs_.isOwner) return;
    // Stored before anything is drawn, because expensesContent reads the figures from inputs_ and
    // not from the argument.
    inputs_.figures = figures;
    auto* row = new DesktopKpiRow(kpisFor(figures, inputs_.language, inputs_.currency), {}, column_->parentWidget());
    row->setObjectName(QStringLiteral("instFigures"));
    if (kpiRow_) {
        column_->replaceWidget(kpiRow_, row);
        kpiRow_->deleteLater();
    } else {
        // Under the top bar and its spacing, above the lower area with a gap of its own.
        column_->insertWidget(2, row);
        // The column now runs top bar, 22 of space, figures, 16 of space, lower area. This gap is
        // added once, as later calls replace the row and keep it.
        column_->insertSpacing(3, 16);
    }
    kpiRow_ = row;
    QLayout* holder = expensesHolder_->layout();
    // A layout item does not own its widget, so both are deleted. The widget goes at once rather
    // than later, so that expenseRows, which searches by object name, cannot find old rows beside
    // the new ones.
    while (QLayoutItem* item = holder->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    holder->addWidget(expensesContent());
}

// Reads the cells back from the widgets on show, without the header, which has another object
// name. The answer is empty while the spinner waits, when there are no expenses, and when there is
// no panel.
QList<QStringList> InstDashboardScreen::expenseRows() const {
    QList<QStringList> rows;
    if (!expensesPanel_) return rows;
    for (const DesktopTableRow* row : expensesPanel_->findChildren<DesktopTableRow*>(QStringLiteral("instExpenseRow"))) rows << row->cells();
    return rows;
}

// Also false when there is no lower area at all, as for a user who is not the owner.
bool InstDashboardScreen::lowerSideBySide() const {
    return lower_ && lower_->sideBySide();
}

}  // namespace kavlo::institution
