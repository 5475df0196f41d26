#pragma once
// The debt book's place in the module registry: its entry with the root builder that makes the
// book's screen in a workspace tab.

#include "modules/module_registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace kavlo::debtbook {

// The backup import's run, started from the book's import entry with the screen it opens from and
// the module's services; the book reloads after it whatever its outcome.
using BackupImport =
    std::function<QCoro::Task<>(QWidget* from, const modules::ModuleServices& services, QString language)>;

// Adds the debt book's entry. `backupImport` is the import module's run; without one the import
// entry says it is to come.
void registerModule(modules::ModuleRegistry& registry, BackupImport backupImport = {});

}  // namespace kavlo::debtbook
