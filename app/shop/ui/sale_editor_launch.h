#pragma once
// How the shop module opens the sale editor: the "sales" tab, the mobile dashboard's new-sale
// button and the customer side of the unified debt build it through openSaleEditor. The editor
// works on the module's shared lists and saves through the module's state (its data manager for
// the commit, `touch` and `saveKeys` for the rest), so every screen of the module sees the sale.

#include "modules/module_registry.h"
#include "utils/json_util.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kavlo::shop {

class MerchantShopState;

struct SaleEditorLaunch {
    // The module's services, the program's among them.
    modules::ModuleServices services;
    MerchantShopState* shop = nullptr;  // the shared lists and their saves
    QString language;
    QString currency;
    // A sale of shop->sales to edit; none: a new sale.
    std::optional<std::size_t> editIndex;
    // The customer a new sale starts with (the unified debt's new document).
    std::optional<Json> initialParty;
    // The widget the editor's pages and dialogs open from (the module's tab).
    QWidget* tabContext = nullptr;
    // Called when the editor is done and wants to be closed (a pushed page pops itself with it).
    std::function<void()> onClose;
};

// The sale editor screen for the launch.
QWidget* openSaleEditor(const SaleEditorLaunch& launch);

// The "sales" tab's editor, one per module state, alive as long as a page shows it: the tab's page
// is built again on every activation, re-opening, refresh and change of the app's state, and is
// given the same editor back (its lines, search and open dialogs). A new language, currency or
// theme builds a new editor that goes on with the sale, unless a save is under way (the editor then
// stays as it is until it ends).
QWidget* keptSaleEditor(const SaleEditorLaunch& launch);

}  // namespace kavlo::shop
