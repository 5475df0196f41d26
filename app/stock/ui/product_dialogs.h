#pragma once
// The dialogs of the product lists: a product sheet shown in its dialog (the sheet's title and
// actions on the dialog, a close button, at most 560 wide; the sheet closes it with true once it
// has saved) with the cancel and save buttons it hands to it, and the small dialog of a row's
// actions.

#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kavlo::stock {

// A product sheet's cancel (closes its dialog with nothing) and save ("saveName", runs `save`), handed
// to the dialog's action bar so they stay in sight however far the sheet is scrolled. The dialog
// takes them; those it never took go with the sheet.
class SheetActions {
public:
    SheetActions(QWidget* sheet, const QString& language, const QString& saveName, std::function<void()> save);
    SheetActions(const SheetActions&) = delete;
    SheetActions& operator=(const SheetActions&) = delete;
    ~SheetActions();
    QList<QWidget*> widgets() const;

private:
    QList<QPointer<QWidget>> buttons_;
};

// A product sheet's shelf: an outline button naming the chosen shelf ("shelf_none" when there is
// none, or when it names no listed shelf); a tap offers "shelf_none" and each listed shelf, and a
// pick is kept until the sheet saves. With no shelf listed, a tap shows `emptyNotice` when one is
// given (else the menu offers "shelf_none" alone).
class ShelfField : public KavloButton {
    Q_OBJECT
public:
    ShelfField(QString language, std::function<std::vector<Json>()> shelves, std::optional<QString> shelfId, QString emptyNotice = {},
               QWidget* parent = nullptr);
    const std::optional<QString>& shelfId() const { return shelfId_; }
    // What a pick from the menu does: nothing for none.
    void choose(std::optional<QString> shelfId);
    // The menu under the button; nothing changes when it is dismissed.
    QCoro::Task<> pick();

private:
    QString shownName() const;
    QString language_;
    std::function<std::vector<Json>()> shelves_;
    std::optional<QString> shelfId_;
    QString emptyNotice_;
};

// True when the sheet saved; false when it was closed or dismissed.
template <typename Sheet, typename Inputs>
QCoro::Task<bool> showProductSheetDialog(QWidget* context, Inputs inputs) {
    const QVariant v = co_await kavlo::guarded(context, showKavloDialogValue(context, [inputs = std::move(inputs)]() -> QWidget* {
        auto* sheet = new Sheet(inputs);
        KavloDialog::Options o;
        o.title = sheet->title();
        o.body = sheet;
        o.actions = sheet->actions();
        o.maxWidth = 560;
        o.showClose = true;
        return new KavloDialog(o);
    }));
    co_return v.isValid() && v.toBool();
}

// One action of a row's dialog.
struct ActionChoice {
    enum class Look { plain, soft, danger };
    QString id;          // what the dialog answers when it is pressed
    QString label;
    QString objectName;  // empty: none
    Look look = Look::plain;
};

// A dialog titled `title` (a product's name, an order's) with one button per action, top to
// bottom, and a close button: the id of the action pressed, empty when it was closed.
QCoro::Task<QString> showActionChoices(QWidget* context, QString title, std::vector<ActionChoice> choices);

}  // namespace kavlo::stock
