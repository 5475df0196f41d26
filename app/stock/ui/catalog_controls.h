#pragma once
// The controls and dialogs the product screens use for catalogues (called categories in the
// interface): the filter bar with item counts, the banner of one catalogue with add, rename and
// delete, the chips that put a product into catalogues, and the dialogs that ask for a name,
// confirm a deletion, choose how to add products and pick existing products.
//
// The controls change no data: they show what they are given and report the person's choice
// through their callbacks; the screens change catalogues and products (CatalogBook) and save.
// Each control is built from an inputs struct and rebuilt with new inputs (setInputs). Dialogs open
// over the nearest navigation stack of the widget given, and a click outside counts as cancel.

#include "ui/kavlo_button.h"
#include "ui/kavlo_icons.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QMargins>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>
#include <vector>

class KavloField;
class QListView;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kavlo::stock {

// ---- Filter bar ------------------------------------------------------------------------------

struct CatalogFilterBarInputs {
    QString language;
    std::vector<Json> catalogs;  // in display order (the product lists pass CatalogBook::live)
    // The products to count (those not deleted); read when the inputs are applied, not kept, so a
    // screen hands its own list without copying it.
    std::span<const Json> items;
    QString selected;            // "*", "-" or a catalogue id
    std::function<void(const QString&)> onChanged;
    std::function<void()> onNew;  // none: no entry for a new catalogue
    QMargins insets;
};

// One entry of the filter bar's menu.
struct CatalogFilterEntry {
    QString value;  // "*", "-", a catalogue id, or kNewEntry
    QString label;
    kavlo::Icon icon = kavlo::Icon::none;
    std::optional<int> count;  // none on the new-catalogue entry
};

// The value of the menu's new-catalogue entry; never reported as a filter.
inline constexpr const char* kNewCatalogEntry = "__new__";

// The entries in menu order: all, general, one per catalogue, then the new entry when `onNew` is set.
std::vector<CatalogFilterEntry> catalogFilterEntries(const CatalogFilterBarInputs& inputs);
// The value the bar shows: the selected filter when it is "*", "-" or a given catalogue's id, else "*".
QString catalogFilterShown(const CatalogFilterBarInputs& inputs);

class CatalogFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit CatalogFilterBar(CatalogFilterBarInputs inputs, QWidget* parent = nullptr);
    void setInputs(CatalogFilterBarInputs inputs);

    QString shownValue() const;
    const std::vector<CatalogFilterEntry>& entries() const { return entries_; }
    // The button shown instead of the drop-down when there are no catalogues (null otherwise).
    KavloButton* newButton() const { return newButton_; }
    // The drop-down field (null when there are no catalogues).
    QWidget* field() const { return field_; }
    // What choosing an entry does: the new entry calls onNew, any other reports its value.
    void choose(const QString& value);
    // Opens the menu under the field; completes when it closes.
    QCoro::Task<> openMenu();

private:
    void rebuild();

    CatalogFilterBarInputs inputs_;
    std::vector<CatalogFilterEntry> entries_;
    QVBoxLayout* layout_;
    KavloButton* newButton_ = nullptr;
    QWidget* field_ = nullptr;
    bool menuOpen_ = false;
};

// ---- Header of one catalogue ----------------------------------------------------------------

struct CatalogHeaderInputs {
    QString language;
    Json catalog;
    int itemCount = 0;
    std::function<void()> onAdd;
    std::function<void()> onRename;
    std::function<void()> onDelete;
    QMargins margin;
};

class CatalogHeader : public QWidget {
    Q_OBJECT
public:
    explicit CatalogHeader(CatalogHeaderInputs inputs, QWidget* parent = nullptr);

    QString nameText() const;
    QString countText() const;
    KavloButton* addButton() const { return add_; }
    KavloIconButton* moreButton() const { return more_; }
    // Opens the more-actions menu (rename, delete); completes when it closes.
    QCoro::Task<> openActions();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CatalogHeaderInputs inputs_;
    QLabel* name_;
    QLabel* count_;
    KavloButton* add_;
    KavloIconButton* more_;
};

// ---- Bar and header of a product list -------------------------------------------------------

// The catalogue bar of a product list and, while a catalogue is open, that catalogue's header under
// it. The bar is the same widget across redraws (its menu may be open); the header is made anew
// (the one it replaces goes at the next turn of the event loop).
class CatalogBarPanel : public QWidget {
    Q_OBJECT
public:
    // The object names the bar and the header are found by.
    CatalogBarPanel(QString barName, QString headerName, QWidget* parent = nullptr);
    // Shows the bar with `bar`; with `open` (the open catalogue), its header, counting the bar's
    // items that belong to it by `liveIds` (the live catalogues' ids), with the actions it offers.
    void setCatalogs(CatalogFilterBarInputs bar, const Json* open, const QSet<QString>& liveIds, std::function<void()> onAdd,
              std::function<void()> onRename, std::function<void()> onDelete);
    CatalogFilterBar* bar() const { return bar_; }
    CatalogHeader* header() const { return header_; }

private:
    QString barName_;
    QString headerName_;
    QVBoxLayout* layout_;
    CatalogFilterBar* bar_ = nullptr;
    CatalogHeader* header_ = nullptr;
};

// ---- Catalogues of one product ------------------------------------------------------------

struct CatalogMultiPickerInputs {
    QString language;
    std::vector<Json> catalogs;
    QSet<QString> selected;
    std::function<void(const QSet<QString>&)> onChanged;
};

class CatalogMultiPicker : public QWidget {
    Q_OBJECT
public:
    explicit CatalogMultiPicker(CatalogMultiPickerInputs inputs, QWidget* parent = nullptr);
    void setInputs(CatalogMultiPickerInputs inputs);

    // The chip of a catalogue id (null when none).
    QWidget* chip(const QString& catalogId) const;
    bool chipSelected(const QString& catalogId) const;
    // Toggles a chip as a click does: reports a copy of the selection with the id added or removed.
    void toggle(const QString& catalogId);
    bool showsHint() const;
    int chipCount() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();

    CatalogMultiPickerInputs inputs_;
    QVBoxLayout* layout_;
    QWidget* body_ = nullptr;
    QLabel* hint_ = nullptr;
    std::vector<std::pair<QString, QWidget*>> chips_;
};

// ---- Dialogs ---------------------------------------------------------------------------------

// True only when the person pressed delete.
QCoro::Task<bool> confirmCatalogDelete(QWidget* context, QString language, QString catalogName);

// The content of the name dialog (the dialog's body and its two actions).
class CatalogNameForm : public QWidget {
    Q_OBJECT
public:
    CatalogNameForm(QString language, std::function<bool(const QString&)> exists, std::optional<QString> initial,
                    QWidget* parent = nullptr);
    ~CatalogNameForm() override;

    QString title() const;
    KavloField* field() const { return field_; }
    QLineEdit* edit() const;
    QString errorText() const;
    bool showsIntro() const { return intro_ != nullptr; }
    KavloButton* saveButton() const { return save_; }
    KavloButton* cancelButton() const { return cancel_; }
    // The name the form would close with, or nothing when it stays open (a blank name, or a name
    // in use: then the error shows).
    std::optional<QString> submit();

signals:
    void accepted(const QString& name);
    void cancelled();

private:
    QString language_;
    std::function<bool(const QString&)> exists_;
    std::optional<QString> initial_;
    KavloField* field_;
    QLabel* intro_ = nullptr;
    // The actions go to the dialog's action bar; a form shown on its own owns them.
    QPointer<KavloButton> save_;
    QPointer<KavloButton> cancel_;
};

// The trimmed new name, or nothing when cancelled. `exists` tells whether a name is in use (the
// screens pass CatalogBook::byName over their list); `initial` is the current name of a rename.
QCoro::Task<std::optional<QString>> showCatalogNameDialog(QWidget* context, QString language,
                                                          std::function<bool(const QString&)> exists,
                                                          std::optional<QString> initial = std::nullopt);

// "new", "existing", or nothing when dismissed.
QCoro::Task<std::optional<QString>> showCatalogAddChoice(QWidget* context, QString language, QString catalogName);

// The content of the picker: a search field and the products with a tick each. The products are
// rows of a list view (no widget per row: a shop has tens of thousands); a click on a row ticks or
// unticks it.
class CatalogItemPicker : public QWidget {
    Q_OBJECT
public:
    CatalogItemPicker(QString language, std::vector<Json> items, QWidget* parent = nullptr);
    ~CatalogItemPicker() override;

    QLineEdit* search() const { return search_; }
    QListView* list() const { return list_; }
    KavloButton* addButton() const { return add_; }
    KavloButton* cancelButton() const { return cancel_; }
    // Indexes (into the given items) of the rows shown, in order.
    std::vector<int> shownRows() const;
    // Where the row of an item is in the list's viewport (empty when it is not shown).
    QRect rowRect(int index) const;
    bool isTicked(int index) const;
    void setTicked(int index, bool on);
    // The name and the remaining-stock line of an item's row.
    QString rowName(int index) const;
    QString rowDetail(int index) const;
    // The ticked items in the order they were ticked.
    std::vector<Json> picked() const;

    // The height the picker asks of its dialog (55 % of the window's height when opened).
    void setPreferredHeight(int height);
    QSize sizeHint() const override;

signals:
    void accepted();
    void cancelled();

private:
    class Model;
    int preferredHeight_ = 320;
    void refreshAdd();

    QString language_;
    std::vector<Json> items_;
    QLineEdit* search_;
    QListView* list_;
    Model* model_;
    std::vector<int> order_;  // ticked indexes, oldest first
    // The actions go to the dialog's action bar; a picker shown on its own owns them.
    QPointer<KavloButton> add_;
    QPointer<KavloButton> cancel_;
};

// The ticked products (copies, in the order ticked), or nothing when cancelled. With no items it
// opens nothing: it shows "cat_none_to_add" at the bottom of the window and gives nothing.
QCoro::Task<std::optional<std::vector<Json>>> pickItemsForCatalog(QWidget* context, QString language,
                                                                  std::vector<Json> items);

}  // namespace kavlo::stock
