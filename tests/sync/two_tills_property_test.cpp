// Two tills of one shop, in one process against the in-process stand-in, play random schedules of
// sales of the same products, product edits, payments on one customer, pulls and pushes, with their
// clocks up to ten minutes apart, and end with both pulling: every key holds the same text on both
// devices and the server, every product's "sold" is the sum of the sales' lines, the customer's
// balance is the sum of its entries, no record is there twice and no sale number is given twice.
//
// KAVLO_SCHEDULES sets how many schedules run (200 by default); a failing schedule prints its seed,
// and KAVLO_SCHEDULE_SEED=<seed> replays that one alone.
#include "books/doc_numbering.h"
#include "store/store_error.h"
#include "sync_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

using namespace kavlo_test;

namespace {

const QString kInventory = QStringLiteral("kavlo_inventory");
const QString kSales = QStringLiteral("kavlo_sales");
const QString kCustomers = QStringLiteral("kavlo_customers");
const char* kProducts[] = {"p1", "p2", "p3"};

int scheduleCount() {
    if (std::getenv("KAVLO_SCHEDULE_SEED")) return 1;
    if (const char* n = std::getenv("KAVLO_SCHEDULES")) return std::max(1, std::atoi(n));
    return 200;
}

unsigned seedOf(int index) {
    if (const char* s = std::getenv("KAVLO_SCHEDULE_SEED")) return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    return 20261215u + static_cast<unsigned>(index) * 7919u;
}

class TwoTills : public SyncTest, public ::testing::WithParamInterface<int> {
protected:
    struct Till {
        Device* device;
        std::unique_ptr<DocNumbering> numbering;
        int made = 0;
    };

    void SetUp() override {
        SyncTest::SetUp();
        if (HasFatalFailure()) return;
        seed = seedOf(GetParam());
        rng.seed(seed);
        // B's clock up to ten minutes either way from A's.
        std::uniform_int_distribution<qint64> skew(-600000, 600000);
        b.clock.advanceMs(skew(rng));
        tills[0] = Till{&a, std::make_unique<DocNumbering>(a.store())};
        tills[1] = Till{&b, std::make_unique<DocNumbering>(b.store())};
        for (Till& t : tills) {
            DocNumbering* numbering = t.numbering.get();
            t.device->sync().setPulledListHook(
                [numbering](QString db, QString key, SyncOutbox::SharedText pulled, std::shared_ptr<void> ahead) -> QCoro::Task<> {
                    co_await numbering->settlePulled(std::move(db), std::move(key), std::move(pulled),
                                                     std::static_pointer_cast<DocNumbering::PulledRead>(std::move(ahead)));
                });
        }
        // A reads the pulled numbers while its pulls merge, as the program does; B after them.
        tills[0].device->sync().setPulledListAhead([](const QString& db, const QString& key, const SyncOutbox::SharedText& pulled) {
            return std::static_pointer_cast<void>(DocNumbering::readPulledAhead(db, key, pulled));
        });
    }

    void TearDown() override {
        for (Till& t : tills) {
            t.device->sync().setPulledListHook({});
            t.device->sync().setPulledListAhead({});
        }
        SyncTest::TearDown();
    }

    Device& dev(int i) { return *tills[i].device; }

    void tick(Device& d) { d.clock.advanceMs(std::uniform_int_distribution<qint64>(50, 4000)(rng)); }

    // A sale of 1 to 3 units of one product: the sale numbered in the save's change and the
    // product's "sold" raised, saved together.
    void sell(int i) {
        Device& d = dev(i);
        tick(d);
        const std::string product = kProducts[rng() % 3];
        const int qty = static_cast<int>(rng() % 3) + 1;
        const std::string id = "s" + std::to_string(i) + "-" + std::to_string(++tills[i].made);
        // A pull that merged into the products while the sale was numbered refuses the save, as
        // it does for the sale editor, which then reads the books again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            try {
                sellOnce(d, i, id, product, qty);
                return;
            } catch (const StateError&) {
                settle();
            }
        }
        ADD_FAILURE() << "the sale was refused five times";
    }

    void sellOnce(Device& d, int i, const std::string& id, const std::string& product, int qty) {
        RecordList inventory = d.db().loadList(kInventory);
        RecordList sales = d.db().loadList(kSales);
        for (std::size_t r = 0; r < inventory.rows.size(); ++r) {
            if (json::text(inventory.rows.view()[r], "id").toStdString() != product) continue;
            Json& row = inventory.rows[r];
            row["sold"] = row["sold"].get<qint64>() + qty;
        }
        Json line = Json::object();
        line["productId"] = product;
        line["qty"] = qty;
        Json sale = Json::object();
        sale["id"] = id;
        sale["date"] = timetext::localIso(d.clock.now()).toStdString();
        sale["items"] = Json::array({line});
        sale["total"] = qty * 5.0;
        sales.rows.push_back(std::move(sale));
        await(tills[i].numbering->stampMaps(sales.rows, DocSeriesRegistry::byPrefix(QStringLiteral("SI"))));
        d.db().saveListsAtomically({{kSales, &sales}, {kInventory, &inventory}});
    }

    // A price change of one product (a field no sale moves).
    void editProduct(int i) {
        Device& d = dev(i);
        tick(d);
        RecordList inventory = d.db().loadList(kInventory);
        const std::size_t r = rng() % inventory.rows.size();
        inventory.rows[r]["sellPrice"] = static_cast<double>(rng() % 50 + 1);
        d.db().saveList(kInventory, inventory);
    }

    // A debt of the customer or a payment on its account: an entry and the balance moved by it.
    void payment(int i) {
        Device& d = dev(i);
        tick(d);
        RecordList customers = d.db().loadList(kCustomers);
        Json& customer = customers.rows[0];
        const double amount = (rng() % 2 ? 1.0 : -1.0) * static_cast<double>(rng() % 20 + 1);
        Json entry = Json::object();
        entry["amount"] = amount;
        entry["note"] = "t" + std::to_string(i) + "-" + std::to_string(++tills[i].made);
        entry["date"] = timetext::localIso(d.clock.now()).toStdString();
        if (amount < 0) {
            entry["box"] = "cash";
            entry["kind"] = "payment";
        }
        customer["transactions"].push_back(std::move(entry));
        customer["balance"] = customer["balance"].get<double>() + amount;
        d.db().saveList(kCustomers, customers);
    }

    void flush(Device& d) {
        settle();
        EXPECT_TRUE(awaitDone(d.sync().flushPending()));
        settle();
    }

    // Every key with its text on one device.
    std::map<std::string, std::string> texts(Device& d) {
        std::map<std::string, std::string> out;
        for (Json& row : d.db().exportAllWithTimestamps())
            out[json::text(row, "key").toStdString()] = row["data"].get<std::string>();
        return out;
    }

    void startBooks() {
        RecordList inventory;
        for (const char* id : kProducts) {
            Json p = Json::object();
            p["id"] = id;
            p["name"] = std::string("product ") + id;
            p["quantity"] = 10;
            p["sold"] = 0;
            p["sellPrice"] = 5.0;
            inventory.rows.push_back(std::move(p));
        }
        a.db().saveList(kInventory, inventory);
        RecordList customers;
        Json c = Json::object();
        c["id"] = "c1";
        c["name"] = "customer";
        c["balance"] = 0.0;
        c["transactions"] = Json::array();
        customers.rows.push_back(std::move(c));
        a.db().saveList(kCustomers, customers);
        RecordList sales;
        a.db().saveList(kSales, sales);
    }

    unsigned seed = 0;
    std::mt19937 rng;
    Till tills[2];
};

TEST_P(TwoTills, EndWithTheSameBooksAndEveryChangeKept) {
    SCOPED_TRACE(testing::Message() << "schedule seed " << seed << " (replay with KAVLO_SCHEDULE_SEED=" << seed << ")");
    ASSERT_TRUE(pull(a));
    startBooks();
    flush(a);
    ASSERT_TRUE(pull(b));

    const bool overlap = std::getenv("KAVLO_SCHEDULE_OVERLAP") != nullptr;
    const int steps = 8 + static_cast<int>(rng() % 10);
    for (int s = 0; s < steps; ++s) {
        const int i = static_cast<int>(rng() % 2);
        switch (rng() % 6) {
        case 0:
        case 1: sell(i); break;
        case 2: editProduct(i); break;
        case 3: payment(i); break;
        case 4: pull(dev(i)); break;
        default: flush(dev(i)); break;
        }
        // With KAVLO_SCHEDULE_OVERLAP=1 some steps leave the background pushes running into the
        // next step, so one till's push can land while the other's pull-merge-push is on its way
        // (the race the server's protocol cannot settle for counters: see docs/architecture.md).
        if (!overlap || rng() % 2) settle();
    }
    // Both push what they hold and pull the other's last push, until nothing is left to send.
    for (int round = 0; round < 4; ++round) {
        flush(a);
        flush(b);
        ASSERT_TRUE(pull(a));
        ASSERT_TRUE(pull(b));
        if (pendingOn(a).empty() && pendingOn(b).empty()) break;
    }
    EXPECT_TRUE(pendingOn(a).empty());
    EXPECT_TRUE(pendingOn(b).empty());

    const auto onA = texts(a), onB = texts(b);
    EXPECT_EQ(onA, onB);
    for (const auto& [key, text] : onA) EXPECT_EQ(onServer(QString::fromStdString(key)), text) << key;

    // Sales, products and the customer add up.
    std::map<std::string, qint64> soldBySales;
    std::set<std::string> saleIds, numbers;
    const RecordList sales = a.db().loadList(kSales);
    for (const Json& sale : sales.rows.view()) {
        EXPECT_TRUE(saleIds.insert(json::text(sale, "id").toStdString()).second) << "sale twice: " << json::dump(sale);
        EXPECT_TRUE(numbers.insert(json::text(sale, "docNo").toStdString()).second) << "number twice: " << json::dump(sale);
        for (const Json& line : sale["items"]) soldBySales[json::text(line, "productId").toStdString()] += line["qty"].get<qint64>();
    }
    const RecordList customers = a.db().loadList(kCustomers);
    ASSERT_EQ(customers.rows.size(), 1u);
    const Json& entries = customers.rows.view()[0]["transactions"];
    // Every sale and every entry made on either till is there (`made` counts both).
    EXPECT_EQ(saleIds.size() + entries.size(), static_cast<std::size_t>(tills[0].made + tills[1].made));
    const RecordList inventory = a.db().loadList(kInventory);
    EXPECT_EQ(inventory.rows.size(), 3u);
    for (const Json& p : inventory.rows.view())
        EXPECT_EQ(p["sold"].get<qint64>(), soldBySales[json::text(p, "id").toStdString()]) << json::dump(p);
    double sum = 0;
    for (const Json& e : entries) sum += e["amount"].get<double>();
    EXPECT_NEAR(customers.rows.view()[0]["balance"].get<double>(), sum, 1e-6);

    if (HasFailure()) std::cerr << "failing schedule seed: " << seed << "\n";
}

INSTANTIATE_TEST_SUITE_P(Schedules, TwoTills, ::testing::Range(0, scheduleCount()));

}  // namespace
