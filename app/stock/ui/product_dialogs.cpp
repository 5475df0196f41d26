#include "stock/ui/product_dialogs.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_layout.h"
#include "ui/kavlo_modal.h"

#include <QVBoxLayout>

namespace kavlo::stock {

SheetActions::SheetActions(QWidget* sheet, const QString& language, const QString& saveName, std::function<void()> save) {
    auto* cancel = new KavloButton(KavloLocalizations::t(language, "cancel"), [sheet] { closeKavloModal(sheet); });
    cancel->setVariant(KavloButtonVariant::outline);
    cancel->setTone(KavloTone::neutral);
    auto* saveButton = new KavloButton(KavloLocalizations::t(language, "save"), std::move(save));
    saveButton->setObjectName(saveName);
    saveButton->setIcon(kavlo::Icon::check);
    buttons_ = {cancel, saveButton};
}

SheetActions::~SheetActions() {
    for (const QPointer<QWidget>& w : buttons_)
        if (w && !w->parent()) delete w;
}

QList<QWidget*> SheetActions::widgets() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& w : buttons_)
        if (w) out << w;
    return out;
}

QCoro::Task<QString> showActionChoices(QWidget* context, QString title, std::vector<ActionChoice> choices) {
    const QVariant picked = co_await kavlo::guarded(context, showKavloDialogValue(context, [title, choices = std::move(choices)]() -> QWidget* {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kavlo::layout::gap::sm);
        for (const ActionChoice& c : choices) {
            auto* button = new KavloButton(c.label, [body, id = c.id] { closeKavloModal(body, id); });
            if (!c.objectName.isEmpty()) button->setObjectName(c.objectName);
            if (c.look == ActionChoice::Look::soft) button->setVariant(KavloButtonVariant::soft);
            if (c.look == ActionChoice::Look::danger) button->setTone(KavloTone::danger);
            column->addWidget(button);
        }
        KavloDialog::Options o;
        o.title = title;
        o.body = body;
        o.showClose = true;
        o.maxWidth = 320;
        return new KavloDialog(o);
    }));
    co_return picked.toString();
}

}  // namespace kavlo::stock
