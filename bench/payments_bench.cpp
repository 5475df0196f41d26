// Payments and debt on a shop of 100,000 sales and 5,000 customers: the box balances (walked, and
// reused under the same data version), a customer side's open documents, a payment spread over 50
// open sales, and the account-name check of the atomic save inside the store's transaction.
#include "books/books.h"
#include "books/books_change.h"
#include "books/party_names.h"
#include "books/storage_keys.h"
#include "debt/core/unified_debt.h"
#include "sync/device_services.h"
#include "storage/local_db.h"
#include "sync/sync_outbox.h"
#include "shop_generator.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using kavlo::debt::UnifiedDebt;
using kavlo::payments::PaymentBoxes;

const bench::PaymentsShop& shop() {
    static const bench::PaymentsShop s = bench::paymentsShop();
    return s;
}

void BM_BoxBalances(benchmark::State& state) {
    const bench::PaymentsShop& s = shop();
    for (auto _ : state) benchmark::DoNotOptimize(PaymentBoxes::balances(s.sources()));
}
BENCHMARK(BM_BoxBalances)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoxBalancesSameVersion(benchmark::State& state) {
    const bench::PaymentsShop& s = shop();
    kavlo::payments::BoxBalanceCache cache;
    benchmark::DoNotOptimize(cache.balances(s.sources(), 42));
    for (auto _ : state) benchmark::DoNotOptimize(cache.balances(s.sources(), 42));
}
BENCHMARK(BM_BoxBalancesSameVersion)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CustomerEntries(benchmark::State& state) {
    bench::PaymentsShop s = shop();
    for (auto _ : state) benchmark::DoNotOptimize(UnifiedDebt::entries(false, s.customers, s.sales));
}
BENCHMARK(BM_CustomerEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

// One customer with 50 open sales among the 100,000; each run pays them all off from copies.
void BM_ApplyPaymentOver50Sales(benchmark::State& state) {
    bench::PaymentsShop s = shop();
    Json& customer = s.customers.front();
    customer["transactions"] = Json::array();
    customer["balance"] = 0.0;
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < s.sales.size() && open.size() < 50; i += 997) {
        Json& sale = s.sales[i];
        sale["paymentStatus"] = "debt";
        sale["paidAmount"] = 0.0;
        sale.erase("payments");
        sale["customerId"] = customer["id"];
        customer["transactions"].push_back(Json{{"amount", sale["total"]}, {"note", ""}, {"date", sale["date"]}, {"invoiceId", sale["id"]}});
        customer["balance"] = customer["balance"].get<double>() + sale["total"].get<double>();
        open.push_back(i);
    }
    // Other customers' debts on the same sales would steal them: drop those entries.
    for (std::size_t c = 1; c < s.customers.size(); ++c) {
        Json& txs = s.customers[c]["transactions"];
        for (auto it = txs.begin(); it != txs.end();) {
            bool ours = false;
            for (std::size_t i : open) ours = ours || (it->value("invoiceId", std::string()) == s.sales[i]["id"].get<std::string>());
            it = ours ? txs.erase(it) : it + 1;
        }
    }
    const Json customerBefore = customer;
    std::vector<Json> salesBefore;
    for (std::size_t i : open) salesBefore.push_back(s.sales[i]);
    const double amount = customer["balance"].get<double>();
    const QDateTime when = QDateTime(QDate(2025, 1, 1), QTime(12, 0));
    for (auto _ : state) {
        UnifiedDebt::applyPayment(false, s.customers, s.sales, customer, amount, QStringLiteral("cash"), when, {});
        state.PauseTiming();
        customer = customerBefore;
        for (std::size_t k = 0; k < open.size(); ++k) s.sales[open[k]] = salesBefore[k];
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyPaymentOver50Sales)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ValidateNewNames(benchmark::State& state) {
    const bench::PaymentsShop& s = shop();
    LocalDb::ListsByKey before{{QStringLiteral("kavlo_customers"), s.customers}, {QStringLiteral("kavlo_suppliers"), s.suppliers}};
    LocalDb::ListsByKey after = before;
    after[QStringLiteral("kavlo_customers")].push_back(Json{{"id", "new"}, {"name", "A new customer"}});
    for (auto _ : state) kavlo::books::PartyNames::validate(before, after);
}
BENCHMARK(BM_ValidateNewNames)->Unit(benchmark::kMillisecond)->UseRealTime();

// The atomic save of the two lists with one changed customer, with the account-name check in the
// transaction (argument 1) and without it (argument 0), to tell the check's share.
void BM_SaveDebtListsInTransaction(benchmark::State& state) {
    QTemporaryDir dir;
    DeviceServices device;
    LocalDb::Environment env;
    env.supportDir = dir.path();
    env.documentsDir = dir.path();
    device.store.setUp(env);
    {
        RecordList customers(shop().customers);
        RecordList suppliers(shop().suppliers);
        device.store.mainDb().saveList(QStringLiteral("kavlo_customers"), customers);
        device.store.mainDb().saveList(QStringLiteral("kavlo_suppliers"), suppliers);
    }
    kavlo::books::Books books(device.store);
    // Without the check: the store's own atomic save of the two lists (a change of the books checks
    // the account names whenever it holds them).
    RecordList customers = device.store.mainDb().loadList(QStringLiteral("kavlo_customers"));
    RecordList suppliers = device.store.mainDb().loadList(QStringLiteral("kavlo_suppliers"));
    int n = 0;
    for (auto _ : state) {
        const std::size_t at = static_cast<std::size_t>(n % 5000);
        const std::string phone = "+222" + std::to_string(n);
        if (state.range(0)) {
            kavlo::books::BooksChange change(books);
            change.list(kavlo::books::keys::customers)[at]["phone"] = phone;
            change.list(kavlo::books::keys::suppliers);
            change.commit();
        } else {
            customers[at]["phone"] = phone;
            device.store.mainDb().saveListsAtomically(
                {{QStringLiteral("kavlo_customers"), &customers}, {QStringLiteral("kavlo_suppliers"), &suppliers}});
        }
        ++n;
    }
    device.store.setUp({});
    device.outbox.clear();
}
BENCHMARK(BM_SaveDebtListsInTransaction)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
