#include "utils/off_thread.h"

#include <QThread>

namespace offthread {

namespace {
struct WorkPool : QThreadPool {
    WorkPool() {
        setObjectName(QStringLiteral("kavlo work"));
        setMaxThreadCount(QThread::idealThreadCount());
    }
};
Q_GLOBAL_STATIC(WorkPool, theWorkPool)
}  // namespace

QThreadPool* workPool() { return theWorkPool(); }

}  // namespace offthread
