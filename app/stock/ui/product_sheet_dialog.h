#pragma once
// A product list's product sheet shown in its dialog: the sheet's title and actions on the dialog,
// a close button, at most 560 wide. The sheet closes the dialog with true once it has saved.

#include "ui/kavlo_dialog.h"
#include "ui/kavlo_guard.h"

#include <QCoro/QCoroTask>
#include <QVariant>
#include <QWidget>

#include <utility>

namespace kavlo::stock {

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

}  // namespace kavlo::stock
