/*
 * Shows the purchase list with search, totals and the actions on each order. The model keeps
 * positions in the purchase list rather than copies, so refresh() has to run after the list
 * changes. A tap turns a row into such a position, rowActions asks what to do, and the choice
 * leads to the editor, receiving, removal or sharing. Receiving and removal share guard_, keyed by
 * order id, so one order is not handled twice at once. Failures go through say(), which hides box
 * balances from roles that may not see them.
 */
#include "inventory/ui/purchases_screen.h"

#include "books/doc_numbering.h"
#include "books/numbered_lists.h"
#include "inventory/core/inventory_view.h"
#include "inventory/core/purchase_share.h"
#include "inventory/ui/inventory_texts.h"
#include "inventory/ui/purchase_order_editor.h"
#include "l10n/kavlo_localizations.h"
#include "screens/desktop/desktop_blocks.h"
#include "search/record_search.h"
#include "stock/ui/product_dialogs.h"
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
#include "utils/time_text.h"
#include "widgets/record_search_bar.h"

#include <QPointer>
#include <QTimeZone>
#include <QVBoxLayout>

#include <memory>

namespace kavlo::inventory {

using namespace kavlo::layout;

// ---- Rows -----------------------------------------------------------------------------------------

PurchaseRowsModel::PurchaseRowsModel(const PurchasesScreenInputs& inputs, QObject* parent)
    : QAbstractTableModel(parent), in_(inputs) {}

// Keeps the query, so later refreshes after a change in the data apply the same filter.
void PurchaseRowsModel::setQuery(const QString& query) {
    query_ = query;
    refresh();
}

// Rebuilds the visible rows as positions in the purchase list. A blank query, spaces included,
// lets all orders through. The reset signals make views drop what they knew about the old rows.
void PurchaseRowsModel::refresh() {
    beginResetModel();
    rows_.clear();
    if (in_.purchases) {
        const std::vector<Json>& orders = in_.purchases();
        for (std::size_t i = 0; i < orders.size(); ++i)
            if (query_.trimmed().isEmpty() || RecordSearch::matches(orders[i], query_)) rows_.push_back(i);
    }
    endResetModel();
}

// A table has no child rows, so a valid parent has 0 rows, and 0 columns below.
int PurchaseRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int PurchaseRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count; }

// Reads the order from the list at the moment of display, so a cell shows current values while the
// choice of rows dates from the last refresh.
QVariant PurchaseRowsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() || !in_.purchases) return {};
    const std::vector<Json>& orders = in_.purchases();
    // Turns the visible row into a list position: when a search leaves orders 2 and 5, row 1 shows
    // order 5.
    const std::size_t at = rows_[std::size_t(index.row())];
    // The list may have become shorter since the last refresh; such a row shows blank instead of
    // reading past the end.
    if (at >= orders.size()) return {};
    const Json& o = orders[at];
    auto t = [this](const char* key) { return KavloLocalizations::t(in_.language, key); };
    switch (index.column()) {
    case number: return DocNumbering::of(&o);
    // The supplier and the number of lines share a cell. The number counts lines, not pieces: 2
    // lines of 10 pieces each give 2.
    case supplier:
        return json::text(o, "supplier") + QStringLiteral("  \u00B7  ") + QString::number(purchaseLines(o).size()) + QLatin1Char(' ') +
               t("total_items");
    case date: return purchaseDateText(json::text(o, "date"));
    case total:
        // An order's total is a buying cost, so it is masked for a role that may not see costs.
        return in_.canSeeCost ? QString::number(json::number(o, "total"), 'f', 2) + QLatin1Char(' ') + in_.currency : hiddenFigure();
    case payment: return t(json::boolean(o, "onCredit") ? "on_credit" : "on_cash");
    case status: {
        // Anything other than "received" reads as pending, a missing status included. rebuildCards
        // and rowActions draw the line in the same place.
        QString s = t(json::text(o, "status") == QLatin1String("received") ? "purchase_received" : "purchase_pending");
        if (json::boolean(o, "edited")) s += QStringLiteral(" \u2022 ") + t("purchase_edited_badge");
        return s;
    }
    default: return {};
    }
}

// ---- Screen ---------------------------------------------------------------------------------------

QString PurchasesScreen::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

// The model is made before the table that shows it, and refresh() comes last because it needs both
// the model and the cards' layout.
PurchasesScreen::PurchasesScreen(PurchasesScreenInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("purchasesScreen"));
    auto* add = new KavloButton(t("add"), [this] { openEditor(std::nullopt); });
    add->setObjectName(QStringLiteral("purchasesAdd"));
    add->setVariant(KavloButtonVariant::soft);
    add->setIcon(kavlo::Icon::add);

    RecordSearchBar::Options search;
    search.language = in_.language;
    search.series = books::seriesOf(books::keys::purchases);
    search.onChanged = [this](const QString& text) { setQuery(text); };
    auto* bar = new RecordSearchBar(search);
    bar->setObjectName(QStringLiteral("purchasesSearch"));

    model_ = new PurchaseRowsModel(in_, this);
    table_ = new KavloTable;
    table_->setObjectName(QStringLiteral("purchasesTable"));
    table_->setModel(model_);
    table_->setColumns({KavloColumn{t("doc_number_short"), PurchaseRowsModel::number, {}, 1, 0},
                        KavloColumn{t("select_supplier"), PurchaseRowsModel::supplier, {}, 3, 0},
                        KavloColumn{t("date"), PurchaseRowsModel::date, {}, 2, 760},
                        KavloColumn{t("total"), PurchaseRowsModel::total, {}, 2, 0},
                        KavloColumn{t("payment_status"), PurchaseRowsModel::payment, {}, 1, 640},
                        KavloColumn{t("status"), PurchaseRowsModel::status, {}, 2, 0}});
    table_->setInitialPageSize(0);
    table_->setEmpty(t("no_purchases"), kavlo::icon(kavlo::Icon::shoppingBag));
    // rowActions takes a position in the whole purchase list, not a visible row, so the tapped row
    // is translated through the model first.
    table_->setOnRowTap([this](int row, int) { rowActions(model_->orderAt(row)); });

    // The cards sit in a host of their own, so they can be replaced without touching the rest of
    // the screen.
    auto* cards = new QWidget;
    cardsHost_ = new QVBoxLayout(cards);
    cardsHost_->setContentsMargins(0, 0, 0, 0);
    Column{Row{kavlo::label(t("purchases"), kavlo::kDialogTitle), Stretch{}, add}.spacing(gap::sm), cards, bar, grow(table_)}
        .spacing(gap::md)
        .margins(gap::lg)
        .attach(this);
    refresh();
}

// Call this after a change in the purchases: table rows and cards both come from the list and
// would otherwise disagree.
void PurchasesScreen::refresh() {
    model_->refresh();
    rebuildCards();
}

// Filters the table alone. The cards go on counting the whole list, whatever the search.
void PurchasesScreen::setQuery(const QString& query) { model_->setQuery(query); }

void PurchasesScreen::rebuildCards() {
    // The old cards must go first, or each refresh would add another row of them below the last.
    while (QLayoutItem* item = cardsHost_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    double pending = 0, received = 0;
    std::size_t count = 0;
    if (in_.purchases)
        for (const Json& o : in_.purchases()) {
            // Each order's total goes to one of the two sums. Orders of 100 received, 40 pending
            // and 10 without a status give 100 received, 50 pending and a count of 3.
            ++count;
            (json::text(o, "status") == QLatin1String("received") ? received : pending) += json::number(o, "total");
        }
    // Masks both sums for a role that may not see costs; the count stays visible.
    const auto cost = [this](double sum) {
        return in_.canSeeCost ? QString::number(sum, 'f', 2) + QLatin1Char(' ') + in_.currency : hiddenFigure();
    };
    cardTexts_ = {cost(pending), cost(received), QString::number(count)};
    cardsHost_->addWidget(new DesktopKpiRow({DesktopKpi{t("total_pending_purchases"), cardTexts_[0], QStringLiteral("hourglass_empty"), {}, {}},
                                             DesktopKpi{t("total_received_purchases"), cardTexts_[1], QStringLiteral("check_circle"), {}, {}},
                                             DesktopKpi{t("purchases"), cardTexts_[2], QStringLiteral("receipt"), {}, {}}}));
}

// Reports failures and nothing else. An ignored result stays silent, and success is left to the
// caller, which knows what to announce.
void PurchasesScreen::say(const InventoryResult& result) {
    if (result.outcome == InventoryOutcome::ignored || result.ok()) return;
    // The result is const, so the message is copied before the available balance in it is masked.
    InventoryMessage message = result.message;
    if (!in_.canSeeBoxes)
        for (auto& [name, value] : message.args)
            if (name == QLatin1String("{available}")) value = hiddenFigure();
    showAppSnack(this, toneSnack(messageText(in_.language, message), kavlo::Token::danger, 6000));
}

// Opens the editor for a new order when there is no index, or for the order at that position.
// Suppliers, products and the order are copied into the inputs, so the editor works on the lists
// as they were on opening. The screen refreshes when the editor reports a stored order.
QCoro::Task<> PurchasesScreen::openEditor(std::optional<std::size_t> index) {
    OrderEditorInputs e;
    e.language = in_.language;
    e.currency = in_.currency;
    e.canSeeBoxes = in_.canSeeBoxes;
    e.canSeeCost = in_.canSeeCost;
    e.services = in_.services;
    e.boxes = in_.boxes;
    if (in_.suppliers) e.suppliers = in_.suppliers();
    if (in_.products) e.products = in_.products();
    if (index && in_.purchases && *index < in_.purchases().size()) e.order = in_.purchases()[*index];
    const bool saved = co_await kavlo::guarded(this, showPurchaseOrderEditor(this, std::move(e)));
    if (!saved) co_return;
    showAppSnack(this, toneSnack(t("purchase_saved"), kavlo::Token::success));
    refresh();
}

// Books a pending order into stock, then offers new sell prices where buying costs changed.
QCoro::Task<> PurchasesScreen::receive(std::size_t index) {
    if (!in_.purchases || index >= in_.purchases().size() || !in_.services) co_return;
    // The id is read before the first wait, because a position may mean another order once the
    // list changes.
    const QString id = json::textForm(in_.purchases()[index], "id");
    // Refuses when this order is already being received or removed. Other orders have other ids
    // and are not held up.
    if (!guard_.enter(id)) co_return;
    InventoryServices services = in_.services();
    BoxCheck boxes = in_.boxes ? in_.boxes() : BoxCheck{};
    boxes.currency = in_.currency;
    // Lets the running operation ask whether the screen still exists, without touching a destroyed
    // one.
    QPointer<PurchasesScreen> self(this);
    const InventoryResult result =
        co_await kavlo::guarded(this, receiveOrder(services, id, boxes, [self] { return !self.isNull(); }));
    // Released before the messages and the price dialog, so the order is not blocked while that
    // dialog waits for an answer.
    guard_.leave(id);
    say(result);
    // Refreshes after a failure too, so the table shows the list as it stands now.
    refresh();
    if (!result.ok()) co_return;
    showAppSnack(this, toneSnack(t("purchase_added_to_inventory"), kavlo::Token::success));
    if (!result.costChanges.empty()) co_await kavlo::guarded(this, promptCostChange(result.costChanges));
}

// Asks before removing an order, and holds the guard during the removal but not during the
// question.
QCoro::Task<> PurchasesScreen::remove(std::size_t index) {
    if (!in_.purchases || index >= in_.purchases().size() || !in_.services) co_return;
    const QString id = json::textForm(in_.purchases()[index], "id");
    // Just a look, to avoid asking about an order already being worked on. The id is not taken
    // yet, so an unanswered question blocks nothing.
    if (guard_.busy(id)) co_return;
    KavloConfirm question(t("delete_purchase"), t("delete_purchase_confirm"), t("delete"), t("cancel"));
    question.danger = true;
    const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
    // A dismissed question has no value, so both checks are needed. The guard is entered here and
    // can still refuse, since other work on the order may have begun while the question was open.
    if (!yes || !*yes || !guard_.enter(id)) co_return;
    InventoryServices services = in_.services();
    QPointer<PurchasesScreen> self(this);
    const InventoryResult result = co_await kavlo::guarded(this, removeOrder(services, id, [self] { return !self.isNull(); }));
    guard_.leave(id);
    say(result);
    refresh();
}

// Offers the actions that fit the order and runs the chosen one. The first string of each choice
// is the answer compared below, so both places must change together.
QCoro::Task<> PurchasesScreen::rowActions(std::size_t index) {
    if (!in_.purchases || index >= in_.purchases().size()) co_return;
    // A copy, because sharing uses the order after the menu has been waited for, when a reference
    // into the list might no longer be valid.
    const Json order = in_.purchases()[index];
    const bool received = json::text(order, "status") == QLatin1String("received");
    // An order without a document number is titled by its supplier.
    const QString title = DocNumbering::of(&order).isEmpty() ? json::text(order, "supplier") : DocNumbering::of(&order);
    using Look = stock::ActionChoice::Look;
    std::vector<stock::ActionChoice> choices;
    // A received order is already in stock, so receiving is not offered again.
    if (!received) choices.push_back({QStringLiteral("receive"), t("add_to_inventory"), QStringLiteral("orderActionReceive"), Look::plain});
    choices.push_back({QStringLiteral("edit"), t("edit"), QStringLiteral("orderActionEdit"), Look::plain});
    // The three ways to share appear when a share function was supplied. It gets the chosen string
    // and decides the form itself.
    if (in_.share) {
        choices.push_back({QStringLiteral("whatsapp"), t("share_via_whatsapp"), QString(), Look::soft});
        choices.push_back({QStringLiteral("pdf"), t("share_as_pdf"), QStringLiteral("orderActionPdf"), Look::soft});
        choices.push_back({QStringLiteral("share"), t("share"), QString(), Look::soft});
    }
    choices.push_back({QStringLiteral("delete"), t("delete"), QStringLiteral("orderActionDelete"), Look::danger});
    // An answer that matches none of the strings below, as when the menu gives an empty one, ends
    // here with nothing done.
    const QString what = co_await kavlo::guarded(this, stock::showActionChoices(this, title, std::move(choices)));
    if (what == QLatin1String("edit")) co_await kavlo::guarded(this, openEditor(index));
    if (what == QLatin1String("receive")) co_await kavlo::guarded(this, receive(index));
    if (what == QLatin1String("delete")) co_await kavlo::guarded(this, remove(index));
    if ((what == QLatin1String("whatsapp") || what == QLatin1String("pdf") || what == QLatin1String("share")) && in_.share)
        co_await kavlo::guarded(this, in_.share(this, order, what));
}

// Shows the old and new cost of each changed product with an editable sell price, then stores the
// prices typed. fields, typed and changes run in the same order, and the index is the only link
// between a price and its product.
QCoro::Task<> PurchasesScreen::promptCostChange(std::vector<CostChange> changes) {
    auto fields = std::make_shared<std::vector<QPointer<KavloField>>>();
    auto typed = std::make_shared<QStringList>();  // read before the dialog's fields go
    const QVariant answer = co_await kavlo::guarded(this, showKavloDialogValue(this, [this, changes, fields, typed]() -> QWidget* {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->addWidget(kavlo::label(t("cost_changed_hint"), kavlo::kSecondary, nullptr, {.wordWrap = true}));
        for (const CostChange& c : changes) {
            column->addWidget(kavlo::label(c.product, kavlo::kStrongLabel));
            // The old and the new buying cost: masked for a role that may not see costs.
            const QString costs = in_.canSeeCost ? QString::number(c.oldCost, 'f', 2) + QStringLiteral(" \u2192 ") +
                                                       QString::number(c.newCost, 'f', 2) + QLatin1Char(' ') + in_.currency
                                                 : hiddenFigure();
            auto* cost = kavlo::label(t("buy_price") + QStringLiteral(": ") + costs, kavlo::kBody);
            cost->setObjectName(QStringLiteral("costChangeCost"));
            column->addWidget(cost);
            // The sell price is no buying cost, so it is shown to roles that may not see costs as
            // well.
            column->addWidget(kavlo::label(t("sell_price") + QStringLiteral(": ") + QString::number(c.oldSell, 'f', 2) + QLatin1Char(' ') + in_.currency,
                                           kavlo::kBody));
            auto* f = new KavloField(kavloInputDecoration(t("new_sell_price") + QStringLiteral(" (") + in_.currency + QLatin1Char(')')));
            f->setObjectName(QStringLiteral("costChangeSell"));
            // Filled with the suggested price, so pressing update without typing takes the
            // suggestions as they stand, rounded to 2 decimals.
            f->setText(QString::number(c.suggestedSell(), 'f', 2));
            column->addWidget(f);
            fields->push_back(f);
        }
        auto* keep = new KavloButton(t("keep_current_price"), [body] { closeKavloModal(body, false); });
        keep->setVariant(KavloButtonVariant::outline);
        auto* update = new KavloButton(t("update_prices"), [body, fields, typed] {
            // A field that is gone adds an empty string instead of being skipped, or the prices
            // after it would move to the wrong products.
            for (const QPointer<KavloField>& f : *fields) *typed << (f ? f->text() : QString());
            closeKavloModal(body, true);
        });
        update->setObjectName(QStringLiteral("costChangeUpdate"));
        KavloDialog::Options o;
        o.title = t("cost_changed_title");
        o.body = body;
        o.actions = {keep, update};
        o.maxWidth = 380;
        return new KavloDialog(o);
    }));
    // Keeping the prices and closing the dialog without an answer both read as false, and nothing
    // is changed.
    if (!answer.toBool() || !in_.services) co_return;
    std::vector<PriceUpdate> updates;
    // Pairs by position: products A and B with the texts "12.00" and "7.50" give A 12.00 and B
    // 7.50. The texts are passed on as typed, without a check here.
    for (std::size_t i = 0; i < changes.size() && i < std::size_t(typed->size()); ++i)
        updates.push_back({changes[i], typed->at(qsizetype(i))});
    InventoryServices services = in_.services();
    // A failed update is reported by say(); a successful one shows no message of its own, just the
    // refreshed screen.
    say(co_await kavlo::guarded(this, updatePrices(services, std::move(updates))));
    refresh();
}

}  // namespace kavlo::inventory
