/*
 * Copies the context's services into the structs that module roots receive, as borrowed pointers
 * where the context owns the object. moduleServicesOf lets the frame fill the common part and then
 * adds what programServicesOf gathers. The recovery of the inventory password goes along as a
 * callback, whose coroutine makes a code screen, pushes it on the navigator around the asking
 * widget and waits for the answer.
 */
#include "screens/desktop/module_services_of.h"

#include "app_context.h"
#include "navigation/navigator.h"
#include "screens/auth/inventory_otp_screen.h"
#include "services/kavlo_notification_service.h"
#include "ui/kavlo_guard.h"

#include <QPointer>

namespace {

// The inventory password's recovery: the one-time code screen over `from`, opened with the
// recovery phone and its country code as stored; true once a new password is set.
QCoro::Task<bool> recoverInventoryPassword(AppContext* context, QWidget* from, QString handle) {
    // `from` may be destroyed while the page is being made; the guard then turns null, where the
    // plain pointer would dangle.
    const QPointer<QWidget> guard(from);
    // Awaited to its end: the page it makes is dropped here when `from` went meanwhile.
    InventoryOtpScreen* page = co_await InventoryOtpScreen::forRecovery(*context, std::move(handle));
    // Looked up only after the wait, as the widget may have gone by then. A page that is never
    // pushed has no owner, so it is deleted here.
    Navigator* navigator = guard ? Navigator::of(guard) : nullptr;
    if (!navigator) {
        delete page;
        co_return false;
    }
    // A page that ends without a value counts as no new password.
    const std::optional<bool> set = co_await kavlo::guarded(guard, navigator->pushForResult<bool>(page));
    co_return set.value_or(false);
}

}  // namespace

kavlo::modules::ModuleServices moduleServicesOf(AppContext& context, DesktopModuleFrame::Panels panels) {
    kavlo::modules::ModuleServices services = DesktopModuleFrame::services(
        context.modules, *context.appState, *context.books, context.notifications->unreadCount(), *context.clock,
        std::move(panels));
    services.program = programServicesOf(context);
    return services;
}

kavlo::modules::ProgramServices programServicesOf(AppContext& context) {
    kavlo::modules::ProgramServices program;
    program.folders = context.platform.folders.get();
    program.preferences = context.platform.preferences.get();
    program.fileDialogs = context.platform.fileDialogs.get();
    program.urlLauncher = context.platform.urlLauncher.get();
    program.shareSheet = context.platform.shareSheet.get();
    program.printer = context.platform.printer.get();
    program.rasterizer = context.platform.rasterizer.get();
    program.payeStamp = &context.payeStamp;
    program.config = &context.config;
    program.actor = context.actor.get();
    program.stock = &context.stock;
    program.sync = &context.sync;
    program.inventoryPassword = context.inventoryPassword.get();
    program.api = &context.api;
    // Without an inventory password there is nothing to recover, and the callback stays unset.
    if (context.inventoryPassword) {
        AppContext* ctx = &context;
        program.recoverInventoryPassword = [ctx](QWidget* from, QString handle) {
            return recoverInventoryPassword(ctx, from, std::move(handle));
        };
    }
    return program;
}
