#include "debtbook/ui/debtbook_module.h"

#include "app_context.h"
#include "debtbook/core/debtbook_modules.h"
#include "debtbook/ui/debt_book_screen.h"
#include "models/app_state.h"
#include "screens/desktop/module_placeholder.h"
#include "utils/clock.h"

namespace kavlo::debtbook {

void registerModule(modules::ModuleRegistry& registry, BackupImport backupImport) {
    modules::ModuleEntry entry = moduleEntry();
    entry.build = [backupImport](const modules::ModuleRootContext& context) -> QWidget* {
        AppContext* app = context.services.app;
        // A frame built without the program's services (a test of the frame alone) has no books.
        if (!app || !app->books || !context.services.state) return buildPlaceholderRoot(context);
        DebtBookInputs in;
        in.books = app->books.get();
        in.clock = app->clock.get();
        in.share = app->platform.shareSheet.get();
        in.language = context.services.state->locale();
        in.currencyLabel = context.services.state->currency();
        if (backupImport) {
            const QString language = in.language;
            in.runImport = [backupImport, app, language](QWidget* from) { return backupImport(from, *app, language); };
        }
        // A person's statement is pushed over it on the tab's own navigation stack.
        return new DebtBookScreen(std::move(in));
    };
    registry.add(std::move(entry));
}

}  // namespace kavlo::debtbook
