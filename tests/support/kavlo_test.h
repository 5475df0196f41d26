#pragma once
// The common fixture: a fresh temporary support folder and in-memory platform services per test,
// and the context's own device services (store, outbox, grant, clients) made with it.

#include "app_context.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/platform.h"
#include "sync/device_services.h"
#include "services/kavlo_notification_service.h"
#include "account/session_actor.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace kavlo::stock {
class StockServices;
}

namespace kavlo_test {

// Platform services made of the doubles, rooted in `root`.
Platform doublePlatform(const QString& root);
// A registry of its own with the built-in feature modules, as the program fills its context's.
kavlo::modules::ModuleRegistry builtInModules();
// The run's stock state of a test's context, made at the first call as the program makes it.
kavlo::stock::StockServices& stockOf(AppContext& context);
// What the program hands its modules, over a test's context: its registry, app state (when the
// test made one), books, unread count and clock, and the program's own services.
kavlo::modules::ModuleServices moduleServices(AppContext& context);
// A stored list's text as readers see its rows: each row without the bookkeeping the store engine
// keeps in it (store/row_sync.h); any other text as it is.
std::string readersText(std::string_view stored);

class KavloTest : public ::testing::Test {
protected:
    KavloTest();

    QTemporaryDir tempDir;
    AppContext context;

    MemoryPreferences& preferences() { return static_cast<MemoryPreferences&>(*context.platform.preferences); }
    MemorySecureStorage& secureStorage() { return static_cast<MemorySecureStorage&>(*context.platform.secureStorage); }
    RecordingUrlLauncher& urlLauncher() { return static_cast<RecordingUrlLauncher&>(*context.platform.urlLauncher); }
    ScriptedFileDialogs& fileDialogs() { return static_cast<ScriptedFileDialogs&>(*context.platform.fileDialogs); }
    RecordingDocumentPrinter& printer() { return static_cast<RecordingDocumentPrinter&>(*context.platform.printer); }
    RecordingShareSheet& shareSheet() { return static_cast<RecordingShareSheet&>(*context.platform.shareSheet); }
    QString supportDir() const { return context.platform.folders->support(); }
};

}  // namespace kavlo_test
