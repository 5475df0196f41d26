#include "app_context.h"

#include "books/books.h"

#include "models/app_state.h"
#include "sync/device_services.h"
#include "books/doc_numbering.h"
#include "net/drive_sync_service.h"
#include "security/inventory_password.h"
#include "services/kavlo_notification_service.h"
#include "security/machine_id.h"
#include "account/otp_service.h"
#include "account/seller_service.h"
#include "account/session_actor.h"
#include "storage/stock_slot.h"
#include "sync/server_sync_service.h"

AppContext::AppContext()
    : clock(std::make_unique<SystemClock>()), device(std::make_unique<DeviceServices>()), store(device->store),
      outbox(device->outbox), syncAuth(device->auth), api(device->api), sync(device->sync),
      actor(std::make_unique<SessionActor>()),
      notifications(std::make_unique<KavloNotificationService>(store, syncAuth)),
      docNumbering(std::make_unique<DocNumbering>(store)),
      books(std::make_unique<kavlo::books::Books>(store, docNumbering.get())), otp(std::make_unique<OtpService>(api)),
      inventoryPassword(std::make_unique<InventoryPasswordService>(*books)),
      sellers(std::make_unique<SellerService>(*books)), machineId(std::make_unique<MachineId>()) {
    // Every numbered list a pull brings raises the counters and moves a clashing local number.
    sync.setPulledListHook([numbering = docNumbering.get()](QString db, QString key, SyncOutbox::SharedText pulled,
                                                            std::shared_ptr<void> ahead) -> QCoro::Task<> {
        co_await numbering->settlePulled(std::move(db), std::move(key), std::move(pulled),
                                         std::static_pointer_cast<DocNumbering::PulledRead>(std::move(ahead)));
    });
    // The pulled text's numbers are read while the pull merges the list.
    sync.setPulledListAhead([](const QString& db, const QString& key, const SyncOutbox::SharedText& pulled) -> std::shared_ptr<void> {
        return DocNumbering::readPulledAhead(db, key, pulled);
    });
}

AppContext::~AppContext() {
    sync.setPulledListHook({});
    sync.setPulledListAhead({});
}

// The store's environment is made here, where the context is known: the storage layer below does not
// know the context.
LocalDb::Environment LocalDb::Environment::of(const AppContext& context, const Clock* clock) {
    Environment env;
    env.supportDir = context.platform.folders->support();
    env.documentsDir = context.platform.folders->documents();
    env.preferences = context.platform.preferences.get();
    env.clock = clock;
    // The context's stock state is made on its first use, so it is looked up at the wipe.
    env.afterWipe = [owner = &context] {
        if (owner->stock) owner->stock->afterWipe();
    };
    return env;
}
