/*
 * Shows an institution's products as a table below four summary figures, a search bar and a
 * catalogue bar, and runs the product, shelf and catalogue changes started from there. load()
 * reads the books on workers, shapes an InventoryView and swaps it into view_; refilter() then
 * hands the model that view and the positions that pass filter_ and query_. Product writes go to
 * the books and are followed by another load(), while catalogue edits change catalogs_ in place
 * and save it. Loads can overlap and other events run during a co_await, so rows and catalogues
 * are found again by id after a wait.
 */
#include "institution/ui/inst_inventory_screen.h"

#include "books/books.h"
#include "books/numbered_lists.h"
#include "books/storage_keys.h"
#include "institution/core/inst_format.h"
#include "institution/core/inst_products.h"
#include "institution/ui/inst_product_sheet.h"
#include "institution/ui/inst_widgets.h"
#include "ui/kavlo_card.h"
#include "l10n/kavlo_localizations.h"
#include "models/user_role.h"
#include "stock/ui/product_dialogs.h"
#include "stock/core/catalog_book.h"
#include "stock/core/shelf_store.h"
#include "stock/ui/catalog_controls.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_table.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"
#include "utils/freed_memory.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "widgets/compact_options.h"
#include "widgets/record_search_bar.h"

#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace kavlo::institution {

using namespace kavlo::layout;
namespace keys = books::keys;

namespace {

// The colours with a meaning: refusals and what is out or expired, what needs a look soon, what is
// fine, what is far off, plain counts.
namespace tone {
// These are functions and not constants, so the token is looked up at each use and a cell painted
// later gets the colour the token has then.
QColor red() { return kavlo::color(kavlo::Token::danger); }
QColor amber() { return kavlo::color(kavlo::Token::warning); }
QColor green() { return kavlo::color(kavlo::Token::success); }
QColor grey() { return kavlo::color(kavlo::Token::muted); }
QColor teal() { return kavlo::color(kavlo::Token::accentText); }
}  // namespace tone

// A cell's text in the colour its model gives (Qt::ForegroundRole), at most two lines.
void paintToned(QPainter& p, const QRect& r, const QModelIndex& index) {
    // A cell without a colour of its own returns an invalid QVariant, which does not convert to
    // QColor, so the pen stays as the caller set it. The save and restore pair keeps a red or
    // amber pen from carrying over to whatever is painted next. With no single-line flag set,
    // drawText also honours the line break that quantityText() puts before its stock note.
    const QVariant colour = index.data(Qt::ForegroundRole);
    p.save();
    if (colour.canConvert<QColor>()) p.setPen(colour.value<QColor>());
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextWordWrap, index.data().toString());
    p.restore();
}

KavloSnack snackOf(const QString& text, const QColor& fill) {
    KavloSnack snack;
    snack.text = text;
    snack.fill = fill;
    return snack;
}

// Rows shaped ahead of the whole list: more than a tall window shows.
constexpr std::size_t kInventoryFirstRows = 100;

// Tells whether a write concerns anything load() reads, so that writes to other books cause no
// reload. Shelves and catalogues count too, since the rows carry shelf names and the filter
// depends on the live catalogues. A key that load() comes to read must be added here as well, or
// the screen keeps old data when that key changes.
bool touchesInventory(const QStringList& written) {
    for (const books::StorageKey& key : {keys::instProducts, keys::instExpiry, keys::instProductMeta, keys::instCatalogs, keys::instShelves})
        if (written.contains(key.name())) return true;
    return false;
}

}  // namespace

// ---- Rows ------------------------------------------------------------------------------------------

InstInventoryModel::InstInventoryModel(const InstInventoryInputs& inputs, QObject* parent) : QAbstractTableModel(parent), in_(inputs) {}

// The model keeps a pointer to the view and copies nothing from it: the screen passes the address
// of its own view_, whose contents later loads replace. Each replacement therefore has to be
// followed by another show(), as the old positions index the old rows.
void InstInventoryModel::show(const InventoryView* view, std::vector<std::size_t> positions) {
    beginResetModel();
    view_ = view;
    positions_ = std::move(positions);
    endResetModel();
}

// A table has no child rows, so Qt's rule for flat models applies: under a valid parent both
// counts are 0.
int InstInventoryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(positions_.size()); }
int InstInventoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count; }

// Goes from the shown row to its place in the full list: with positions {4, 9}, shown row 1 is
// view row 9. The second bounds check covers a position beyond the rows the view holds now. The
// pointer leads into view_ and lasts only until the next load replaces it, so callers copy what
// they need before a wait.
const InventoryRow* InstInventoryModel::rowAt(int row) const {
    if (!view_ || row < 0 || row >= rowCount()) return nullptr;
    const std::size_t at = positions_[std::size_t(row)];
    return at < view_->rows.size() ? &view_->rows[at] : nullptr;
}

// Builds the expiry cell from the ExpiryLine already worked out for the row, so no lots are read
// while painting. A product of kind none gets an empty cell, and one whose stock has no date at
// all gets just the unknown text.
QString InstInventoryModel::expiryText(const InventoryRow& row) const {
    auto t = [this](const char* key) { return KavloLocalizations::t(in_.language, key); };
    const ExpiryLine& line = row.expiry;
    switch (line.kind) {
    case ExpiryLine::Kind::none: return {};
    case ExpiryLine::Kind::unknown: return t("expiry_unknown");
    case ExpiryLine::Kind::dated: break;
    }
    // For a date 12 days ahead with 3 pieces undated, the cell reads: the date, the days-left text
    // with 12 in place of {days}, then the unknown text with (3). A date of today has 0 days and
    // still counts as left; from -1 on the expired text stands there instead.
    QString text = t("expiry_date") + QStringLiteral(": ") + line.date + QStringLiteral(" · ") +
                   (line.days < 0 ? t("expiry_expired") : t("expiry_days_left").replace(QStringLiteral("{days}"), QString::number(line.days)));
    if (line.undated > 0) text += QStringLiteral(" · ") + t("expiry_unknown") + QStringLiteral(" (") + expiryQuantity(line.undated) + QLatin1Char(')');
    return text;
}

QString InstInventoryModel::quantityText(const InventoryRow& row) const {
    // The unit follows after a space only when there is one, so a product without a unit ends in
    // the bare figure. Out and low are values of one state, so at most one note is added on a
    // second line.
    QString text = rowQuantity(row.product.qty);
    if (!row.product.unit.isEmpty()) text += QLatin1Char(' ') + row.product.unit;
    if (row.state == StockState::out) text += QLatin1Char('\n') + KavloLocalizations::t(in_.language, "out_of_stock");
    if (row.state == StockState::low) text += QLatin1Char('\n') + KavloLocalizations::t(in_.language, "low_stock");
    return text;
}

QVariant InstInventoryModel::data(const QModelIndex& index, int role) const {
    const InventoryRow* row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row) return {};
    const InstProduct& p = row->product;
    // Only the quantity and expiry columns carry a colour, and those are the two that the screen
    // paints with paintToned(). Amber is the fallback for expiry: a tone that is neither red nor
    // grey ends there.
    if (role == Qt::ForegroundRole) {
        if (index.column() == quantity)
            return QVariant::fromValue(row->state == StockState::out ? tone::red() : row->state == StockState::low ? tone::amber() : tone::green());
        if (index.column() == expiry)
            return QVariant::fromValue(row->expiry.tone == ExpiryLine::Tone::red ? tone::red() : row->expiry.tone == ExpiryLine::Tone::grey ? tone::grey() : tone::amber());
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case number: return p.docNo;
    case name: return p.name;
    case code: return p.code;
    case sell: return instMoney(in_.currency, p.sellPrice);
    // The screen leaves the buy column out when costs may not be seen, and the model still answers
    // with the hidden figure, so the rule holds for a table that does ask for the column.
    case buy: return in_.canSeeCost ? instMoney(in_.currency, p.buyPrice) : hiddenFigure();
    case shelf: return row->shelfName.value_or(QString());
    case expiry: return expiryText(*row);
    case quantity: return quantityText(*row);
    default: return {};
    }
}

// ---- Screen ----------------------------------------------------------------------------------------

QString InstInventoryScreen::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

InstInventoryScreen::~InstInventoryScreen() = default;

InstInventoryScreen::InstInventoryScreen(InstInventoryInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("instInventoryScreen"));
    // Without books shelves_ stays null, which openShelves() and sheetInputs() test for. Code that
    // uses it unchecked, such as load() and editProduct(), has first returned on missing books.
    if (in_.books) shelves_ = std::make_unique<stock::ShelfStore>(*in_.books, keys::instShelves, in_.clock);

    auto* more = new KavloIconButton(kavlo::Icon::moreHoriz);
    // moreMenu() finds its anchor by this object name, so the two strings have to change together.
    more->setObjectName(QStringLiteral("instInventoryMore"));
    more->setTooltip(t("more"));
    more->setOnPressed([this] { moreMenu(); });
    auto* add = new KavloButton(t("add_product"), [this] { addProduct(); });
    add->setObjectName(QStringLiteral("instInventoryAdd"));
    add->setVariant(KavloButtonVariant::soft);
    add->setIcon(kavlo::Icon::add);

    RecordSearchBar::Options search;
    search.language = in_.language;
    search.series = books::seriesOf(keys::instProducts);
    search.onChanged = [this](const QString& text) { setQuery(text); };
    auto* bar = new RecordSearchBar(search);
    bar->setObjectName(QStringLiteral("instInventorySearch"));

    figures_ = new QWidget;
    figuresHost_ = new QVBoxLayout(figures_);
    figuresHost_->setContentsMargins(0, 0, 0, 0);
    figuresHost_->setSpacing(gap::sm);
    catalogPanel_ = new stock::CatalogBarPanel(QStringLiteral("instInventoryCatalogBar"), QStringLiteral("instInventoryCatalogHeader"));

    model_ = new InstInventoryModel(in_, this);
    table_ = new KavloTable;
    table_->setObjectName(QStringLiteral("instInventoryTable"));
    table_->setModel(model_);
    QVector<KavloColumn> columns{KavloColumn{t("doc_number_short"), InstInventoryModel::number, {}, 2, 700},
                                 KavloColumn{t("product_name"), InstInventoryModel::name, {}, 3, 0},
                                 KavloColumn{t("product_code"), InstInventoryModel::code, {}, 2, 800},
                                 KavloColumn{t("sell_price"), InstInventoryModel::sell, {}, 2, 0}};
    // Each column names its model column explicitly, so leaving this one out does not shift the
    // shelf, expiry and quantity columns to the wrong data.
    if (in_.canSeeCost) columns << KavloColumn{t("buy_price"), InstInventoryModel::buy, {}, 2, 600};
    columns << KavloColumn{t("shelf_field"), InstInventoryModel::shelf, {}, 2, 900}
            << KavloColumn{t("expiry_date"), InstInventoryModel::expiry, paintToned, 4, 0}
            << KavloColumn{t("quantity"), InstInventoryModel::quantity, paintToned, 2, 0};
    table_->setColumns(columns);
    table_->setInitialPageSize(0);
    table_->setEmpty(t("no_products"), kavlo::icon(kavlo::Icon::inventory));
    // rowActions() takes the id by value. The row pointer is valid only during this call, while
    // the menu it opens may stay up across a reload.
    table_->setOnRowTap([this](int row, int) {
        if (const InventoryRow* r = model_->rowAt(row)) rowActions(r->product.id);
    });

    auto* content = new QWidget;
    Column{figures_, bar, catalogPanel_, grow(table_)}.spacing(gap::md).attach(content);
    auto* spinner = kavlo::label(QStringLiteral("…"), kavlo::kSecondary);
    spinner->setAlignment(Qt::AlignCenter);
    auto* body = new QWidget;
    stack_ = new QStackedLayout(body);
    // The order sets the page numbers: the spinner is page 0 and shows first, the content is page
    // 1, which load() selects once it has rows. Without books or a clock load() returns early and
    // the spinner stays.
    stack_->addWidget(spinner);
    stack_->addWidget(content);

    Column{Row{kavlo::label(t("inst_products"), kavlo::kDialogTitle), Stretch{}, more, add}.spacing(gap::sm), grow(body)}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(this);

    // With this as the context object Qt drops the connection when the screen is destroyed.
    // Changes can arrive in quick succession and each starts its own load(); the counter there
    // lets only the latest one fill the screen.
    if (in_.books)
        connect(in_.books, &books::Books::changed, this, [this](const QStringList& written) {
            if (touchesInventory(written)) load();
        });
    // A QCoro task starts running when it is called, so this gets as far as its first wait within
    // the constructor. All widgets and the model therefore have to exist before this line.
    load();
}

// Reads everything the screen shows and replaces view_ in one or two steps: on the first opening a
// short batch and then the whole list, later the whole list alone. Texts and products are read on
// workers, parsing and shaping run there too, and only the finished view is taken over on the
// window.
QCoro::Task<> InstInventoryScreen::load() {
    if (!in_.books || !in_.clock) co_return;
    // Each load takes the next number and compares it after its long waits. If load 2 starts while
    // load 1 is still shaping, load 1 finds 2 in loading_ and returns without touching view_.
    const int mine = ++loading_;
    books::Books& books = *in_.books;
    // The products, their lots (50,000 for a busy institution) and their side entries are read on
    // workers side by side; the window only reads the short lists of shelves and catalogues.
    auto productsReading = books.readAsync(keys::instProducts);
    auto lotsReading = books.textAsync(keys::instExpiry);
    auto metaReading = books.textAsync(keys::instProductMeta);
    // If the shelves cannot be read, the list stays empty and catalogs_ keeps what it held,
    // because the throw skips the second read. The load goes on and still shows the products.
    std::vector<Json> shelves;
    try {
        shelves = shelves_->load(true).rows.view();
        catalogs_ = stock::CatalogBook::load(books, true);
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "the institution's inventory could not be read:" << e.what();
    }
    // Worked out anew before the filter is tested, since the test below and later refilter() both
    // rely on this set matching catalogs_.
    liveCatalogIds_ = stock::CatalogBook::liveIdSet(catalogs_.rows.view());
    // A catalogue deleted elsewhere no longer filters.
    if (filter_ != QLatin1String(stock::CatalogBook::kAll) && filter_ != QLatin1String(stock::CatalogBook::kGeneral) &&
        !liveCatalogIds_.contains(filter_))
        filter_ = QString::fromLatin1(stock::CatalogBook::kAll);
    // Taken once, so the lots and the shaped rows count their days from the same date even when a
    // load runs across midnight.
    const QDate today = in_.clock->nowLocal().date();
    // Both stay empty when their reading fails. A failure on the lots also skips the side entries,
    // whereas one on the side entries keeps the lots already read.
    std::optional<std::string> lots;
    std::optional<std::string> meta;
    try {
        lots = co_await kavlo::guarded(this, std::move(lotsReading));
        meta = co_await kavlo::guarded(this, std::move(metaReading));
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "the institution's inventory could not be read:" << e.what();
    }
    // The lots parsed while the products are still being read.
    auto lotsParsed = offthread::start(offthread::workPool(), [lots = std::move(lots), today] {
        return std::shared_ptr<const InstLots>(std::make_shared<InstLots>(lots, today));
    });
    auto products = std::make_shared<const RecordList>(co_await kavlo::guarded(this, std::move(productsReading)));
    std::shared_ptr<const InstLots> parsedLots = co_await kavlo::guarded(this, offthread::take(std::move(lotsParsed)));
    // The parsed products and lots (20,000 and 50,000 at a busy institution) are let go on a worker
    // however the load ends: dropped here, on the window, they held it up to 100 ms after a reload.
    const auto letGo = qScopeGuard([&products, &parsedLots] {
        // This runs before the two pointers are destroyed, because the guard is declared after
        // them. The shape lambda below holds copies of both and, declared later still, gives them
        // up first.
        memory::releaseOnWorker(std::move(products));
        memory::releaseOnWorker(std::move(parsedLots));
    });
    const Clock& clock = *in_.clock;
    // On opening, the first screenful is shaped beside the whole list (whose products, maps and
    // expiry lines are most of the time) and shown as soon as it is ready: it reads every product in
    // brief and indexes the lots of its own rows alone. A list already shown stays until the whole
    // one comes, where the user has scrolled to. The whole list comes with its search's texts: a
    // search typed before a reload (an import of 20,000 products) would otherwise read every map
    // on the window, a third of a second for 40,000.
    auto shape = [products, parsedLots, meta = std::move(meta), shelves = std::move(shelves), today, &clock](std::size_t upTo,
                                                                                                            bool whole) {
        // All but the clock is captured by value, so a worker never reaches into the screen or
        // into this coroutine's locals, even when the load has ended early. The clock is held by
        // reference and has to outlive the workers.
        return [=, &clock] {
            const InstLots& lots = *parsedLots;
            // The index over all lots pays off only when every row needs its lots. For the short
            // batch a null pointer is passed, and so it costs nothing there.
            const std::optional<InstLots::Index> index = whole ? std::optional(lots.index()) : std::nullopt;
            InventoryView view = readInventory(products->rows.view(), lots, index ? &*index : nullptr, meta, shelves, today, clock, upTo);
            if (whole) view.search = indexInventory(view.maps);
            return view;
        };
    };
    // Started only until a load has completed once, and ahead of the whole list so that it is
    // queued first. Both tasks share the same parsed products and lots through shared pointers.
    std::optional<QFuture<std::shared_ptr<InventoryView>>> firstRows;
    if (!loaded_) firstRows = offthread::start(offthread::workPool(), shape(kInventoryFirstRows, false));
    auto wholeList = offthread::start(offthread::workPool(), shape(products->size(), true));
    bool figuresShown = false;
    if (firstRows) {
        InventoryView first = co_await kavlo::guarded(this, offthread::take(std::move(*firstRows)));
        if (mine != loading_) co_return;  // a later load answers
        // When the batch already counts as the whole list it is not shown. The full result is then
        // close behind, and showing both would only draw the same rows twice.
        if (!wholeInventory(first)) {
            // Shown without the catalogue bar's counts and the search's texts, which read the whole list.
            view_ = std::move(first);
            stack_->setCurrentIndex(1);
            rebuildFigures();
            figuresShown = true;
            refilter();
            qCDebug(kavloUi) << "institution inventory shown with its rows:" << model_->rowCount() << "first of" << view_.figures.products;
        }
    }
    InventoryView view = co_await kavlo::guarded(this, offthread::take(std::move(wholeList)));
    // Tested again because a newer load may have started while the whole list was being shaped.
    // From here to the end there is no further wait, so view_, the bars and the model change
    // together.
    if (mine != loading_) co_return;
    // The list shown before (tens of thousands of rows and maps) is let go on a worker.
    std::swap(view_, view);
    // After the swap the local holds the old view, and view_ keeps its address, which is what the
    // model points to. The model's positions still belong to the old rows until refilter() below,
    // so that call must not be dropped.
    memory::releaseOnWorker(std::move(view));
    loaded_ = true;
    stack_->setCurrentIndex(1);
    if (!figuresShown) rebuildFigures();  // the first rows came with the whole list's figures
    // The bar takes its items from view_.maps, so it is rebuilt only after the full view is in
    // place.
    rebuildCatalogBar();
    refilter();
    qCDebug(kavloUi) << "institution inventory shown with its rows:" << model_->rowCount();
}

// The one place that gives the model its rows. It combines the catalogue filter and the search, so
// a change of either, or of view_, needs just this call and no new reading of the books.
void InstInventoryScreen::refilter() { model_->show(&view_, filterInventory(view_, filter_, liveCatalogIds_, query_)); }

void InstInventoryScreen::setQuery(const QString& query) {
    query_ = query;
    refilter();
    qCDebug(kavloUi) << "institution inventory rows shown again:" << model_->rowCount() << "for a query of" << query_.size()
                     << "characters";
}

// The bar is rebuilt because it shows the selected filter, and its panel gets the catalogue that
// openCatalog() derives from filter_. Hence filter_ has to be set first.
void InstInventoryScreen::setCatalogFilter(const QString& filter) {
    filter_ = filter;
    rebuildCatalogBar();
    refilter();
}

void InstInventoryScreen::rebuildFigures() {
    // takeAt() hands the layout item over to the caller, and deleting the item does not delete its
    // widget, so each is released separately. Without this loop every reload would add another two
    // rows of cards.
    while (QLayoutItem* item = figuresHost_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const InventoryFigures& f = view_.figures;
    const QString count = QString::number(f.products);
    const QString sell = instMoney(in_.currency, f.sellValue);
    const QString buy = in_.canSeeCost ? instMoney(in_.currency, f.buyValue) : hiddenFigure();
    const QString profit = in_.canSeeCost ? instMoney(in_.currency, f.profit) : hiddenFigure();
    figureTexts_ = {count, sell, buy, profit};
    // Two rows: the count and the sell value, then the buy value and the profit.
    auto pair = [](QWidget* a, QWidget* b) {
        auto* row = new QWidget;
        Row{grow(a), grow(b)}.spacing(gap::sm).attach(row);
        return row;
    };
    figuresHost_->addWidget(pair(summaryCard(t("products_count"), count, tone::teal(), QStringLiteral("inventory_2")),
                                 summaryCard(t("stock_value_sell"), sell, tone::green(), QStringLiteral("payments"))));
    figuresHost_->addWidget(pair(summaryCard(t("stock_value_buy"), buy, tone::amber(), QStringLiteral("account_balance")),
                                 summaryCard(t("expected_profit"), profit, f.profit < 0 ? tone::red() : tone::green(), QStringLiteral("bar_chart"))));
}

// The open catalogue is not stored but found through filter_, and the result is null when the
// filter matches no live one, as with all products. The pointer leads into catalogs_, which a load
// replaces, so callers take the id and name from it before they wait.
const Json* InstInventoryScreen::openCatalog() const { return stock::CatalogBook::liveById(catalogs_.rows.view(), filter_); }

bool InstInventoryScreen::catalogTaken(const QString& name, const QString& except) const {
    return stock::CatalogBook::nameTaken(catalogs_.rows.view(), name, except);
}

// Has to be called after any change to filter_, catalogs_ or view_, as the bar is given their
// present values and does not follow them. Its callbacks lead back to this screen's own methods.
void InstInventoryScreen::rebuildCatalogBar() {
    stock::CatalogFilterBarInputs bar;
    bar.language = in_.language;
    bar.catalogs = stock::CatalogBook::live(catalogs_.rows.view());
    bar.items = view_.maps;
    bar.selected = filter_;
    bar.onChanged = [this](const QString& value) { setCatalogFilter(value); };
    bar.onNew = [this] { newCatalog(); };
    catalogPanel_->setCatalogs(std::move(bar), openCatalog(), liveCatalogIds_, [this] { addIntoCatalog(); }, [this] { renameCatalog(); },
                                [this] { deleteCatalog(); });
}

// Searches view_ and not the filtered rows, so a product hidden by the search is still found. The
// result is null for an id that a reload has removed, and it is valid only until view_ is
// replaced.
const InventoryRow* InstInventoryScreen::rowOf(const QString& productId) const {
    for (const InventoryRow& row : view_.rows)
        if (row.product.id == productId) return &row;
    return nullptr;
}

// ---- The product sheet and the trash ---------------------------------------------------------------

namespace {

// Fills in what adding and editing share. The caller adds the rest: a preset catalogue for a new
// product, or the product with its lots, shelf and catalogues for an existing one. Only live
// catalogues and shelves are offered.
InstProductSheetInputs sheetInputs(const InstInventoryInputs& in, const std::vector<Json>& catalogs, stock::ShelfStore* shelves) {
    InstProductSheetInputs sheet;
    sheet.books = in.books;
    sheet.clock = in.clock;
    sheet.language = in.language;
    sheet.currency = in.currency;
    sheet.canSeeCost = in.canSeeCost;
    sheet.liveCatalogs = stock::CatalogBook::live(catalogs);
    if (shelves) sheet.liveShelves = shelves->live();
    sheet.actor = in.editActor;
    return sheet;
}

}  // namespace

// presetCatalog is the catalogue the new product should start in; addIntoCatalog() passes the open
// one. The list is read again only when the sheet reports true, so a cancelled sheet costs no
// load.
QCoro::Task<> InstInventoryScreen::addProduct(QString presetCatalog) {
    InstProductSheetInputs sheet = sheetInputs(in_, catalogs_.rows.view(), shelves_.get());
    sheet.presetCatalog = presetCatalog;
    if (co_await kavlo::guarded(this, showInstProductSheet(this, std::move(sheet)))) co_await kavlo::guarded(this, load());
}

// The product comes from the shown row, but its lots and side entry are read anew from the books,
// as the rows hold only their shaped results. The row pointer is used up before the first wait.
QCoro::Task<> InstInventoryScreen::editProduct(QString productId) {
    const InventoryRow* row = rowOf(productId);
    if (!row || !in_.books) co_return;
    InstProductSheetInputs sheet = sheetInputs(in_, catalogs_.rows.view(), shelves_.get());
    sheet.product = row->product;
    // The lots and the side entry as stored now.
    try {
        const InstLots lots(in_.books->text(keys::instExpiry), in_.clock->nowLocal().date());
        const InstProductMeta meta(in_.books->text(keys::instProductMeta));
        sheet.tracked = lots.isTracked(productId);
        sheet.undatedQty = lots.unknownQty(productId, row->product.qty);
        sheet.hasLots = lots.hasAnyLot(productId);
        sheet.cartonSize = meta.cartonSizeOf(productId);
        const std::optional<QString> shelf = meta.shelfIdOf(productId);
        // A shelf or catalogue deleted since then can still be named in the side entry. Such ids
        // are left out, so the sheet starts only with choices it can also offer.
        if (shelf && shelves_->byId(*shelf)) sheet.shelfId = shelf;
        for (const QString& id : meta.catalogsOf(productId))
            if (liveCatalogIds_.contains(id)) sheet.catalogIds << id;
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "the product's lots could not be read:" << e.what();
        // The sheet is not opened after a failed read: it would show the tracking, lots and shelf
        // at their defaults, and saving could write those over the stored ones.
        co_return;
    }
    if (co_await kavlo::guarded(this, showInstProductSheet(this, std::move(sheet)))) co_await kavlo::guarded(this, load());
}

QCoro::Task<> InstInventoryScreen::deleteProduct(QString productId) {
    if (!rowOf(productId) || !in_.books) co_return;
    KavloConfirm question(t("delete"), t("delete_product_confirm"), t("delete"), t("cancel"));
    question.danger = true;
    const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
    // The answer has three states: closing the question without a choice gives no value and counts
    // as no.
    if (!yes || !*yes) co_return;
    const Result<void, DocRefusal> done =
        co_await kavlo::guarded(this, institution::deleteProduct(DocBooks{*in_.books, *in_.clock}, productId, in_.deleteActor));
    if (done) showAppSnack(this, snackOf(t("moved_to_trash"), tone::amber()));
    else showAppSnack(this, snackOf(productWriteText(in_.language, done.error().error), tone::red()));
    // Runs after a refusal too, so the list shows what is stored now, for instance when the
    // product was already removed elsewhere.
    co_await kavlo::guarded(this, load());
}

// The choice comes back as the key string of the entry, and an empty answer matches none of the
// tests below. Removing from a catalogue is offered only while one is open, since
// removeFromCatalog() works on that one. After the menu only productId is used, never the row.
QCoro::Task<> InstInventoryScreen::rowActions(QString productId) {
    const InventoryRow* row = rowOf(productId);
    if (!row) co_return;
    using Look = stock::ActionChoice::Look;
    std::vector<stock::ActionChoice> choices{{QStringLiteral("edit"), t("edit"), QStringLiteral("instProductActionEdit"), Look::plain}};
    if (openCatalog()) choices.push_back({QStringLiteral("uncat"), t("cat_remove_item"), QStringLiteral("instProductActionUncatalog"), Look::soft});
    choices.push_back({QStringLiteral("delete"), t("delete"), QStringLiteral("instProductActionDelete"), Look::danger});
    const QString what = co_await kavlo::guarded(this, stock::showActionChoices(this, row->product.name, std::move(choices)));
    if (what == QLatin1String("edit")) co_await kavlo::guarded(this, editProduct(productId));
    if (what == QLatin1String("delete")) co_await kavlo::guarded(this, deleteProduct(productId));
    if (what == QLatin1String("uncat")) co_await kavlo::guarded(this, removeFromCatalog(productId));
}

// The numbers 0 and 1 given to the options are what the tests at the end compare with, so a new
// entry needs its own number and its own test. A menu closed without a choice returns no value and
// does nothing.
QCoro::Task<> InstInventoryScreen::moreMenu() {
    QVector<CompactOption<int>> options;
    options.push_back({0, t("shelves_manage"), {}, kavlo::icon(kavlo::Icon::inventory), {}, std::nullopt});
    options.push_back({1, t("expiry_report"), {}, kavlo::icon(kavlo::Icon::calendarToday), {}, std::nullopt});
    QWidget* anchor = findChild<QWidget*>(QStringLiteral("instInventoryMore"));
    auto showing = showCompactOptions<int>(anchor ? anchor : this, std::move(options));
    const std::optional<int> picked = co_await kavlo::guarded(this, std::move(showing));
    if (picked && *picked == 0) co_await kavlo::guarded(this, openShelves());
    if (picked && *picked == 1) co_await kavlo::guarded(this, openExpiryReport());
}

// ---- The expiry report and the shelves -------------------------------------------------------------

QCoro::Task<> InstInventoryScreen::openExpiryReport() {
    if (!in_.books) co_return;
    std::vector<ExpiryReportRow> rows;
    // The lots are read from the books now, while the products are those of the rows loaded so
    // far. If reading throws, rows stays empty and the dialog opens with its empty text.
    try {
        const InstLots lots(in_.books->text(keys::instExpiry), in_.clock->nowLocal().date());
        std::vector<InstProduct> products;
        products.reserve(view_.rows.size());
        for (const InventoryRow& row : view_.rows) products.push_back(row.product);
        rows = expiryReportRows(products, lots, in_.canSeeCost);
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "the lots could not be read:" << e.what();
    }
    // Earliest date first, the stock without a date last.
    std::stable_sort(rows.begin(), rows.end(), [](const ExpiryReportRow& a, const ExpiryReportRow& b) {
        // The first test separates dated from undated rows, the second compares two dates. Days 9,
        // none, 4 become 4, none last: 4, 9, none. Two undated rows compare as equal, so the
        // stable sort leaves them in the order they came in.
        if (bool(a.date) != bool(b.date)) return bool(a.date);
        return a.date && *a.date < *b.date;
    });
    // The dialog's builder gets its own copies of the inputs and the rows and does not refer to
    // the screen.
    const InstInventoryInputs in = in_;
    co_await kavlo::guarded(this, showKavloDialogValue(this, [in, rows = std::move(rows)]() -> QWidget* {
        auto t = [&in](const char* key) { return KavloLocalizations::t(in.language, key); };
        auto* model = new QStandardItemModel(int(rows.size()), 5);
        const QDate today = in.clock->nowLocal().date();
        for (int i = 0; i < int(rows.size()); ++i) {
            const ExpiryReportRow& r = rows[std::size_t(i)];
            model->setItem(i, 0, new QStandardItem(r.name));
            model->setItem(i, 1, new QStandardItem(r.batch));
            auto* date = new QStandardItem(r.date ? instDateDay(*r.date) : t("expiry_unknown"));
            // No date is amber, a date before today red, one more than 30 days ahead grey, and the
            // rest amber. So today itself and day 30 are amber, and day 31 is the first grey one.
            date->setData(QVariant::fromValue(!r.date ? tone::amber() : *r.date < today ? tone::red() : today.daysTo(*r.date) > 30 ? tone::grey() : tone::amber()),
                          Qt::ForegroundRole);
            model->setItem(i, 2, date);
            model->setItem(i, 3, new QStandardItem(expiryQuantity(r.qty)));
            model->setItem(i, 4, new QStandardItem(r.value ? instMoney(in.currency, *r.value) : hiddenFigure()));
        }
        auto* table = new KavloTable;
        table->setObjectName(QStringLiteral("instExpiryReport"));
        // The model is made before the table exists and so starts without a parent. Setting the
        // table as its parent here ties its lifetime to the table's.
        model->setParent(table);
        table->setModel(model);
        table->setColumns({KavloColumn{t("product_name"), 0, {}, 3, 0}, KavloColumn{t("batch_number"), 1, {}, 2, 0},
                           KavloColumn{t("expiry_date"), 2, paintToned, 2, 0}, KavloColumn{t("quantity"), 3, {}, 1, 0},
                           KavloColumn{t("inst_inv_value"), 4, {}, 2, 0}});
        table->setInitialPageSize(0);
        table->setEmpty(t("inst_inv_no_expiry_rows"), kavlo::icon(kavlo::Icon::calendarToday));
        table->setMinimumHeight(360);
        KavloDialog::Options o;
        o.title = t("expiry_report");
        o.body = table;
        o.showClose = true;
        o.maxWidth = 760;
        return new KavloDialog(o);
    }));
    co_await kavlo::guarded(this, load());
}

QCoro::Task<> InstInventoryScreen::openShelves() {
    if (!shelves_) co_return;
    stock::ShelfStore* store = shelves_.get();
    // A copy taken when the dialog opens: the counts beside the shelves and the test before a
    // deletion both use it, even if a reload replaces view_ in the meantime.
    const std::vector<Json> products = view_.maps;
    const QString language = in_.language;
    QPointer<InstInventoryScreen> self(this);
    co_await kavlo::guarded(this, showKavloDialogValue(this, [store, products, language]() -> QWidget* {
        auto t = [language](const char* key) { return KavloLocalizations::t(language, key); };
        auto* body = new QWidget;
        auto* list = new QWidget;
        auto* listLayout = new QVBoxLayout(list);
        listLayout->setContentsMargins(0, 0, 0, 0);
        auto* field = new KavloField(kavloInputDecoration(t("shelf_name")));
        field->setObjectName(QStringLiteral("instShelfName"));
        auto redrawHolder = std::make_shared<std::function<void()>>();
        *redrawHolder = [store, products, listLayout, t, redrawHolder] {
            // The rows are rebuilt from scratch after each change. This can run from the click of
            // a delete button inside one of these rows, so the row goes through deleteLater();
            // deleting it at once would destroy the button while its own handler is still running.
            while (QLayoutItem* item = listLayout->takeAt(0)) {
                if (QWidget* w = item->widget()) w->deleteLater();
                delete item;
            }
            for (const Json& shelf : store->live()) {
                const QString id = json::textForm(shelf, "id");
                const int count = store->assignedCount(id, products);
                auto* row = new QWidget;
                auto* remove = new KavloButton(t("delete"), [store, id, products, t, redrawHolder, row] {
                    // The store decides whether a shelf may go. When it refuses, the message names
                    // how many products are on the shelf, and neither the save nor the redraw
                    // below takes place.
                    if (!store->remove(id, products)) {
                        showAppSnack(row, KavloSnack{t("shelf_delete_assigned").replace(QStringLiteral("{count}"),
                                                                                       QString::number(store->assignedCount(id, products))),
                                                     tone::red(), 4000, {}, {}});
                        return;
                    }
                    try {
                        store->save();
                    } catch (const std::exception& e) {
                        qCWarning(kavloUi).noquote() << "the shelves were not saved:" << e.what();
                    }
                    (*redrawHolder)();
                });
                remove->setVariant(KavloButtonVariant::soft);
                remove->setTone(KavloTone::danger);
                Row{grow(kavlo::label(json::text(shelf, "name"), kavlo::kBody)),
                    kavlo::label(t("shelf_products").replace(QStringLiteral("{count}"), QString::number(count)), kavlo::kSecondary), remove}
                    .spacing(gap::sm)
                    .attach(row);
                listLayout->addWidget(row);
            }
        };
        auto* add = new KavloButton(t("shelf_add"), [store, field, t, redrawHolder] {
            // Spaces around the name are dropped before the tests, so a name of blanks counts as
            // empty. Each refusal leaves the typed text in place with an error under it; only a
            // created shelf clears both.
            const QString name = field->text().trimmed();
            if (name.isEmpty()) {
                field->setErrorText(t("shelf_name_required"));
                return;
            }
            if (!store->create(name)) {
                field->setErrorText(t("shelf_exists"));
                return;
            }
            try {
                store->save();
            } catch (const std::exception& e) {
                qCWarning(kavloUi).noquote() << "the shelves were not saved:" << e.what();
            }
            field->setText({});
            field->setErrorText({});
            (*redrawHolder)();
        });
        add->setObjectName(QStringLiteral("instShelfAdd"));
        add->setIcon(kavlo::Icon::add);
        (*redrawHolder)();
        Column{Row{grow(field), add}.spacing(gap::sm), list}.spacing(gap::md).attach(body);
        KavloDialog::Options o;
        o.title = t("shelves_manage");
        o.body = body;
        o.showClose = true;
        o.maxWidth = 520;
        return new KavloDialog(o);
    }));
    // The dialog may stay open for long, so the screen is checked through the QPointer before its
    // load() is called.
    if (self) co_await kavlo::guarded(this, load());
}

// ---- Catalogues ------------------------------------------------------------------------------------

bool InstInventoryScreen::saveCatalogs() {
    // Callers change catalogs_ first and then call this. The live ids are worked out again only
    // after the save went through, and filtering depends on them. On false the user has already
    // been told, and callers stop before touching the bar or the filter.
    try {
        stock::CatalogBook::save(*in_.books, catalogs_, true, in_.clock);
        liveCatalogIds_ = stock::CatalogBook::liveIdSet(catalogs_.rows.view());
        return true;
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "the catalogues were not saved:" << e.what();
        showAppSnack(this, snackOf(t("save_failed_retry"), tone::red()));
        return false;
    }
}

QCoro::Task<> InstInventoryScreen::newCatalog() {
    if (!in_.books) co_return;
    QPointer<InstInventoryScreen> self(this);
    const std::optional<QString> name = co_await kavlo::guarded(
        this, stock::showCatalogNameDialog(this, in_.language, [self](const QString& n) { return self && self->catalogTaken(n); }));
    // The name is tested again although the dialog has tested it: a reload may have replaced
    // catalogs_ while the dialog was open, and another catalogue may hold the name by now.
    if (!name || name->trimmed().isEmpty() || catalogTaken(*name)) co_return;
    // create() gets an empty list of its own, as the clash with existing names was ruled out just
    // above. The finished record is then appended to catalogs_.
    std::vector<Json> made;
    const std::optional<Json> record = stock::CatalogBook::create(made, *name, in_.clock);
    if (!record) co_return;
    catalogs_.rows.push_back(*record);
    if (!saveCatalogs()) co_return;
    // The new catalogue becomes the open one, which also rebuilds the bar with it in place.
    setCatalogFilter(json::textForm(*record, "id"));
}

QCoro::Task<> InstInventoryScreen::renameCatalog() {
    const Json* open = openCatalog();
    if (!open) co_return;
    // Id and name are copied before the dialog opens, because a reload during it can replace
    // catalogs_ and leave the open pointer dangling.
    const QString id = json::textForm(*open, "id");
    const QString current = json::textForm(*open, "name");
    QPointer<InstInventoryScreen> self(this);
    // The unchanged name passes; any other name a live catalogue holds (its own in other letters too) is taken.
    auto taken = [self, current](const QString& n) { return self && n.trimmed() != current.trimmed() && self->catalogTaken(n); };
    const std::optional<QString> name = co_await kavlo::guarded(this, stock::showCatalogNameDialog(this, in_.language, taken, current));
    if (!name || name->trimmed().isEmpty() || taken(*name)) co_return;
    // The record is looked up again by id, since its position may have changed during the dialog.
    // If it is gone by then, the loop ends without a change. Reading goes through view(), and only
    // the matching row is opened for writing.
    for (std::size_t i = 0; i < catalogs_.rows.size(); ++i) {
        if (json::textForm(catalogs_.rows.view()[i], "id") != id) continue;
        stock::CatalogBook::rename(catalogs_.rows[i], name->trimmed(), in_.clock);
        if (saveCatalogs()) rebuildCatalogBar();
        co_return;
    }
}

QCoro::Task<> InstInventoryScreen::deleteCatalog() {
    const Json* open = openCatalog();
    if (!open) co_return;
    const QString id = json::textForm(*open, "id");
    const bool yes = co_await kavlo::guarded(this, stock::confirmCatalogDelete(this, in_.language, json::textForm(*open, "name")));
    if (!yes) co_return;
    for (std::size_t i = 0; i < catalogs_.rows.size(); ++i) {
        if (json::textForm(catalogs_.rows.view()[i], "id") != id) continue;
        // The side entries keep the id, which no longer counts.
        stock::CatalogBook::remove(catalogs_.rows[i], in_.clock);
        // The filter is left alone when the save failed. After a successful one it returns to all
        // products, since it named the catalogue just removed, and setCatalogFilter() also
        // rebuilds the bar.
        if (!saveCatalogs()) co_return;
        setCatalogFilter(QString::fromLatin1(stock::CatalogBook::kAll));
        co_return;
    }
}

QCoro::Task<> InstInventoryScreen::addIntoCatalog() {
    const Json* open = openCatalog();
    if (!open || !in_.books) co_return;
    // Copied now, as three waits may follow and the catalogue the user started from stays the
    // target even if another is opened or the list is read again.
    const QString id = json::textForm(*open, "id");
    const std::optional<QString> how =
        co_await kavlo::guarded(this, stock::showCatalogAddChoice(this, in_.language, json::textForm(*open, "name")));
    if (!how) co_return;
    // A new product is handed to addProduct() with this catalogue preset, and that method does its
    // own reload, so the path ends here.
    if (*how == QLatin1String("new")) {
        co_await kavlo::guarded(this, addProduct(id));
        co_return;
    }
    // The picker reads an item's stock and code under the shop's names.
    std::vector<Json> candidates;
    // Products already in this catalogue are not offered. Membership is judged against the live
    // ids, so entries for deleted catalogues play no part.
    for (const Json& map : view_.maps)
        if (!stock::CatalogBook::liveIdsOf(map, liveCatalogIds_).contains(id)) candidates.push_back(pickerItem(map));
    const std::optional<std::vector<Json>> picked =
        co_await kavlo::guarded(this, stock::pickItemsForCatalog(this, in_.language, std::move(candidates)));
    if (!picked || picked->empty()) co_return;
    QStringList ids;
    // The picked items are reduced to their ids and written in a single call, followed by one
    // reload instead of one per product.
    for (const Json& p : *picked) ids << json::textForm(p, "id");
    const Result<void, DocRefusal> done =
        co_await kavlo::guarded(this, setCatalogMembership(DocBooks{*in_.books, *in_.clock}, ids, id, true));
    if (!done) showAppSnack(this, snackOf(productWriteText(in_.language, done.error().error), tone::red()));
    co_await kavlo::guarded(this, load());
}

// Takes the product out of the open catalogue only; the product itself and its other catalogues
// stay. The same call as in addIntoCatalog() does it, with false as the last argument. The open
// pointer is read while the arguments are built, before the wait, and the list is read again after
// a refusal as well.
QCoro::Task<> InstInventoryScreen::removeFromCatalog(QString productId) {
    const Json* open = openCatalog();
    if (!open || !in_.books) co_return;
    const Result<void, DocRefusal> done = co_await kavlo::guarded(
        this, setCatalogMembership(DocBooks{*in_.books, *in_.clock}, {productId}, json::textForm(*open, "id"), false));
    if (!done) showAppSnack(this, snackOf(productWriteText(in_.language, done.error().error), tone::red()));
    co_await kavlo::guarded(this, load());
}

}  // namespace kavlo::institution
