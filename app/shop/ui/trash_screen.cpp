// The owner's trash: the trashed sales and the deleted products in two tabs, each with its own
// search; a tap on a row offers restore and delete for good; the title's button empties the trash.
// Every action is one change of the books (shop/core/invoice_actions), said only once written.

#include "shop/ui/document_screens.h"

#include "books/numbered_lists.h"
#include "l10n/kavlo_localizations.h"
#include "shop/core/document_lists.h"
#include "shop/core/merchant_state.h"
#include "shop/ui/document_screen_parts.h"
#include "shop/ui/merchant_menu.h"
#include "shop/ui/merchant_screen.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_segmented.h"
#include "ui/kavlo_table.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "widgets/record_search_bar.h"

#include <QPointer>
#include <QStackedWidget>

namespace kavlo::shop {

namespace {

using L = KavloLocalizations;

// Column ids shared by both models. The products table does not show cAmount, but its model is
// still built with cCount columns, so the ids mean the same in either list.
enum Col { cNumber, cTitle, cAmount, cDeleted, cCount };

// The models hold positions in the shop's shared lists, not records. Cell texts are looked up in
// those lists on demand, so refresh() must run after each change of the lists, or a row would
// point at another record.
class TrashScreen : public QWidget {
public:
    explicit TrashScreen(MerchantScreen& root) : root_(&root), shop_(root.shop()), lang_(root.language()) {
        setObjectName(QStringLiteral("trashScreen"));
        currency_ = root.currency();
        // The callback gets the place in the full sales list, the row as shown and the column. The
        // shown row is needed only to number sales without a name.
        salesModel_ = new IndexRowsModel(cCount, [this](std::size_t i, int p, int c) { return saleText(i, p, c); }, this);
        productsModel_ = new IndexRowsModel(cCount, [this](std::size_t i, int, int c) { return productText(i, c); }, this);
        salesTable_ = table(salesModel_, true);
        productsTable_ = table(productsModel_, false);
        salesTable_->setObjectName(QStringLiteral("trashSales"));
        productsTable_->setObjectName(QStringLiteral("trashProducts"));
        salesTable_->setOnRowTap([this](int row, int) { act(true, row); });
        productsTable_->setOnRowTap([this](int row, int) { act(false, row); });

        RecordSearchBar::Options s;
        s.language = lang_;
        s.series = books::seriesOf(books::keys::sales);
        s.onChanged = [this](const QString& q) {
            salesQuery_ = q;
            refresh();
        };
        auto* salesSearch = new RecordSearchBar(s, this);
        // The same options serve the second bar: the language stays, while the series and the
        // callback are replaced so that typing here filters products only.
        s.series = books::seriesOf(books::keys::inventory);
        s.onChanged = [this](const QString& q) {
            productsQuery_ = q;
            refresh();
        };
        auto* productsSearch = new RecordSearchBar(s, this);

        using namespace kavlo::layout;
        auto* salesPage = new QWidget(this);
        Column{salesSearch, grow(salesTable_)}.attach(salesPage);
        auto* productsPage = new QWidget(this);
        Column{productsSearch, grow(productsTable_)}.attach(productsPage);
        pages_ = new QStackedWidget(this);
        pages_->addWidget(salesPage);
        pages_->addWidget(productsPage);
        tabs_ = new KavloSegmented(this);
        // The segment values set in refresh() are page indexes: 0 is the sales page because it is
        // added to the stack first, 1 the products page. Reordering the pages means changing those
        // values too.
        tabs_->setOnChanged([this](const QVariant& v) {
            tabs_->setSelected(v);
            pages_->setCurrentIndex(v.toInt());
        });

        emptyAll_ = new KavloButton(L::t(lang_, "trash_empty_all"), [this] { emptyAll(); }, this);
        emptyAll_->setObjectName(QStringLiteral("trashEmptyAll"));
        emptyAll_->setIcon(kavlo::Icon::deleteForever);
        emptyAll_->setTone(KavloTone::danger);
        emptyAll_->setVariant(KavloButtonVariant::soft);

        Column{Row{kavlo::label(L::t(lang_, "trash"), kavlo::kDialogTitle), Stretch{}, emptyAll_}, tabs_, grow(pages_)}
            .margins(gap::lg)
            .attach(this);
        // The first refresh() comes last because it writes to the models, tables, tabs and button
        // made above. Later ones follow the shop's signal, which is also how rows change after an
        // action: the action methods never touch them.
        connect(shop_, &MerchantShopState::changed, this, [this] { refresh(); });
        refresh();
    }

private:
    KavloTable* table(IndexRowsModel* model, bool sales) {
        auto* t = new KavloTable(this);
        t->setModel(model);
        QVector<KavloColumn> columns{
            {L::t(lang_, "doc_number_short"), cNumber, {}, 1, 0},
            {sales ? L::t(lang_, "trash_tab_invoices") : L::t(lang_, "trash_tab_items"), cTitle, {}, 3, 0},
            {sales ? L::t(lang_, "total") : QString(), cAmount, {}, sales ? 2 : 0, 0},
            {L::t(lang_, "audit_deleted_by"), cDeleted, {}, 4, 0},
        };
        // Removes the amount by its place in the list above, not by its id, so the index must
        // follow any reordering of the columns.
        if (!sales) columns.removeAt(2);
        t->setColumns(columns);
        t->setEmpty(L::t(lang_, "trash_empty"), kavlo::icon(kavlo::Icon::deleteSweep, kavlo::color(kavlo::Token::faint)));
        return t;
    }

    // Dereferences the shop unchecked; refresh() and the cell text methods test shop_ before they
    // call it.
    const std::vector<Json>& sales() const { return shop_->sales().rows.view(); }
    const std::vector<Json>& products() const { return shop_->products().rows.view(); }

    void refresh() {
        if (!shop_) return;
        const TrashLists lists = trashLists(sales(), products(), salesQuery_, productsQuery_);
        salesModel_->setRows(lists.sales);
        productsModel_->setRows(lists.products);
        // The chosen tab is read before the segments are replaced and set again afterwards, so a
        // change of the books does not throw the user back to the first tab. On the first run
        // nothing is selected yet and 0 is taken.
        const QVariant current = tabs_->selected().isValid() ? tabs_->selected() : QVariant(0);
        // The number is the count of rows listed under the current search: with 12 trashed sales
        // and a search that leaves 3, the tab reads (3).
        tabs_->setSegments({{kavlo::icon(kavlo::Icon::receipt), L::t(lang_, "trash_tab_invoices") + QStringLiteral(" (%1)").arg(lists.sales.size()), 0},
                            {kavlo::icon(kavlo::Icon::inventory), L::t(lang_, "trash_tab_items") + QStringLiteral(" (%1)").arg(lists.products.size()), 1}});
        tabs_->setSelected(current);
        emptyAll_->setVisible(!lists.empty);
        // An empty table has two meanings: with a blank query there is nothing in that trash,
        // otherwise nothing matched. A query of spaces counts as blank.
        for (auto [table, query] : {std::pair{salesTable_, salesQuery_}, std::pair{productsTable_, productsQuery_}}) {
            if (query.trimmed().isEmpty())
                table->setEmpty(L::t(lang_, "trash_empty"), kavlo::icon(kavlo::Icon::deleteSweep, kavlo::color(kavlo::Token::faint)));
            else
                table->setEmpty(L::t(lang_, "no_results"), kavlo::icon(kavlo::Icon::searchOff, kavlo::color(kavlo::Token::faint)));
        }
    }

    QString saleText(std::size_t i, int position, int column) const {
        // A cell may be asked for after the list has shrunk but before refresh() has replaced the
        // rows; a stale index then gives an empty text instead of a read past the end.
        if (!shop_ || i >= sales().size()) return {};
        const Json& sale = sales()[i];
        switch (column) {
        case cNumber: return json::text(sale, "docNo");
        case cTitle: {
            const QString name = json::text(sale, "invoiceName");
            if (!name.trimmed().isEmpty()) return name;
            // An unnamed sale is numbered by its place on screen: the first row gives #1. The
            // number shifts with the search and is not the document number.
            return L::t(lang_, "trash_tab_invoices") + QStringLiteral(" #%1").arg(position + 1);
        }
        // Shown without decimals and rounded, so 1249.6 becomes 1250 followed by the currency code
        // read when the screen was built.
        case cAmount: return QString::number(json::number(sale, "total"), 'f', 0) + QLatin1Char(' ') + currency_;
        case cDeleted: return deletedLine(sale, lang_);
        }
        return {};
    }

    QString productText(std::size_t i, int column) const {
        if (!shop_ || i >= products().size()) return {};
        const Json& product = products()[i];
        switch (column) {
        case cNumber: return json::text(product, "docNo");
        case cTitle: {
            const QString name = json::text(product, "name");
            return name.isEmpty() ? QStringLiteral("—") : name;
        }
        case cDeleted: return deletedLine(product, lang_);
        }
        return {};
    }

    // Runs from a row tap to the final message: menu, confirmation for a deletion, then one change
    // of the books. The row is turned into a list index first, and both are checked against the
    // current sizes.
    QCoro::Task<> act(bool sale, int row) {
        IndexRowsModel* model = sale ? salesModel_ : productsModel_;
        if (row < 0 || std::size_t(row) >= model->rows().size()) co_return;
        const std::size_t index = model->rows()[std::size_t(row)];
        if (index >= (sale ? sales().size() : products().size())) co_return;
        // A copy, because the shared list may be replaced while the menu is open and a reference
        // into it would then dangle.
        const Json record = sale ? sales()[index] : products()[index];
        std::vector<MerchantMenuOption> options{
            {QStringLiteral("refresh"), L::t(lang_, "trash_restore"), QStringLiteral("restore")},
            {QStringLiteral("delete_forever"), L::t(lang_, "trash_delete_forever"), QStringLiteral("delete")},
        };
        // Taken from the model so that the menu's title matches the row, including the numbered
        // fallback of an unnamed sale.
        const QString title = model->data(model->index(row, cTitle), Qt::DisplayRole).toString();
        const std::optional<QString> chosen =
            co_await kavlo::guarded(this, showMerchantMenu(sale ? salesTable_ : productsTable_, options, title));
        if (!chosen) co_return;
        // The index dates from before the menu opened, so the key of the copied record travels
        // with it. Restoring a product is the one action that goes by the id text instead.
        const RecordRef ref{index, recordRefKey(record)};
        InvoiceActionResult r = kavlo::success;
        if (*chosen == QLatin1String("restore")) {
            r = sale ? co_await kavlo::guarded(this, restoreSale(invoiceBooksOf(*root_), ref))
                     : co_await kavlo::guarded(this, restoreProduct(invoiceBooksOf(*root_), json::textForm(record, "id")));
            if (r.ok()) snackOf(this, L::t(lang_, "trash_restored"), SnackTone::success);
        } else {
            // The menu offers two keys, so whatever is not a restore is a deletion. Only this one
            // asks again, and a refusal leaves without any message.
            if (!co_await kavlo::guarded(this, confirm(L::t(lang_, "trash_delete_one_confirm")))) co_return;
            r = sale ? co_await kavlo::guarded(this, deleteSaleForever(invoiceBooksOf(*root_), ref))
                     : co_await kavlo::guarded(this, deleteProductForever(invoiceBooksOf(*root_), ref));
            if (r.ok()) snackOf(this, L::t(lang_, "trash_deleted_forever"), SnackTone::failure);
        }
        if (!r.ok()) snackOf(this, refusalText(lang_, r.error()), SnackTone::failure, 6000);
    }

    // The message is taken by value so that it lives in the coroutine's frame while the dialog
    // waits.
    QCoro::Task<bool> confirm(QString message) {
        KavloConfirm q(L::t(lang_, "trash_delete_forever"), message, L::t(lang_, "trash_delete_forever"), L::t(lang_, "cancel"));
        q.danger = true;
        q.dismissible = true;
        q.objectName = QStringLiteral("trashConfirm");
        const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, q));
        // Closing the dialog without an answer yields no value and counts as no.
        co_return yes.value_or(false);
    }

    // Neither the searches nor the open tab are passed on, so a filter on screen does not narrow
    // what is emptied.
    QCoro::Task<> emptyAll() {
        if (!co_await kavlo::guarded(this, confirm(L::t(lang_, "trash_empty_confirm")))) co_return;
        const InvoiceActionResult r = co_await kavlo::guarded(this, emptyTrash(invoiceBooksOf(*root_)));
        if (r.ok()) snackOf(this, L::t(lang_, "trash_deleted_forever"), SnackTone::failure);
        else snackOf(this, refusalText(lang_, r.error()), SnackTone::failure);
    }

    QPointer<MerchantScreen> root_;
    QPointer<MerchantShopState> shop_;
    QString lang_;
    QString currency_;
    // Both queries are kept so that a refresh caused by the shop's signal applies the current
    // searches again.
    QString salesQuery_;
    QString productsQuery_;
    IndexRowsModel* salesModel_ = nullptr;
    IndexRowsModel* productsModel_ = nullptr;
    KavloTable* salesTable_ = nullptr;
    KavloTable* productsTable_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    KavloSegmented* tabs_ = nullptr;
    KavloButton* emptyAll_ = nullptr;
};

}  // namespace

QWidget* trashScreen(MerchantScreen& root) {
    // The constructor connects to the shop's state and reads its lists at once, so it must not run
    // without one.
    if (!root.shop()) return nullptr;
    return new TrashScreen(root);
}

}  // namespace kavlo::shop
