#include "modules/all/all_modules.h"

#include "institution/ui/institution_module.h"
#include "shop/ui/shop_module.h"

namespace kavlo::modules {

void registerBuiltInModules(ModuleRegistry& registry) {
    shop::registerModule(registry);
    institution::registerModule(registry);
}

}  // namespace kavlo::modules
