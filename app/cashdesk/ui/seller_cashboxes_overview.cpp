/*
 * Shows each seller's sales, net and invoice count for a chosen period as a column of cards, under
 * one card that adds the sellers up. The constructor builds the period switch and an empty
 * scrolling list, then starts the first load. Picking a period stores it and loads again; a load
 * ends by handing its rows to show(), which rebuilds the whole list. Loads can overlap, so a
 * running number shared by them decides whose rows reach the screen.
 */
#include "cashdesk/ui/seller_cashboxes_overview.h"

#include "account/seller_service.h"
#include "books/books.h"
#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kavlo::cashdesk {

QString SellerCashboxesOverview::t(const char* key) const { return KavloLocalizations::t(language_, key); }

SellerCashboxesOverview::~SellerCashboxesOverview() = default;

// The books and the state in `services` must both exist, as they are dereferenced at once.
SellerCashboxesOverview::SellerCashboxesOverview(const modules::ModuleServices& services,
                                                 std::unique_ptr<SellerDataSource> source, QWidget* parent)
    : QWidget(parent), books_(*services.books), language_(services.state->locale()), currency_(services.state->currency()) {
    setObjectName(QStringLiteral("sellerCashboxesOverview"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#sellerCashboxesOverview { background: %1; }").arg(kavlo::color(kavlo::Token::canvas).name()));
    // A source passed in wins over the one resolved from the services. Either way it has to be
    // settled before the next line, which asks it for the database name; it may still be null.
    source_ = source ? std::move(source) : resolveSellerDataSource(services);
    box_ = std::make_shared<SellerCashboxService>(books_, source_ ? source_->dbName() : QStringLiteral("kavlo"));
    QLabel* title = kavlo::label(t("cd_overview_title"), 20, QFont::Bold, kavlo::color(kavlo::Token::ink), this);
    // The switch's callback holds this guarded pointer, which turns null when the widget is
    // destroyed, so a late call does nothing.
    QPointer<SellerCashboxesOverview> self(this);
    periods_ = new KavloSegmented({{{}, t("cd_today"), 0},
                                   {{}, KavloLocalizations::plural(language_, "cd_period_days", 7), 7},
                                   {{}, KavloLocalizations::plural(language_, "cd_period_days", 30), 30}},
                                  0,
                                  [self](const QVariant& v) {
                                      if (self) self->setPeriod(v.toInt());
                                  },
                                  this);
    periods_->setObjectName(QStringLiteral("overviewPeriods"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll);
    listRows_ = new QVBoxLayout(list_);
    listRows_->setSpacing(kavlo::layout::gap::md);
    scroll->setWidget(list_);
    kavlo::layout::Column{title, periods_, kavlo::layout::grow(scroll)}.margins(24).attach(this);
    // Comes last because a load can go on to show(), which uses the switch and the list rows made
    // above.
    load();
}

void SellerCashboxesOverview::setPeriod(int days) {
    period_ = days;
    load();
}

// Without a source nothing is loaded and the list stays blank, without even the no-staff text. An
// earlier load is not cancelled when a new one starts.
QCoro::Task<> SellerCashboxesOverview::load() {
    if (!source_) co_return;
    // Example: 7 days starts load 2, then 30 days starts load 3. If load 2 finishes last, its 2 no
    // longer equals 3 and its rows are dropped.
    const int mine = ++loadNo_;
    const QDateTime now = books_.now().toLocal();  // the day as the books date their records
    // The staff accounts as stored now (the service keeps nothing of its own).
    auto loading = loadOverview(source_, box_, SellerService(books_).all(), period_, now);
    std::vector<OverviewRow> rows = co_await kavlo::guarded(this, std::move(loading));
    // Only the rows of the period chosen last are shown.
    if (mine != loadNo_) co_return;
    show(std::move(rows));
}

void SellerCashboxesOverview::show(std::vector<OverviewRow> rows) {
    rows_ = std::move(rows);
    // takeAt() hands over the layout item but not its widget, so both are deleted here. A stretch
    // item has no widget, hence the check.
    while (QLayoutItem* item = listRows_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // With no rows the switch is hidden too, leaving only the message; a later load that brings
    // rows shows it again.
    periods_->setVisible(!rows_.empty());
    if (rows_.empty()) {
        listRows_->addWidget(kavlo::label(t("cd_no_staff"), 15, QFont::Normal, kavlo::color(kavlo::Token::muted), list_,
                                          {.align = Qt::AlignCenter}));
        listRows_->addStretch(1);
        return;
    }
    // Two sellers with sales of 120 and 80 over 3 and 2 invoices give a total card of 200 and 5.
    double sales = 0;
    int count = 0;
    for (const OverviewRow& r : rows_) {
        sales += r.sales();
        count += r.totals.count;
    }
    // Adds one card to the end of the list, so the order of calls is the order on screen. Each
    // figure is a pair of value first, caption second. `open` only picks the badge's colour and
    // has no effect when the badge is empty.
    auto card = [this](const QString& heading, const QString& badge, bool open, std::vector<std::pair<QString, QString>> figures) {
        auto* w = new QWidget(list_);
        w->setObjectName(QStringLiteral("overviewCard"));
        w->setAttribute(Qt::WA_StyledBackground, true);
        w->setStyleSheet(QStringLiteral("#overviewCard { background: %1; border-radius: 12px; }").arg(kavlo::color(kavlo::Token::card).name()));
        std::vector<kavlo::layout::Item> top{kavlo::label(heading, 16, QFont::Bold, kavlo::color(kavlo::Token::ink), w)};
        if (!badge.isEmpty())
            top.emplace_back(kavlo::label(badge, 13, QFont::DemiBold, kavlo::color(open ? kavlo::Token::success : kavlo::Token::muted), w));
        top.emplace_back(kavlo::layout::Stretch{});
        std::vector<kavlo::layout::Item> stats;
        for (const auto& [value, label] : figures) {
            auto* stat = new QWidget(w);
            kavlo::layout::Column{kavlo::label(value, 18, QFont::Bold, kavlo::color(kavlo::Token::ink), stat),
                                  kavlo::label(label, 12, QFont::Normal, kavlo::color(kavlo::Token::muted), stat)}
                .spacing(2)
                .attach(stat);
            stats.emplace_back(kavlo::layout::grow(stat));
        }
        kavlo::layout::Column{kavlo::layout::Row(top), kavlo::layout::Row(stats)}.margins(16).attach(w);
        listRows_->addWidget(w);
    };
    card(t("cd_total"), {}, false,
         {{deskAmount(sales, currency_), t("cd_total")}, {QString::number(count), t("cd_count")}});
    for (const OverviewRow& r : rows_) {
        // A name that is empty or only blanks is shown as "?", so the card still has a heading.
        const QString name = r.account.name.trimmed();
        card(name.isEmpty() ? QStringLiteral("?") : name, r.open ? t("cd_box_open") : t("cd_box_closed"), r.open,
             {{deskAmount(r.sales(), currency_), period_ == 0 ? t("cd_today") : t("cd_home_sales")},
              {deskAmount(r.net(), currency_), t("cd_net")},
              {QString::number(r.totals.count), t("cd_count")}});
    }
    // Takes up the spare height, keeping a few cards together at the top.
    listRows_->addStretch(1);
}

}  // namespace kavlo::cashdesk
