#pragma once
// The road into importing another debt-book application's backup into the debt book: pick the file,
// check it is such a backup, show what it holds per currency, let the user choose the currencies and
// the one booked as the base currency, import, and report.

#include "modules/module_registry.h"

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace kavlo::import {

// From `context` (the screen it is started from), over the module's books and the program's file
// dialogs; completes once the outcome has been shown.
QCoro::Task<> runDaftarImport(QWidget* context, modules::ModuleServices services, QString language);

}  // namespace kavlo::import
