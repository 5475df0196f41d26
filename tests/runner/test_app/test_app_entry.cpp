// A small application library for the runner's tests: it records the arguments it was started
// with on the view, puts a root widget in it, and refuses to start when an argument says "fail".

#include "kavlo_entry.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>

extern "C" KAVLO_APP_EXPORT int kavlo_app_main(const KavloHostInfo* host) {
    if (!host || host->abiVersion != KAVLO_HOST_ABI_VERSION || !host->window) return 1;
    auto* view = static_cast<QWidget*>(host->window);
    QStringList arguments;
    for (int i = 0; i < host->argc; ++i) arguments << QString::fromUtf8(host->argv[i]);
    view->setProperty("entryArguments", arguments);
    if (arguments.contains(QStringLiteral("fail"))) return 1;
    auto* root = new QWidget(view);
    root->setObjectName(QStringLiteral("testRoot"));
    return 0;
}
