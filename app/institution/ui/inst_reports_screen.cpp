/*
 * Shows the period report and keeps its figures in step with the chosen period. The constructor
 * builds an empty layout, then starts two independent loads, the copy of the lists and the read of
 * the store, and each of them ends in work(). A change of period goes through work() too, which
 * computes on a worker and passes the result to redraw(). The lists, the store and the index are
 * shared as constant snapshots, so a worker can go on reading one while the screen takes up a
 * newer one. Nothing is computed before the lists are there; the store may still be missing.
 */
#include "institution/ui/inst_reports_screen.h"

#include "books/books.h"
#include "institution/core/institution_state.h"
#include "institution/ui/institution_screen.h"
#include "models/app_state.h"
#include "institution/ui/inst_dashboard_screen.h"
#include "institution/ui/inst_staff_kit.h"
#include "institution/ui/inst_widgets.h"
#include "l10n/kavlo_localizations.h"
#include "models/user_role.h"
#include "ui/kavlo_badge.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_card.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/money.h"
#include "utils/off_thread.h"
#include "widgets/kavlo_date_picker.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>

namespace kavlo::institution {

namespace {

using L = KavloLocalizations;

// The chips at the start; the moves at the end, on the same row from 600 px, else below them.
class PeriodBarBox : public QWidget {
public:
    // Of the two parts only moves_ is kept, because resizeEvent() changes its alignment; the chips
    // stay at the leading edge in both directions.
    PeriodBarBox(QWidget* chips, QWidget* moves, QWidget* parent = nullptr) : QWidget(parent), moves_(moves) {
        setObjectName(QStringLiteral("instReportPeriodBar"));
        layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(8);
        layout_->addWidget(chips, 0, Qt::AlignLeading);
        layout_->addStretch(1);
        layout_->addWidget(moves, 0, Qt::AlignTrailing);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        const bool oneRow = e->size().width() >= 600;
        // The one layout is turned, not rebuilt, so the order of its items holds: at 600 the moves
        // end the row, at 599 they stand under the chips.
        layout_->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        layout_->setAlignment(moves_, oneRow ? Qt::Alignment(Qt::AlignTrailing | Qt::AlignVCenter) : Qt::Alignment(Qt::AlignTrailing));
    }

private:
    QWidget* moves_;
    QBoxLayout* layout_;
};

// Empties a layout but keeps it for the next drawing. takeAt() hands over the item, so both the
// item and its widget must be deleted here; a stretch has no widget, and deleting null does
// nothing.
void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

}  // namespace

InstReportsScreen::InstReportsScreen(InstReportsInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("instReports"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#instReports { background: %1; }").arg(kavlo::color(Token::canvas).name()));
    // Given lists become the snapshot at once, and only without a state. With a state lists_ stays
    // null, which holds work() back until copyLists() has finished.
    if (!in_.state) lists_ = std::make_shared<const DashboardLists>(std::move(in_.lists));
    in_.lists = {};
    const QDateTime now = in_.clock ? in_.clock->nowLocal() : QDateTime::currentDateTime();
    // Today is read once: it is the first anchor, the day shift() passes on as its bound and the
    // last day offered by the calendar.
    today_ = now.date();
    period_ = ReportPeriod{ReportPeriodKind::month, today_};

    auto* divider = new QWidget;
    divider->setFixedWidth(1);
    divider->setAttribute(Qt::WA_StyledBackground, true);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(kavlo::css(Token::divider)));
    using namespace kavlo::layout;
    Column{titleBar(), periodBar(), grow(Row{grow(figuresColumn()), divider, topColumn()}.spacing(16))}
        .spacing(14)
        .margins(20)
        .attach(this);
    // The title and the period button were made without text, so this must come after the layout
    // is built and before a redraw() copies the title.
    updatePeriodBar();
    // These tasks are started and not awaited. If the store comes before the lists, its call of
    // work() returns at once and the end of copyLists() starts the first computation with both.
    if (lists_) work();
    else copyLists();
    readStore();
}

QCoro::Task<> InstReportsScreen::copyLists() {
    // The lists as they are when the report opens; a change while they are copied is taken too.
    const QPointer<InstitutionState> state(in_.state);
    std::shared_ptr<const DashboardLists> copied;
    while (!copied && state) copied = co_await kavlo::guarded(this, copyListsInSlices(this, state));
    // The loop ends without a copy only when the state is gone; the screen then stays without
    // lists and figures.
    if (!copied) co_return;
    lists_ = std::move(copied);
    co_await kavlo::guarded(this, work());
}

QWidget* InstReportsScreen::titleBar() {
    title_ = kavlo::label(QString(), 20, 800, kavlo::color(Token::ink), nullptr, {.align = Qt::AlignLeading | Qt::AlignVCenter});
    title_->setObjectName(QStringLiteral("instReportTitle"));
    return title_;
}

QWidget* InstReportsScreen::periodBar() {
    const QString& lang = in_.language;
    const QColor teal = kavlo::color(Token::accent);
    monthChip_ = new KavloChoiceChip(L::t(lang, "period_month"), teal);
    monthChip_->setObjectName(QStringLiteral("periodMonth"));
    yearChip_ = new KavloChoiceChip(L::t(lang, "period_year"), teal);
    yearChip_->setObjectName(QStringLiteral("periodYear"));
    // A tap only asks for a kind. The chosen look of both chips is set from period_ in
    // updatePeriodBar().
    connect(monthChip_, &KavloChoiceChip::tapped, this, [this] { chooseKind(ReportPeriodKind::month); });
    connect(yearChip_, &KavloChoiceChip::tapped, this, [this] { chooseKind(ReportPeriodKind::year); });
    auto* chips = new QWidget;
    using namespace kavlo::layout;
    Row{monthChip_, yearChip_}.spacing(8).attach(chips);

    // Back points to the start edge, forward to the end edge: in right to left the chevrons turn
    // (a tool button draws its icon as it is).
    const bool rtl = lang == QLatin1String("ar");
    // Only the icons change places for right to left: this button stays first in the row and still
    // steps by -1.
    QToolButton* previous = staffui::iconButton(rtl ? Icon::chevronRight : Icon::chevronLeft, staffui::slate(),
                                                L::t(lang, "inst_dash_previous_period"), [this] { shift(-1); });
    previous->setObjectName(QStringLiteral("periodPrevious"));
    QToolButton* next = staffui::iconButton(rtl ? Icon::chevronLeft : Icon::chevronRight, staffui::slate(),
                                            L::t(lang, "inst_dash_next_period"), [this] { shift(1); });
    next->setObjectName(QStringLiteral("periodNext"));
    periodButton_ = new KavloButton(QString(), [this] { pickDate(); });
    periodButton_->setObjectName(QStringLiteral("periodPick"));
    periodButton_->setVariant(KavloButtonVariant::soft);
    periodButton_->setTone(KavloTone::primary);
    periodButton_->setIcon(Icon::calendar);
    auto* moves = new QWidget;
    Row{previous, periodButton_, next}.spacing(4).attach(moves);
    return new PeriodBarBox(chips, moves);
}

// Builds the scrolling column once. figuresBox_ lives as long as the column, and redraw() only
// changes what is in it.
QWidget* InstReportsScreen::figuresColumn() {
    auto* inner = new QWidget;
    figuresBox_ = new QVBoxLayout(inner);
    figuresBox_->setContentsMargins(0, 0, 4, 0);
    figuresBox_->setSpacing(12);
    auto* scroll = kavlo::scrollArea();
    scroll->setObjectName(QStringLiteral("instReportFigures"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector reaches the content widget, a child of the viewport, so that it paints
    // no background of its own over the canvas.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(inner);
    return scroll;
}

QWidget* InstReportsScreen::topColumn() {
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("instReportTop"));
    column->setFixedWidth(360);
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    // The heading stands outside topBox_, so it survives the clearing in redraw().
    box->addWidget(kavlo::label(L::t(in_.language, "top_5_expenses"), 15, 800, kavlo::color(Token::ink)));
    auto* rows = new QWidget;
    topBox_ = new QVBoxLayout(rows);
    topBox_->setContentsMargins(0, 0, 0, 0);
    topBox_->setSpacing(4);
    box->addWidget(rows);
    box->addStretch(1);
    return column;
}

// Every amount on the cards and in the expense rows passes through here. A masked amount returns
// before it is formatted, so no digit of it reaches a label.
QString InstReportsScreen::money(double amount) const {
    if (!in_.amountsVisible) return hiddenFigure();
    const QString text = money::format(amount, in_.currency, 0);
    return in_.language == QLatin1String("ar") ? ltrIsolate(text) : text;
}

// Brings the title, chips and button in line with period_ at once; the figures below remain those
// of the earlier period until work() has finished.
void InstReportsScreen::updatePeriodBar() {
    const QString& lang = in_.language;
    const bool year = period_.kind == ReportPeriodKind::year;
    title_->setText(L::t(lang, year ? "yearly_report" : "monthly_report"));
    monthChip_->setChosen(!year);
    yearChip_->setChosen(year);
    periodButton_->setLabel(L::t(lang, "select_period") + QStringLiteral(" · ") + ltrIsolate(period_.label()));
}

// Rebuilds both columns from figures_. The old cards are deleted first, so cards_ must be emptied
// with them or cardValue() would follow dangling pointers.
void InstReportsScreen::redraw() {
    clear(figuresBox_);
    clear(topBox_);
    cards_.clear();
    const QString& lang = in_.language;
    if (!figures_) return;
    const ReportFigures& f = *figures_;

    // The period over the report's title, on the accent.
    auto* header = new QWidget;
    const QColor onAccent = kavlo::color(Token::onAccent);
    // The label comes from period_, not from the figures. They belong together because work()
    // redraws only when no change arrived during its run.
    auto* label = kavlo::label(ltrIsolate(period_.label()), 13, 600, onAccent);
    auto* heading = kavlo::label(title_->text(), 18, 800, onAccent);
    using namespace kavlo::layout;
    Column{label, heading}.spacing(2).attach(header);
    auto* headerCard = new KavloCard(header);
    headerCard->setObjectName(QStringLiteral("instReportHeader"));
    headerCard->setColor(kavlo::color(Token::accent));
    headerCard->setBorderColor(Qt::transparent);
    headerCard->setFlat(true);
    headerCard->setInset(16);
    figuresBox_->addWidget(headerCard);

    // The key serves twice: it names the card for cardValue() and is set on the widget as its
    // reportKey property.
    struct Card {
        const char* key;
        QString label;
        double value;
        QColor colour;
        const char* icon;
    };
    const QColor ink = kavlo::color(Token::accentText);
    // The order here is the order on the screen. Net profit turns red only below zero; exactly 0
    // keeps the ink colour.
    const QList<Card> main{
        {"kpi_revenue", L::t(lang, "kpi_revenue"), f.revenue, staffui::green(), "bar_chart"},
        {"kpi_expenses_month", L::t(lang, "kpi_expenses_month"), f.expenses, staffui::red(), "money_off"},
        {"kpi_contract_expenses", L::t(lang, "kpi_contract_expenses"), f.dealExpenses, staffui::orange(), "handshake"},
        {"payroll_this_month", L::t(lang, "payroll_this_month"), f.payroll, ink, "badge"},
        {"kpi_sales", L::t(lang, "kpi_sales"), f.sales, ink, "point_of_sale"},
        {"kpi_cogs", L::t(lang, "kpi_cogs"), f.cogs, ink, "inventory_2"},
        {"kpi_net_profit", L::t(lang, "kpi_net_profit"), f.net, f.net < 0 ? staffui::red() : ink, "account_balance_wallet"},
    };
    const QList<Card> cash{
        {"deposit", L::t(lang, "deposit") + QStringLiteral(" +"), f.cashIn, staffui::green(), "expand_more"},
        {"withdraw", L::t(lang, "withdraw") + QStringLiteral(" -"), f.cashOut, staffui::red(), "keyboard_arrow_up"},
    };
    auto grid = [this](const QList<Card>& cards) {
        auto* box = new QWidget;
        auto* g = new QGridLayout(box);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(12);
        for (int i = 0; i < cards.size(); ++i) {
            const Card& c = cards[i];
            KavloCard* card = summaryCard(c.label, money(c.value), c.colour, QString::fromLatin1(c.icon));
            card->setProperty("reportKey", QString::fromLatin1(c.key));
            cards_.append({QString::fromLatin1(c.key), card});
            // Two cards to a row: index 5 goes to row 2, column 1, and index 6, the last of the
            // main cards, stands alone in row 3.
            g->addWidget(card, i / 2, i % 2);
        }
        return box;
    };
    figuresBox_->addWidget(grid(main));
    figuresBox_->addWidget(kavlo::label(L::t(lang, "cash_flow_month"), 15, 800, kavlo::color(Token::ink)));
    figuresBox_->addWidget(grid(cash));
    figuresBox_->addStretch(1);

    // The grey line carries no topExpense property, so topRows() passes over it and returns an
    // empty list.
    if (f.top.empty()) {
        topBox_->addWidget(staffui::greyLine(L::t(lang, "no_expenses")));
        return;
    }
    for (std::size_t i = 0; i < f.top.size(); ++i) {
        const ReportExpense& e = f.top[i];
        auto* row = staffui::listRow(new QFrame, i % 2 == 1);
        row->setProperty("topExpense", true);
        auto* badge = new KavloBadge(Icon::moneyOff, staffui::red(), KavloBadge::Look{34, 8, 17, 0.12});
        // The same three object names repeat in each row; topRows() looks them up inside one row
        // at a time, so they must stay in step with it.
        auto* title = staffui::cellText(e.title, staffui::inkText(), 700);
        title->setObjectName(QStringLiteral("topTitle"));
        auto* category = staffui::cellText(L::t(lang, e.category), staffui::mutedText());
        category->setObjectName(QStringLiteral("topCategory"));
        auto* amount = staffui::cellText(money(e.amount), staffui::red(), 800, Qt::AlignTrailing);
        amount->setObjectName(QStringLiteral("topAmount"));
        Row{badge, grow(Column{title, category}.spacing(2)), amount}.spacing(10).margins(10).attach(row);
        topBox_->addWidget(row);
    }
}

// Reads the text on the card, not the figure behind it, so a masked amount comes back masked.
// Before the first drawing no key is found.
QString InstReportsScreen::cardValue(const char* key) const {
    for (const auto& [k, card] : cards_)
        if (k == QLatin1String(key)) return summaryValue(card);
    return {};
}

QList<QStringList> InstReportsScreen::topRows() const {
    QList<QStringList> rows;
    for (int i = 0; i < topBox_->count(); ++i) {
        QWidget* row = topBox_->itemAt(i)->widget();
        if (!row || !row->property("topExpense").toBool()) continue;
        QStringList cells;
        for (const char* name : {"topTitle", "topCategory", "topAmount"}) {
            const auto* cell = row->findChild<QLabel*>(QString::fromLatin1(name));
            // A cell that is not found gives an empty string, so a row has three entries in any
            // case.
            cells << (cell ? cell->text() : QString());
        }
        rows << cells;
    }
    return rows;
}

// The anchor day is kept: from March 2024 to the year 2024 and back again shows March 2024.
void InstReportsScreen::chooseKind(ReportPeriodKind kind) {
    if (period_.kind == kind) return;
    period_.kind = kind;
    updatePeriodBar();
    work();
}

void InstReportsScreen::shift(int step) {
    const ReportPeriod next = period_.shifted(step, today_);
    // When shifted() gives back the same period, the figures on the screen still hold and no work
    // is started.
    if (next == period_) return;
    period_ = next;
    updatePeriodBar();
    work();
}

// Only the anchor moves, the kind stays: 10 May 2023 opens May 2023 under the month chip and 2023
// under the year chip. An invalid date changes nothing.
void InstReportsScreen::jumpTo(const QDate& day) {
    if (!day.isValid()) return;
    period_.anchor = day;
    updatePeriodBar();
    work();
}

QCoro::Task<> InstReportsScreen::pickDate() {
    const std::optional<QDate> picked = co_await kavlo::guarded(this, showKavloDatePicker(this, QDate(2018, 1, 1), period_.anchor, today_));
    // Without a picked date the period stays as it was.
    if (picked) jumpTo(*picked);
}

QCoro::Task<> InstReportsScreen::readStore() {
    // A given reader needs neither books nor clock; the default one needs both. Without a source
    // store_ stays null and the lists alone feed the report.
    if (!in_.readStore && (!in_.books || !in_.clock)) co_return;
    try {
        QCoro::Task<ReportStore> reading = in_.readStore ? in_.readStore() : readReportStore(*in_.books, *in_.clock);
        ReportStore read = co_await kavlo::guarded(this, std::move(reading));
        store_ = std::make_shared<const ReportStore>(std::move(read));
    } catch (const std::exception& e) {
        // The report goes on without the sales and the deal expenses; the cause is for the log.
        qCWarning(kavloUi) << "the report's invoices, products or deal expenses could not be read:" << e.what();
        co_return;
    }
    // This stands outside the try block, so an error in the computation is not logged as a failed
    // read of the store.
    co_await kavlo::guarded(this, work());
}

// Computes the figures for the newest period, lists and store, one run at a time. A call during a
// run only sets again_, so three quick taps cost one further run, not three.
QCoro::Task<> InstReportsScreen::work() {
    if (!lists_) co_return;  // the copy of the lists calls again when it is done
    if (working_) {
        again_ = true;
        co_return;
    }
    working_ = true;
    do {
        // Cleared before the inputs are taken below: a change that comes during the wait sets it
        // again and is not lost.
        again_ = false;
        auto lists = lists_;
        auto store = store_;
        const ReportPeriod period = period_;
        // Snapshots are compared by pointer. A new period alone finds the same two and reuses the
        // index; the arrival of the store changes one, and the index is made anew.
        std::shared_ptr<const ReportIndex> index = indexed_.lists == lists && indexed_.store == store ? indexed_.index : nullptr;
        struct Worked {
            std::shared_ptr<const ReportIndex> index;
            ReportFigures figures;
        };
        // The worker gets its own shared pointers and a copy of the period, so it touches no
        // member of the screen and its snapshots live until it ends.
        Worked next = co_await kavlo::guarded(this, offthread::run([lists, store, period, index]() mutable {
            if (!index) index = std::make_shared<const ReportIndex>(reportIndex(*lists, store.get()));
            return Worked{index, reportFigures(*index, *lists, period)};
        }));
        // The index is kept even when the figures are about to be dropped as outdated, so a next
        // round for another period needn't build it again.
        indexed_ = Indexed{lists, store, next.index};
        if (!again_) {
            figures_ = std::move(next.figures);
            redraw();
        }
    } while (again_);
    // Cleared before the signal: a slot that changes the period then starts a run of its own
    // instead of setting a flag that no loop reads any more.
    working_ = false;
    emit figuresShown();
    // The real program's benchmark times the report's open and its periods to this line, and finds
    // the year's chip by the place it names (in the window).
    const QPoint year = yearChip_->mapTo(window(), yearChip_->rect().center());
    qCDebug(kavloUi).noquote() << (store_ ? "institution report figures shown with the sales:" : "institution report figures shown before the sales:")
                               << period_.label() << QStringLiteral("; periodYear %1,%2").arg(year.x()).arg(year.y());
}

QWidget* reportsScreen(InstitutionScreen& root) {
    const modules::ModuleServices& services = root.services();
    InstReportsInputs in;
    in.books = services.books;
    in.clock = services.clock;
    in.language = root.language();
    in.currency = root.currency();
    // Asked once, when the screen is made; the screen keeps the answer for as long as it lives.
    in.amountsVisible = !services.state || services.state->currentUser().canSeeOrgReports();
    // With a state set, the screen copies the lists itself, so in.lists is left empty here.
    in.state = root.state();
    // The screen is made without a parent, so the caller has to take it over.
    return new InstReportsScreen(std::move(in));
}

}  // namespace kavlo::institution
