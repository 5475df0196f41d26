#pragma once
// The program's logging categories, one per area, so a run can turn an area's messages on or off
// (QT_LOGGING_RULES="kavlo.sync.debug=true"). Messages say what failed and go on; they never carry
// secrets (passwords, PINs, grants, tokens) or whole records.
//
//     qCWarning(kavloStore).noquote() << "reading the sellers failed:" << e.what();
//
// Debug messages are off unless turned on; info and above are on.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kavloStore)    // kavlo.store: the local database, files, backups
Q_DECLARE_LOGGING_CATEGORY(kavloSync)     // kavlo.sync: the sync server, outbox, drive, start-up sync
Q_DECLARE_LOGGING_CATEGORY(kavloAccount)  // kavlo.account: the account service, sign-in, staff, phone
Q_DECLARE_LOGGING_CATEGORY(kavloAuth)     // kavlo.auth: the server grant
Q_DECLARE_LOGGING_CATEGORY(kavloHttp)     // kavlo.http: requests and their failures
Q_DECLARE_LOGGING_CATEGORY(kavloNotify)   // kavlo.notify: notifications and their checks
Q_DECLARE_LOGGING_CATEGORY(kavloPlatform) // kavlo.platform: the system services (secure store, local auth ...)
Q_DECLARE_LOGGING_CATEGORY(kavloUi)       // kavlo.ui: screens, dialogs, controls
