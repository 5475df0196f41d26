/*
 * Wires a test's context to in-memory platform doubles and the built-in feature modules. The
 * fixture's constructor does both before a test body runs; the stock and module helpers then work
 * on that same context.
 */
#include "kavlo_test.h"
#include "modules/all/all_modules.h"
#include "platform/doubles/platform_doubles.h"
#include "screens/desktop/module_services_of.h"
#include "stock/core/stock_services.h"
#include "store/row_sync.h"

namespace kavlo_test {

Platform doublePlatform(const QString& root) {
    Platform p;
    p.folders = std::make_unique<FixedAppFolders>(root);
    // The fixture's accessors static_cast to these exact types, unchecked at run time, so a double
    // swapped here must change in the header too.
    p.preferences = std::make_unique<MemoryPreferences>();
    p.secureStorage = std::make_unique<MemorySecureStorage>();
    p.urlLauncher = std::make_unique<RecordingUrlLauncher>();
    p.clipboard = std::make_unique<MemoryClipboard>();
    p.fileDialogs = std::make_unique<ScriptedFileDialogs>();
    p.localAuth = std::make_unique<FakeLocalAuth>();
    p.printer = std::make_unique<RecordingDocumentPrinter>();
    p.shareSheet = std::make_unique<RecordingShareSheet>();
    return p;
}

kavlo::modules::ModuleRegistry builtInModules() {
    kavlo::modules::ModuleRegistry registry;
    kavlo::modules::registerBuiltInModules(registry);
    return registry;
}

kavlo::stock::StockServices& stockOf(AppContext& context) {
    // Books and actor are dereferenced, so both must be set before this call.
    return kavlo::stock::servicesOf(context.stock, *context.books, *context.actor);
}

kavlo::modules::ModuleServices moduleServices(AppContext& context) {
    kavlo::modules::ModuleServices services;
    // Raw pointers into the context: it must outlive the result, and replacing books afterwards
    // leaves them dangling.
    services.registry = &context.modules;
    services.state = context.appState.get();
    services.books = context.books.get();
    services.unread = context.notifications ? &context.notifications->unreadCount() : nullptr;
    services.clock = context.clock.get();
    services.program = programServicesOf(context);
    return services;
}

KavloTest::KavloTest() {
    // tempDir is declared before context, so its folder exists by now and outlives the context.
    context.platform = doublePlatform(tempDir.path());
    // The feature modules as the program has them.
    kavlo::modules::registerBuiltInModules(context.modules);
}

std::string readersText(std::string_view stored) { return store::plainText(stored); }

}  // namespace kavlo_test
