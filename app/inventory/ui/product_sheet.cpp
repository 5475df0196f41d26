/*
 * Builds the form for one product, turns it back into a save request and runs the save. The
 * constructor fills the fields from the stored record, or leaves them blank or preset for a new
 * product; request() reads them back together with what the user touched. save() checks that
 * request first, then awaits saveProduct, and either closes the modal or puts the refusal on the
 * field it concerns. The picture name, the chosen catalogues and the typed-count flag live in
 * members between those steps, because the widgets alone cannot tell an untouched value from a
 * chosen one.
 */
#include "inventory/ui/product_sheet.h"

#include "stock/ui/product_dialogs.h"
#include "stock/core/catalog_book.h"
#include "stock/ui/catalog_controls.h"

#include "inventory/core/inventory_view.h"
#include "inventory/ui/inventory_texts.h"
#include "l10n/kavlo_localizations.h"
#include "stock/core/product_units.h"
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
#include "platform/file_dialogs.h"
#include "utils/typed_number.h"
#include "widgets/picked_image_store.h"

#include "widgets/compact_options.h"

#include <QCheckBox>
#include <QTimer>
#include <QLineEdit>
#include <QPointer>

namespace kavlo::inventory {

using namespace kavlo::layout;

namespace {

KavloField* field(const QString& label, const QString& text = {}, const char* name = nullptr) {
    auto* f = new KavloField(kavloInputDecoration(label));
    f->setText(text);
    if (name) f->setObjectName(QString::fromLatin1(name));
    return f;
}

// A number the record does not have gives an empty field, so a missing price does not look like a
// price of 0.
QString numberText(const Json& product, const char* key) {
    const std::optional<double> v = json::numberOpt(product, key);
    return v ? plainNumber(*v) : QString();
}

}  // namespace

QString ProductSheet::t(const char* key) const { return KavloLocalizations::t(in_.language, key); }

QString ProductSheet::title() const { return t(in_.product ? "edit" : "add_item"); }

// Empty until the constructor has emplaced the action bar, which it does just before laying out
// the sheet.
QList<QWidget*> ProductSheet::actions() const { return actions_ ? actions_->widgets() : QList<QWidget*>(); }

ProductSheet::~ProductSheet() = default;

ProductSheet::ProductSheet(ProductSheetInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("productSheet"));
    // A new product reads from an empty object, so the same field code below serves both adding
    // and editing.
    const Json product = in_.product.value_or(Json::object());
    // A negative remaining stock is shown as 0: with -3 left, the field starts at "0" and
    // request() reports an initial count of 0 as well.
    initialCount_ = in_.product ? std::max<qint64>(0, remainingOf(product)) : 0;
    name_ = field(t("item_name"), json::text(product, "name"), "productName");
    // The barcode passed in counts only for a new product; when editing, the stored one is shown.
    barcode_ = field(t("barcode"), in_.product ? json::text(product, "barcode") : in_.barcode, "productBarcode");
    unit_ = field(t("base_unit"), json::text(product, "unit"), "productUnit");
    count_ = field(t(in_.product ? "stock_on_hand" : "quantity_in_stock"), QString::number(initialCount_), "productCount");
    // textEdited fires for the user's typing and not for setText, so the prefilled count does not
    // set the flag. Retyping the same number does set it.
    connect(count_->lineEdit(), &QLineEdit::textEdited, this, [this] { countTyped_ = true; });
    buy_ = field(t("buy_price"), numberText(product, "buyPrice"), "productBuy");
    // A cost the role may not read is kept but not shown.
    if (!in_.canSeeCost) buy_->lineEdit()->setEchoMode(QLineEdit::Password);
    sell_ = field(t("retail_sell_price"), numberText(product, "sellPrice"), "productSell");
    sell2_ = field(t("wholesale_price"), numberText(product, "sellPrice2"), "productSell2");
    sell3_ = field(t("extra_sell_price"), numberText(product, "sellPrice3"), "productSell3");
    const std::optional<double> threshold = json::numberOpt(product, "lowStockThreshold");
    // The threshold is cut to a whole number for display: 5.7 is shown as "5".
    low_ = field(t("low_stock_threshold"), threshold ? QString::number(qint64(*threshold)) : QString(), "productLow");
    const std::vector<stock::ProductPack> packs = stock::ProductUnits::packs(product);
    // Points into the local packs vector, so it is good only within this constructor. The sheet
    // shows the first larger unit.
    const stock::ProductPack* pack = packs.empty() ? nullptr : &packs.front();
    packName_ = field(t("unit_name"), pack ? pack->name : QString(), "packName");
    packFactor_ = field(t("unit_contains").replace(QStringLiteral("{base}"), t("piece")),
                        pack ? QString::number(pack->factor) : QString(), "packFactor");
    packPrice_ = field(t("pack_price_retail").replace(QStringLiteral("{name}"), t("this_unit")),
                       pack && pack->price ? plainNumber(*pack->price) : QString(), "packPrice");
    // Only a picture inside the documents folder is shown; another device's path is not this one's.
    imageFile_ = in_.product ? storedImageName(productImageFile(product, in_.documentsDir)) : QString();
    picture_ = kavlo::label(imageFile_, kavlo::kSecondary);
    picture_->setObjectName(QStringLiteral("productPicture"));
    auto* pick = new KavloButton(t("pick_from_gallery"), [this] { pickPicture(); });
    pick->setObjectName(QStringLiteral("productPickPicture"));
    pick->setVariant(KavloButtonVariant::soft);
    pick->setVisible(bool(in_.pickPicture));
    auto* unpick = new KavloButton(t("remove_photo"), [this] { removePicture(); });
    unpick->setObjectName(QStringLiteral("productRemovePicture"));
    unpick->setVariant(KavloButtonVariant::soft);
    unpick->setTone(KavloTone::danger);
    // Removing is offered only for a picture that is shown.
    unpick->setVisible(!imageFile_.isEmpty());
    // Kept as a member because picking and removing a picture switch the button's visibility
    // later.
    unpick_ = unpick;
    track_ = new QCheckBox(t("track_expiry"));
    track_->setObjectName(QStringLiteral("productTrackExpiry"));
    track_->setChecked(json::boolean(product, "trackExpiry"));
    // Expiry and batch start empty when editing too; they are not prefilled from the product.
    expiry_ = field(t("select_expiry_date") + QStringLiteral(" (yyyy-MM-dd)"), QString(), "productExpiry");
    batch_ = field(t("batch_number_optional"), QString(), "productBatch");

    // Catalogue chips, only while live catalogues exist (or one is preset).
    QWidget* catalogChips = nullptr;
    if (!in_.catalogs.empty()) {
        QSet<QString> live;
        for (const Json& c : in_.catalogs) live.insert(json::textForm(c, "id"));
        // Ids of catalogues that are no longer live are dropped from the selection: stored a and b
        // with live b and c leaves only b.
        for (const QString& id : stock::CatalogBook::idsOf(product))
            if (live.contains(id)) catalogIds_.insert(id);
        if (!in_.product && !in_.presetCatalog.isEmpty()) catalogIds_.insert(in_.presetCatalog);
        catalogPicker_ = new stock::CatalogMultiPicker({});
        catalogPicker_->setObjectName(QStringLiteral("productCatalogs"));
        // Needs catalogPicker_ to exist already, since it writes the language, catalogues and
        // selection into it.
        showCatalogChips();
        auto* picker = catalogPicker_;
        catalogChips = picker;
    }

    QWidget* shelfRow = nullptr;
    if (in_.shelves) {
        // Without a shelf store this stays unset, and request() tests it before reading a shelf
        // from it.
        shelfButton_ = new stock::ShelfField(in_.language, in_.shelves, in_.shelfId);
        shelfButton_->setObjectName(QStringLiteral("productShelf"));
        shelfRow = new QWidget;
        Row{kavlo::label(t("shelf_location"), kavlo::kSecondary), grow(shelfButton_)}.spacing(gap::sm).attach(shelfRow);
    }

    // The task save() returns is dropped here. A QCoro task starts at once and runs on without its
    // handle, so the save still completes.
    actions_.emplace(this, in_.language, QStringLiteral("productSave"), [this] { save(); });
    // The last two entries are null when there is no shelf store or no live catalogue.
    Column{Row{grow(picture_), pick, unpick}.spacing(gap::sm),
           name_,
           Row{barcode_, unit_},
           count_,
           Row{buy_, sell_},
           Row{sell2_, sell3_},
           kavlo::label(t("larger_units"), kavlo::kStrongLabel),
           Row{packName_, packFactor_, packPrice_},
           track_,
           Row{expiry_, batch_},
           low_,
           shelfRow,
           catalogChips}
        .spacing(gap::sm)
        .attach(this);
}

// Passes the picker a full set of inputs built from catalogIds_, which is the one record of the
// choice.
void ProductSheet::showCatalogChips() {
    stock::CatalogMultiPickerInputs chips;
    chips.language = in_.language;
    chips.catalogs = in_.catalogs;
    chips.selected = catalogIds_;
    // The picker reports a choice while its chip is being clicked: it is redrawn after that.
    chips.onChanged = [this](const QSet<QString>& ids) {
        // Stored at once, before the delayed redraw, so a save in between already sees the new
        // choice.
        catalogIds_ = ids;
        // With the sheet as the timer's context, the redraw is dropped if the sheet is destroyed
        // first.
        QTimer::singleShot(0, this, [this] { showCatalogChips(); });
    };
    catalogPicker_->setInputs(std::move(chips));
}

ProductSaveRequest ProductSheet::request() const {
    ProductSaveRequest r;
    r.form.name = name_->text();
    r.form.barcode = barcode_->text();
    r.form.unit = unit_->text();
    r.form.buyPrice = buy_->text();
    r.form.sellPrice = sell_->text();
    r.form.sellPrice2 = sell2_->text();
    r.form.sellPrice3 = sell3_->text();
    r.form.lowStock = low_->text();
    // One pack entry is sent even when its three fields are blank. The empty fourth value is the
    // wholesale price, which has no field here.
    r.form.packs = {{packName_->text(), packFactor_->text(), packPrice_->text(), QString()}};
    if (in_.product) {
        r.storedName = json::text(*in_.product, "name").trimmed();
        r.storedId = json::textForm(*in_.product, "id");
        // The first pack's stored wholesale price is carried over, since the user cannot see it on
        // this sheet and it would otherwise be sent as empty.
        r.form.packs.front().wholesale = [&] {
            const std::vector<stock::ProductPack> packs = stock::ProductUnits::packs(*in_.product);
            return !packs.empty() && packs.front().wholesale ? plainNumber(*packs.front().wholesale) : QString();
        }();
        // Without a shelf control the shelf stays as stored.
        if (!in_.shelves)
            if (const QString shelf = json::text(*in_.product, "shelfId"); !shelf.isEmpty()) r.shelfId = shelf;
    }
    if (shelfButton_) r.shelfId = shelfButton_->shelfId();
    // An untouched picture keeps what is stored, also a path of another device this one cannot show.
    r.imageFile = imageTouched_ || !in_.product ? imageFile_ : json::text(*in_.product, "imagePath");
    const QString count = count_->text().trimmed();
    // A blank count means 0, while text that is not a whole number becomes -1, which save() turns
    // back into "no count" for the check.
    const std::optional<qint64> counted = count.isEmpty() ? std::optional<qint64>(0) : typed::parseWhole(count);
    r.counted = counted.value_or(-1);
    r.countTyped = countTyped_;
    r.initialCount = initialCount_;
    r.trackExpiry = track_->isChecked();
    // The flag separates "no chip chosen" from "no chips on the sheet", as both leave the
    // selection empty. The ids are gathered by walking the catalogues because catalogIds_ is a set
    // without order.
    if (!in_.catalogs.empty()) {
        r.catalogsShown = true;
        for (const Json& c : in_.catalogs) r.liveCatalogIds.insert(json::textForm(c, "id"));
        // In the catalogues' display order.
        for (const Json& c : in_.catalogs)
            if (catalogIds_.contains(json::textForm(c, "id"))) r.selectedCatalogs << json::textForm(c, "id");
    }
    r.expiry = expiry_->text();
    r.batchNumber = batch_->text();
    return r;
}

// A cancelled or empty pick returns before anything changes, so the picture still counts as
// untouched and its stored path is kept.
QCoro::Task<> ProductSheet::pickPicture() {
    if (!in_.pickPicture) co_return;
    const std::optional<QString> path = co_await kavlo::guarded(this, in_.pickPicture());
    if (!path || path->isEmpty()) co_return;
    imageFile_ = storedImageName(*path);
    imageTouched_ = true;
    picture_->setText(imageFile_);
    unpick_->setVisible(true);
}

void ProductSheet::removePicture() {
    imageFile_.clear();
    // Marks the empty name as a choice; without it request() would send the stored path again and
    // the picture would come back.
    imageTouched_ = true;
    picture_->clear();
    unpick_->setVisible(false);
}

void ProductSheet::showError(ProductField which, const QString& text) {
    lastError_ = text;
    // Old messages are cleared first, so a field corrected since the last attempt does not keep
    // its error beside the new one.
    for (KavloField* f : {name_, count_, buy_, sell_, packName_, expiry_, barcode_}) f->setErrorText({});
    switch (which) {
    case ProductField::name: name_->setErrorText(text); break;
    case ProductField::stock: count_->setErrorText(text); break;
    case ProductField::packs: packName_->setErrorText(text); break;
    case ProductField::expiry: expiry_->setErrorText(text); break;
    case ProductField::duplicate: name_->setErrorText(text); break;
    case ProductField::prices: sell_->setErrorText(text); break;
    // A refusal tied to no field appears as a floating message instead.
    case ProductField::none: showAppSnack(this, toneSnack(text, kavlo::Token::danger)); break;
    }
}

// Gives true only when the product was saved and the sheet closed; a refusal leaves it open with
// the input kept.
QCoro::Task<bool> ProductSheet::save() {
    if (saving_ || !in_.services) co_return false;
    // Set before the first suspension, so a second press while the save is pending returns at
    // once. Each later path has to clear it, or the sheet could not save again.
    saving_ = true;
    ProductSaveRequest r = request();
    // The sheet's own checks first, with the words of this sheet.
    const std::optional<qint64> counted = r.counted < 0 ? std::nullopt : std::optional<qint64>(r.counted);
    // A blank unit is replaced by the word for "piece" for this check only; the request keeps the
    // field as typed.
    const ProductFormCheck check = checkProductForm(r.form, counted, unit_->text().trimmed().isEmpty() ? t("piece") : unit_->text().trimmed());
    if (!check.ok) {
        showError(check.field, messageText(in_.language, check.message));
        saving_ = false;
        co_return false;
    }
    InventoryServices services = in_.services();
    QPointer<ProductSheet> self(this);
    // saveProduct gets a test of whether the sheet still exists. It holds a QPointer by value,
    // which turns null when the sheet is destroyed, rather than a bare this.
    const ProductSaveResult result =
        co_await kavlo::guarded(this, saveProduct(services, std::move(r), [self] { return !self.isNull(); }));
    saving_ = false;
    if (result.outcome == InventoryOutcome::done) {
        closeKavloModal(this, true);
        co_return true;
    }
    // An ignored outcome shows no message and leaves the sheet open.
    if (result.outcome != InventoryOutcome::ignored) showError(result.field, messageText(in_.language, result.message));
    co_return false;
}

QCoro::Task<std::optional<QString>> pickProductPicture(FileDialogs& dialogs, const AppFolders& folders, const Clock& clock) {
    // Shown at 48 px and synced to every device: kept small.
    return pickAndKeepImage(dialogs, folders, clock, 600, 80, QStringLiteral("product_img"));
}

QCoro::Task<bool> showProductSheet(QWidget* context, ProductSheetInputs inputs) {
    // The dialog helper takes the sheet class as its template argument; the sheet itself ends the
    // dialog, through closeKavloModal in save().
    return stock::showProductSheetDialog<ProductSheet>(context, std::move(inputs));
}

}  // namespace kavlo::inventory
