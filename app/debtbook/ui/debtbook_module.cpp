#include "debtbook/ui/debtbook_module.h"

#include "debtbook/core/debtbook_modules.h"
#include "debtbook/ui/debt_book_screen.h"
#include "models/app_state.h"
#include "screens/desktop/module_placeholder.h"
#include "utils/clock.h"

namespace kavlo::debtbook {

void registerModule(modules::ModuleRegistry& registry, BackupImport backupImport) {
    modules::ModuleEntry entry = moduleEntry();
    entry.build = [backupImport](const modules::ModuleRootContext& context) -> QWidget* {
        const modules::ModuleServices& services = context.services;
        // A frame built without the program's services (a test of the frame alone) shows the
        // placeholder.
        if (!services.program || !services.books || !services.state) return buildPlaceholderRoot(context);
        DebtBookInputs in;
        in.books = services.books;
        in.clock = services.clock;
        in.share = services.program->shareSheet;
        in.language = services.state->locale();
        in.currencyLabel = services.state->currency();
        if (backupImport) {
            const QString language = in.language;
            in.runImport = [backupImport, services, language](QWidget* from) { return backupImport(from, services, language); };
        }
        // A person's statement is pushed over it on the tab's own navigation stack.
        return new DebtBookScreen(std::move(in));
    };
    registry.add(std::move(entry));
}

}  // namespace kavlo::debtbook
