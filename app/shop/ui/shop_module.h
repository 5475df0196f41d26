#pragma once
// The shop module's part of the registry: its entries with their root builders. Every tab of the
// section is a MerchantShopState's MerchantScreen (the shared lists of the signed-in book, one state
// per module frame); without the program's services (a frame built alone) the home is the dashboard
// over the books read from the store and the other ids their placeholder.

#include "modules/module_registry.h"

class QWidget;

namespace kavlo::shop {

class MerchantShopState;

void registerModule(modules::ModuleRegistry& registry);

class MerchantScreen;

// The root builder of a shop id: the tab's MerchantScreen over the shared state showing `body` once
// the lists are loaded (none: the placeholder of a screen to come; the home draws the dashboards).
// Without the program's services the home is the dashboard read from the store, any other id its
// placeholder.
modules::RootBuilder merchantRoot(std::function<QWidget*(MerchantScreen& root)> body);
// The sale editor over the shop's shared lists: the body of "sales".
QWidget* saleEditorScreen(MerchantScreen& root);
// The module's shared state for the frame of `context`, made at its first request; null without the
// program's services.
MerchantShopState* shopStateFor(const modules::ModuleRootContext& context);

// The home over the books read from the store at each build. Its shortcuts open modules through the
// context's host.
QWidget* buildHome(const modules::ModuleRootContext& context);

}  // namespace kavlo::shop
