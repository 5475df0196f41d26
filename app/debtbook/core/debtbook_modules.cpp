#include "debtbook/core/debtbook_modules.h"

#include "books/book_balances.h"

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
    // Its count: the accounts that carry a balance.
    e.tileCount = [](const modules::TileLists& lists, const QString&) {
        return QString::number(books::accountsCarryingBalance(lists(books::keys::bookAccounts)));
    };
    return e;
}

}  // namespace kavlo::debtbook
