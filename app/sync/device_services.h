#pragma once
// One device's data and sync stack: its store, the outbox beside it, the bearer grant, the client
// of the account service and the client of the sync server, made together in this order and
// destroyed in the reverse one (the clients go first, so their requests end as dropped before the
// grant and the store go). The application context owns one; a test makes one per device it plays.

#include "net/kavlo_api.h"
#include "storage/local_store.h"
#include "sync/server_sync_service.h"
#include "net/sync_auth.h"
#include "sync/sync_outbox.h"

struct DeviceServices {
    explicit DeviceServices(LocalStore::Environment env = {})
        : store(std::move(env)), outbox(store), api(auth), sync(store, outbox, auth) {}
    DeviceServices(const DeviceServices&) = delete;
    DeviceServices& operator=(const DeviceServices&) = delete;

    LocalStore store;
    SyncOutbox outbox;
    SyncAuth auth;
    KavloApi api;
    ServerSyncService sync;
};
