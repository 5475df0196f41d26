#include "app_context.h"

#include "models/app_state.h"
#include "services/device_services.h"
#include "services/doc_numbering.h"
#include "services/drive_sync_service.h"
#include "services/inventory_password.h"
#include "services/kavlo_notification_service.h"
#include "services/machine_id.h"
#include "services/otp_service.h"
#include "services/seller_service.h"
#include "services/server_sync_service.h"
#include "services/session_actor.h"
#include "services/stock_slot.h"

AppContext::AppContext()
    : clock(std::make_unique<SystemClock>()), device(std::make_unique<DeviceServices>()), store(device->store),
      outbox(device->outbox), syncAuth(device->auth), api(device->api), sync(device->sync),
      actor(std::make_unique<SessionActor>()),
      notifications(std::make_unique<KavloNotificationService>(store, syncAuth)),
      docNumbering(std::make_unique<DocNumbering>(store)), otp(std::make_unique<OtpService>(api)),
      inventoryPassword(std::make_unique<InventoryPasswordService>(store)),
      sellers(std::make_unique<SellerService>(store)), machineId(std::make_unique<MachineId>()) {
    // Every numbered list a pull brings raises the counters and moves a clashing local number.
    sync.setPulledListHook([numbering = docNumbering.get()](QString db, QString key, SyncOutbox::SharedText pulled) -> QCoro::Task<> {
        co_await numbering->settlePulled(std::move(db), std::move(key), std::move(pulled));
    });
}

AppContext::~AppContext() { sync.setPulledListHook({}); }
