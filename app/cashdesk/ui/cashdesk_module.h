#pragma once
// The cash desk's entries in the registry: the owner's overview of staff cash boxes, opened from
// the user-management screen's title bar, one per section: the shop's over its books, the
// institution's over the data source the program hands in (the desk does not know the
// institution; without a maker the institution has no entry).

#include "cashdesk/core/seller_data_source.h"
#include "modules/module_registry.h"

namespace kavlo::cashdesk {

inline constexpr auto kCashboxesModuleId = "seller_cashboxes";

void registerModule(modules::ModuleRegistry& registry, SellerSourceMaker institution = {});

}  // namespace kavlo::cashdesk
