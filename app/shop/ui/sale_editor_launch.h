#pragma once
// How the shop module opens the sale editor: for a new sale (optionally for a customer) or to edit
// the sale at an index of the shared sales list. The editor is pushed on the navigator around
// `context` and works on the module's shared lists; the call completes when it closes.

#include "services/record_list.h"
#include "utils/json_util.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

struct AppContext;
class QWidget;

namespace kavlo::shop {

struct SaleEditorLaunch {
    AppContext& app;
    RecordList& inventory;
    RecordList& sales;
    RecordList& customers;
    RecordList* suppliers = nullptr;  // none when opened from the invoices list
    TextMap& shopInfo;
    Json* initialParty = nullptr;     // a customer map of the shared customers list
    std::optional<std::size_t> editIndex;
    QString currency;
    // The module's key saver for "shop" (the branding sheet).
    std::function<void()> saveShop;
    // The module reads all its lists again (after the stored data refused a sale).
    std::function<QCoro::Task<>()> reload;
    // The module's "sales", "inventory" and "customers" hold changes not yet written, or none.
    std::function<void(bool unsaved)> markUnsaved;
    std::function<bool()> inventoryUnsaved;
    // Who is stamped as "modifiedBy" on an edit.
    QString auditName;
};

QCoro::Task<> openSaleEditor(QWidget* context, SaleEditorLaunch launch);

}  // namespace kavlo::shop
