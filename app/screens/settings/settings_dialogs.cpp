#include "screens/settings/settings_dialogs.h"

#include "screens/settings/settings_tiles.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_dialog.h"
#include "ui/kavlo_tokens.h"
#include "ui/kavlo_icons.h"

#include <QLabel>

#include <functional>

namespace settings {

QCoro::Task<std::optional<bool>> askYesNo(QWidget* context, QString title, QString message, QString yesLabel,
                                          QString noLabel, bool danger) {
    std::function<QWidget*()> build = [title, message, yesLabel, noLabel, danger]() -> QWidget* {
        KavloDialog::Options o;
        o.title = title;
        o.icon = kavlo::icon(danger ? kavlo::Icon::warning : kavlo::Icon::info);
        o.accent = QColor::fromRgba(danger ? kavlo::rgba(kavlo::Token::danger) : kavlo::rgba(kavlo::Token::accent));
        o.maxWidth = 440;
        o.showClose = true;
        auto* body = label(message, 13.5, 400, kavlo::rgba(kavlo::Token::ink));
        body->setWordWrap(true);
        o.body = body;
        auto* no = new KavloButton(noLabel);
        no->setObjectName(QStringLiteral("confirmCancel"));
        no->setVariant(KavloButtonVariant::outline);
        no->setTone(KavloTone::neutral);
        auto* yes = new KavloButton(yesLabel);
        yes->setObjectName(QStringLiteral("confirmOk"));
        o.actions = {no, yes};
        auto* dialog = new KavloDialog(o);
        no->setOnPressed([dialog] { closeKavloModal(dialog, false); });
        yes->setOnPressed([dialog] { closeKavloModal(dialog, true); });
        return dialog;
    };
    const QVariant v = co_await showKavloDialogValue(context, std::move(build));
    if (!v.isValid()) co_return std::optional<bool>{};
    co_return std::optional<bool>(v.toBool());
}

}  // namespace settings
