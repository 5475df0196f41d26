#include "inventory/ui/inventory_screen.h"

#include "books/doc_numbering.h"
#include "inventory/core/product_save.h"
#include "inventory/ui/inventory_texts.h"
#include "inventory/ui/product_sheet.h"
#include "l10n/kavlo_localizations.h"
#include "platform/preferences.h"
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
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace kavlo::inventory {

using namespace kavlo::layout;

namespace {
const QString kHidePricesKey = QStringLiteral("inv_hide_prices");
const QString kDash = QStringLiteral("\u2014");
}  // namespace

// ---- Rows -----------------------------------------------------------------------------------------

ProductRowsModel::ProductRowsModel(const InventoryScreenInputs& inputs, QObject* parent)
    : QAbstractTableModel(parent), in_(inputs) {}

void ProductRowsModel::setFilter(const InventoryFilter& filter, bool hidePrices) {
    filter_ = filter;
    hidePrices_ = hidePrices;
    refresh();
}

void ProductRowsModel::refresh() {
    beginResetModel();
    rows_ = in_.products ? filteredProducts(in_.products(), filter_) : std::vector<std::size_t>{};
    endResetModel();
}

int ProductRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int ProductRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count; }

QVariant ProductRowsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() || !in_.products) return {};
    const std::vector<Json>& products = in_.products();
    const std::size_t at = rows_[std::size_t(index.row())];
    if (at >= products.size()) return {};
    const Json& p = products[at];
    switch (index.column()) {
    case number: return DocNumbering::of(&p);
    case name: return json::text(p, "name");
    case remaining: return stockLabel(p, KavloLocalizations::t(in_.language, "piece"));
    case buy: {
        if (hidePrices_) return kDash;
        if (!in_.canSeeCost) return hiddenFigure();
        const std::optional<double> v = json::numberOpt(p, "buyPrice");
        return v ? plainNumber(*v) + QLatin1Char(' ') + in_.currency : kDash;
    }
    case sell: {
        QStringList lines;
        const std::vector<double> prices = salePrices(p, hidePrices_);
        for (std::size_t k = 0; k < prices.size(); ++k)
            lines << QStringLiteral("%1: %2 %3").arg(k + 1).arg(plainNumber(prices[k]), in_.currency);
        return lines.join(QStringLiteral("  \u00B7  "));
    }
    default: return {};
    }
}

// ---- Screen ---------------------------------------------------------------------------------------

QString InventoryScreen::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

InventoryScreen::InventoryScreen(InventoryScreenInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("inventoryScreen"));
    // Absent means hidden; a stored choice replaces that.
    if (in_.preferences) hidePrices_ = in_.preferences->getBool(kHidePricesKey).value_or(true);
    filter_.lowOnly = in_.lowStockOnly;

    auto* hide = new QCheckBox(t("hide_prices"));
    hide->setObjectName(QStringLiteral("inventoryHidePrices"));
    hide->setChecked(hidePrices_);
    connect(hide, &QCheckBox::toggled, this, [this](bool on) { setHidePrices(on); });
    auto* scan = new KavloButton(t("scan_barcode"), [this] { scanBarcode(); });
    scan->setObjectName(QStringLiteral("inventoryScan"));
    scan->setVariant(KavloButtonVariant::soft);
    scan->setIcon(kavlo::Icon::qrCode);
    scan->setVisible(bool(in_.scan));
    auto* add = new KavloButton(t("add_item"), [this] { addProduct(); });
    add->setObjectName(QStringLiteral("inventoryAdd"));
    add->setVariant(KavloButtonVariant::soft);
    add->setIcon(kavlo::Icon::add);

    RecordSearchBar::Options search;
    search.language = in_.language;
    search.hint = t("search_inventory");
    search.series = &DocSeriesRegistry::series(QStringLiteral("product"));
    search.onChanged = [this](const QString& text) { setQuery(text); };
    auto* bar = new RecordSearchBar(search);
    bar->setObjectName(QStringLiteral("inventorySearch"));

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
                        KavloColumn{t("sell_price"), ProductRowsModel::sell, {}, 3, 0}});
    table_->setInitialPageSize(0);
    table_->setEmpty(t("no_items"), kavlo::icon(kavlo::Icon::inventory));
    table_->setOnRowTap([this](int row, int) { rowActions(model_->productAt(row)); });

    cards_ = new QWidget;
    cardsHost_ = new QVBoxLayout(cards_);
    cardsHost_->setContentsMargins(0, 0, 0, 0);

    Column{Row{kavlo::label(t("inventory"), kavlo::kDialogTitle), Stretch{}, hide, scan, add}.spacing(gap::sm),
           cards_,
           bar,
           aligned(lowChip_, kavlo::kStartAligned),
           grow(table_)}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(this);
    model_->setFilter(filter_, hidePrices_);
    rebuildCards();
}

void InventoryScreen::refresh() {
    model_->refresh();
    rebuildCards();
}

void InventoryScreen::setQuery(const QString& query) {
    filter_.query = query;
    model_->setFilter(filter_, hidePrices_);
}

void InventoryScreen::setHidePrices(bool hide) {
    hidePrices_ = hide;
    if (in_.preferences) in_.preferences->setBool(kHidePricesKey, hide);
    model_->setFilter(filter_, hidePrices_);
    rebuildCards();
}

QStringList InventoryScreen::cardTexts() const { return cardTexts_; }

void InventoryScreen::rebuildCards() {
    while (QLayoutItem* item = cardsHost_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    static const std::vector<Json> none;
    const std::vector<Json>& products = in_.products ? in_.products() : none;
    QList<DesktopKpi> kpis;
    cardTexts_.clear();
    const StockValues values = in_.lots ? stockValues(products, *in_.lots) : StockValues{};
    kpis << DesktopKpi{t("total_items"), QString::number(values.live), QStringLiteral("inventory_2"), {}, {}};
    cardTexts_ << QString::number(values.live);
    if (!hidePrices_) {
        const QString cost = in_.canSeeCost ? QString::number(std::round(values.atCost), 'f', 0) + QLatin1Char(' ') + in_.currency
                                            : hiddenFigure();
        const QString retail = QString::number(std::round(values.atRetail), 'f', 0) + QLatin1Char(' ') + in_.currency;
        kpis << DesktopKpi{t("stock_value_buy"), cost, QStringLiteral("account_balance"), {}, {}}
             << DesktopKpi{t("stock_value"), retail, QStringLiteral("bar_chart"), {}, {}};
        cardTexts_ << cost << retail;
    }
    cardsHost_->addWidget(new DesktopKpiRow(kpis));
}

QCoro::Task<bool> InventoryScreen::unlocked() {
    if (!in_.unlock) co_return true;
    co_return co_await kavlo::guarded(this, in_.unlock(this));
}

QCoro::Task<> InventoryScreen::addProduct(QString barcode) {
    if (!co_await unlocked()) co_return;
    ProductSheetInputs sheet;
    sheet.language = in_.language;
    sheet.services = in_.services;
    sheet.barcode = barcode;
    sheet.canSeeCost = in_.canSeeCost;
    sheet.documentsDir = in_.documentsDir;
    sheet.pickPicture = in_.pickPicture;
    if (co_await kavlo::guarded(this, showProductSheet(this, std::move(sheet)))) refresh();
}

QCoro::Task<> InventoryScreen::editProduct(std::size_t index) {
    if (!co_await unlocked() || !in_.products || index >= in_.products().size()) co_return;
    ProductSheetInputs sheet;
    sheet.language = in_.language;
    sheet.services = in_.services;
    sheet.product = in_.products()[index];
    sheet.canSeeCost = in_.canSeeCost;
    sheet.documentsDir = in_.documentsDir;
    sheet.pickPicture = in_.pickPicture;
    if (co_await kavlo::guarded(this, showProductSheet(this, std::move(sheet)))) refresh();
}

QCoro::Task<> InventoryScreen::deleteProduct(std::size_t index) {
    if (!co_await unlocked() || !in_.products || index >= in_.products().size() || !in_.services) co_return;
    const Json product = in_.products()[index];
    const QString name = json::text(product, "name");
    KavloConfirm question(t("confirm_delete"), t("delete_item_confirm").replace(QStringLiteral("{name}"), name),
                          t("delete"), t("cancel"));
    question.danger = true;
    const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
    if (!yes || !*yes) co_return;
    InventoryServices services = in_.services();
    QPointer<InventoryScreen> self(this);
    const InventoryOutcome outcome = co_await kavlo::guarded(
        this, trashProduct(services, json::textForm(product, "id"), name.trimmed(), in_.auditName, [self] { return !self.isNull(); }));
    if (outcome == InventoryOutcome::failed) showAppSnack(this, toneSnack(t("save_failed_retry"), kavlo::Token::danger));
    if (outcome == InventoryOutcome::done) showAppSnack(this, toneSnack(t("moved_to_trash"), kavlo::Token::warning));
    refresh();
}

QCoro::Task<> InventoryScreen::scanBarcode() {
    if (!in_.scan || !co_await unlocked()) co_return;
    const std::optional<QString> code = co_await kavlo::guarded(this, in_.scan(this));
    if (!code || code->trimmed().isEmpty() || !in_.products) co_return;
    const std::vector<Json>& products = in_.products();
    for (std::size_t i = 0; i < products.size(); ++i) {
        if (json::text(products[i], "barcode") != *code) continue;
        showAppSnack(this, toneSnack(t("duplicate_item"), kavlo::Token::danger));
        co_await editProduct(i);
        co_return;
    }
    co_await addProduct(*code);
}

QCoro::Task<> InventoryScreen::rowActions(std::size_t index) {
    if (!in_.products || index >= in_.products().size()) co_return;
    const QString name = json::text(in_.products()[index], "name");
    const bool lots = bool(in_.openLots);
    const QVariant picked = co_await kavlo::guarded(this, showKavloDialogValue(this, [this, name, lots]() -> QWidget* {
        auto* body = new QWidget;
        auto pick = [body](const char* what) { return [body, what] { closeKavloModal(body, QString::fromLatin1(what)); }; };
        auto* edit = new KavloButton(t("edit"), pick("edit"));
        edit->setObjectName(QStringLiteral("productActionEdit"));
        auto* remove = new KavloButton(t("delete"), pick("delete"));
        remove->setObjectName(QStringLiteral("productActionDelete"));
        remove->setTone(KavloTone::danger);
        KavloButton* batches = nullptr;
        if (lots) {
            batches = new KavloButton(t("item_batches"), pick("lots"));
            batches->setObjectName(QStringLiteral("productActionLots"));
            batches->setVariant(KavloButtonVariant::soft);
        }
        Column{batches, edit, remove}.spacing(gap::sm).attach(body);
        KavloDialog::Options o;
        o.title = name;
        o.body = body;
        o.showClose = true;
        o.maxWidth = 320;
        return new KavloDialog(o);
    }));
    const QString what = picked.toString();
    if (what == QLatin1String("edit")) co_await editProduct(index);
    if (what == QLatin1String("delete")) co_await deleteProduct(index);
    if (what == QLatin1String("lots") && in_.openLots) in_.openLots(name);
}

}  // namespace kavlo::inventory
