#pragma once
// The institution's product sheet: a new product or an edit of one, its texts and prices, its count
// in loose pieces or in cartons and pieces, its low-stock threshold, its expiry tracking with the
// dates of stock added here and of older stock without one, its shelf and its catalogues. The save
// is saveProduct (institution/core/inst_products.h): its checks refuse with the sheet's general
// error, nothing written; a saved sheet closes with true.

#include "institution/core/inst_products.h"
#include "widgets/stock_count_draft.h"

#include "stock/ui/product_dialogs.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class Clock;
class KavloButton;
class KavloField;
class QCheckBox;
class QLabel;
class StockCountFields;
class StockCountTotal;

namespace kavlo::books {
class Books;
}
namespace kavlo::stock {
class CatalogMultiPicker;
}

namespace kavlo::institution {

struct InstProductSheetInputs {
    books::Books* books = nullptr;
    const Clock* clock = nullptr;
    QString language = QStringLiteral("ar");
    QString currency;
    bool canSeeCost = true;  // the buy price's characters are hidden from a role that may not see costs
    std::optional<InstProduct> product;  // none: a new product
    // What the side table and the lots hold for it.
    std::optional<qint64> cartonSize;
    std::optional<QString> shelfId;  // only while that shelf is live
    QStringList catalogIds;          // its live catalogues
    bool tracked = false;
    double undatedQty = 0;
    bool hasLots = false;
    // The institution's live catalogues (chips shown when any) and a new product's preset one.
    std::vector<Json> liveCatalogs;
    QString presetCatalog;
    std::vector<Json> liveShelves;
    std::optional<QString> actor;  // stamped on an edit
};

// The words of a refused check, `unit` the unit's label for the carton size.
QString productCheckText(const QString& language, ProductCheck check, const QString& unit);
// The words of a refused write.
QString productWriteText(const QString& language, DocError error);

class InstProductSheet : public QWidget {
    Q_OBJECT
public:
    explicit InstProductSheet(InstProductSheetInputs inputs, QWidget* parent = nullptr);
    ~InstProductSheet() override;

    // What the sheet would save now.
    ProductForm form() const;
    // Runs the save; true when stored (the sheet's dialog then closes).
    QCoro::Task<bool> save();
    QString title() const;
    QList<QWidget*> actions() const;
    QString generalError() const;
    QString quantityError() const { return quantityError_; }

    KavloField* nameField() const { return name_; }
    KavloField* codeField() const { return code_; }
    KavloField* buyField() const { return buy_; }
    KavloField* sellField() const { return sell_; }
    KavloField* unitField() const { return unit_; }
    KavloField* cartonSizeField() const { return cartonSize_; }
    KavloField* lotNoField() const { return lotNo_; }
    StockCountFields* countFields() const { return countFields_; }
    QCheckBox* cartonChip() const { return carton_; }
    QCheckBox* trackSwitch() const { return track_; }
    // The tracking switch as the user moves it: asks first for a product with stock or lots.
    QCoro::Task<> switchTracking(bool on);
    // The dates as the date buttons set them (normalised).
    void setAddedExpiry(const QString& date);
    void setUndatedExpiry(const QString& date);

private:
    QString t(const char* key) const;
    QString unitLabel() const;
    StockCountUnit cartonUnit() const;
    QList<StockCountUnit> units() const;
    void redrawCount();
    void acceptAnyText();
    void redrawExpiry();
    void setGeneralError(const QString& text);
    QCoro::Task<> pickDate(bool added);
    void showCatalogChips();

    InstProductSheetInputs in_;
    StockCountDraft draft_;
    bool saving_ = false;
    QString quantityError_;
    std::optional<QString> addedExpiry_;
    std::optional<QString> undatedExpiry_;
    QSet<QString> selectedCatalogs_;
    std::optional<stock::SheetActions> actions_;
    KavloField* name_ = nullptr;
    KavloField* code_ = nullptr;
    KavloField* category_ = nullptr;
    KavloField* buy_ = nullptr;
    KavloField* sell_ = nullptr;
    KavloField* unit_ = nullptr;
    KavloField* cartonSize_ = nullptr;
    KavloField* minQty_ = nullptr;
    KavloField* notes_ = nullptr;
    KavloField* lotNo_ = nullptr;
    QCheckBox* carton_ = nullptr;
    QCheckBox* track_ = nullptr;
    StockCountFields* countFields_ = nullptr;
    StockCountTotal* total_ = nullptr;
    QWidget* expiryBox_ = nullptr;
    KavloButton* addedDate_ = nullptr;
    KavloButton* undatedDate_ = nullptr;
    QLabel* undatedLabel_ = nullptr;
    stock::ShelfField* shelfButton_ = nullptr;
    stock::CatalogMultiPicker* catalogPicker_ = nullptr;
    QLabel* error_ = nullptr;
};

// Opens the sheet as a dialog over `context`; true when the product was stored.
QCoro::Task<bool> showInstProductSheet(QWidget* context, InstProductSheetInputs inputs);

}  // namespace kavlo::institution
