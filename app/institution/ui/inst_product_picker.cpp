/*
 * Lets the user search products, tick several and set a quantity for each, then hands back the
 * chosen ones. Products are known throughout by their position in in_.products: shown_ holds the
 * positions that pass the query and the catalogue filter, selection_ the chosen positions with
 * their quantities. A change of query or filter goes through refilter(), a change of choice
 * through check() or step(), and both end in redraw(), which builds the rows anew. Filtering
 * leaves selection_ alone, so a chosen product stays chosen while hidden. showInstProductPicker()
 * puts the picker in a dialog and returns the choice.
 */
#include "institution/ui/inst_product_picker.h"

#include "institution/core/inst_document_form.h"
#include "institution/core/inst_format.h"
#include "l10n/kavlo_localizations.h"
#include "stock/core/catalog_book.h"
#include "stock/ui/catalog_controls.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_scroll.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/bidi.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kavlo::institution {

using L = KavloLocalizations;
using namespace kavlo::layout;

InstProductPicker::InstProductPicker(InstProductPickerInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("instProductPicker"));
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("instPickerSearch"));
    search_->setPlaceholderText(L::t(in_.language, "search"));
    search_->addAction(kavlo::icon(kavlo::Icon::search), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });

    // Stays null when there are no catalogues, as there is nothing to filter by.
    QWidget* filterBar = nullptr;
    if (!in_.catalogs.empty()) {
        stock::CatalogFilterBarInputs bar;
        bar.language = in_.language;
        bar.catalogs = in_.catalogs;
        // The span points into in_.productMaps and copies nothing, so that list must not be
        // resized while the bar may read it.
        bar.items = std::span<const Json>(in_.productMaps.data(), in_.productMaps.size());
        bar.selected = filter_;
        bar.onChanged = [this](const QString& value) { setFilter(value); };
        filterBar = new stock::CatalogFilterBar(std::move(bar));
        filterBar->setObjectName(QStringLiteral("instPickerCatalogs"));
    }

    list_ = new QWidget;
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(gap::xs);
    QScrollArea* scroll = kavlo::scrollArea();
    scroll->setWidget(list_);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(280);

    Column{search_, filterBar, grow(scroll)}.spacing(gap::sm).attach(this);
    // Comes last because it fills rows_, which must exist by then.
    refilter();
}

// Made apart from the constructor so that the dialog can place the button among its actions. The
// redraw gives it its count and enabled state at once.
KavloButton* InstProductPicker::makeAddButton(std::function<void()> onAdd) {
    add_ = new KavloButton(L::t(in_.language, "add"), std::move(onAdd));
    add_->setObjectName(QStringLiteral("instPickerAdd"));
    add_->setVariant(KavloButtonVariant::soft);
    add_->setIcon(kavlo::Icon::add);
    redraw();
    return add_;
}

void InstProductPicker::setQuery(const QString& query) {
    query_ = query;
    // Setting the text fires textChanged, which calls this method again. The inner call finds the
    // texts equal and goes no deeper, so the comparison is what ends the loop.
    if (search_->text() != query) search_->setText(query);
    refilter();
}

void InstProductPicker::setFilter(const QString& filter) {
    filter_ = filter;
    refilter();
}

void InstProductPicker::refilter() {
    const QSet<QString> liveIds = stock::CatalogBook::liveIdSet(in_.catalogs);
    const QString q = query_.trimmed().toLower();
    shown_.clear();
    for (std::size_t i = 0; i < in_.products.size(); ++i) {
        const InstProduct& p = in_.products[i];
        // The maps match the products by position. A product beyond the end of the prepared maps
        // has its map built here instead.
        const Json map = i < in_.productMaps.size() ? in_.productMaps[i] : p.toMap();
        if (!stock::CatalogBook::matches(map, filter_, liveIds)) continue;
        // The query may match the name or the code, in any letter case and without its outer
        // spaces: " ab " finds a product coded "XAB1".
        if (!q.isEmpty() && !p.name.toLower().contains(q) && !p.code.toLower().contains(q)) continue;
        shown_.push_back(i);
    }
    redraw();
}

double InstProductPicker::chosen(std::size_t product) const {
    for (const auto& [at, qty] : selection_)
        if (at == product) return qty;
    return 0;
}

// Reaching the limit is allowed: with 5 available, 5 is fine and 6 is over. Without an
// in_.available function nothing counts as over. The result only colours the row and adds a
// warning; it does not stop the choice.
bool InstProductPicker::overStock(std::size_t product) const {
    if (product >= in_.products.size() || !in_.available) return false;
    return chosen(product) > in_.available(in_.products[product]);
}

void InstProductPicker::check(std::size_t product, bool on) {
    if (product >= in_.products.size()) return;
    // Removing first keeps one entry per product, on which chosen() relies. Ticking a product
    // again therefore starts at 1 and puts it at the end of the order.
    std::erase_if(selection_, [product](const auto& e) { return e.first == product; });
    if (on) selection_.emplace_back(product, 1.0);
    redraw();
}

// A product not yet chosen is added by a step up and ignored on a step down. A step that would
// reach 0 removes the entry, so 1 with a delta of -1 unticks the row.
void InstProductPicker::step(std::size_t product, int delta) {
    const auto at = std::find_if(selection_.begin(), selection_.end(), [product](const auto& e) { return e.first == product; });
    if (at == selection_.end()) {
        if (delta > 0 && product < in_.products.size()) selection_.emplace_back(product, double(delta));
    } else if (at->second + delta > 0) {
        at->second += delta;
    } else {
        selection_.erase(at);
    }
    redraw();
}

// Lists the products in the order they were chosen, including those the filter hides now.
PickedProducts InstProductPicker::picked() const {
    PickedProducts out;
    for (const auto& [at, qty] : selection_)
        if (qty > 0) out.emplace_back(in_.products[at], qty);
    return out;
}

QWidget* InstProductPicker::row(std::size_t product) {
    const InstProduct& p = in_.products[product];
    const double qty = chosen(product);
    const bool over = overStock(product);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("instPickerRow_%1").arg(p.id));
    if (qty > 0) {
        // A plain child widget does not paint its palette's window colour unless it is told to
        // fill its background.
        row->setAutoFillBackground(true);
        QPalette pal = row->palette();
        pal.setColor(QPalette::Window, kavlo::color(kavlo::Token::accentTint));
        row->setPalette(pal);
    }
    auto* box = new QCheckBox;
    box->setObjectName(QStringLiteral("instPickerCheck"));
    // Set before the connection below: otherwise building a chosen row would call check(), which
    // resets the quantity to 1 and redraws in the middle of a redraw.
    box->setChecked(qty > 0);
    connect(box, &QCheckBox::toggled, this, [this, product](bool on) { check(product, on); });

    auto* details = new QWidget;
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(kavlo::label(p.name, kavlo::kStrongLabel));
    auto* stock = kavlo::label(ltrIsolate(instMoney(in_.currency, p.sellPrice)) + QStringLiteral("  ·  ") +
                                   L::t(in_.language, "available") + QStringLiteral(": ") + qtyText(p.qty),
                               kavlo::kSecondary);
    stock->setObjectName(QStringLiteral("instPickerStock"));
    if (over) kavlo::setLabelColor(stock, kavlo::color(kavlo::Token::danger));
    column->addWidget(stock);
    const QString shelf = in_.shelfOf ? in_.shelfOf(p) : QString();
    if (!shelf.isEmpty()) column->addWidget(kavlo::label(L::t(in_.language, "shelf_field") + QStringLiteral(": ") + shelf, kavlo::kSecondary));
    if (over) {
        auto* warning = kavlo::label(L::t(in_.language, "exceeds_stock"), kavlo::kSecondary);
        warning->setObjectName(QStringLiteral("instPickerWarning"));
        kavlo::setLabelColor(warning, kavlo::color(kavlo::Token::danger));
        column->addWidget(warning);
    }
    QWidget* stepper = nullptr;
    if (qty > 0) {
        auto* minus = new KavloIconButton(kavlo::Icon::remove);
        minus->setObjectName(QStringLiteral("instPickerMinus"));
        minus->setOnPressed([this, product] { step(product, -1); });
        auto* plus = new KavloIconButton(kavlo::Icon::add);
        plus->setObjectName(QStringLiteral("instPickerPlus"));
        plus->setOnPressed([this, product] { step(product, +1); });
        auto* count = kavlo::label(qtyText(qty), kavlo::kStrongLabel);
        count->setObjectName(QStringLiteral("instPickerQty"));
        stepper = new QWidget;
        Row{minus, count, plus}.spacing(gap::xs).attach(stepper);
    }
    Row{box, grow(details), stepper}.spacing(gap::sm).margins(gap::xs).attach(row);
    return row;
}

// Rebuilds the list from shown_ and selection_, so any change to either must be followed by a call
// to it.
void InstProductPicker::redraw() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // The click being handled often comes from a button or box inside one of these rows, so
        // the row may only be destroyed once control is back in the event loop.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (std::size_t i : shown_) rows_->addWidget(row(i));
    // The stretch keeps a short list at the top. It is a layout item without a widget, and the
    // loop above removes it on the next redraw.
    rows_->addStretch(1);
    if (add_) {
        // Counts products, not pieces: two products with 3 of each show 2.
        const int n = int(picked().size());
        add_->setLabel(n > 0 ? L::t(in_.language, "add") + QStringLiteral(" (") + QString::number(n) + u')' : L::t(in_.language, "add"));
        add_->setEnabled(n > 0);
    }
}

QCoro::Task<std::optional<PickedProducts>> showInstProductPicker(QWidget* from, InstProductPickerInputs inputs) {
    auto result = std::make_shared<std::optional<PickedProducts>>();
    // Copied before the inputs are moved away on the next line.
    const QString lang = inputs.language;
    auto shared = std::make_shared<InstProductPickerInputs>(std::move(inputs));
    const QVariant added = co_await kavlo::guarded(from, showKavloDialogValue(from, [shared, result, lang]() -> QWidget* {
        auto* picker = new InstProductPicker(*shared);
        auto* cancel = new KavloButton(L::t(lang, "cancel"), [picker] { closeKavloModal(picker, QVariant()); });
        cancel->setVariant(KavloButtonVariant::outline);
        KavloButton* add = picker->makeAddButton([picker, result] {
            *result = picker->picked();
            closeKavloModal(picker, true);
        });
        KavloDialog::Options o;
        o.title = L::t(lang, "add_products");
        o.body = picker;
        o.actions = {cancel, add};
        o.maxWidth = 560;
        o.showClose = true;
        return new KavloDialog(o);
    }));
    // Only the add button closes with true. Cancel gives an empty QVariant, which reads as false
    // and returns no choice.
    if (!added.toBool()) co_return std::nullopt;
    co_return *result;
}

}  // namespace kavlo::institution
