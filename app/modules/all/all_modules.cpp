#include "modules/all/all_modules.h"

#include "debtbook/ui/debtbook_module.h"
#include "institution/ui/institution_module.h"
#include "shop/ui/shop_module.h"

namespace kavlo::modules {

void registerBuiltInModules(ModuleRegistry& registry) {
    shop::registerModule(registry);
    institution::registerModule(registry);
    // The backup import fills the book's import entry once it exists.
    debtbook::registerModule(registry);
}

}  // namespace kavlo::modules
