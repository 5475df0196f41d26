/*
 * Builds the form for adding or editing one product and turns what is entered into a ProductForm
 * for saveProduct. The constructor fills the widgets from the inputs; after that the count lives
 * in the draft, and the dates and catalogue choice in members that the redraw methods show again
 * after a change. Saving takes a snapshot through form(), waits for the write, then closes the
 * dialog or shows the refusal in words. Methods that wait on a dialog or the write hold a QPointer
 * to the sheet, because it can be destroyed meanwhile.
 */
#include "institution/ui/inst_product_sheet.h"

#include "institution/ui/inst_staff_kit.h"
#include "institution/core/inst_inventory_view.h"
#include "l10n/kavlo_localizations.h"
#include "stock/ui/product_dialogs.h"
#include "stock/core/stock_expiry.h"
#include "stock/ui/catalog_controls.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_field.h"
#include "ui/kavlo_guard.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_snack.h"
#include "ui/kavlo_text.h"
#include "ui/kavlo_tokens.h"
#include "utils/clock.h"
#include "utils/typed_number.h"
#include "widgets/compact_options.h"
#include "widgets/kavlo_date_picker.h"
#include "widgets/stock_count_fields.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <cmath>

namespace kavlo::institution {

using namespace kavlo::layout;

namespace {

// The key that ties the carton unit, its typed count in the draft and its entry field together;
// all three lookups must use the same text.
const QString kCarton = QStringLiteral("carton");

KavloField* field(const QString& label, const QString& text, const char* name, bool number = false) {
    // A figure takes digits and one point only, and its text is selected at a click.
    KavloField* f = number ? staffui::amountField(label, {}, true) : new KavloField(kavloInputDecoration(label));
    f->setText(text);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

// Changes the text colour alone: the label's own palette is copied, one role replaced, and the
// copy set back.
void tint(QLabel* label, kavlo::Token token) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kavlo::color(token));
    label->setPalette(palette);
}

// A price as the sheet starts it: the number's shortest text when above 0, else empty.
QString priceText(double value) { return value > 0 ? StockCountDraft::format(value) : QString(); }

// The count a product starts with: whole stock as a whole count, anything else as a decimal one.
std::optional<StockQuantity> startingCount(const std::optional<InstProduct>& product) {
    // No count at all for a new product, which is different from a count of 0.
    if (!product) return std::nullopt;
    // Stock below zero starts as 0. With 0.0 as the first argument, std::max also turns a NaN into
    // 0.
    const double qty = std::max(0.0, product->qty);
    // 12.0 becomes the whole count 12, while 2.5 stays a decimal. The bound lies below 2^53, up to
    // which a double holds whole numbers exactly, so the cast loses nothing; a larger or infinite
    // quantity stays a double.
    if (qty == std::floor(qty) && qty < 9.0e15) return StockQuantity{qint64(qty)};
    return StockQuantity{qty};
}

}  // namespace

QString productCheckText(const QString& language, ProductCheck check, const QString& unit) {
    auto t = [&](const char* key) { return KavloLocalizations::t(language, key); };
    switch (check) {
    case ProductCheck::ok: return {};
    case ProductCheck::nameRequired: return t("required_field");
    case ProductCheck::buyPriceRequired: return t("buy_price_required");
    case ProductCheck::sellEqualsBuy: return t("price_equal_error");
    case ProductCheck::sellBelowBuy: return t("price_error");
    case ProductCheck::duplicateName: return t("duplicate_product");
    // The one message that uses the unit: its {unit} placeholder is filled with the label the
    // caller passes.
    case ProductCheck::cartonSize: return t("pack_factor_error").replace(QStringLiteral("{unit}"), unit);
    case ProductCheck::quantityInvalid: return t("stock_count_error");
    case ProductCheck::expiryDateRequired: return t("expiry_required_error");
    case ProductCheck::expiryDateInvalid: return t("inst_inv_expiry_date_invalid");
    }
    return {};
}

QString productWriteText(const QString& language, DocError error) {
    switch (error) {
    case DocError::unreadableStored: return KavloLocalizations::t(language, "inst_inv_unreadable");
    case DocError::changedElsewhere: return KavloLocalizations::t(language, "inst_inv_changed");
    // Both fall through to the general "save failed" text below.
    case DocError::stockRefused:
    case DocError::failed: break;
    }
    return KavloLocalizations::t(language, "save_failed_retry");
}

QString InstProductSheet::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

QString InstProductSheet::title() const { return t(in_.product ? "edit_product" : "add_product"); }

// An empty list until the constructor has filled actions_, which happens near its end.
QList<QWidget*> InstProductSheet::actions() const { return actions_ ? actions_->widgets() : QList<QWidget*>(); }

InstProductSheet::~InstProductSheet() = default;

// in_ is declared before draft_ in the class, so the inputs are already moved in when
// startingCount reads in_.product. Swapping the two members would break this.
InstProductSheet::InstProductSheet(InstProductSheetInputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), draft_(startingCount(in_.product), {}, true) {
    setObjectName(QStringLiteral("instProductSheet"));
    // A new product reads from a default InstProduct, so the same lines below fill the fields in
    // both cases.
    const InstProduct p = in_.product.value_or(InstProduct{});
    for (const QString& id : in_.catalogIds) selectedCatalogs_.insert(id);
    // The preset catalogue is ticked for a new product only; an edit starts from the product's own
    // catalogues.
    if (!in_.product && !in_.presetCatalog.isEmpty()) selectedCatalogs_.insert(in_.presetCatalog);
    if (in_.cartonSize) draft_.setPackText(kCarton, QStringLiteral("0"));

    name_ = field(t("product_name"), p.name, "instProductName");
    code_ = field(t("product_code"), p.code, "instProductCode");
    category_ = field(t("category"), p.category, "instProductCategory");
    const QString currency = QStringLiteral(" (") + in_.currency + QLatin1Char(')');
    buy_ = field(t("buy_price") + currency, priceText(p.buyPrice), "instProductBuy", true);
    // The mask affects the display alone: text() still returns the real price, so form() passes it
    // on unchanged for a role that cannot read it.
    if (!in_.canSeeCost) buy_->lineEdit()->setEchoMode(QLineEdit::Password);
    sell_ = field(t("sell_price") + currency, priceText(p.sellPrice), "instProductSell", true);
    unit_ = field(t("unit"), p.unit, "instProductUnit");
    // Connected after field() has set the starting text, so filling the sheet does not start a
    // redraw.
    connect(unit_->lineEdit(), &QLineEdit::textChanged, this, [this] { redrawCount(); });
    carton_ = new QCheckBox(t("stock_by_carton"));
    carton_->setObjectName(QStringLiteral("instProductCartonChip"));
    carton_->setChecked(bool(in_.cartonSize));
    cartonSize_ = field(t("stock_carton_size"), in_.cartonSize ? QString::number(*in_.cartonSize) : QString(), "instProductCartonSize", true);
    cartonSize_->setVisible(carton_->isChecked());
    connect(carton_, &QCheckBox::toggled, this, [this](bool on) {
        // Leaving carton mode folds the counted cartons into the loose pieces first.
        if (!on) draft_.removeUnit(cartonUnit());
        // The carton is removed with cartonUnit(), not units(), because units() is already empty
        // once the box is unticked. It must also happen before the redraw, which totals without
        // cartons.
        quantityError_.clear();
        cartonSize_->setVisible(on);
        redrawCount();
    });
    connect(cartonSize_->lineEdit(), &QLineEdit::textChanged, this, [this] {
        quantityError_.clear();
        redrawCount();
    });
    total_ = new StockCountTotal(in_.language, unitLabel());
    total_->setObjectName(QStringLiteral("instProductTotal"));
    StockCountFields::Options count;
    count.language = in_.language;
    count.unitLabel = unitLabel();
    count.looseLabel = t("quantity");
    count.onChanged = [this] {
        quantityError_.clear();
        // The redraw waits for the event loop, so the count fields are not updated from inside
        // their own change callback. With this as context, the timer does nothing if the sheet is
        // destroyed first.
        QTimer::singleShot(0, this, [this] { redrawCount(); });
    };
    countFields_ = new StockCountFields(draft_, units(), count);
    countFields_->setObjectName(QStringLiteral("instProductCount"));
    acceptAnyText();
    // A threshold of 0 is shown as an empty field.
    minQty_ = field(t("low_stock_threshold"), p.minQty > 0 ? StockCountDraft::format(p.minQty) : QString(), "instProductMinQty", true);
    minQty_->setHelperText(t("low_stock_threshold_hint"));
    notes_ = field(t("notes"), p.notes, "instProductNotes");

    // Expiry tracking and the dates of its lots.
    track_ = new QCheckBox(t("track_expiry"));
    track_->setObjectName(QStringLiteral("instProductTrack"));
    track_->setChecked(in_.tracked);
    // clicked, unlike toggled, is not emitted by setChecked, so the setChecked calls here and in
    // switchTracking do not run this handler again.
    connect(track_, &QCheckBox::clicked, this, [this](bool on) {
        // The switch moves only through the question (when one is asked).
        track_->setChecked(!on);
        // The box must be back in its old state by now: switchTracking returns at once when the
        // box already shows the state asked for.
        switchTracking(on);
    });
    auto* hint = kavlo::label(t("track_expiry_hint"), kavlo::kSecondary);
    hint->setWordWrap(true);
    addedDate_ = new KavloButton(t("expiry_date"), [this] { pickDate(true); });
    addedDate_->setObjectName(QStringLiteral("instProductAddedDate"));
    addedDate_->setVariant(KavloButtonVariant::outline);
    addedDate_->setIcon(kavlo::Icon::calendarToday);
    lotNo_ = field(t("batch_number"), {}, "instProductLotNo");
    undatedLabel_ = kavlo::label({}, kavlo::kSecondary);
    tint(undatedLabel_, kavlo::Token::warning);
    undatedDate_ = new KavloButton(t("expiry_edit_legacy"), [this] { pickDate(false); });
    undatedDate_->setObjectName(QStringLiteral("instProductUndatedDate"));
    undatedDate_->setVariant(KavloButtonVariant::soft);
    expiryBox_ = new QWidget;
    Column{kavlo::label(t("expiry_for_added_stock"), kavlo::kStrongLabel), Row{addedDate_, grow(lotNo_)}.spacing(gap::sm),
           undatedLabel_, aligned(undatedDate_, kavlo::kStartAligned)}
        .spacing(gap::sm)
        .attach(expiryBox_);

    // Stays null without live catalogues, as does catalogPicker_, so showCatalogChips may be
    // called only when there are some.
    QWidget* chips = nullptr;
    if (!in_.liveCatalogs.empty()) {
        catalogPicker_ = new stock::CatalogMultiPicker({});
        catalogPicker_->setObjectName(QStringLiteral("instProductCatalogs"));
        showCatalogChips();
        chips = catalogPicker_;
    }
    // The lambda keeps its own copy of the shelves as they were when the sheet opened.
    shelfButton_ = new stock::ShelfField(in_.language, [shelves = in_.liveShelves] { return shelves; }, in_.shelfId, t("shelf_none_defined"));
    shelfButton_->setObjectName(QStringLiteral("instProductShelf"));

    error_ = kavlo::label({}, kavlo::kBody);
    error_->setObjectName(QStringLiteral("instProductError"));
    error_->setWordWrap(true);
    tint(error_, kavlo::Token::danger);
    error_->hide();

    // The button drops the result of save(); closing the dialog and showing a refusal both happen
    // inside save().
    actions_.emplace(this, in_.language, QStringLiteral("instProductSave"), [this] { save(); });

    Column{total_,
           name_,
           chips,
           Row{kavlo::label(t("shelf_field"), kavlo::kSecondary), grow(shelfButton_)}.spacing(gap::sm),
           Row{code_, category_}.spacing(gap::sm),
           Row{buy_, sell_}.spacing(gap::sm),
           unit_,
           carton_,
           cartonSize_,
           countFields_,
           minQty_,
           track_,
           hint,
           expiryBox_,
           notes_,
           error_}
        .spacing(gap::sm)
        .attach(this);
    // Both redraws come last because they touch widgets made throughout the constructor. They set
    // the first total and hide the expiry box when tracking is off.
    redrawCount();
    redrawExpiry();
}

// Run after the fields are built and again after each update in redrawCount, so that a validator
// an update brings back is removed too.
void InstProductSheet::acceptAnyText() {
    // What is typed reaches the count as typed: a filter would turn "12,5" into 125 and "-1" into 1
    // without a word, where the count refuses them and says so.
    if (QLineEdit* loose = countFields_->looseField()) loose->setValidator(nullptr);
    if (QLineEdit* packs = countFields_->packField(kCarton)) packs->setValidator(nullptr);
}

// The unit as typed, without outer spaces: " kg " gives "kg", and a blank field gives the word for
// a piece.
QString InstProductSheet::unitLabel() const {
    const QString unit = unit_ ? unit_->text().trimmed() : QString();
    return unit.isEmpty() ? t("piece") : unit;
}

StockCountUnit InstProductSheet::cartonUnit() const {
    StockCountUnit unit;
    unit.key = kCarton;
    unit.label = t("stock_carton");
    if (cartonSize_) {
        // Text that is not a whole number leaves the size at StockCountUnit's default; the unit is
        // still returned.
        const std::optional<qint64> size = typed::parseWhole(cartonSize_->text().trimmed());
        if (size) unit.size = *size;
    }
    return unit;
}

// Decides whether cartons count: the fields, the shown total and form() all use this list, so they
// agree on the mode.
QList<StockCountUnit> InstProductSheet::units() const {
    if (carton_ && carton_->isChecked()) return {cartonUnit()};
    return {};
}

void InstProductSheet::redrawCount() {
    // The handlers that call this are connected before the count fields are made.
    if (!countFields_) return;
    StockCountFields::Options count;
    count.language = in_.language;
    count.unitLabel = unitLabel();
    count.looseLabel = t("quantity");
    count.errorText = quantityError_;
    // The options are built anew each time, so the callback has to be given again along with the
    // current unit label and error.
    count.onChanged = [this] {
        quantityError_.clear();
        QTimer::singleShot(0, this, [this] { redrawCount(); });
    };
    // The order matters: the update may change the fields, then their validators go, then the
    // total is read from the draft with the same units.
    countFields_->update(units(), count);
    acceptAnyText();
    total_->setTotal(draft_.total(units()));
}

void InstProductSheet::redrawExpiry() {
    const bool on = track_->isChecked();
    expiryBox_->setVisible(on);
    // The button shows the chosen date, or its general label while there is none.
    addedDate_->setLabel(addedExpiry_.value_or(t("expiry_date")));
    const bool undated = in_.undatedQty > 0;
    undatedLabel_->setVisible(undated);
    undatedDate_->setVisible(undated);
    if (undated) {
        undatedLabel_->setText(t("expiry_unknown") + QStringLiteral(" — ") + expiryQuantity(in_.undatedQty));
        undatedDate_->setLabel(undatedExpiry_.value_or(t("expiry_edit_legacy")));
    }
}

// Stores the text unchecked, and form() hands it on as it is, so callers must pass a normalised
// date, as pickDate does.
void InstProductSheet::setAddedExpiry(const QString& date) {
    addedExpiry_ = date;
    redrawExpiry();
}

void InstProductSheet::setUndatedExpiry(const QString& date) {
    undatedExpiry_ = date;
    redrawExpiry();
}

QCoro::Task<> InstProductSheet::switchTracking(bool on) {
    if (on == track_->isChecked()) co_return;
    // A new product, or one with no stock above 0 and no lots, switches without a question.
    const bool ask = in_.product && (in_.product->qty > 0 || in_.hasLots);
    if (ask) {
        KavloConfirm question(t(on ? "track_expiry_enable_title" : "track_expiry_disable_title"),
                              t(on ? "track_expiry_enable_warning" : "track_expiry_disable_warning"), t("ok"), t("cancel"));
        QPointer<InstProductSheet> self(this);
        const std::optional<bool> yes = co_await kavlo::guarded(this, showKavloConfirm(this, question));
        // Closing the question counts as "no": the box keeps its old state. The sheet's members
        // may be touched only after self is checked.
        if (!self || !yes || !*yes) co_return;
    }
    track_->setChecked(on);
    redrawExpiry();
}

QCoro::Task<> InstProductSheet::pickDate(bool added) {
    const QDate today = in_.clock ? in_.clock->nowLocal().date() : QDate::currentDate();
    // A reference into the sheet, so it is read only before the wait below.
    const std::optional<QString>& current = added ? addedExpiry_ : undatedExpiry_;
    std::optional<QDate> initial = current ? stock::StockExpiry::parseDate(*current) : std::nullopt;
    // The range runs from 1 January five years back to 1 January twenty years ahead. Without a
    // readable earlier date the picker opens 365 days from today.
    const QDate first(today.year() - 5, 1, 1);
    const QDate last(today.year() + 20, 1, 1);
    QPointer<InstProductSheet> self(this);
    const std::optional<QDate> picked =
        co_await kavlo::guarded(this, showKavloDatePicker(this, first, initial.value_or(today.addDays(365)), last));
    if (!self || !picked) co_return;
    const std::optional<QString> date = stock::StockExpiry::normalize(picked->toString(Qt::ISODate));
    // A date that cannot be normalised leaves the earlier one in place.
    if (!date) co_return;
    if (added) setAddedExpiry(*date);
    else setUndatedExpiry(*date);
}

void InstProductSheet::showCatalogChips() {
    stock::CatalogMultiPickerInputs chips;
    chips.language = in_.language;
    chips.catalogs = in_.liveCatalogs;
    chips.selected = selectedCatalogs_;
    chips.onChanged = [this](const QSet<QString>& ids) {
        // The choice is stored before the delayed redraw, which hands it back to the picker as the
        // selected set.
        selectedCatalogs_ = ids;
        QTimer::singleShot(0, this, [this] { showCatalogChips(); });
    };
    catalogPicker_->setInputs(std::move(chips));
}

// Texts go in as typed, neither trimmed nor parsed.
ProductForm InstProductSheet::form() const {
    ProductForm f;
    if (in_.product) f.id = in_.product->id;
    f.name = name_->text();
    f.code = code_->text();
    f.category = category_->text();
    f.unit = unit_->text();
    f.notes = notes_->text();
    f.buyPrice = buy_->text();
    f.sellPrice = sell_->text();
    f.minQty = minQty_->text();
    f.cartonMode = carton_->isChecked();
    f.cartonSize = cartonSize_->text();
    // When the draft gives no total, counted stays unset rather than becoming 0.
    if (const std::optional<StockQuantity> total = draft_.total(units())) f.counted = stockQuantityValue(*total);
    // The stored quantity as it is: for a stock of -3 this is -3, though the count started at 0.
    f.startingQty = in_.product ? in_.product->qty : 0;
    f.undatedQty = in_.undatedQty;
    f.tracked = track_->isChecked();
    f.addedExpiry = addedExpiry_;
    f.lotNo = lotNo_->text();
    f.undatedExpiry = undatedExpiry_;
    f.shelfId = shelfButton_->shelfId();
    f.catalogsShown = !in_.liveCatalogs.empty() || !in_.presetCatalog.isEmpty();
    // A selected id that is neither live nor the preset is left out of selectedCatalogs below.
    for (const Json& c : in_.liveCatalogs) f.liveCatalogIds.insert(json::textForm(c, "id"));
    // In the catalogues' display order; a preset catalogue not among the live ones last.
    for (const Json& c : in_.liveCatalogs)
        if (selectedCatalogs_.contains(json::textForm(c, "id"))) f.selectedCatalogs << json::textForm(c, "id");
    if (!in_.presetCatalog.isEmpty() && !f.selectedCatalogs.contains(in_.presetCatalog) && selectedCatalogs_.contains(in_.presetCatalog))
        f.selectedCatalogs << in_.presetCatalog;
    return f;
}

// isHidden reads the label's own state, so the answer holds even while the dialog around it is not
// on screen.
QString InstProductSheet::generalError() const { return error_->isHidden() ? QString() : error_->text(); }

void InstProductSheet::setGeneralError(const QString& text) {
    error_->setText(text);
    error_->setVisible(!text.isEmpty());
}

QCoro::Task<bool> InstProductSheet::save() {
    // A second press during a running save returns false without writing, as does a sheet without
    // books or clock.
    if (saving_ || !in_.books || !in_.clock) co_return false;
    // Taken before the wait, so edits made during the save do not reach it.
    const ProductForm f = form();
    saving_ = true;
    QPointer<InstProductSheet> self(this);
    const Result<InstProduct, ProductRefusal> saved =
        co_await kavlo::guarded(this, saveProduct(DocBooks{*in_.books, *in_.clock}, f, in_.product ? in_.actor : std::nullopt));
    // The sheet is gone, so the result is reported without touching a member.
    if (!self) co_return bool(saved);
    saving_ = false;
    if (saved) {
        closeKavloModal(this, true);
        co_return true;
    }
    const ProductRefusal refusal = saved.error();
    // An invalid quantity is shown twice: at the count fields, until the next change there, and as
    // the general error.
    if (refusal.check == ProductCheck::quantityInvalid) {
        quantityError_ = productCheckText(in_.language, refusal.check, unitLabel());
        redrawCount();
    }
    // A check of ok here means the form passed and the write itself was refused, so the text comes
    // from the write error.
    setGeneralError(refusal.check != ProductCheck::ok ? productCheckText(in_.language, refusal.check, unitLabel())
                                                      : productWriteText(in_.language, refusal.error));
    co_return false;
}

QCoro::Task<bool> showInstProductSheet(QWidget* context, InstProductSheetInputs inputs) {
    return stock::showProductSheetDialog<InstProductSheet>(context, std::move(inputs));
}

}  // namespace kavlo::institution
