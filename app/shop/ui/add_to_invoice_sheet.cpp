/*
 * Shows the sheet that puts a product on an invoice, with chips for unit and price, a price field
 * and a quantity field. The AddSheet held by the view keeps the choices and decides whether a line
 * can be added; the widgets pass taps and typing to it, and redraw shows its state again. A
 * successful add emits added, on which showAddToInvoiceSheet closes the modal with true. The lines
 * belong to the caller and are changed in place, so they must outlive the sheet.
 */
#include "shop/ui/add_to_invoice_sheet.h"

#include "l10n/kavlo_localizations.h"
#include "l10n/unit_names.h"
#include "screens/desktop/desktop_blocks.h"
#include "shop/ui/sale_line_dialogs.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_chip.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace kavlo::shop {

using namespace kavlo::layout;
using stock::ProductUnits;

namespace {
QString txt(const QString& language, const char* key) { return KavloLocalizations::t(language, key); }

// takeAt hands over the layout item, which is deleted here. The widget goes through deleteLater
// because redraw can run inside the tapped signal of the very chip being removed, and deleting a
// sender during its own signal would crash.
void clearLayout(QHBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}
}  // namespace

AddToInvoiceSheetView::AddToInvoiceSheetView(QString language, QString currency, AddSheet sheet, std::vector<Json>& lines,
                                             QWidget* parent)
    : QWidget(parent), language_(std::move(language)), currency_(std::move(currency)), sheet_(std::move(sheet)),
      lines_(lines) {
    setObjectName(QStringLiteral("addToInvoiceSheet"));
    setMinimumWidth(420);
    auto* title = label(sheet_.name(), 20, 800, color(Token::ink), this, {.align = kStartAligned, .wordWrap = true});
    title->setObjectName(QStringLiteral("addSheetName"));
    auto* remaining = label(remainingText(), 13, 500, color(Token::muted), this, {.align = kStartAligned, .wordWrap = true});
    remaining->setObjectName(QStringLiteral("addSheetRemaining"));

    // With a single unit there is nothing to choose; the row is not built and redraw skips the
    // unit chips.
    if (sheet_.units().size() >= 2) {
        unitsRow_ = new QWidget(this);
        unitsLayout_ = new QHBoxLayout(unitsRow_);
        unitsLayout_->setContentsMargins(0, 0, 0, 0);
        unitsLayout_->setSpacing(gap::sm);
    }
    auto* optionsRow = new QWidget(this);
    optionsLayout_ = new QHBoxLayout(optionsRow);
    optionsLayout_->setContentsMargins(0, 0, 0, 0);
    optionsLayout_->setSpacing(gap::sm);

    price_ = new KavloField(kavloInputDecoration(currency_), this);
    price_->setObjectName(QStringLiteral("addSheetPrice"));
    // The hint merely advises an on-screen keyboard and does not restrict the text, so what is
    // typed is still judged by the sheet when adding.
    price_->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    selectAllOnFocus(price_->lineEdit());
    // Typing is remembered without a redraw, so the focus stays in the price field.
    connect(price_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited comes from the user's typing and not from a text set by code, so the price
        // redraw writes into the field does not count as typed.
        sheet_.typePrice(text);
        if (error_) error_->clear();
    });

    quantityLabel_ = label(QString(), 13, 600, color(Token::inkSoft), this, {.align = kStartAligned});
    quantity_ = new KavloField(kavloInputDecoration(txt(language_, "quantity")), this);
    quantity_->setObjectName(QStringLiteral("addSheetQuantity"));
    quantity_->setText(QStringLiteral("1"));
    quantity_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    selectAllOnFocus(quantity_->lineEdit());
    connect(quantity_->lineEdit(), &QLineEdit::returnPressed, this, [this] { add(); });
    // Enter in the price field is the sheet's main action too, not a key that does nothing.
    connect(price_->lineEdit(), &QLineEdit::returnPressed, this, [this] { add(); });

    error_ = label(QString(), 13, 600, color(Token::danger), this, {.align = kStartAligned, .wordWrap = true, .colorRule = true});
    error_->setObjectName(QStringLiteral("addSheetError"));

    add_ = new KavloButton(txt(language_, "add"), this);
    add_->setObjectName(QStringLiteral("addSheetAdd"));
    add_->setIcon(Icon::add);
    add_->setOnPressed([this] { add(); });

    auto* priceLabel = label(txt(language_, "sell_price") + QStringLiteral(": "), 13, 600, color(Token::inkSoft), this);
    QWidget* unitsLine = nullptr;
    if (unitsRow_) {
        unitsLine = new QWidget(this);
        Row{label(txt(language_, "sale_unit") + QStringLiteral(": "), 13, 600, color(Token::inkSoft), unitsLine), unitsRow_,
            Stretch{}}
            .spacing(gap::sm)
            .attach(unitsLine);
    }
    auto* priceLine = new QWidget(this);
    Row{priceLabel, optionsRow, grow(price_)}.spacing(gap::sm).attach(priceLine);

    Column{title, remaining, unitsLine, priceLine, quantityLabel_, quantity_, error_, add_}.spacing(gap::md).margins(gap::md).attach(this);
    // The chips, the price and the quantity label are empty until this first drawing, which needs
    // the widgets created above.
    redraw();
}

QString AddToInvoiceSheetView::remainingText() const {
    const Json& product = sheet_.product();
    const QString piece = txt(language_, "piece");
    // Units are asked for with the translated word for a piece. The count is followed by the name
    // of the first unit, and products with packs get the breakdown in brackets after it.
    const std::vector<stock::SaleUnit> units = ProductUnits::units(product, piece);
    QString text = txt(language_, "remaining") + QStringLiteral(": ") + QString::number(sheet_.available()) +
                   QLatin1Char(' ') + shownUnitName(language_, units.front().name);
    if (ProductUnits::hasPacks(product)) {
        const QString breakdown = ProductUnits::breakdown(product, sheet_.available(), piece);
        if (!breakdown.isEmpty()) text += QStringLiteral("  (") + breakdown + QLatin1Char(')');
    }
    return text;
}

QString AddToInvoiceSheetView::errorText() const { return error_->text(); }

// Rebuilds the chips from the sheet's state after each tap instead of updating them. The chip
// lists are emptied together with the layouts, as they would otherwise keep pointers to widgets
// about to be deleted.
void AddToInvoiceSheetView::redraw() {
    const QColor accent = color(Token::accent);
    if (unitsLayout_) {
        clearLayout(unitsLayout_);
        unitChips_.clear();
        const auto& units = sheet_.units();
        for (std::size_t i = 0; i < units.size(); ++i) {
            const stock::SaleUnit& unit = units[i];
            // The base unit shows its translated name; another shows its own name and factor, so a
            // unit "Box" of factor 12 reads "Box (12)".
            const QString text = unit.isBase() ? shownUnitName(language_, unit.name)
                                               : unit.name + QStringLiteral(" (") + QString::number(unit.factor) + QLatin1Char(')');
            auto* chip = new KavloChoiceChip(text, accent, unitsRow_);
            chip->setObjectName(QStringLiteral("unitChip:%1").arg(i));
            chip->setCompact(true);
            chip->setChosen(unit.factor == sheet_.selectedUnit().factor);
            if (sheet_.canChooseUnit()) {
                // The index is captured by value because the loop variable is gone by the time of
                // the tap. It stays valid as long as the sheet's units keep their order.
                connect(chip, &KavloChoiceChip::tapped, this, [this, i] {
                    sheet_.chooseUnit(i);
                    redraw();
                });
            } else {
                chip->setEnabled(false);
                // When the unit cannot be chosen the sheet must have a locked factor, as it is
                // read here unchecked. Each chip is disabled, and those of other factors are also
                // dimmed, so the locked unit stands out.
                if (unit.factor != *sheet_.lockedFactor()) {
                    auto* dim = new QGraphicsOpacityEffect(chip);
                    dim->setOpacity(0.35);
                    chip->setGraphicsEffect(dim);
                }
            }
            unitsLayout_->addWidget(chip);
            unitChips_.append(chip);
        }
    }
    clearLayout(optionsLayout_);
    priceChips_.clear();
    const auto& options = sheet_.options();
    for (std::size_t i = 0; i < options.size(); ++i) {
        auto* chip = new KavloChoiceChip(options[i].label, accent, optionsLayout_->parentWidget());
        chip->setObjectName(QStringLiteral("priceChip:%1").arg(i));
        chip->setCompact(true);
        // Once a price is typed no price chip is marked, even if the amount equals one of the
        // options.
        chip->setChosen(int(i) == sheet_.selectedOption() && !sheet_.priceTyped());
        connect(chip, &KavloChoiceChip::tapped, this, [this, i] {
            sheet_.choosePrice(i);
            redraw();
        });
        optionsLayout_->addWidget(chip);
        priceChips_.append(chip);
    }
    // A typed price is left in the field; otherwise the field follows the chosen unit and option.
    if (!sheet_.priceTyped()) price_->setText(sheet_.priceText());
    const stock::SaleUnit& selected = sheet_.selectedUnit();
    const QString unitName = selected.isBase() ? shownUnitName(language_, selected.name) : selected.name;
    quantityLabel_->setText(unitName.isEmpty() ? txt(language_, "quantity")
                                               : txt(language_, "quantity") + QStringLiteral(" (") + unitName + QLatin1Char(')'));
    focusQuantity();
}

void AddToInvoiceSheetView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The drawing in the constructor asked for the focus before the view was on screen, where the
    // request is dropped for an invisible field, so it is made again here.
    focusQuantity();
}

void AddToInvoiceSheetView::keyPressEvent(QKeyEvent* event) {
    // Only a plain Escape closes the sheet, and without a value, which the caller sees as false.
    // With a modifier the key goes on to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        closeKavloModal(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void AddToInvoiceSheetView::focusQuantity() {
    // After each drawing the quantity takes the focus with its text selected, unless it has it.
    QPointer<KavloField> field(quantity_);
    // The zero timer waits until control is back in the event loop, after the current drawing or
    // tap is done. By then the field may have been destroyed or hidden, which the guarded pointer
    // and the visibility test cover.
    QTimer::singleShot(0, this, [field] {
        if (!field || field->lineEdit()->hasFocus() || !field->isVisible()) return;
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
    });
}

void AddToInvoiceSheetView::add() {
    // Both texts go in as typed, since the sheet does the parsing and checking. Each outcome but
    // none leaves the view open for another try.
    const AddSheet::Added result = sheet_.add(lines_, quantity_->text(), price_->text());
    switch (result.problem) {
    case AddSheet::Problem::none:
        emit added();
        return;
    case AddSheet::Problem::quantityBelowOne:
        return;
    case AddSheet::Problem::priceInvalid:
        error_->setText(txt(language_, "price_invalid"));
        price_->lineEdit()->setFocus();
        return;
    case AddSheet::Problem::notEnoughStock:
        // The warning is read unchecked, so the sheet must fill it whenever it reports this
        // problem.
        showStockWarning(this, language_, *result.warning);
        return;
    }
}

QCoro::Task<bool> showAddToInvoiceSheet(QWidget* context, QString language, QString currency, AddSheet sheet,
                                        std::vector<Json>& lines) {
    // The lambda captures a pointer because capturing `lines` by value would copy the vector, and
    // the added line would land in the copy. The caller must keep the vector alive until the task
    // has finished.
    std::vector<Json>* target = &lines;
    std::function<QWidget*(QWidget*)> build = [language, currency, sheet, target](QWidget*) -> QWidget* {
        auto* view = new AddToInvoiceSheetView(language, currency, sheet, *target);
        QObject::connect(view, &AddToInvoiceSheetView::added, view, [view] { closeKavloModal(view, true); });
        return view;
    };
    const QVariant v = co_await kavlo::guarded(context, showAdaptiveSheetValue(context, std::move(build)));
    // A sheet dismissed without a value gives an invalid variant, which counts as nothing added.
    co_return v.isValid() && v.toBool();
}

}  // namespace kavlo::shop
