#include "app_context.h"

#include "models/app_state.h"
#include "services/drive_sync_service.h"
#include "services/inventory_password.h"
#include "services/machine_id.h"
#include "services/otp_service.h"
#include "services/seller_service.h"
#include "services/stock_batch_store.h"

AppContext::AppContext() : clock(std::make_unique<SystemClock>()), otp(std::make_unique<OtpService>()),
      inventoryPassword(std::make_unique<InventoryPasswordService>()), sellers(std::make_unique<SellerService>()),
      machineId(std::make_unique<MachineId>()), stockBatches(std::make_unique<StockBatchStore>()) {}

AppContext::~AppContext() = default;
