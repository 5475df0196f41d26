/*
 * Runs the purchase order use cases to their end against lists written as raw JSON. A test fills
 * the lists with store(), calls receive(), remove() or commit(), which await the task and hand
 * back its result, and then reads the lists again to see what was really kept. The same services
 * object goes into each of these calls, so a language set on it applies to those that follow.
 */
#pragma once
// The shop's stock books of one test: products, purchases and suppliers stored as another device
// would have stored them, the run's lots and moves, and the services the use cases take.

#include "../stock/lot_fixture.h"
#include "await.h"
#include "account/session_actor.h"
#include "books/books.h"
#include "books/storage_keys.h"
#include "inventory/core/inventory_write.h"
#include "inventory/core/purchase_orders.h"
#include "stock/core/stock_ledger.h"

#include <string>
#include <vector>

namespace kavlo_test {

class InventoryTest : public StockTest {
protected:
    // Has to stay above services, whose initialiser uses it: members are built in the order they
    // are declared.
    kavlo::stock::StockLedger ledger{*context.books, *context.actor};
    kavlo::inventory::InventoryServices services{*context.books, lots, ledger, context.actor.get(), QStringLiteral("Owner"),
                                                 QStringLiteral("en")};

    void store(kavlo::books::StorageKey key, const std::string& rowsJson) { db().setString(key.name(), rowsJson); }
    std::vector<Json> stored(kavlo::books::StorageKey key) {
        return rowsOf(db().getString(key.name()).value_or(std::string("[]")));
    }
    std::vector<Json> products() { return stored(kavlo::books::keys::inventory); }
    std::vector<Json> purchases() { return stored(kavlo::books::keys::purchases); }
    std::vector<Json> suppliers() { return stored(kavlo::books::keys::suppliers); }
    std::vector<Json> moves() { return stored(kavlo::books::keys::stockMoves); }
    // Every stored list as text, to show a refusal wrote nothing.
    std::string everything() {
        std::string all;
        // A list never written gives "-", so it differs from one stored as "[]".
        for (auto key : {kavlo::books::keys::inventory, kavlo::books::keys::purchases, kavlo::books::keys::suppliers,
                         kavlo::books::keys::stockBatches, kavlo::books::keys::stockMoves})
            all += db().getString(key.name()).value_or(std::string("-")) + "\n";
        return all;
    }

    // Only a cash balance exists in this check, in MRU.
    static kavlo::inventory::BoxCheck box(double cash) {
        kavlo::inventory::BoxCheck check;
        check.balances = [cash] {
            kavlo::payments::BoxBalances b;
            b[QStringLiteral("cash")] = cash;
            return b;
        };
        check.currency = QStringLiteral("MRU");
        return check;
    }

    // The large default keeps the cash box from refusing an order; a test of a short box passes a
    // smaller sum.
    kavlo::inventory::InventoryResult receive(const QString& id, double cash = 1e9) {
        return *await(kavlo::inventory::receiveOrder(services, id, box(cash)));
    }
    kavlo::inventory::InventoryResult remove(const QString& id) {
        return *await(kavlo::inventory::removeOrder(services, id));
    }
    kavlo::inventory::InventoryResult commit(kavlo::inventory::OrderDraft draft, double cash = 1e9) {
        return *await(kavlo::inventory::commitOrder(services, std::move(draft), box(cash)));
    }
};

}  // namespace kavlo_test
