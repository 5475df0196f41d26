#include "modules/all/all_modules.h"

#include "cashdesk/ui/cashdesk_module.h"
#include "debt/ui/debt_module.h"
#include "debtbook/ui/debtbook_module.h"
#include "import/ui/daftar_dialog.h"
#include "import/ui/import_module.h"
#include "institution/core/inst_seller_data_source.h"
#include "institution/ui/institution_module.h"
#include "inventory/ui/inventory_module.h"
#include "parties/ui/parties_module.h"
#include "shop/ui/shop_module.h"

namespace kavlo::modules {

void registerBuiltInModules(ModuleRegistry& registry) {
    // Every module adds its own entries; the shop's section is the shop's, the inventory's, the
    // parties' and the unified debt's (the shop's root shows their screens), then the debt book's,
    // the import's and the cash desk's own roots.
    shop::registerModule(registry);
    inventory::registerModule(registry);
    parties::registerModule(registry);
    debt::registerModule(registry);
    institution::registerModule(registry);
    import::registerModule(registry);
    // The institution's cash boxes are read through the institution's data source.
    cashdesk::registerModule(registry, institution::makeInstitutionSellerDataSource);
    // The book's backup entry runs the import's backup dialog.
    debtbook::registerModule(registry, import::runDaftarImport);
}

}  // namespace kavlo::modules
