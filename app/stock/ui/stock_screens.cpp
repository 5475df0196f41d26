/*
 * Builds a widget of four stacked pages (a product's lots, the stock moves, the expiry report, the
 * shelves) and fills their tables from the stores and functions held in in_. The page index ties
 * the parts together: the tabs set it, and refresh() reloads just the page it points at. Typed
 * text is kept in product_, lotsQuery_ and ledgerQuery_, and the tables are rebuilt from these.
 * Changes that need a dialog run as coroutines, which await the answer, write to the store and
 * then refresh the page so that it shows what the store holds.
 */
#include "stock/ui/stock_screens.h"

#include "books/books.h"
#include "books/numbered_lists.h"
#include "l10n/kavlo_localizations.h"
#include "models/audit.h"
#include "models/user_role.h"
#include "search/record_search.h"
#include "stock/core/catalog_book.h"
#include "stock/core/lot_expiry.h"
#include "stock/core/shelf_store.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_expiry.h"
#include "stock/core/stock_ledger.h"
#include "stock/core/stock_views.h"
#include "screens/desktop/desktop_blocks.h"
#include "ui/error_view.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_table.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_ui_settings.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/time_text.h"
#include "utils/typed_number.h"
#include "widgets/compact_options.h"
#include "widgets/kavlo_date_picker.h"
#include "widgets/record_search_bar.h"

#include <QRegularExpression>

#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStringListModel>
#include <QVBoxLayout>

namespace kavlo::stock {

namespace {

using L = KavloLocalizations;
using Rows = KavloRowsModel<QStringList>;

// Each getter keeps its own column number by value, since the loop variable is gone when the table
// asks for a cell. QStringList::value gives an empty string past the end, so a row with too few
// cells shows blanks.
Rows* rowsModel(int columns, QObject* parent) {
    QVector<Rows::Getter> getters;
    for (int c = 0; c < columns; ++c) getters.push_back([c](const QStringList& row) { return row.value(c); });
    return new Rows(getters, parent);
}

// The model gets the table as its parent, so the two go together. A heading missing from `labels`
// comes out empty, and the first column gets 2 where the others get 1.
KavloTable* tableOf(QWidget* parent, const QString& name, int columns, const QStringList& labels) {
    auto* t = new KavloTable(parent);
    t->setObjectName(name);
    t->setModel(rowsModel(columns, t));
    QVector<KavloColumn> cols;
    for (int c = 0; c < columns; ++c) cols.push_back({labels.value(c), c, {}, c == 0 ? 2 : 1, 0});
    t->setColumns(cols);
    return t;
}

// The cast is unchecked, so this is only for tables made by tableOf. The lots table holds LotRows
// instead and is cast to that type where it is used.
Rows* modelOf(KavloTable* t) { return static_cast<Rows*>(t->model()); }

// Two decimals and a point in every language, as QString::number does not follow the locale:
// 1234.5 becomes "1234.50" followed by a blank and the currency.
QString money(double v, const QString& currency) { return QString::number(v, 'f', 2) + QLatin1Char(' ') + currency; }

// Only the first ten characters are read, so "2024-03-05T10:20" gives "2024-03-05". Empty text or
// a day that does not exist, such as "2024-02-30", gives the dash.
QString dayOf(const QString& text) {
    const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    return d.isValid() ? d.toString(Qt::ISODate) : QStringLiteral("—");
}

// A type name that moveTypeFromName does not know is shown as it is stored, so the move still has
// a label. The same label is handed to the ledger search, which lets a move be found by the words
// the user sees.
QString moveLabel(const QString& lang, const QString& typeName) {
    const auto type = moveTypeFromName(typeName);
    // The Latin-1 bytes are a temporary that lives until the end of this statement: keep the
    // conversion inside the call, as a pointer stored in a variable beforehand would dangle.
    return type ? L::t(lang, moveTypeTextKey(*type).toLatin1().constData()) : typeName;
}

// A source other than these three is shown as stored. matchingLots searches this text too, so a
// change of wording here also changes what the lots search finds.
QString sourceLabel(const QString& lang, const QString& source) {
    if (source == QLatin1String("purchase")) return L::t(lang, "batch_src_purchase");
    if (source == QLatin1String("opening")) return L::t(lang, "batch_src_opening");
    if (source == QLatin1String("adjust")) return L::t(lang, "batch_src_adjust");
    return source;
}

// One row of the lots table: its cells, the lot's id and how its expiry stands.
struct LotRow {
    // `undated` covers a lot with no expiry as well as one whose stored expiry cannot be parsed.
    // It is the only state in which a tap on the row does something.
    enum class Expiry { dated, expired, undated };
    QStringList cells;
    QString id;
    Expiry expiry = Expiry::dated;
};
// The order is shared by the headings in lotsPage and the cells filled in refreshLots, so a new
// column has to be added in all three places. `lotColumns` must stay last, because its value is
// the number of columns.
enum LotColumn { lotLabel, lotDate, lotQty, lotLeft, lotCost, lotValue, lotExpiry, lotStatus, lotColumns };
using LotRows = KavloRowsModel<LotRow>;

// fromRgba keeps the alpha of the colour value, where the QColor constructor taking a QRgb would
// drop it.
KavloSnack failureSnack(const QString& text) {
    KavloSnack snack;
    snack.fill = QColor::fromRgba(kavlo::kSnackFailureFill);
    snack.text = text;
    return snack;
}

}  // namespace

// Answers positions in `lots` rather than the lots themselves, so the caller can still compare
// each one with the position of the lot sold next. With three lots and a query that fits only the
// last, the result is {2}.
std::vector<std::size_t> matchingLots(const std::vector<const Json*>& lots, const QString& query, const QString& language) {
    static const QStringList fields{QStringLiteral("lot"), QStringLiteral("ref"), QStringLiteral("date"), QStringLiteral("source")};
    std::vector<std::size_t> kept;
    // A query of blanks alone counts as no query and keeps every lot without calling the matcher.
    const bool all = query.trimmed().isEmpty();
    for (std::size_t i = 0; i < lots.size(); ++i) {
        const Json& lot = *lots[i];
        if (all || RecordSearch::matches(lot, query, fields, {sourceLabel(language, json::text(lot, "source"))})) kept.push_back(i);
    }
    return kept;
}

// The pointers answered lead into `moves`, so that vector must neither change nor go away while
// they are in use. The order of the moves is kept.
std::vector<const Json*> matchingMoves(const std::vector<Json>& moves, const QString& query, const QString& language) {
    std::vector<const Json*> kept;
    const bool all = query.trimmed().isEmpty();
    for (const Json& m : moves) {
        // An entry that is not an object is left out even when there is no query, as the ledger
        // reads its fields by name.
        if (!m.is_object()) continue;
        if (all || RecordSearch::matches(m, query, RecordSearch::defaultFields(),
                                         {moveLabel(language, json::text(m, "type")), json::textForm(m, "ref")}))
            kept.push_back(&m);
    }
    return kept;
}

StockScreens::StockScreens(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("stockScreens"));
    const QString& lang = in_.language;
    // The order in which the pages are added gives them the indexes 0 to 3. The tab values below,
    // the switch in refresh() and the argument of showPage all count on this order.
    pages_ = new QStackedWidget(this);
    pages_->addWidget(lotsPage());
    pages_->addWidget(ledgerPage());
    pages_->addWidget(expiryPage());
    pages_->addWidget(shelvesPage());
    tabs_ = new KavloSegmented({{kavlo::icon(kavlo::Icon::inventory), L::t(lang, "batches"), 0},
                                {kavlo::icon(kavlo::Icon::history), L::t(lang, "stock_ledger"), 1},
                                {kavlo::icon(kavlo::Icon::calendarToday), L::t(lang, "expiry_report"), 2},
                                {kavlo::icon(kavlo::Icon::inventory), L::t(lang, "shelves"), 3}},
                               0, [this](const QVariant& v) {
                                   tabs_->setSelected(v);
                                   // The page is switched before the refresh, because refresh()
                                   // decides what to load from the current page.
                                   pages_->setCurrentIndex(v.toInt());
                                   refresh();
                               },
                               this);
    tabs_->setObjectName(QStringLiteral("stockTabs"));
    using namespace kavlo::layout;
    Column{kavlo::label(L::t(lang, "stock_screens"), kavlo::kDialogTitle), tabs_, grow(pages_)}.margins(gap::lg).attach(this);
    // Runs last, once the tabs and the pages' tables exist. The stack starts at index 0, so this
    // loads the lots page, and the other tables stay empty until their page is shown.
    refresh();
}

// The date from the given clock, or the system's when there is none. The expired marks, the lot
// sold next, the expiry groups and the date picker all take their day from here, so they agree
// with one another.
QDate StockScreens::today() const { return in_.clock ? in_.clock->nowLocal().date() : QDate::currentDate(); }

// The product field and the search bar each store their text (product_, lotsQuery_) and call
// refreshLots, which rebuilds the summary and the table from both.
QWidget* StockScreens::lotsPage() {
    const QString& lang = in_.language;
    auto* page = new QWidget(this);
    productField_ = new KavloField(kavloInputDecoration(L::t(lang, "item_batches"), kavlo::icon(kavlo::Icon::search)), page);
    productField_->setObjectName(QStringLiteral("lotsProduct"));
    // The list of suggestions starts empty; refresh() fills it with product names, reaching the
    // model through the field's completer. Another kind of model here would fail the cast made
    // there and leave the suggestions empty.
    auto* completer = new QCompleter(new QStringListModel(productField_), productField_);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // A typed part is found anywhere in a name: "ice" offers "Rice" as well as "Ice".
    completer->setFilterMode(Qt::MatchContains);
    productField_->lineEdit()->setCompleter(completer);
    // textChanged is emitted for text set by code as well as for typing, and showLots relies on
    // this to load the product it puts in the field. textEdited would cover typing alone.
    connect(productField_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) {
        product_ = t.trimmed();
        refreshLots();
    });

    lotsSummary_ = new QWidget(page);
    lotsSummary_->setObjectName(QStringLiteral("lotsSummary"));
    lotsSummaryBox_ = new QVBoxLayout(lotsSummary_);
    lotsSummaryBox_->setContentsMargins(0, 0, 0, 0);
    lotsSummaryBox_->setSpacing(kavlo::layout::gap::sm);

    RecordSearchBar::Options search;
    search.language = lang;
    search.onChanged = [this](const QString& q) {
        lotsQuery_ = q;
        refreshLots();
    };
    lotsSearch_ = new RecordSearchBar(search, page);
    lotsSearch_->setObjectName(QStringLiteral("lotsSearch"));
    // Hidden at first; refreshLots shows the bar according to the lots it finds.
    lotsSearch_->hide();

    QVector<LotRows::Getter> getters;
    for (int c = 0; c < lotColumns; ++c) getters.push_back([c](const LotRow& row) { return row.cells.value(c); });
    lotsTable_ = new KavloTable(page);
    lotsTable_->setObjectName(QStringLiteral("lotsTable"));
    // The expiry painter below keeps this pointer. The model belongs to the table, and whoever
    // gives the table another model has to replace the painter as well.
    auto* model = new LotRows(getters, lotsTable_);
    lotsTable_->setModel(model);
    const QStringList labels{L::t(lang, "batch_number"), L::t(lang, "date"),       L::t(lang, "quantity"),
                             L::t(lang, "remaining"),    L::t(lang, "unit_cost"),  L::t(lang, "batch_value"),
                             L::t(lang, "expiry_date"),  L::t(lang, "status")};
    QVector<KavloColumn> columns;
    for (int c = 0; c < lotColumns; ++c)
        columns.push_back({labels.value(c), c, {}, c == lotLabel || c == lotExpiry || c == lotStatus ? 2 : 1, 0});
    // The expiry: a passed date in red; a lot without one offers its recording (a tap on the row).
    columns[lotExpiry].paintCell = [model](QPainter& p, const QRect& cell, const QModelIndex& index) {
        // The index's row is used directly as a row of this model, so the view has to show the
        // model itself, with no sorting or filtering proxy between them.
        const LotRow& row = model->row(index.row());
        const bool rtl = kavloUiSettings().rightToLeft();
        QRect text = cell;
        QColor ink = kavlo::color(kavlo::Token::ink);
        if (row.expiry == LotRow::Expiry::undated) {
            const int side = 16;
            const QRectF mark(rtl ? cell.right() - side : cell.left(), cell.center().y() - side / 2.0, side, side);
            paintIcon(p, mark, kavlo::Icon::calendarToday, kavlo::color(kavlo::Token::accent), false);
            // The text gives way to the mark by its 16 pixels and a gap of 6. In a cell starting
            // at 100 and 120 wide, the mark covers 100 to 116 and the text starts at 122 with 98
            // left; from right to left the other edge moves in instead.
            text = rtl ? cell.adjusted(0, 0, -(side + 6), 0) : cell.adjusted(side + 6, 0, 0, 0);
            ink = kavlo::color(kavlo::Token::accent);
        } else if (row.expiry == LotRow::Expiry::expired) {
            ink = kavlo::color(kavlo::Token::danger);
        }
        p.setPen(ink);
        // The side is already chosen from the reading direction, so AlignAbsolute is needed to
        // keep Qt from mirroring left and right a second time. The text is cut to the width left
        // beside the mark.
        const Qt::LayoutDirection direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
        p.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
                   forPainter(p.fontMetrics().elidedText(row.cells.value(lotExpiry), Qt::ElideRight, text.width()), direction));
    };
    lotsTable_->setColumns(columns);
    lotsTable_->setEmpty(L::t(lang, "no_batches"), kavlo::icon(kavlo::Icon::inventory, kavlo::color(kavlo::Token::faint)));
    lotsTable_->setOnRowTap([this](int row, int) { tapLot(row); });
    using namespace kavlo::layout;
    Column{productField_, lotsSummary_, lotsSearch_, grow(lotsTable_)}.attach(page);
    return page;
}

// The ledger is read and shown in two steps: refreshLedger loads moves_, and showLedger filters
// them into the table.
QWidget* StockScreens::ledgerPage() {
    const QString& lang = in_.language;
    auto* page = new QWidget(this);
    ledgerTable_ = tableOf(page, QStringLiteral("ledgerTable"), 5,
                           {L::t(lang, "name"), L::t(lang, "type"), L::t(lang, "date"), L::t(lang, "quantity"), L::t(lang, "stock_after")});
    ledgerTable_->setEmpty(L::t(lang, "no_stock_moves"), kavlo::icon(kavlo::Icon::history, kavlo::color(kavlo::Token::faint)));
    ledgerTable_->setInitialPageSize(100);
    RecordSearchBar::Options search;
    search.language = lang;
    search.series = books::seriesOf(books::keys::stockMoves);
    // Typing calls showLedger alone, so each keystroke filters the moves already in memory and
    // reads nothing from the store.
    search.onChanged = [this](const QString& q) {
        ledgerQuery_ = q;
        showLedger();
    };
    auto* bar = new RecordSearchBar(search, page);
    bar->setObjectName(QStringLiteral("ledgerSearch"));
    using namespace kavlo::layout;
    Column{bar, grow(ledgerTable_)}.attach(page);
    return page;
}

// The error view sits above the table instead of replacing it, because refreshExpiry still lists
// the lots when the stored periods cannot be read.
QWidget* StockScreens::expiryPage() {
    const QString& lang = in_.language;
    auto* page = new QWidget(this);
    expiryError_ = new ErrorView(L::t(lang, "expiry_periods_read_failed"), page);
    expiryError_->setObjectName(QStringLiteral("expiryPeriodsError"));
    expiryError_->hide();
    expiryTable_ = tableOf(page, QStringLiteral("expiryTable"), 6,
                           {L::t(lang, "status"), L::t(lang, "name"), L::t(lang, "batch_number"), L::t(lang, "expiry_date"),
                            L::t(lang, "remaining"), L::t(lang, "batch_value")});
    expiryTable_->setEmpty(L::t(lang, "expiry_no_alerts"), kavlo::icon(kavlo::Icon::calendarToday, kavlo::color(kavlo::Token::faint)));
    auto* periods = new KavloButton(L::t(lang, "expiry_alert_settings"), [this] { editPeriods(); }, page);
    periods->setObjectName(QStringLiteral("expiryPeriods"));
    periods->setVariant(KavloButtonVariant::soft);
    periods->setIcon(kavlo::Icon::tune);
    using namespace kavlo::layout;
    Column{Row{Stretch{}, periods}, expiryError_, grow(expiryTable_)}.attach(page);
    return page;
}

QWidget* StockScreens::shelvesPage() {
    const QString& lang = in_.language;
    auto* page = new QWidget(this);
    shelvesTable_ = tableOf(page, QStringLiteral("shelvesTable"), 2, {L::t(lang, "shelf_name"), L::t(lang, "items")});
    shelvesTable_->setEmpty(L::t(lang, "shelf_empty"), kavlo::icon(kavlo::Icon::inventory, kavlo::color(kavlo::Token::faint)));
    // The row tapped is looked up in shelfIds_, which refreshShelves fills in step with the
    // table's rows.
    shelvesTable_->setOnRowTap([this](int row, int) { shelfAction(row); });
    auto* add = new KavloButton(L::t(lang, "shelf_add"), [this] { addShelf(); }, page);
    add->setObjectName(QStringLiteral("shelfAdd"));
    add->setVariant(KavloButtonVariant::soft);
    add->setIcon(kavlo::Icon::add);
    using namespace kavlo::layout;
    Column{Row{Stretch{}, add}, grow(shelvesTable_)}.attach(page);
    return page;
}

// Renews the product suggestions whatever page is shown, then reloads the current page only.
// Products marked as deleted are not suggested.
void StockScreens::refresh() {
    // The pages are built before tabs_ is, so a call during that time returns here.
    if (!tabs_) return;
    QStringList names;
    if (in_.products)
        for (const Json& p : in_.products())
            if (p.is_object() && !Audit::isDeleted(p)) names << json::text(p, "name");
    if (auto* m = qobject_cast<QStringListModel*>(productField_->lineEdit()->completer()->model())) m->setStringList(names);
    switch (pages_->currentIndex()) {
    case 0: refreshLots(); break;
    case 1: refreshLedger(); break;
    case 2: refreshExpiry(); break;
    case 3: refreshShelves(); break;
    }
}

// Switches to the lots page first and then sets the field, whose textChanged handler stores the
// name in product_ and loads the lots.
void StockScreens::showLots(const QString& product) {
    tabs_->setSelected(0);
    pages_->setCurrentIndex(0);
    productField_->setText(product);
}

// Does by code what a tap on a tab does. An index outside the pages is ignored, so the current
// page stays.
void StockScreens::showPage(int page) {
    if (page < 0 || page >= pages_->count()) return;
    tabs_->setSelected(page);
    pages_->setCurrentIndex(page);
    refresh();
}

// The one place where an amount becomes text, and so where the right to see costs is applied. A
// new cost figure should go through here; anything that hints at a cost without being an amount,
// like the trend arrow, needs its own check of canSeeCost.
QString StockScreens::cost(double amount) const { return in_.canSeeCost ? money(amount, in_.currency) : hiddenFigure(); }

// Rebuilds the lots table and its summary from product_ and lotsQuery_. The search narrows only
// the table: the summary gets the full list of lots.
void StockScreens::refreshLots() {
    const QString& lang = in_.language;
    const Json* product = nullptr;
    // The name has to match in full, case included, and the last product that matches wins. The
    // pointer leads into the list in_.products() gives, so that list has to outlive this loop.
    if (in_.products)
        for (const Json& p : in_.products())
            if (p.is_object() && !Audit::isDeleted(p) && json::text(p, "name") == product_) product = &p;
    // `product` is null here while the text names no live product, as happens halfway through
    // typing a name. The lots below are asked for by the text itself and do not depend on a
    // product being found.
    const bool tracks = StockExpiry::isTracked(product);
    std::vector<LotRow> rows;
    std::vector<const Json*> lots;
    if (in_.lots && !product_.isEmpty()) lots = in_.lots->forItem(product_, false, tracks);
    // The lot sold next is the product's, whatever the search shows.
    const std::optional<std::size_t> next = nextToSell(lots, tracks, today());
    // `i` is a position in the full list, as `next` is, so the badge stays on the right lot when
    // the search hides others.
    for (const std::size_t i : matchingLots(lots, lotsQuery_, lang)) {
        const StockBatchRecord r(*lots[i]);
        const Json* expiry = json::field(*lots[i], "expiry");
        const std::optional<QDate> day = expiry ? StockExpiry::parseDate(*expiry) : std::nullopt;
        QString badge;
        // The lot sold next takes its badge before the check for an empty one, so a row never
        // carries both. Other lots with something left have no badge.
        if (next && *next == i) badge = L::t(lang, "next_to_sell");
        else if (r.remaining() < 1) badge = L::t(lang, "batch_exhausted");
        LotRow row;
        row.id = r.id();
        // Until a valid day is found the row counts as undated, and its expiry cell shows the
        // wording that invites recording one.
        QString shownExpiry = L::t(lang, "expiry_edit_legacy");
        row.expiry = LotRow::Expiry::undated;
        if (day) {
            shownExpiry = day->toString(Qt::ISODate);
            if (const QString number = json::textForm(*lots[i], "batchNumber"); !number.isEmpty())
                shownExpiry += QStringLiteral(" · ") + L::t(lang, "batch_number") + QStringLiteral(": ") + number;
            // The expiry day itself still counts as good: with today the 10th, a lot expiring on
            // the 10th is dated and one of the 9th is expired.
            row.expiry = *day < today() ? LotRow::Expiry::expired : LotRow::Expiry::dated;
        }
        QString label = r.lot() + QStringLiteral(" · ") + sourceLabel(lang, r.source());
        if (const QString ref = json::textForm(*lots[i], "ref"); !ref.isEmpty()) label += QStringLiteral(" · ") + ref;
        // The cells follow the order of LotColumn. The value covers what is left, not what came
        // in: 3 left of 10 at 2.50 each gives 7.50.
        row.cells = {label, dayOf(r.date()), QString::number(r.qty()), QString::number(r.remaining()), cost(r.cost()),
                     cost(double(r.remaining()) * r.cost()), shownExpiry, badge};
        rows.push_back(std::move(row));
    }
    // The search is offered once the product has a lot; its empty answer names what was looked for.
    lotsSearch_->setVisible(!lots.empty());
    // Trimmed as in matchingLots, so a query of blanks keeps the plain "no_batches" answer.
    const QString query = lotsQuery_.trimmed();
    if (!lots.empty() && !query.isEmpty())
        lotsTable_->setEmpty(L::t(lang, "search_no_results") + QStringLiteral("\n«") + query + QStringLiteral("»"),
                             kavlo::icon(kavlo::Icon::searchOff, kavlo::color(kavlo::Token::faint)));
    else
        lotsTable_->setEmpty(L::t(lang, "no_batches"), kavlo::icon(kavlo::Icon::inventory, kavlo::color(kavlo::Token::faint)));
    rebuildLotsSummary(lots);
    static_cast<LotRows*>(lotsTable_->model())->setRows(std::move(rows));
}

// Clears the block and builds it anew on each call, collecting the shown figures and lines in
// summaryTexts_ along the way. A line added to the block should be added to that list at the same
// point, so that the two keep the same order.
void StockScreens::rebuildLotsSummary(const std::vector<const Json*>& lots) {
    using namespace kavlo::layout;
    const QString& lang = in_.language;
    // takeAt hands the layout item over to the caller, and deleting an item does not delete its
    // widget, so both are disposed of here. The widget goes through deleteLater, once control is
    // back in the event loop.
    while (QLayoutItem* item = lotsSummaryBox_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    summaryTexts_.clear();
    const bool shown = in_.lots && !product_.isEmpty();
    lotsSummary_->setVisible(shown);
    if (!shown) return;
    // These three figures are asked of the lots store by product name, so they cover the whole
    // product and do not follow the search.
    const QString remaining = QString::number(in_.lots->remainingFor(product_));
    const QString value = cost(in_.lots->valueFor(product_));
    const QString average = cost(in_.lots->avgCostFor(product_));
    summaryTexts_ << product_ << remaining << value << average;
    auto* name = kavlo::label(product_, kavlo::kStrongLabel);
    name->setObjectName(QStringLiteral("lotsProductName"));
    lotsSummaryBox_->addWidget(name);
    lotsSummaryBox_->addWidget(new DesktopKpiRow({DesktopKpi{L::t(lang, "remaining"), remaining, QStringLiteral("inventory_2"), {}, {}},
                                                  DesktopKpi{L::t(lang, "batches_value"), value, QStringLiteral("account_balance_wallet"), {}, {}},
                                                  DesktopKpi{L::t(lang, "avg_cost"), average, QStringLiteral("price_change"), {}, {}}}));
    const PurchaseSummary bought = purchaseSummary(lots);
    // A purchase line: its label, the lot's date and reference, its unit cost; the last one ends
    // with the trend of the cost against the purchase before it (a cost the role may not see shows
    // no trend either).
    const auto purchaseLine = [&](const char* key, const Json& lot, int trend) {
        const StockBatchRecord r(lot);
        QString detail = dayOf(r.date());
        if (const QString ref = json::textForm(lot, "ref"); !ref.isEmpty()) detail += QStringLiteral(" · ") + ref;
        // Made without a parent; the line becomes a child of the summary when it is added to its
        // layout at the end.
        auto* line = new QWidget;
        line->setObjectName(QLatin1String(key));
        auto* detailLabel = kavlo::label(detail, kavlo::kBody);
        // Ignored lets the layout make the label narrower than its text, so a long reference does
        // not force the page wider.
        detailLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        kavlo::IconView* arrow = nullptr;
        // A positive trend is a cost that rose and gets an upward arrow in the danger colour; a
        // negative one gets a downward arrow in the success colour. With no trend the pointer
        // stays null.
        if (trend != 0 && in_.canSeeCost) {
            arrow = new kavlo::IconView(trend > 0 ? kavlo::Icon::chevronUp : kavlo::Icon::chevronDown, 18,
                                        kavlo::color(trend > 0 ? kavlo::Token::danger : kavlo::Token::success));
            arrow->setObjectName(trend > 0 ? QStringLiteral("purchaseTrendUp") : QStringLiteral("purchaseTrendDown"));
        }
        const QString unit = cost(r.cost());
        summaryTexts_ << L::t(lang, key) + QStringLiteral(": ") + detail + QStringLiteral(" — ") + unit;
        Row{kavlo::label(L::t(lang, key), kavlo::kSecondary), grow(detailLabel), kavlo::label(unit, kavlo::kStrongLabel), arrow}
            .spacing(gap::sm)
            .attach(line);
        lotsSummaryBox_->addWidget(line);
    };
    if (!bought.last) {
        summaryTexts_ << L::t(lang, "no_purchases_yet");
        auto* none = kavlo::label(L::t(lang, "no_purchases_yet"), kavlo::kSecondary);
        none->setObjectName(QStringLiteral("noPurchasesYet"));
        lotsSummaryBox_->addWidget(none);
    } else {
        purchaseLine("last_purchase", *bought.last, bought.trend);
        // The first purchase has nothing before it to compare with, so its trend is passed as 0
        // and no arrow is made.
        if (bought.first) purchaseLine("first_purchase", *bought.first, 0);
    }
    summaryTexts_ << L::t(lang, "cost_method_fifo");
    lotsSummaryBox_->addWidget(kavlo::label(L::t(lang, "cost_method_fifo"), kavlo::kCaption, nullptr, {.wordWrap = true}));
}

// The texts as last built by rebuildLotsSummary; empty while the block is hidden, because the list
// is cleared before that is decided.
QStringList StockScreens::lotsSummaryTexts() const { return summaryTexts_; }

// The row counts among the rows the search left, so the lot is taken from the model and not from
// the store's list. Rows with a valid expiry, passed or not, do nothing, and a lot without an id
// could not be found again.
void StockScreens::tapLot(int row) {
    const auto* model = static_cast<const LotRows*>(lotsTable_->model());
    if (row < 0 || row >= model->rowCount()) return;
    const LotRow& lot = model->row(row);
    if (lot.expiry != LotRow::Expiry::undated || lot.id.isEmpty()) return;
    recordExpiry(lot.id);
}

void StockScreens::recordExpiry(const QString& lotId) {
    // The coroutine outlives this call. Its frame keeps copies of parameters but not of lambda
    // captures, so `self` and the id are passed as parameters; a captured value would be gone
    // after the first suspension. The other coroutines started in this class follow the same
    // pattern.
    [](StockScreens* self, QString lotId) -> QCoro::Task<> {
        const QString lang = self->in_.language;
        KavloConfirm q(L::t(lang, "expiry_edit_legacy"), L::t(lang, "expiry_legacy_confirm"), L::t(lang, "save"), L::t(lang, "cancel"));
        q.icon = kavlo::icon(kavlo::Icon::calendarToday);
        q.objectName = QStringLiteral("lotExpiryConfirm");
        const std::optional<bool> yes = co_await kavlo::guarded(self, showKavloConfirm(self, q));
        // No value means the question was dismissed and false means it was declined; both end here
        // with nothing recorded.
        if (!yes || !*yes) co_return;
        // The lot has no valid date: the picker starts at today, not at what it holds.
        const std::optional<QDate> picked =
            co_await kavlo::guarded(self, showKavloDatePicker(self, QDate(2000, 1, 1), self->today(), QDate(2200, 1, 1)));
        if (!picked || !self->in_.books || !self->in_.lots || !self->in_.ledger) co_return;
        const LotExpiryOutcome outcome = recordLotExpiry(*self->in_.books, *self->in_.lots, *self->in_.ledger, lotId, *picked);
        if (outcome == LotExpiryOutcome::failed) showAppSnack(self, failureSnack(L::t(lang, "save_failed_retry")));
        // Runs after a failure too, so the table shows the lot as the store now has it.
        self->refreshLots();
    }(this, lotId);
}

void StockScreens::refreshLedger() {
    // Cleared before the read, so that a failed load does not leave the moves of an earlier one on
    // the page.
    moves_.clear();
    if (in_.ledger) {
        try {
            moves_ = in_.ledger->load();  // newest first
        } catch (const std::exception& e) {
            qCWarning(kavloUi).noquote() << "the stock moves could not be read:" << e.what();
        }
    }
    showLedger();
}

// Turns the moves that match the query into rows and changes nothing in moves_, so it can run at
// each keystroke. The order stays that of moves_.
void StockScreens::showLedger() {
    const QString& lang = in_.language;
    const std::vector<const Json*> shown = matchingMoves(moves_, ledgerQuery_, lang);
    std::vector<QStringList> rows;
    rows.reserve(shown.size());
    for (const Json* move : shown) {
        const Json& m = *move;
        QString label = moveLabel(lang, json::text(m, "type"));
        const QString ref = json::textForm(m, "ref");
        if (!ref.isEmpty()) label += QStringLiteral(" · ") + ref;
        // A time that cannot be parsed leaves its cell blank. Otherwise the local time is cut
        // after the minutes and the "T" gives way to two blanks: "2024-03-05T14:30:10" is shown as
        // "2024-03-05  14:30".
        const auto ts = timetext::parseIso(json::text(m, "ts"));
        // Only a gain needs its sign added: 5 is shown as "+5", while -3 already carries its own
        // and 0 stays "0".
        const qint64 delta = json::whole(m, "delta");
        rows.push_back({json::text(m, "name") + (json::text(m, "docNo").isEmpty() ? QString() : QStringLiteral(" · ") + json::text(m, "docNo")),
                        label, ts ? timetext::localIso(*ts).left(16).replace(QLatin1Char('T'), QStringLiteral("  ")) : QString(),
                        delta > 0 ? QStringLiteral("+%1").arg(delta) : QString::number(delta),
                        QString::number(json::whole(m, "left"))});
    }
    const QString trimmed = ledgerQuery_.trimmed();
    if (trimmed.isEmpty())
        ledgerTable_->setEmpty(L::t(lang, "no_stock_moves"), kavlo::icon(kavlo::Icon::history, kavlo::color(kavlo::Token::faint)));
    else
        ledgerTable_->setEmpty(L::t(lang, "search_no_results") + QStringLiteral("\n«") + trimmed + QStringLiteral("»"),
                               kavlo::icon(kavlo::Icon::searchOff, kavlo::color(kavlo::Token::faint)));
    modelOf(ledgerTable_)->setRows(std::move(rows));
}

// Lists the lots by expiry stage, in the order expiryGroups gives them. If the books, the lots or
// the products are not given, the table and the error view stay as they were.
void StockScreens::refreshExpiry() {
    const QString& lang = in_.language;
    if (!in_.books || !in_.lots || !in_.products) return;
    std::vector<int> periods;
    try {
        periods = ExpiryAlerts::read(*in_.books);
        // Hidden again on success, since an earlier refresh may have left it showing.
        expiryError_->hide();
    } catch (const std::exception& e) {
        // The lots are still grouped (by the default periods: the expired and undated ones matter
        // most), and the page says the periods it uses are not the stored ones.
        qCWarning(kavloUi).noquote() << "the expiry periods could not be read:" << e.what();
        periods = ExpiryAlerts::defaults();
        expiryError_->show();
    }
    std::vector<QStringList> rows;
    for (const ExpiryGroup& g : expiryGroups(in_.lots->batches(), in_.products(), periods, today())) {
        // A group's stage is "expired", empty for lots without a known date, or a number of days:
        // "30" goes into the "expiry_within_section" text. The heading is repeated on each row of
        // its group.
        QString stage;
        if (g.stage == QLatin1String("expired")) stage = L::t(lang, "expiry_expired_section");
        else if (g.stage.isEmpty()) stage = L::t(lang, "expiry_unknown_section");
        else stage = L::t(lang, "expiry_within_section", {{"days", g.stage}});
        for (const ExpiryRow& r : g.rows)
            rows.push_back({stage, r.item, r.batch, r.expiry ? r.expiry->toString(Qt::ISODate) : QStringLiteral("—"),
                            QString::number(r.qty), cost(r.value)});
    }
    modelOf(expiryTable_)->setRows(std::move(rows));
}

// Shows the stored periods as one line of text, reads the numbers back from what was typed and
// saves them. refreshExpiry then regroups the lots by the periods as the store gives them.
void StockScreens::editPeriods() {
    [](StockScreens* self) -> QCoro::Task<> {
        const QString lang = self->in_.language;
        QStringList shown;
        try {
            for (int days : ExpiryAlerts::read(*self->in_.books)) shown << QString::number(days);
        } catch (const std::exception& e) {
            // Without the stored periods the editor would offer the defaults as if stored, and a
            // save would replace what the store holds: the editor does not open.
            qCWarning(kavloUi).noquote() << "the expiry periods could not be read:" << e.what();
            showAppSnack(self, failureSnack(L::t(lang, "expiry_periods_read_failed")));
            co_return;
        }
        // The builder holds copies of the language and the text, so it needs nothing from this
        // widget when the dialog calls it. Periods of 30, 60 and 90 are offered as "30, 60, 90".
        auto build = [lang, text = shown.join(QStringLiteral(", "))]() -> QWidget* {
            auto* field = new KavloField(kavloInputDecoration(L::t(lang, "expiry_alert_period") + QStringLiteral(" (") +
                                                              L::t(lang, "expiry_days_unit") + QLatin1Char(')')));
            field->setObjectName(QStringLiteral("expiryPeriodsField"));
            field->setText(text);
            field->setHelperText(L::t(lang, "expiry_alert_settings_hint"));
            auto* save = new KavloButton(L::t(lang, "save"));
            save->setObjectName(QStringLiteral("expiryPeriodsSave"));
            save->setOnPressed([field] { closeKavloModal(field, field->text()); });
            KavloDialog::Options o;
            o.title = L::t(lang, "expiry_alert_settings");
            o.body = field;
            o.showClose = true;
            o.actions = {save};
            return new KavloDialog(o);
        };
        const QVariant typed = co_await kavlo::guarded(self, showKavloDialogValue(self, build));
        // Only a dialog closed without saving ends here. An emptied field is still a valid value
        // and reaches the save as an empty list.
        if (!typed.isValid()) co_return;
        std::vector<qint64> numbers;
        // Commas, semicolons and blanks separate in any mix, and a piece that is not a whole
        // number is dropped without a message: "30, 60;90 x" gives 30, 60 and 90.
        for (const QString& piece : typed.toString().split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts))
            if (const auto n = typed::parseWhole(piece)) numbers.push_back(*n);
        try {
            ExpiryAlerts::save(*self->in_.books, numbers);
        } catch (const std::exception& e) {
            // A failed save is said, in red; the periods stay as stored.
            qCWarning(kavloUi).noquote() << "the expiry periods were not saved:" << e.what();
            showAppSnack(self, failureSnack(L::t(lang, "save_failed_retry")));
            co_return;
        }
        self->refreshExpiry();
    }(this);
}

// Lists the live shelves with the number of products placed on each. After a failed load the page
// goes on with the shelves the store has in memory.
void StockScreens::refreshShelves() {
    if (!in_.shelves) return;
    try {
        in_.shelves->load();
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "the shelves could not be read:" << e.what();
    }
    std::vector<QStringList> rows;
    // Emptied and filled in the same loop as the rows, so shelfIds_[n] is the shelf of table row
    // n. shelfAction counts on this, so a shelf left out of one must be left out of both.
    shelfIds_.clear();
    // Stands in when no product source is given, so that each shelf is still listed, with a count
    // of 0.
    const std::vector<Json> empty;
    const std::vector<Json>& products = in_.products ? in_.products() : empty;
    for (const Json& s : in_.shelves->live()) {
        const QString id = json::textForm(s, "id");
        shelfIds_.push_back(id);
        rows.push_back({json::text(s, "name"),
                        L::t(in_.language, "shelf_products", {{"count", QString::number(in_.shelves->assignedCount(id, products))}})});
    }
    modelOf(shelvesTable_)->setRows(std::move(rows));
}

namespace {

// The shelf name dialog: "shelf_add" empty, "shelf_rename" with the current name; the trimmed
// name, or none when closed. Enter in the field saves.
QCoro::Task<std::optional<QString>> askShelfName(QWidget* context, QString lang, QString initial) {
    // The name to start with also picks the title, so a rename started from an empty name would be
    // titled as an addition.
    auto build = [lang, initial]() -> QWidget* {
        auto* field = new KavloField(kavloInputDecoration(L::t(lang, "shelf_name")));
        field->setObjectName(QStringLiteral("shelfNameField"));
        field->setText(initial);
        auto* save = new KavloButton(L::t(lang, "save"));
        save->setObjectName(QStringLiteral("shelfNameSave"));
        save->setIcon(kavlo::Icon::check);
        save->setOnPressed([field] { closeKavloModal(field, field->text()); });
        // The field is the connection's context, so the handler goes away with it. Enter and the
        // button close the dialog with the same value.
        QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, field, [field] { closeKavloModal(field, field->text()); });
        KavloDialog::Options o;
        o.title = L::t(lang, initial.isEmpty() ? "shelf_add" : "shelf_rename");
        o.body = field;
        o.showClose = true;
        o.actions = {save};
        return new KavloDialog(o);
    };
    const QVariant name = co_await kavlo::guarded(context, showKavloDialogValue(context, build));
    // Keeps "closed" apart from "saved with nothing typed": the second comes back as an empty
    // string, which the callers answer with a message.
    if (!name.isValid()) co_return std::nullopt;
    co_return name.toString().trimmed();
}

// Stores the shelves; on failure says so and reads them back as stored.
bool saveShelves(QWidget* context, ShelfStore& shelves, const QString& lang) {
    try {
        shelves.save();
        return true;
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "the shelves were not saved:" << e.what();
        showAppSnack(context, failureSnack(L::t(lang, "save_failed_retry")));
        try {
            // The callers change the list in memory before saving. Without this forced read, a
            // change that never reached the store would stay on the page and go out with the next
            // save.
            shelves.load(true);
        } catch (const std::exception& again) {
            // A second failure is only logged: the user has already been told, and an exception
            // leaving here would end the caller before it refreshes the page.
            qCWarning(kavloUi).noquote() << "the shelves could not be read again:" << again.what();
        }
        return false;
    }
}

}  // namespace

void StockScreens::addShelf() {
    [](StockScreens* self) -> QCoro::Task<> {
        const QString lang = self->in_.language;
        const std::optional<QString> text = co_await kavlo::guarded(self, askShelfName(self, lang, {}));
        if (!text) co_return;
        // The empty name is caught before create() is called, which leaves a refusal by create()
        // to be told as a name already taken.
        if (text->isEmpty() || !self->in_.shelves->create(*text)) {
            showAppSnack(self, failureSnack(L::t(lang, text->isEmpty() ? "shelf_name_required" : "shelf_exists")));
            co_return;
        }
        // The result is not needed: after a failure saveShelves has already told the user and read
        // the list again, so the refresh is right in both cases.
        saveShelves(self, *self->in_.shelves, lang);
        self->refreshShelves();
    }(this);
}

// Offers rename and delete for the shelf in a table row. The id is copied at the tap, so a refresh
// that rewrites shelfIds_ while the menu is open does not change which shelf is meant.
void StockScreens::shelfAction(int row) {
    if (row < 0 || std::size_t(row) >= shelfIds_.size()) return;
    const QString id = shelfIds_[std::size_t(row)];
    [](StockScreens* self, QString id) -> QCoro::Task<> {
        const QString lang = self->in_.language;
        QVector<CompactOption<QString>> options;
        options.push_back({QStringLiteral("rename"), L::t(lang, "shelf_rename"), {}, kavlo::icon(kavlo::Icon::editNote), {}, std::nullopt});
        options.push_back({QStringLiteral("delete"), L::t(lang, "shelf_delete"), {},
                           kavlo::icon(kavlo::Icon::deleteForever, kavlo::color(kavlo::Token::danger)), {},
                           kavlo::color(kavlo::Token::danger)});
        auto showing = showCompactOptions<QString>(self->shelvesTable_, std::move(options));
        const std::optional<QString> picked = co_await kavlo::guarded(self, std::move(showing));
        if (!picked) co_return;
        // The menu has just these two options, so whatever is not a rename is a delete. A third
        // option needs its own test here, or choosing it would start a deletion.
        if (*picked == QLatin1String("rename")) self->renameShelf(id);
        else self->deleteShelf(id);
    }(this, id);
}

void StockScreens::renameShelf(const QString& id) {
    [](StockScreens* self, QString id) -> QCoro::Task<> {
        const QString lang = self->in_.language;
        const Json* shelf = self->in_.shelves->byId(id);
        if (!shelf) co_return;
        // The pointer is used for the last time here, to copy the name into the dialog's argument
        // before the wait begins.
        const std::optional<QString> text = co_await kavlo::guarded(self, askShelfName(self, lang, json::text(*shelf, "name")));
        if (!text) co_return;
        // The shelf is looked up again: the list may have been read again while the dialog was open.
        RecordList& list = self->in_.shelves->shelves();
        // Finds the first live shelf with the id; the loop stops once `at` is set. A deleted entry
        // with the same id is passed over, and when no live one is left the rename ends without a
        // message.
        std::optional<std::size_t> at;
        for (std::size_t i = 0; i < list.rows.view().size() && !at; ++i)
            if (isLive(list.rows.view()[i]) && json::textForm(list.rows.view()[i], "id") == id) at = i;
        if (!at) co_return;
        if (!self->in_.shelves->rename(list.rows[*at], *text)) {
            // One refusal serves two cases, told apart by the typed text: an empty name asks for
            // one, any other is reported as already in use.
            showAppSnack(self, failureSnack(L::t(lang, text->isEmpty() ? "shelf_name_required" : "shelf_exists")));
            co_return;
        }
        saveShelves(self, *self->in_.shelves, lang);
        self->refreshShelves();
    }(this, id);
}

void StockScreens::deleteShelf(const QString& id) {
    [](StockScreens* self, QString id) -> QCoro::Task<> {
        const QString lang = self->in_.language;
        const Json* shelf = self->in_.shelves->byId(id);
        if (!shelf) co_return;
        // Copied for the question and not read through `shelf` again, as the list may be reloaded
        // during the wait.
        const QString name = json::text(*shelf, "name");
        // Lives in the coroutine's frame, so it is still there for the second look at the products
        // after the question.
        const std::vector<Json> empty;
        const std::vector<Json>& products = self->in_.products ? self->in_.products() : empty;
        const int assigned = self->in_.shelves->assignedCount(id, products);
        // Checked before asking, so that nobody confirms a deletion that is bound to be refused.
        // The message names how many products are still on the shelf.
        if (assigned > 0) {
            showAppSnack(self, failureSnack(L::t(lang, "shelf_delete_assigned", {{"count", QString::number(assigned)}})));
            co_return;
        }
        KavloConfirm q(L::t(lang, "shelf_delete"), L::t(lang, "shelf_delete_confirm", {{"name", name}}), L::t(lang, "delete"),
                       L::t(lang, "cancel"));
        q.danger = true;
        q.objectName = QStringLiteral("shelfDeleteConfirm");
        const std::optional<bool> yes = co_await kavlo::guarded(self, showKavloConfirm(self, q));
        if (!yes || !*yes) co_return;
        // Deleted only while no product is placed on it, checked again on the products as they are now.
        const std::vector<Json>& now = self->in_.products ? self->in_.products() : empty;
        // remove() gets the current products and can still refuse, if one was placed on the shelf
        // during the question. The count in the message is then taken anew, as the earlier one was
        // 0.
        if (!self->in_.shelves->remove(id, now)) {
            showAppSnack(self, failureSnack(L::t(lang, "shelf_delete_assigned",
                                                 {{"count", QString::number(self->in_.shelves->assignedCount(id, now))}})));
            co_return;
        }
        saveShelves(self, *self->in_.shelves, lang);
        self->refreshShelves();
    }(this, id);
}

}  // namespace kavlo::stock
