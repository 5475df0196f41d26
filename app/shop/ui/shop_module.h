#pragma once
// The shop module's part of the registry: its own entries with their root builders, and the shop's
// root, which the screens of other modules shown inside the shop's tab (their entries say so:
// ModuleEntry::hostedBy is modules::shopRoot()) are built in. Every such tab is a MerchantShopState's
// MerchantScreen (the shared lists of the signed-in book, one state per module frame); without the
// program's services (a frame built alone) the home is the dashboard over the books read from the
// store and the other ids their placeholder.

#include "modules/module_registry.h"

#include <functional>
#include <optional>

class QWidget;

namespace kavlo::shop {

class MerchantScreen;
class MerchantShopState;

// What the shop's registration is given besides the registry.
struct ShopModuleOptions {
    // The cash-box balance the home shows when it is built without the program's services (a frame
    // built alone); nothing: the cash figure is left off rather than shown wrong.
    std::function<std::optional<double>()> cashBalance;
};

void registerModule(modules::ModuleRegistry& registry, ShopModuleOptions options = {});

// A screen shown inside the shop's root once its lists are loaded.
struct ShopScreen {
    // The screen, given the tab's root (its shared state, language and tab); none: the placeholder
    // of a screen to come.
    std::function<QWidget*(MerchantScreen& root)> body;
    // It walks every sale (its lists, counts and searches): the sales are parsed on workers before
    // it is built.
    bool walksEverySale = false;
};

// The root builder of a screen in the shop's tab: the tab's MerchantScreen over the shared state
// showing `screen` once the lists are loaded (the home draws the dashboards). Without the program's
// services the home is the dashboard read from the store, any other id its placeholder.
modules::RootBuilder merchantRoot(ShopScreen screen, ShopModuleOptions options = {});
// The sale editor over the shop's shared lists: the body of "sales".
QWidget* saleEditorScreen(MerchantScreen& root);
// The module's shared state for the frame of `context`, made at its first request; null without the
// program's services.
MerchantShopState* shopStateFor(const modules::ModuleRootContext& context);

// The home over the books read from the store at each build. Its shortcuts open modules through the
// context's host.
QWidget* buildHome(const modules::ModuleRootContext& context, const ShopModuleOptions& options = {});

}  // namespace kavlo::shop
