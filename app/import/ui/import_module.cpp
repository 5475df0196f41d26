/*
 * Registers the import screen twice under one module id, once for the merchant section and once
 * for the institution section; opening an entry builds either the placeholder or an ImportScreen.
 */
#include "import/ui/import_module.h"

#include "import/ui/import_screen.h"
#include "screens/desktop/module_placeholder.h"

namespace kavlo::import {

namespace {

void registerIn(modules::ModuleRegistry& registry, const QString& section) {
    modules::ModuleEntry entry;
    entry.id = QString::fromLatin1(kImportModuleId);
    entry.section = section;
    entry.group = -1;
    entry.icon = QStringLiteral("drive_folder_upload");
    entry.titleKey = QStringLiteral("imp_title");
    entry.access = modules::ModuleAccess::ownerOnly();
    // Captures nothing: the section is read from the context when the module is opened, so one
    // builder serves both entries and gives the screen its institution flag.
    entry.build = [](const modules::ModuleRootContext& context) -> QWidget* {
        if (!context.services.program) return buildPlaceholderRoot(context);
        return new ImportScreen(context.services, context.section == u"institution");
    };
    registry.add(std::move(entry));
}

}  // namespace

void registerModule(modules::ModuleRegistry& registry) {
    // The shop's and the institution's: the same screen, each running its section's engine.
    for (const char* section : {"merchant", "institution"}) registerIn(registry, QString::fromLatin1(section));
}

}  // namespace kavlo::import
