#include "debtbook/core/debtbook_modules.h"

namespace kavlo::debtbook {

modules::ModuleEntry moduleEntry() {
    modules::ModuleEntry e;
    e.id = QStringLiteral("debt_book");
    e.section = QStringLiteral("merchant");
    e.group = -1;
    e.icon = QStringLiteral("menu_book");
    e.titleKey = e.id;
    e.accent = modules::moduleAccent();
    e.access = modules::ModuleAccess::everyone();
    // Fifth of the shop's tiles, after the trade debts.
    e.tile = 4;
    return e;
}

}  // namespace kavlo::debtbook
