#include "widgets/app_bar_add_button.h"

#include "l10n/kavlo_localizations.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_ui_settings.h"

#include <QHBoxLayout>

AppBarAddButton::AppBarAddButton(std::function<void()> action, const QIcon& icon, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    button_ = new KavloButton(KavloLocalizations::t(kavloUiSettings().language, "add"), this);
    button_->setObjectName(QStringLiteral("appBarAdd"));
    button_->setIcon(icon);
    button_->setVariant(KavloButtonVariant::soft);
    button_->setTone(KavloTone::primary);
    button_->setForm(true);
    button_->setLoading(false);
    button_->setExtended(false);
    button_->setOnPressed(std::move(action));
    row->addWidget(button_);
    row->addSpacing(8);  // at the end side: the layout follows the direction
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
