/*
 * Shows the shop's products in a table with value cards, a search, a low-stock chip and a
 * catalogue bar, and runs the actions on products and catalogues. filter_ and hidePrices_ are the
 * shared state: a change is written there, passed to the model, and followed by a rebuild of the
 * cards and the bar where they depend on it. The model holds positions in the product list, not
 * copies, so it has to be refreshed after the list changes. Product and catalogue actions are
 * coroutines that ask for the password, do their work through the inventory services and then
 * bring the screen up to date. As the list or the screen may change during a wait, they check
 * positions and their own existence again afterwards.
 */
#include "inventory/ui/inventory_screen.h"

#include "books/doc_numbering.h"
#include "books/numbered_lists.h"
#include "inventory/core/product_save.h"
#include "inventory/ui/inventory_texts.h"
#include "inventory/ui/product_sheet.h"
#include "l10n/kavlo_localizations.h"
#include "platform/preferences.h"
#include "stock/ui/product_dialogs.h"
#include "stock/core/catalog_book.h"
#include "stock/core/shelf_store.h"
#include "stock/ui/catalog_controls.h"
#include "utils/log.h"
#include "widgets/compact_options.h"
#include "screens/desktop/desktop_blocks.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_table.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "widgets/record_search_bar.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace kavlo::inventory {

using namespace kavlo::layout;

namespace {
const QString kHidePricesKey = QStringLiteral("inv_hide_prices");
const QString kDash = QStringLiteral("\u2014");
// Joins the prices in the model's sell column and is what paintSalePrices() splits them by, so
// both must use this same text and a price must not contain it.
const QString kPriceSeparator = QStringLiteral("  \u00B7  ");
}  // namespace

// ---- Rows -----------------------------------------------------------------------------------------

ProductRowsModel::ProductRowsModel(const InventoryScreenInputs& inputs, QObject* parent)
    : QAbstractTableModel(parent), in_(inputs) {}

void ProductRowsModel::setFilter(const InventoryFilter& filter, bool hidePrices) {
    filter_ = filter;
    hidePrices_ = hidePrices;
    refresh();
}

// Rebuilds the positions under a model reset, as filtering can change any row and the view must
// drop its old indexes. Without a products function the table is empty.
void ProductRowsModel::refresh() {
    beginResetModel();
    rows_ = in_.products ? filteredProducts(in_.products(), filter_) : std::vector<std::size_t>{};
    endResetModel();
}

// A flat table: a valid parent is a cell, and a cell has no children.
int ProductRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int ProductRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count; }

QVariant ProductRowsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() || !in_.products) return {};
    const std::vector<Json>& products = in_.products();
    const std::size_t at = rows_[std::size_t(index.row())];
    // The list may have become shorter since the last refresh(). Such a row stays blank until the
    // positions are built again.
    if (at >= products.size()) return {};
    const Json& p = products[at];
    switch (index.column()) {
    case number: return DocNumbering::of(&p);
    case name: return json::text(p, "name");
    case remaining: return stockLabel(p, KavloLocalizations::t(in_.language, "piece"));
    case buy: {
        // The order matters: with prices hidden everyone sees the dash, and only then is a role
        // without cost access given the hidden figure. A product without a stored buying price
        // also shows the dash.
        if (hidePrices_) return kDash;
        if (!in_.canSeeCost) return hiddenFigure();
        const std::optional<double> v = json::numberOpt(p, "buyPrice");
        return v ? plainNumber(*v) + QLatin1Char(' ') + in_.currency : kDash;
    }
    case sell: {
        QStringList lines;
        // The hide choice is passed on, so salePrices() decides what remains in the cell. Prices
        // are numbered from 1 in the order it returns them: 102.5 and 95 become "1: 102.5 MRU" and
        // "2: 95 MRU", joined by kPriceSeparator.
        const std::vector<double> prices = salePrices(p, hidePrices_);
        for (std::size_t k = 0; k < prices.size(); ++k)
            lines << QStringLiteral("%1: %2 %3").arg(k + 1).arg(plainNumber(prices[k]), in_.currency);
        return lines.join(kPriceSeparator);
    }
    default: return {};
    }
}

// The sale prices in one line: the first (the retail price) bold in the accent colour, the others
// lighter after it, from the start edge.
namespace {
// Works from the display text alone: it splits what data() joined, measures each part in its own
// font and lays the parts side by side.
void paintSalePrices(QPainter& p, const QRect& r, const QModelIndex& index) {
    const QStringList parts = index.data().toString().split(kPriceSeparator);
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    p.save();
    // Each price reads left to right ("1: 102.5 MRU") in every language; only their order follows
    // the layout.
    p.setLayoutDirection(Qt::LeftToRight);
    QFont bold = p.font();
    bold.setBold(true);
    QFont plain = p.font();
    plain.setBold(false);
    // The edge the next price starts from. With widths 80 and 70, a cell starting at 10 puts them
    // at 10 and 90; from right to left with the edge at 309, they start at 229 and 159.
    int x = rtl ? r.right() : r.left();
    for (int i = 0; i < parts.size(); ++i) {
        const QString text = (i == 0 ? QString() : kPriceSeparator) + parts[i];
        p.setFont(i == 0 ? bold : plain);
        p.setPen(kavlo::color(i == 0 ? kavlo::Token::accent : kavlo::Token::muted));
        const int w = p.fontMetrics().horizontalAdvance(text);
        const QRect cell = rtl ? QRect(x - w, r.top(), w, r.height()) : QRect(x, r.top(), w, r.height());
        // Cut to the cell, so a long row of prices doesn't run into the next column. AlignAbsolute
        // holds the left alignment whatever the layout direction.
        p.drawText(cell.intersected(r), Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute, text);
        x += rtl ? -w : w;
    }
    p.restore();
}
}  // namespace

// ---- Screen ---------------------------------------------------------------------------------------

QString InventoryScreen::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

// Builds the widgets first and loads the data last, because loadCatalogs() already writes to the
// model, the cards and the catalogue panel.
InventoryScreen::InventoryScreen(InventoryScreenInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("inventoryScreen"));
    // Absent means hidden; a stored choice replaces that.
    if (in_.preferences) hidePrices_ = in_.preferences->getBool(kHidePricesKey).value_or(true);
    filter_.lowOnly = in_.lowStockOnly;

    auto* hide = new QCheckBox(t("hide_prices"));
    hide->setObjectName(QStringLiteral("inventoryHidePrices"));
    // Set before the signal is connected. Otherwise showing the stored choice would call
    // setHidePrices(), which writes it back and uses model_, not yet made at this point.
    hide->setChecked(hidePrices_);
    connect(hide, &QCheckBox::toggled, this, [this](bool on) { setHidePrices(on); });
    auto* scan = new KavloButton(t("scan_barcode"), [this] { scanBarcode(); });
    scan->setObjectName(QStringLiteral("inventoryScan"));
    scan->setVariant(KavloButtonVariant::soft);
    scan->setIcon(kavlo::Icon::qrCode);
    scan->setVisible(bool(in_.scan));
    auto* more = new KavloIconButton(kavlo::Icon::moreHoriz);
    more->setObjectName(QStringLiteral("inventoryMore"));
    more->setTooltip(t("more"));
    more->setOnPressed([this] { moreMenu(); });
    more->setVisible(bool(in_.openStock));
    auto* add = new KavloButton(t("add_item"), [this] { addProduct(); });
    add->setObjectName(QStringLiteral("inventoryAdd"));
    add->setVariant(KavloButtonVariant::soft);
    add->setIcon(kavlo::Icon::add);

    RecordSearchBar::Options search;
    search.language = in_.language;
    search.hint = t("search_inventory");
    search.series = books::seriesOf(books::keys::inventory);
    search.onChanged = [this](const QString& text) { setQuery(text); };
    auto* bar = new RecordSearchBar(search);
    bar->setObjectName(QStringLiteral("inventorySearch"));

    // A one-way switch: lowOnly is set when the screen opens and cleared here, and nothing in the
    // screen sets it again, so the chip can stay hidden. The cards don't depend on this filter and
    // are left alone.
    auto* lowOff = new KavloButton(t("low_stock_only") + QStringLiteral("  \u2715"), [this] {
        filter_.lowOnly = false;
        lowChip_->hide();
        model_->setFilter(filter_, hidePrices_);
    });
    lowOff->setVariant(KavloButtonVariant::soft);
    lowOff->setIcon(kavlo::Icon::warning);
    lowOff->setObjectName(QStringLiteral("inventoryLowStockChip"));
    lowChip_ = lowOff;
    lowChip_->setVisible(filter_.lowOnly);

    model_ = new ProductRowsModel(in_, this);
    table_ = new KavloTable;
    table_->setObjectName(QStringLiteral("inventoryTable"));
    table_->setModel(model_);
    table_->setColumns({KavloColumn{t("doc_number_short"), ProductRowsModel::number, {}, 1, 700},
                        KavloColumn{t("product"), ProductRowsModel::name, {}, 3, 0},
                        KavloColumn{t("remaining"), ProductRowsModel::remaining, {}, 2, 0},
                        KavloColumn{t("buy_price"), ProductRowsModel::buy, {}, 2, 600},
                        KavloColumn{t("sell_price"), ProductRowsModel::sell, paintSalePrices, 3, 0}});
    table_->setInitialPageSize(0);
    table_->setEmpty(t("no_items"), kavlo::icon(kavlo::Icon::inventory));
    // A table row is not a position in the product list once a filter is on. productAt()
    // translates it, and the actions take the list position.
    table_->setOnRowTap([this](int row, int) { rowActions(model_->productAt(row)); });

    cards_ = new QWidget;
    cardsHost_ = new QVBoxLayout(cards_);
    cardsHost_->setContentsMargins(0, 0, 0, 0);

    catalogPanel_ = new stock::CatalogBarPanel(QStringLiteral("inventoryCatalogBar"), QStringLiteral("inventoryCatalogHeader"));

    Column{Row{kavlo::label(t("inventory"), kavlo::kDialogTitle), Stretch{}, hide, scan, more, add}.spacing(gap::sm),
           cards_,
           bar,
           catalogPanel_,
           aligned(lowChip_, kavlo::kStartAligned),
           grow(table_)}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(this);
    // Also does the first fill: it passes the filter to the model and builds the cards and the
    // bar, even when the catalogues could not be read.
    loadCatalogs();
    moveOldShelfTexts();
    // The sheet opens over the list once the list is in place (a layer needs its window).
    if (in_.openNewProduct) QTimer::singleShot(0, this, [this] { addProduct(); });
}

QCoro::Task<> InventoryScreen::moveOldShelfTexts() {
    if (!in_.shelves || !in_.services) co_return;
    // A screen closed meanwhile stops here while the move runs on to its end with its own copy of
    // the services.
    QPointer<InventoryScreen> self(this);
    // The function passed along lets the move ask whether the screen still exists without touching
    // it.
    const InventoryOutcome outcome = co_await kavlo::guarded(
        this, moveLegacyShelves(in_.services(), *in_.shelves, [self] { return !self.isNull(); }));
    // Other outcomes leave the table as it is.
    if (outcome == InventoryOutcome::done) refresh();
}

// For changed products: it filters them again and redraws cards and bar from the catalogues
// already in memory. Catalogues changed elsewhere need loadCatalogs().
void InventoryScreen::refresh() {
    model_->refresh();
    rebuildCards();
    rebuildCatalogBar();
}

// Only the table follows the search; the cards and the catalogue bar take no account of the query.
void InventoryScreen::setQuery(const QString& query) {
    filter_.query = query;
    model_->setFilter(filter_, hidePrices_);
}

// The choice is stored at once and so holds the next time the screen opens. The cards are rebuilt
// because the two value cards come and go with it.
void InventoryScreen::setHidePrices(bool hide) {
    hidePrices_ = hide;
    if (in_.preferences) in_.preferences->setBool(kHidePricesKey, hide);
    model_->setFilter(filter_, hidePrices_);
    rebuildCards();
}

QStringList InventoryScreen::cardTexts() const { return cardTexts_; }

void InventoryScreen::rebuildCards() {
    // takeAt() hands over the layout item, which has to be deleted here. The widget doesn't belong
    // to the item and is left to the event loop, so a rebuild during one of its events does no
    // harm.
    while (QLayoutItem* item = cardsHost_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    static const std::vector<Json> none;
    const std::vector<Json>& products = in_.products ? in_.products() : none;
    QList<DesktopKpi> kpis;
    cardTexts_.clear();
    // Taken over the whole product list, so neither the search nor an open catalogue narrows the
    // two stock values.
    const StockValues values = in_.lots ? stockValues(products, *in_.lots) : StockValues{};
    // The item count follows the catalogue scope, and is not shown while one catalogue is open.
    if (filter_.catalog == QLatin1String(stock::CatalogBook::kAll) || filter_.catalog == QLatin1String(stock::CatalogBook::kGeneral)) {
        std::size_t scope = values.live;
        if (filter_.catalog == QLatin1String(stock::CatalogBook::kGeneral)) {
            // The general scope counts live products that are in no live catalogue. Of 10 live
            // products with 4 in a live catalogue it shows 6; the id of a deleted catalogue
            // doesn't count.
            scope = 0;
            for (const Json& p : products)
                if (isLiveProduct(p) && stock::CatalogBook::liveIdsOf(p, filter_.liveCatalogIds).isEmpty()) ++scope;
        }
        kpis << DesktopKpi{t("total_items"), QString::number(scope), QStringLiteral("inventory_2"), {}, {}};
        cardTexts_ << QString::number(scope);
    }
    if (!hidePrices_) {
        // Rounded to whole units, so 1234.5 shows as 1235. A role without cost access still gets
        // the card, with the hidden figure in it; the retail value isn't tied to the role.
        const QString cost = in_.canSeeCost ? QString::number(std::round(values.atCost), 'f', 0) + QLatin1Char(' ') + in_.currency
                                            : hiddenFigure();
        const QString retail = QString::number(std::round(values.atRetail), 'f', 0) + QLatin1Char(' ') + in_.currency;
        kpis << DesktopKpi{t("stock_value_buy"), cost, QStringLiteral("account_balance"), {}, {}}
             << DesktopKpi{t("stock_value"), retail, QStringLiteral("bar_chart"), {}, {}};
        cardTexts_ << cost << retail;
    }
    // No card while one catalogue is open and prices are hidden: no empty band either.
    cards_->setVisible(!kpis.isEmpty());
    if (!kpis.isEmpty()) cardsHost_->addWidget(new DesktopKpiRow(kpis));
}

// The gate the protected actions wait on first. The screen keeps no memory of the answer, so the
// next action asks again; without an unlock function the answer is yes.
QCoro::Task<bool> InventoryScreen::unlocked() {
    if (!in_.unlock) co_return true;
    co_return co_await kavlo::guarded(this, in_.unlock(this));
}

// Gives a product sheet its shelves; without a store the sheet's fields stay at their defaults.
void InventoryScreen::withShelves(ProductSheetInputs& sheet, const std::optional<Json>& product) {
    stock::ShelfStore* shelves = in_.shelves;
    if (!shelves) return;
    try {
        // A failed read is logged and the sheet still opens, with whatever the store holds.
        shelves->load(true);
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "the shelves could not be read:" << e.what();
    }
    // A function rather than a copied list, so the sheet sees the shelves as they are when it
    // asks.
    sheet.shelves = [shelves] { return shelves->live(); };
    // A new product has no record yet, so the store is asked with an empty object.
    sheet.shelfId = shelves->idOf(product.value_or(Json::object()));
}

QCoro::Task<> InventoryScreen::addProduct(QString barcode, QString catalogId) {
    // A preset catalogue means the call comes from addIntoCatalog(), which has already asked for
    // the password; asking here again would prompt twice for one action.
    if (catalogId.isEmpty() && !co_await kavlo::guarded(this, unlocked())) co_return;
    ProductSheetInputs sheet;
    sheet.language = in_.language;
    sheet.services = in_.services;
    sheet.barcode = barcode;
    sheet.catalogs = stock::CatalogBook::live(catalogs_.rows.view());
    if (!catalogId.isEmpty()) sheet.presetCatalog = catalogId;
    withShelves(sheet, std::nullopt);
    sheet.canSeeCost = in_.canSeeCost;
    sheet.documentsDir = in_.documentsDir;
    sheet.pickPicture = in_.pickPicture;
    // The sheet's answer decides: without a true result nothing is redrawn.
    if (co_await kavlo::guarded(this, showProductSheet(this, std::move(sheet)))) refresh();
}

QCoro::Task<> InventoryScreen::editProduct(std::size_t index) {
    // The position is tested after the password wait, not before, since the list may have become
    // shorter in the meantime.
    if (!co_await kavlo::guarded(this, unlocked()) || !in_.products || index >= in_.products().size()) co_return;
    ProductSheetInputs sheet;
    sheet.language = in_.language;
    sheet.services = in_.services;
    // The sheet gets its own copy of the record, so a change to the list while it is open can't
    // pull the product from under it.
    sheet.product = in_.products()[index];
    sheet.catalogs = stock::CatalogBook::live(catalogs_.rows.view());
    withShelves(sheet, sheet.product);
    sheet.canSeeCost = in_.canSeeCost;
    sheet.documentsDir = in_.documentsDir;
    sheet.pickPicture = in_.pickPicture;
    if (co_await kavlo::guarded(this, showProductSheet(this, std::move(sheet)))) refresh();
}

QCoro::Task<> InventoryScreen::deleteProduct(std::size_t index) {
    if (!co_await kavlo::guarded(this, unlocked()) || !in_.products || index >= in_.products().size() || !in_.services) co_return;
    // A copy, because the confirmation is another wait. From here on the delete goes by id and
    // name and no longer by position.
    const Json product = in_.products()[index];
    const QString name = json::text(product, "name");
    KavloConfirm question(t("confirm_delete"), t("delete_item_confirm").replace(QStringLiteral("{name}"), name),
                          t("delete"), t("cancel"));
    question.danger = true;
    const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
    // An unanswered question, which gives no value, counts as a no.
    if (!yes || !*yes) co_return;
    InventoryServices services = in_.services();
    QPointer<InventoryScreen> self(this);
    // The screen is passed only as a liveness test, so the work on the books can tell that it was
    // closed without holding on to it.
    const InventoryOutcome outcome = co_await kavlo::guarded(
        this, trashProduct(services, json::textForm(product, "id"), name.trimmed(), in_.auditName, [self] { return !self.isNull(); }));
    if (outcome == InventoryOutcome::failed) showAppSnack(this, toneSnack(t("save_failed_retry"), kavlo::Token::danger));
    if (outcome == InventoryOutcome::done) showAppSnack(this, toneSnack(t("moved_to_trash"), kavlo::Token::warning));
    // Runs whatever the outcome, so the table again shows what the list really holds.
    refresh();
}

QCoro::Task<> InventoryScreen::scanBarcode() {
    if (!in_.scan || !co_await kavlo::guarded(this, unlocked())) co_return;
    const std::optional<QString> code = co_await kavlo::guarded(this, in_.scan(this));
    // A blank code is dropped here; an empty one would equal the barcode text of a product whose
    // barcode is empty.
    if (!code || code->trimmed().isEmpty() || !in_.products) co_return;
    const std::vector<Json>& products = in_.products();
    for (std::size_t i = 0; i < products.size(); ++i) {
        // Compared exactly as scanned, without trimming. If several products share the code, the
        // first in the list is taken.
        if (json::text(products[i], "barcode") != *code) continue;
        // Already in the list (the trash included): said, then the sheet on that product.
        const QString lang = in_.language;
        co_await kavlo::guarded(this, showKavloDialogValue(this, [lang]() -> QWidget* {
            auto* body = kavlo::label(KavloLocalizations::t(lang, "duplicate_item"), kavlo::kBody);
            body->setWordWrap(true);
            body->setObjectName(QStringLiteral("inventoryDuplicateItem"));
            auto* ok = new KavloButton(KavloLocalizations::t(lang, "ok"), [body] { closeKavloModal(body); });
            ok->setObjectName(QStringLiteral("inventoryDuplicateOk"));
            KavloDialog::Options o;
            o.body = body;
            o.actions = {ok};
            o.icon = kavlo::icon(kavlo::Icon::warning);
            return new KavloDialog(o);
        }));
        // The position was found before the dialog, and editProduct() tests it against the list
        // again.
        co_await kavlo::guarded(this, editProduct(i));
        co_return;
    }
    // No product has this code, so the sheet for a new one opens with the barcode filled in.
    co_await kavlo::guarded(this, addProduct(*code));
}

// Offers the actions for one product and runs the chosen one. The index is a position in the
// product list.
QCoro::Task<> InventoryScreen::rowActions(std::size_t index) {
    if (!in_.products || index >= in_.products().size()) co_return;
    const QString name = json::text(in_.products()[index], "name");
    using Look = stock::ActionChoice::Look;
    std::vector<stock::ActionChoice> choices;
    // Lots are offered only when the shop supplied a way to open them.
    if (in_.openLots) choices.push_back({QStringLiteral("lots"), t("item_batches"), QStringLiteral("productActionLots"), Look::soft});
    // Offered only while one catalogue is open, as that is the one the product would be taken out
    // of.
    if (openCatalog()) choices.push_back({QStringLiteral("uncat"), t("cat_remove_item"), QStringLiteral("productActionUncatalog"), Look::soft});
    choices.push_back({QStringLiteral("edit"), t("edit"), QStringLiteral("productActionEdit"), Look::plain});
    choices.push_back({QStringLiteral("delete"), t("delete"), QStringLiteral("productActionDelete"), Look::danger});
    // The answer is the id given to the choice, the first field of each entry above. These ids and
    // the comparisons below must agree; an answer that matches none does nothing.
    const QString what = co_await kavlo::guarded(this, stock::showActionChoices(this, name, std::move(choices)));
    if (what == QLatin1String("edit")) co_await kavlo::guarded(this, editProduct(index));
    if (what == QLatin1String("delete")) co_await kavlo::guarded(this, deleteProduct(index));
    // Lots are opened by the product's name, taken before the menu was shown, and without the
    // password question.
    if (what == QLatin1String("lots") && in_.openLots) in_.openLots(name);
    if (what == QLatin1String("uncat")) co_await kavlo::guarded(this, removeFromCatalog(index));
}

// ---- Catalogues ----------------------------------------------------------------------------------

void InventoryScreen::loadCatalogs() {
    // If the read throws, the assignment doesn't happen and the catalogues already in memory stay
    // in use.
    if (in_.services) {
        try {
            InventoryServices services = in_.services();
            catalogs_ = stock::CatalogBook::load(services.books);
        } catch (const std::exception& e) {
            qCWarning(kavloUi).noquote() << "the catalogues could not be read:" << e.what();
        }
    }
    // Has to come before the filter test below and before the model is told, as both go by this
    // set.
    filter_.liveCatalogIds = stock::CatalogBook::liveIdSet(catalogs_.rows.view());
    // A filter that no longer names a live catalogue falls back to all products.
    const bool special = filter_.catalog == QLatin1String(stock::CatalogBook::kAll) ||
                         filter_.catalog == QLatin1String(stock::CatalogBook::kGeneral);
    // With no live catalogue at all even the general filter goes back to all, since every product
    // would be general anyway.
    if ((!special && !filter_.liveCatalogIds.contains(filter_.catalog)) || filter_.liveCatalogIds.isEmpty())
        filter_.catalog = QString::fromLatin1(stock::CatalogBook::kAll);
    model_->setFilter(filter_, hidePrices_);
    rebuildCards();
    rebuildCatalogBar();
}

// Null when the filter names no live catalogue, as with all or general. The pointer leads into
// catalogs_, so it must not be kept across a change of its rows.
const Json* InventoryScreen::openCatalog() const { return stock::CatalogBook::liveById(catalogs_.rows.view(), filter_.catalog); }

bool InventoryScreen::catalogTaken(const QString& name, const QString& except) const {
    return stock::CatalogBook::nameTaken(catalogs_.rows.view(), name, except);
}

stock::CatalogFilterBar* InventoryScreen::catalogBar() const { return catalogPanel_->bar(); }

// Takes the value without testing it. Callers that have just made or removed a catalogue update
// liveCatalogIds first.
void InventoryScreen::setCatalogFilter(const QString& filter) {
    filter_.catalog = filter;
    model_->setFilter(filter_, hidePrices_);
    rebuildCards();
    rebuildCatalogBar();
}

void InventoryScreen::rebuildCatalogBar() {
    static const std::vector<Json> none;
    const std::vector<Json>& products = in_.products ? in_.products() : none;
    // Products in the trash are left out, so what the bar works out from its items covers live
    // products only.
    std::vector<Json> live;
    live.reserve(products.size());
    for (const Json& p : products)
        if (isLiveProduct(p)) live.push_back(p);
    stock::CatalogFilterBarInputs bar;
    bar.language = in_.language;
    bar.catalogs = stock::CatalogBook::live(catalogs_.rows.view());
    bar.items = live;
    bar.selected = filter_.catalog;
    bar.onChanged = [this](const QString& value) { setCatalogFilter(value); };
    bar.onNew = [this] { newCatalog(); };
    catalogPanel_->setCatalogs(std::move(bar), openCatalog(), filter_.liveCatalogIds, [this] { addIntoCatalog(); },
                               [this] { renameCatalog(); }, [this] { deleteCatalog(); });
}

// Writes the catalogues as they stand in memory, which the caller has already changed, and tells
// whether that worked.
bool InventoryScreen::saveCatalogs() {
    if (!in_.services) return false;
    try {
        InventoryServices services = in_.services();
        stock::CatalogBook::save(services.books, catalogs_, false, in_.clock);
        return true;
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "the catalogues were not saved:" << e.what();
        showAppSnack(this, toneSnack(t("save_failed_retry"), kavlo::Token::danger));
        // Reading the books again throws away the change that wasn't stored, so memory and books
        // agree. It also puts the filter right if it named the lost catalogue.
        loadCatalogs();
        return false;
    }
}

QCoro::Task<> InventoryScreen::newCatalog() {
    if (!co_await kavlo::guarded(this, unlocked())) co_return;
    QPointer<InventoryScreen> self(this);
    // The dialog may call this test at any time while it is open, so the test goes through a
    // guarded pointer. Its answer is then "not taken" once the screen is gone.
    const std::optional<QString> name = co_await kavlo::guarded(
        this, stock::showCatalogNameDialog(this, in_.language, [self](const QString& n) { return self && self->catalogTaken(n); }));
    // The name is tested again, because the catalogues may have been reloaded between the dialog's
    // last test and this point.
    if (!self || !name || name->trimmed().isEmpty() || catalogTaken(*name)) co_return;
    std::vector<Json> made;
    // create() is given a scratch list; what enters catalogs_ is the record it returns, pushed
    // below.
    const std::optional<Json> record = stock::CatalogBook::create(made, *name, in_.clock);
    if (!record) co_return;
    catalogs_.rows.push_back(*record);
    if (!saveCatalogs()) co_return;
    // The new id must be in the live set before it becomes the filter, or the table and bar would
    // be built for a catalogue they don't know.
    filter_.liveCatalogIds = stock::CatalogBook::liveIdSet(catalogs_.rows.view());
    setCatalogFilter(json::textForm(*record, "id"));
}

QCoro::Task<> InventoryScreen::renameCatalog() {
    const Json* open = openCatalog();
    if (!open || !co_await kavlo::guarded(this, unlocked())) co_return;
    // Id and name are copied, so nothing after the name dialog reads through open.
    const QString id = json::textForm(*open, "id");
    const QString current = json::textForm(*open, "name");
    QPointer<InventoryScreen> self(this);
    // The catalogue's own name is left out of the test, so only its case or spacing may change.
    const std::optional<QString> name = co_await kavlo::guarded(
        this, stock::showCatalogNameDialog(this, in_.language, [self, id](const QString& n) { return self && self->catalogTaken(n, id); },
                                           current));
    if (!self || !name || name->trimmed().isEmpty() || catalogTaken(*name, id)) co_return;
    // Found again by id, since the rows may have been reloaded while the dialog was open. If the
    // catalogue has gone, the loop ends and nothing is saved.
    for (std::size_t i = 0; i < catalogs_.rows.size(); ++i) {
        if (json::textForm(catalogs_.rows.view()[i], "id") != id) continue;
        stock::CatalogBook::rename(catalogs_.rows[i], *name, in_.clock);
        // On failure there is nothing to do here, as saveCatalogs() has already reloaded and
        // redrawn.
        if (saveCatalogs()) rebuildCatalogBar();
        co_return;
    }
}

QCoro::Task<> InventoryScreen::deleteCatalog() {
    const Json* open = openCatalog();
    if (!open || !co_await kavlo::guarded(this, unlocked())) co_return;
    const QString id = json::textForm(*open, "id");
    QPointer<InventoryScreen> self(this);
    const bool yes = co_await kavlo::guarded(this, stock::confirmCatalogDelete(this, in_.language, json::textForm(*open, "name")));
    if (!self || !yes) co_return;
    // Searched by id for the same reason as in renameCatalog(): a position from before the
    // question may no longer fit.
    for (std::size_t i = 0; i < catalogs_.rows.size(); ++i) {
        if (json::textForm(catalogs_.rows.view()[i], "id") != id) continue;
        // Products keep the id, which no longer counts: those in no other catalogue become general.
        stock::CatalogBook::remove(catalogs_.rows[i], in_.clock);
        if (!saveCatalogs()) co_return;
        filter_.liveCatalogIds = stock::CatalogBook::liveIdSet(catalogs_.rows.view());
        // The open catalogue no longer exists for the filter, so the screen returns to all
        // products; this call also redraws the table, cards and bar.
        setCatalogFilter(QString::fromLatin1(stock::CatalogBook::kAll));
        co_return;
    }
}

QCoro::Task<> InventoryScreen::addIntoCatalog() {
    const Json* open = openCatalog();
    if (!open || !co_await kavlo::guarded(this, unlocked())) co_return;
    const QString id = json::textForm(*open, "id");
    QPointer<InventoryScreen> self(this);
    const std::optional<QString> how = co_await kavlo::guarded(this, stock::showCatalogAddChoice(this, in_.language, json::textForm(*open, "name")));
    if (!self || !how) co_return;
    // The new product's sheet opens with this catalogue preset. Any other answer goes on to
    // picking from the existing products.
    if (*how == QLatin1String("new")) {
        co_await kavlo::guarded(this, addProduct({}, id));
        co_return;
    }
    // Only live products that aren't yet in this catalogue are offered, as copies that stay valid
    // while the picker is open.
    std::vector<Json> candidates;
    if (in_.products)
        for (const Json& p : in_.products())
            if (isLiveProduct(p) && !stock::CatalogBook::liveIdsOf(p, filter_.liveCatalogIds).contains(id)) candidates.push_back(p);
    const std::optional<std::vector<Json>> picked =
        co_await kavlo::guarded(this, stock::pickItemsForCatalog(this, in_.language, std::move(candidates)));
    if (!self || !picked || picked->empty()) co_return;
    // The picked copies are reduced to id and name, which is what the change needs to find the
    // products in the books.
    std::vector<ProductKey> keys;
    for (const Json& p : *picked) keys.push_back({json::textForm(p, "id"), json::textForm(p, "name")});
    co_await kavlo::guarded(this, changeMembership(std::move(keys), id, true));
}

QCoro::Task<> InventoryScreen::removeFromCatalog(std::size_t index) {
    const Json* open = openCatalog();
    // Tested before the password so that it isn't asked for a row that has gone, and again below
    // because the list may become shorter during the question.
    if (!open || !in_.products || index >= in_.products().size() || !co_await kavlo::guarded(this, unlocked())) co_return;
    if (index >= in_.products().size()) co_return;
    const Json& p = in_.products()[index];
    // The arguments are built before the call can wait, so the reference into the list isn't used
    // after that.
    co_await kavlo::guarded(this, changeMembership({{json::textForm(p, "id"), json::textForm(p, "name")}}, json::textForm(*open, "id"), false));
}

// Shared by adding and removing, told apart by add. The arguments are taken by value because the
// coroutine still needs them after its caller's locals may be gone.
QCoro::Task<> InventoryScreen::changeMembership(std::vector<ProductKey> products, QString catalogId, bool add) {
    if (!in_.services) co_return;
    InventoryServices services = in_.services();
    QPointer<InventoryScreen> self(this);
    const InventoryOutcome outcome = co_await kavlo::guarded(
        this, setCatalogMembership(services, std::move(products), catalogId, add, [self] { return !self.isNull(); }));
    if (!self) co_return;
    if (outcome == InventoryOutcome::failed) showAppSnack(this, toneSnack(t("save_failed_retry"), kavlo::Token::danger));
    // Redrawn after a failure too, so the table never shows a membership that wasn't stored.
    refresh();
}

QCoro::Task<> InventoryScreen::moreMenu() {
    if (!in_.openStock) co_return;
    using Page = InventoryScreenInputs::StockPage;
    QVector<CompactOption<int>> options;
    // Each option carries its StockPage as a number, which the last line turns back into the enum.
    options.push_back({int(Page::expiry), t("expiry_report"), {}, kavlo::icon(kavlo::Icon::calendarToday), {}, std::nullopt});
    options.push_back({int(Page::shelves), t("shelves_manage"), {}, kavlo::icon(kavlo::Icon::inventory), {}, std::nullopt});
    options.push_back({int(Page::ledger), t("stock_ledger"), {}, kavlo::icon(kavlo::Icon::history), {}, std::nullopt});
    // Found by the object name set in the constructor, so the two must match; otherwise the menu
    // is anchored to the whole screen.
    QWidget* anchor = findChild<QWidget*>(QStringLiteral("inventoryMore"));
    auto showing = showCompactOptions<int>(anchor ? anchor : this, std::move(options));
    const std::optional<int> picked = co_await kavlo::guarded(this, std::move(showing));
    // Closing the menu without a choice gives no value and opens nothing.
    if (picked && in_.openStock) in_.openStock(Page(*picked));
}

}  // namespace kavlo::inventory
