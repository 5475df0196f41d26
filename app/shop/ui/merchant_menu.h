#pragma once
// The shop screens' anchored option menu (print format, report period, shelf choice, purchase
// sharing): a popup hanging from a control, sized and placed by merchantMenuPlacement, one row of
// 48 per option with its icon (or a control of the caller's), the label on at most two lines and
// the chosen one in bold with a check mark.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace kavlo::shop {

struct MerchantMenuOption {
    QString icon;  // a name of the icon catalogue
    QString label;
    QString value;
};

// The chosen option's value, or nothing when the menu is dismissed. From a `KavloTable` whose row
// was just tapped the menu hangs from that row; from any other control, from the control. `leadingIcons` (value -> widget)
// stand in place of those options' icons; the menu takes them over.
QCoro::Task<std::optional<QString>> showMerchantMenu(QWidget* anchor, std::vector<MerchantMenuOption> options, QString title,
                                                     QHash<QString, QWidget*> leadingIcons = {},
                                                     std::optional<QString> selected = std::nullopt);

}  // namespace kavlo::shop
