/*
 * Fills in the record that lists the debt screen inside the shop's root; its title key is the same
 * text as its id.
 */
#include "debt/core/debt_modules.h"

namespace kavlo::debt {

modules::ModuleEntry moduleEntry() {
    modules::ModuleEntry e;
    e.id = QStringLiteral("unified_debt");
    e.section = QStringLiteral("merchant");
    e.group = 0;
    e.place = 6;
    e.icon = QStringLiteral("import_contacts");
    e.titleKey = e.id;
    e.accent = modules::moduleAccent();
    e.tile = 3;
    e.hostedBy = modules::shopRoot();
    return e;
}

}  // namespace kavlo::debt
