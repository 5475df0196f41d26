#pragma once

#include "modules/module_registry.h"
#include "platform/platform.h"
#include "models/paye_stamp.h"
#include "utils/app_config.h"
#include "utils/clock.h"

#include <memory>

class AppState;
class DocNumbering;
class DriveSyncService;
class InventoryPasswordService;
class KavloApi;
class KavloNotificationService;
class LocalStore;
class MachineId;
class OtpService;
class SellerService;
class ServerSyncService;
class SessionActor;
class StockSlot;
class SyncAuth;
class SyncOutbox;
struct DeviceServices;
namespace kavlo::books {
class Books;
}

// Everything the screens and services share, made once at start-up and handed down by reference.
// It owns them, and screens and services reach them only through it. Tests build one from the
// platform doubles.
struct AppContext {
    AppContext();
    ~AppContext();

    AppConfig config;
    Platform platform;
    std::unique_ptr<Clock> clock;
    // This device's store and sync stack; made with the context, its store set up at start-up.
    std::unique_ptr<DeviceServices> device;
    LocalStore& store;
    SyncOutbox& outbox;
    SyncAuth& syncAuth;
    KavloApi& api;
    ServerSyncService& sync;
    std::unique_ptr<SessionActor> actor;  // the staff member acting in this run
    std::unique_ptr<KavloNotificationService> notifications;  // the local alerts and the server poll
    std::unique_ptr<DocNumbering> docNumbering;  // the document numbers of this device's books
    // This device's books: one repository per list, every change written through them, one signal
    // for every write (books/books.h).
    std::unique_ptr<kavlo::books::Books> books;
    std::unique_ptr<AppState> appState;  // made at start-up, once the preferences are open
    std::unique_ptr<OtpService> otp;     // the one-time codes of this run
    std::unique_ptr<InventoryPasswordService> inventoryPassword;  // given its stores at start-up
    std::unique_ptr<DriveSyncService> drive;  // the Google sign-in, made at start-up (none before that)
    std::unique_ptr<SellerService> sellers;   // the staff accounts
    std::unique_ptr<MachineId> machineId;     // the machine's identity, salted from the settings at start-up
    PayeStamp payeStamp;                      // resolved by the app state once it is loaded
    // The stock module's lots and move queue (kavlo::stock::servicesOf makes them at their first use);
    // told of the wipe of all databases.
    std::unique_ptr<StockSlot> stock;
    // The feature modules the frames open (kavlo::modules::registerBuiltInModules fills it at start-up).
    kavlo::modules::ModuleRegistry modules;
};
