#include "modules/all/all_modules.h"

#include "cashdesk/ui/cashdesk_module.h"
#include "debtbook/ui/debtbook_module.h"
#include "import/ui/daftar_dialog.h"
#include "import/ui/import_module.h"
#include "institution/ui/institution_module.h"
#include "shop/ui/shop_module.h"

namespace kavlo::modules {

void registerBuiltInModules(ModuleRegistry& registry) {
    shop::registerModule(registry);
    institution::registerModule(registry);
    import::registerModule(registry);
    cashdesk::registerModule(registry);
    // The book's backup entry runs the import's backup dialog.
    debtbook::registerModule(registry, import::runDaftarImport);
}

}  // namespace kavlo::modules
