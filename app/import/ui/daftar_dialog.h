#pragma once
// The road into importing another debt-book application's backup into the debt book: pick the file,
// check it is such a backup, show what it holds per currency, let the user choose the currencies and
// the one booked as the base currency, import, and report.

#include <QCoro/QCoroTask>
#include <QString>

struct AppContext;
class QWidget;

namespace kavlo::import {

// From `context` (the screen it is started from); completes once the outcome has been shown.
QCoro::Task<> runDaftarImport(QWidget* context, AppContext& app, QString language);

}  // namespace kavlo::import
