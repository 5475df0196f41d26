#pragma once
// The document editor's product picker: the active products with a text search (name or code), the
// catalogue filter, each product's price, stock and shelf, a check box and a stepper per product.
// A quantity above what the document may hold of a product is allowed and shown in red with a
// warning: the save's stock check refuses what the stock cannot cover. Add appends one product line
// per product chosen, in the order they were first chosen.

#include "institution/core/inst_records.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class KavloButton;
class QLineEdit;
class QVBoxLayout;

namespace kavlo::institution {

using PickedProducts = std::vector<std::pair<InstProduct, double>>;

struct InstProductPickerInputs {
    QString language = QStringLiteral("ar");
    QString currency;
    std::vector<InstProduct> products;  // the active products, by name
    // Each product's map as the catalogue filter reads it (its "catalogs"), in the products' order;
    // shorter: the product's own map.
    std::vector<Json> productMaps;
    std::vector<Json> catalogs;  // the live catalogues
    // The shelf's name a product sits on; empty: none shown.
    std::function<QString(const InstProduct&)> shelfOf;
    // What the document may hold of a product.
    std::function<double(const InstProduct&)> available;
};

class InstProductPicker : public QWidget {
    Q_OBJECT
public:
    explicit InstProductPicker(InstProductPickerInputs inputs, QWidget* parent = nullptr);

    void setQuery(const QString& query);
    void setFilter(const QString& filter);  // "*", "-" or a catalogue id
    // The products shown, as positions in the inputs' list.
    const std::vector<std::size_t>& shown() const { return shown_; }
    // Ticks (1) or clears the product at that position.
    void check(std::size_t product, bool on);
    // +1 (no upper limit) or -1 (at 1: the product leaves the selection).
    void step(std::size_t product, int delta);
    double chosen(std::size_t product) const;
    bool overStock(std::size_t product) const;
    PickedProducts picked() const;
    QLineEdit* searchField() const { return search_; }
    KavloButton* addButton() const { return add_; }
    // The Add button made for the dialog's action bar (kept by the picker).
    KavloButton* makeAddButton(std::function<void()> onAdd);

private:
    void refilter();
    void redraw();
    QWidget* row(std::size_t product);

    InstProductPickerInputs in_;
    QString query_;
    QString filter_ = QStringLiteral("*");
    std::vector<std::pair<std::size_t, double>> selection_;  // in the order first chosen
    std::vector<std::size_t> shown_;
    QLineEdit* search_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    KavloButton* add_ = nullptr;
};

// Shows the picker as a dialog over `from`; the products chosen when Add was pressed, none when it
// was closed otherwise.
QCoro::Task<std::optional<PickedProducts>> showInstProductPicker(QWidget* from, InstProductPickerInputs inputs);

}  // namespace kavlo::institution
