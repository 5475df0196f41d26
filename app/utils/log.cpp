#include "utils/log.h"

Q_LOGGING_CATEGORY(kavloStore, "kavlo.store", QtInfoMsg)
Q_LOGGING_CATEGORY(kavloSync, "kavlo.sync", QtInfoMsg)
Q_LOGGING_CATEGORY(kavloAccount, "kavlo.account", QtInfoMsg)
Q_LOGGING_CATEGORY(kavloAuth, "kavlo.auth", QtInfoMsg)
Q_LOGGING_CATEGORY(kavloHttp, "kavlo.http", QtWarningMsg)  // its debug lines describe every request
Q_LOGGING_CATEGORY(kavloNotify, "kavlo.notify", QtInfoMsg)
Q_LOGGING_CATEGORY(kavloPlatform, "kavlo.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(kavloUi, "kavlo.ui", QtInfoMsg)
