#pragma once
// Says, in the user's language, that the system's secure store cannot be reached while that costs
// them their sign-in (a workspace is signed in or a grant is held): the grant cannot be read after
// a restart, nor kept for the next one, and requests would otherwise go out unauthorised without a
// word. The notice stays until it is closed; it comes back only after the store has worked in
// between and failed again, so a store that stays away is named once per run.

#include "platform/secure_storage.h"
#include "ui/kavlo_snack.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class AppState;

class SyncAuth;

class SecureStoreNotice : public QObject {
    Q_OBJECT
public:
    // Looks at the store's state at once, then follows it and the sign-in. Belongs to `window`.
    // `auth` tells whether a grant is held; it must outlive the notice.
    SecureStoreNotice(SecureStorage& store, const SyncAuth& auth, AppState& state, QWidget* window);

    // The notice on the screen (or waiting in the message queue), or null once it is closed.
    KavloSnackBar* bar() const { return bar_; }

private:
    const SyncAuth& auth_;
    void update();

    SecureStoreState store_;
    QPointer<AppState> state_;
    QPointer<QWidget> window_;
    QPointer<KavloSnackBar> bar_;
    bool told_ = false;
};
