// Two tills of one shop, in one process, play random schedules through the books' own use cases
// against both kinds of sync server the program may meet: the stand-in's own, which refuses a push
// merged from a text it no longer holds ("CheckingServer"), and a server that keeps the last text
// of each key it is sent and checks nothing ("LastWriteServer", the stand-in's `lastWriteWins`).
//
// A schedule's steps, each on either till: sales made in the sale editor (lines by product name,
// paid or on the customer's account; the stock taken from the lots), edits of a sale, trash and
// restore of a sale, products made in the product sheet (stored without "id", as the sheet stores
// them) beside one that carries an "id", price changes in the sheet, payments on the customer's
// account and entries made on it by hand, expenses added and removed outright, pulls and pushes.
// The till's clock runs up to ten minutes off the other's; a till may go offline for a few steps
// (neither pulling nor pushing, its writes kept for later); about half the steps leave the
// background pushes running into the next step, so one till's push lands while the other's
// pull-merge-push is on its way. At the end both push and pull until nothing is left to send, and
// then: every key holds the same text on both tills and the server, every product's "sold" is the
// units of its lines in the sales not in the trash and its lots' "consumed" add up to it, the
// customer's balance is the sum of its entries, every sale made is there once (in the trash or
// not, as its till left it), every expense added and not removed is there once, neither a
// document number nor a serial (the number an invoice prints) is held by two sales made while both
// tills were online, and no document number by two products made while both were online.
//
// Beside the schedules, the smallest cases (TwoTillsApart): both tills make one change of a kind
// while neither reaches the server, then both come back. And two orders of arrival: a till pulls a
// product made on the other before the lot that opens it, and sells it there (ProductBeforeItsLot);
// a sale's products reach the other till before its lots (ProductsBeforeTheirLots).
//
// Left out: edits, trash and restore of one sale on both tills apart (a sale is changed only on
// the till that made it). Two tills changing one sale while apart is a known limit of the merge:
// the sale's lines are one field, kept from one side, while the stock both sides moved for it is
// added up.
//
// CI runs 200 schedules on each server, apart from the rest of the sync area, in CTest entries
// labelled per server (two_tills_checking_server, two_tills_last_write_server: tests/CMakeLists.txt,
// which also switches a server's entries on and off). For a longer run, KAVLO_SCHEDULES sets how
// many run on each server, e.g.
//   KAVLO_SCHEDULES=2000 build/tests/kavlo_tests_sync --gtest_filter='*/TwoTills.*'
// A failing schedule prints its seed and its steps; KAVLO_SCHEDULE_SEED=<seed> replays that one
// alone (with --gtest_filter='CheckingServer/TwoTills.*' or 'LastWriteServer/TwoTills.*' for the
// server it failed on).
#include "books/books.h"
#include "books/books_change.h"
#include "books/doc_numbering.h"
#include "books/sale_record_format.h"
#include "books/storage_keys.h"
#include "debt/core/debt_actions.h"
#include "inventory/core/product_save.h"
#include "models/audit.h"
#include "parties/core/money_actions.h"
#include "parties/core/party_actions.h"
#include "payments/core/payment_boxes.h"
#include "account/session_actor.h"
#include "shop/core/invoice_actions.h"
#include "shop/core/sale_books_write.h"
#include "shop/core/sale_commit.h"
#include "shop/core/sale_state.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"
#include "stock/core/stock_services.h"
#include "sync_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace kavlo_test;

namespace {

namespace bk = kavlo::books::keys;
using kavlo::books::Books;
using kavlo::shop::SaleCommitOutcome;

int scheduleCount() {
    if (std::getenv("KAVLO_SCHEDULE_SEED")) return 1;
    if (const char* n = std::getenv("KAVLO_SCHEDULES")) return std::max(1, std::atoi(n));
    return 200;
}

unsigned seedOf(int index) {
    if (const char* s = std::getenv("KAVLO_SCHEDULE_SEED")) return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    return 20261215u + static_cast<unsigned>(index) * 7919u;
}

enum class Server { checking, lastWrite };
void PrintTo(Server server, std::ostream* out) { *out << (server == Server::lastWrite ? "last write" : "checking"); }

// The products both tills start with: two as the product sheet stores them, one with an "id".
const char* kStartProducts[] = {"Rice", "Tea", "Oil"};
const char* kProductWithId = "Oil";
const qint64 kStartCount = 400;
const char* kCustomer = "Sidi";

// Two tills over the books' use cases, against the server a test names.
class Tills : public SyncTest {
public:  // the cases' table drives the tills from outside
    virtual Server server() const = 0;
    // The seed of the test's random choices (the clocks' skew, a schedule's steps).
    virtual unsigned scheduleSeed() const = 0;

    // One till: its device, its books and stock services (A's are the program's context's own, B's
    // are made here the way the context makes them), and what the schedule has done on it.
    struct Till {
        int index = 0;
        Device* device = nullptr;
        Books* books = nullptr;
        kavlo::stock::StockBatchStore* lots = nullptr;
        kavlo::stock::StockLedger* ledger = nullptr;
        const SessionActor* actor = nullptr;
        std::unique_ptr<DocNumbering> ownNumbering;
        std::unique_ptr<Books> ownBooks;
        SessionActor ownActor;
        std::unique_ptr<kavlo::stock::StockBatchStore> ownLots;
        std::unique_ptr<kavlo::stock::StockLedger> ownLedger;
        int made = 0;         // records made here (names them apart)
        int offlineFor = 0;   // steps left before it is online again
    };

    // A sale as the schedule made it.
    struct MadeSale {
        int till = 0;
        bool bothOnline = true;  // made while neither till was offline
        bool trashed = false;    // as its till last left it
    };

    standin::SyncOptions serverOptions() const override {
        return standin::SyncOptions{.lastWriteWins = server() == Server::lastWrite};
    }

    void SetUp() override {
        SyncTest::SetUp();
        if (HasFatalFailure()) return;
        seed = scheduleSeed();
        rng.seed(seed);
        // Each till's clock up to five minutes either way: up to ten minutes apart.
        std::uniform_int_distribution<qint64> skew(-300000, 300000);
        a.clock.advanceMs(skew(rng));
        b.clock.advanceMs(skew(rng));

        Till& ta = tills[0];
        ta.index = 0;
        ta.device = &a;
        ta.books = context.books.get();
        kavlo::stock::StockServices& stock = kavlo_test::stockOf(context);
        ta.lots = &stock.lots;
        ta.ledger = &stock.ledger;
        ta.actor = context.actor.get();

        Till& tb = tills[1];
        tb.index = 1;
        tb.device = &b;
        tb.ownNumbering = std::make_unique<DocNumbering>(b.store());
        tb.ownBooks = std::make_unique<Books>(b.store(), tb.ownNumbering.get());
        tb.books = tb.ownBooks.get();
        tb.ownLots = std::make_unique<kavlo::stock::StockBatchStore>(*tb.books);
        tb.ownLedger = std::make_unique<kavlo::stock::StockLedger>(*tb.books, tb.ownActor);
        tb.lots = tb.ownLots.get();
        tb.ledger = tb.ownLedger.get();
        tb.actor = &tb.ownActor;
        // B settles the numbers of a pulled list after its pull, as the context wires A (which also
        // reads the pulled numbers while the pull merges).
        DocNumbering* numbering = tb.ownNumbering.get();
        b.sync().setPulledListHook(
            [numbering](QString db, QString key, SyncOutbox::SharedText pulled, std::shared_ptr<void> ahead) -> QCoro::Task<> {
                co_await numbering->settlePulled(std::move(db), std::move(key), std::move(pulled),
                                                 std::static_pointer_cast<DocNumbering::PulledRead>(std::move(ahead)));
            });
    }

    void TearDown() override {
        for (Till& t : tills) {
            if (t.device) t.device->sync().client().setBaseUrl(syncBase());
        }
        settle();
        b.sync().setPulledListHook({});
        tills[1].ownLedger.reset();
        tills[1].ownLots.reset();
        tills[1].ownBooks.reset();
        tills[1].ownNumbering.reset();
        SyncTest::TearDown();
    }

    Device& dev(int i) { return *tills[i].device; }
    bool online(int i) const { return tills[i].offlineFor == 0; }
    bool bothOnline() const { return online(0) && online(1); }
    std::string nameFor(int i, const char* what) { return std::string(what) + " " + "ab"[i] + std::to_string(++tills[i].made); }

    void tick(Device& d) { d.clock.advanceMs(std::uniform_int_distribution<qint64>(50, 4000)(rng)); }

    // The list as this till's books hold it now (read again when something else wrote it).
    const RecordList& listOn(Till& t, kavlo::books::StorageKey key) {
        kavlo::books::ListRepository& repository = t.books->list(key);
        EXPECT_TRUE(awaitDone(repository.load()));
        return repository.list();
    }

    // A save the store refused because a pull wrote the same record while it was made ("Record
    // changed on another device"), as the user meets it: the message, then the same save again
    // once the pull has ended. `attempt` answers true when it is done with (written, or refused for
    // a reason of its own), false when the store refused it that way.
    void asTheUserRetries(const char* what, const std::function<bool()>& attempt) {
        for (int i = 0; i < 5; ++i) {
            if (attempt()) return;
            settle();
        }
        ADD_FAILURE() << what << " was refused five times";
    }

    // ---- The sale editor -----------------------------------------------------------------------

    // The sale editor over the till's books, opened for a new sale or for the sale at `edit`, and
    // its commit with the program's storage steps.
    struct Editor {
        std::unique_ptr<kavlo::shop::SaleEditorState> state;
        std::unique_ptr<kavlo::shop::SaleCommit> commit;
    };
    std::vector<Json> noReturns;

    Editor openEditor(Till& t, std::optional<std::size_t> edit = std::nullopt) {
        Books& books = *t.books;
        for (auto key : {bk::inventory, bk::sales, bk::customers, bk::suppliers}) EXPECT_TRUE(awaitDone(books.list(key).load()));
        if (!t.lots->dirty()) t.lots->load(true);
        Editor e;
        e.state = std::make_unique<kavlo::shop::SaleEditorState>(
            kavlo::shop::SaleEditorOpening{books.list(bk::inventory).working(), books.list(bk::sales).working(),
                                           books.list(bk::customers).working(), &books.list(bk::suppliers).working(),
                                           nullptr, edit},
            &t.device->clock);
        kavlo::shop::SaleCommitServices services{.lots = *t.lots, .ledger = *t.ledger, .actor = *t.actor};
        services.clock = &t.device->clock;
        services.language = QStringLiteral("en");
        services.auditName = QStringLiteral("owner@example.com");
        services.shopInfo = [] { return Json::parse(R"({"name":"Dar","phone":"","address":"","logo":"","whatsapp":""})"); };
        services.sellerReturns = &noReturns;
        kavlo::shop::SaleCommitSteps steps = kavlo::shop::storageSteps(books, *t.lots, *t.ledger, &t.device->clock);
        steps.reload = [&books, &t]() -> QCoro::Task<> {
            for (auto key : {bk::inventory, bk::sales, bk::customers, bk::suppliers}) books.list(key).reload();
            if (!t.lots->dirty()) t.lots->load(true);
            co_return;
        };
        steps.editorShown = [] { return true; };
        steps.dialogShown = [] { return true; };
        e.commit = std::make_unique<kavlo::shop::SaleCommit>(*e.state, services, std::move(steps));
        return e;
    }

    // The customer's answers of the payment sheet: paid, or on the customer's account.
    kavlo::shop::SaleAnswers answers(Till& t, bool onCredit) {
        kavlo::shop::SaleAnswers answers;
        answers.invoiceName = QStringLiteral("Till");
        if (onCredit) {
            answers.status = QStringLiteral("debt");
            answers.customerName = QString::fromLatin1(kCustomer);
            answers.dueDate = QStringLiteral("2024-04-30");
            answers.linkedCustomerId = customerId(t);
        }
        return answers;
    }

    QString customerId(Till& t) {
        const RecordList& customers = listOn(t, bk::customers);
        for (const Json& c : customers.rows.view())
            if (json::text(c, "name") == QLatin1String(kCustomer)) return json::text(c, "id");
        ADD_FAILURE() << "no customer on till " << t.index;
        return {};
    }

    // The live products this till can sell of now, with the units it may take.
    std::vector<std::pair<QString, qint64>> sellable(const kavlo::shop::SaleEditorState& editor) {
        std::vector<std::pair<QString, qint64>> out;
        for (const Json& p : editor.inventory.rows.view()) {
            if (Audit::isDeleted(p)) continue;
            const QString name = json::text(p, "name");
            const qint64 available = editor.availableFor(name);
            if (available >= 3) out.emplace_back(name, available);
        }
        return out;
    }

    // A new sale of one or two products, 1 to 3 units each, paid or on the customer's account.
    void sell(int i) {
        tick(*tills[i].device);
        const bool credit = rng() % 3 == 0;
        const int lineCount = 1 + static_cast<int>(rng() % 2);
        const std::uint32_t pick = rng();
        saveSale(i, credit, [&](const kavlo::shop::SaleEditorState& editor) {
            auto products = sellable(editor);
            std::vector<std::pair<QString, qint64>> lines;
            for (int l = 0; l < lineCount && !products.empty(); ++l) {
                const std::size_t at = (pick >> (8 * l)) % products.size();
                lines.emplace_back(products[at].first, 1 + static_cast<qint64>((pick >> (8 * l + 4)) % 3));
                products.erase(products.begin() + static_cast<std::ptrdiff_t>(at));
            }
            return lines;
        });
    }

    // A new sale of the lines `choose` picks (product name, units) in the editor as it opens: the
    // add sheet's lines at the product's price, saved from the payment sheet. A refusal by the
    // stored data (a pull wrote the lists meanwhile) reads the books again and saves again, as the
    // payment sheet does. Nothing is sold when `choose` picks nothing.
    template <typename Choose>
    void saveSale(int i, bool credit, Choose choose) {
        Till& t = tills[i];
        for (int attempt = 0; attempt < 5; ++attempt) {
            Editor e = openEditor(t);
            const std::vector<std::pair<QString, qint64>> chosen = choose(*e.state);
            if (chosen.empty()) return;
            for (const auto& [name, qty] : chosen) {
                const Json* product = e.state->productNamed(name);
                const double price = product ? json::number(*product, "sellPrice") : 5.0;
                Json line = Json::object();
                line["name"] = name.toStdString();
                line["maxQty"] = e.state->availableFor(name);
                line["qty"] = qty;
                line["price"] = price;
                line["total"] = static_cast<double>(qty) * price;
                e.state->lines.push_back(std::move(line));
            }
            const auto result = await(e.commit->run(answers(t, credit)));
            ASSERT_TRUE(result);
            if (result->outcome == SaleCommitOutcome::saved) {
                const std::string id = json::text(result->record, "id").toStdString();
                ASSERT_FALSE(id.empty());
                EXPECT_TRUE(madeSales.emplace(id, MadeSale{i, bothOnline(), false}).second) << "a sale id given twice: " << id;
                return;
            }
            ASSERT_EQ(result->outcome, SaleCommitOutcome::refusedByData) << messagesOf(*result);
            settle();
        }
        ADD_FAILURE() << "a sale was refused five times";
    }

    static std::string messagesOf(const kavlo::shop::SaleCommitResult& result) {
        std::string out = "outcome " + std::to_string(static_cast<int>(result.outcome));
        for (const auto& m : result.messages) out += " " + m.key.toStdString();
        return out;
    }

    // A sale this till made and left live (or trashed), found in its books now.
    std::optional<std::pair<std::string, std::size_t>> ownSale(Till& t, bool trashed) {
        std::vector<std::string> mine;
        for (const auto& [id, sale] : madeSales)
            if (sale.till == t.index && sale.trashed == trashed) mine.push_back(id);
        if (mine.empty()) return std::nullopt;
        const std::string id = mine[rng() % mine.size()];
        const RecordList& sales = listOn(t, bk::sales);
        for (std::size_t r = 0; r < sales.rows.size(); ++r)
            if (json::text(sales.rows.view()[r], "id").toStdString() == id) return std::pair{id, r};
        ADD_FAILURE() << "till " << t.index << " lost its own sale " << id;
        return std::nullopt;
    }

    // One unit more or less on the first line of a live sale this till made, saved with the
    // answers it was made with.
    void editSale(int i) {
        Till& t = tills[i];
        tick(*t.device);
        for (int attempt = 0; attempt < 5; ++attempt) {
            const auto own = ownSale(t, false);
            if (!own) return;
            Editor e = openEditor(t, own->second);
            if (e.state->lines.empty()) return;
            Json& line = e.state->lines[0];
            const qint64 qty = line["qty"].get<qint64>();
            const qint64 next = qty > 1 && rng() % 2 ? qty - 1 : qty + 1;
            if (next > e.state->availableFor(json::text(line, "name"))) return;
            line["qty"] = next;
            line["total"] = static_cast<double>(next) * json::number(line, "price");
            const bool credit = json::text(*e.state->editedSale, "paymentStatus") != QLatin1String("paid");
            const auto result = await(e.commit->run(answers(t, credit)));
            ASSERT_TRUE(result);
            if (result->outcome == SaleCommitOutcome::saved) {
                ++edits;
                return;
            }
            // The sheet's own checks may refuse an edit a payment relies on: nothing is written.
            if (result->outcome == SaleCommitOutcome::refused) return;
            ASSERT_EQ(result->outcome, SaleCommitOutcome::refusedByData) << messagesOf(*result);
            settle();
        }
        ADD_FAILURE() << "an edit was refused five times";
    }

    // A sale this till made goes to the trash, or one it trashed comes back.
    void trashOrRestore(int i) {
        Till& t = tills[i];
        tick(*t.device);
        // A sale it trashed comes back half the time there is one; otherwise a live one goes.
        const bool restore = rng() % 2 == 0 && std::any_of(madeSales.begin(), madeSales.end(), [&](const auto& made) {
                                 return made.second.till == i && made.second.trashed;
                             });
        asTheUserRetries(restore ? "a restore" : "a trashing", [&] {
            const auto own = ownSale(t, restore);
            if (!own) return true;
            const RecordList& sales = listOn(t, bk::sales);
            const kavlo::books::RecordRef ref = kavlo::books::RecordRef::at(sales.rows.view(), own->second);
            kavlo::shop::InvoiceBooks books{*t.books, *t.lots, *t.ledger, &t.device->clock, QStringLiteral("en"),
                                            QStringLiteral("owner@example.com")};
            const auto result = await(restore ? kavlo::shop::restoreSale(books, ref) : kavlo::shop::trashSale(books, ref));
            EXPECT_TRUE(result);
            if (!result) return true;
            if (!*result) {
                if (result->error().error == kavlo::shop::InvoiceActionError::refused) return false;
                // Restoring may find the stock short; nothing is written then.
                EXPECT_TRUE(restore && result->error().error == kavlo::shop::InvoiceActionError::stockShort)
                    << "refused: " << static_cast<int>(result->error().error);
                return true;
            }
            madeSales[own->first].trashed = !restore;
            ++(restore ? restores : trashes);
            return true;
        });
    }

    // ---- The product sheet -----------------------------------------------------------------------

    kavlo::inventory::InventoryServices inventoryOf(Till& t) {
        return kavlo::inventory::InventoryServices{*t.books, *t.lots, *t.ledger, t.actor, QStringLiteral("owner"),
                                                   QStringLiteral("en")};
    }

    kavlo::inventory::ProductSaveResult saveProduct(Till& t, const kavlo::inventory::ProductSaveRequest& request) {
        kavlo::inventory::ProductSaveResult out;
        asTheUserRetries("a product's save", [&] {
            kavlo::inventory::InventoryServices services = inventoryOf(t);
            const auto result = await(kavlo::inventory::saveProduct(services, request));
            EXPECT_TRUE(result);
            out = result.value_or(kavlo::inventory::ProductSaveResult{});
            return out.outcome != kavlo::inventory::InventoryOutcome::failed;
        });
        return out;
    }

    // A new product, as the sheet makes it (no "id"): its count in an opening lot.
    bool newProduct(Till& t, const std::string& name, qint64 count) {
        kavlo::inventory::ProductSaveRequest r;
        r.form.name = QString::fromStdString(name);
        r.form.buyPrice = QStringLiteral("2");
        r.form.sellPrice = QStringLiteral("5");
        r.counted = count;
        r.countTyped = true;
        const auto result = saveProduct(t, r);
        EXPECT_EQ(result.outcome, kavlo::inventory::InventoryOutcome::done) << name << ": " << result.message.key.toStdString();
        return result.outcome == kavlo::inventory::InventoryOutcome::done;
    }

    void addProduct(int i) {
        Till& t = tills[i];
        tick(*t.device);
        const std::string name = nameFor(i, "Item");
        const bool madeOnline = bothOnline();
        if (!newProduct(t, name, 200)) return;
        productNames.insert(name);
        if (madeOnline) productsMadeOnline.insert(name);
    }

    // A new selling price typed in the sheet of a live product; the count is left as it stands.
    void editProduct(int i) {
        Till& t = tills[i];
        tick(*t.device);
        const RecordList& products = listOn(t, bk::inventory);
        std::vector<const Json*> live;
        for (const Json& p : products.rows.view())
            if (!Audit::isDeleted(p)) live.push_back(&p);
        if (live.empty()) return;
        const Json product = *live[rng() % live.size()];
        newPrice(t, product, static_cast<int>(3 + rng() % 20));
    }

    // A product of this till's books, as they hold it now.
    Json productOn(Till& t, const char* name) {
        for (const Json& p : listOn(t, bk::inventory).rows.view())
            if (json::text(p, "name") == QLatin1String(name)) return p;
        ADD_FAILURE() << "no product " << name << " on till " << t.index;
        return Json::object();
    }

    // The product saved from the sheet with a new selling price, its count as the sheet opens it.
    void newPrice(Till& t, const Json& product, int sellPrice) {
        kavlo::inventory::ProductSaveRequest r;
        r.form.name = json::text(product, "name");
        r.form.buyPrice = QStringLiteral("2");
        r.form.sellPrice = QString::number(sellPrice);
        r.storedName = r.form.name;
        r.storedId = json::idOf(product);
        const qint64 onHand = std::max<qint64>(0, product.value("quantity", qint64{0}) - product.value("sold", qint64{0}));
        r.counted = onHand;
        r.initialCount = onHand;
        const auto result = saveProduct(t, r);
        EXPECT_EQ(result.outcome, kavlo::inventory::InventoryOutcome::done) << result.message.key.toStdString();
    }

    // ---- The customer's account, expenses --------------------------------------------------------

    // A payment on the customer's account (spread over its sales on credit), or, while it owes
    // nothing, an entry typed on it.
    void payment(int i) {
        Till& t = tills[i];
        tick(*t.device);
        const RecordList& customers = listOn(t, bk::customers);
        double balance = 0;
        QString key;
        for (const Json& c : customers.rows.view()) {
            if (json::text(c, "name") != QLatin1String(kCustomer)) continue;
            balance = json::number(c, "balance");
            key = json::text(c, "id");
        }
        if (balance < 1) {
            entry(i);
            return;
        }
        kavlo::debt::DebtPayment p;
        p.partyKey = key;
        p.seenBalance = balance;
        p.amount = std::min(balance, static_cast<double>(1 + rng() % 15));
        p.box = QStringLiteral("cash");
        p.date = t.device->clock.nowLocal();
        p.note = QString::fromStdString(nameFor(i, "payment"));
        p.actor.clock = &t.device->clock;
        const auto done = kavlo::debt::recordDebtPayment(*t.books, p);
        // Refused only when a pull moved the balance since it was read; nothing is written then.
        if (!done) EXPECT_EQ(done.error(), kavlo::debt::DebtPaymentError::changedBalance);
    }

    // An entry typed on the customer's account: owed to the shop or by it.
    void entry(int i) {
        Till& t = tills[i];
        tick(*t.device);
        kavlo::parties::ManualEntry e;
        e.key = customerId(t);
        e.flag = rng() % 2 == 0;
        e.amountText = QString::number(1 + rng() % 20);
        e.note = QString::fromStdString(nameFor(i, "entry"));
        asTheUserRetries("an entry", [&] {
            const auto done = kavlo::parties::addManualEntry(*t.books, e, &t.device->clock);
            if (!done && done.error() == kavlo::parties::PartyWriteError::refused) return false;
            EXPECT_TRUE(done) << "entry refused: " << (done ? 0 : static_cast<int>(done.error()));
            return true;
        });
    }

    kavlo::payments::BoxBalances balancesOn(Till& t) {
        kavlo::payments::BoxSources sources;
        sources.sales = &listOn(t, bk::sales).rows.view();
        sources.salesHoldTrashed = true;
        sources.customers = &listOn(t, bk::customers).rows.view();
        sources.expenses = &listOn(t, bk::expenses).rows.view();
        sources.purchases = &listOn(t, bk::purchases).rows.view();
        sources.suppliers = &listOn(t, bk::suppliers).rows.view();
        sources.cashMovements = &listOn(t, bk::cashTransactions).rows.view();
        return kavlo::payments::PaymentBoxes::balances(sources);
    }

    void addExpense(int i) {
        Till& t = tills[i];
        tick(*t.device);
        kavlo::parties::ExpenseDraft draft;
        const std::string title = nameFor(i, "expense");
        draft.title = QString::fromStdString(title);
        draft.amountText = QString::number(1 + rng() % 9);
        draft.date = t.device->clock.nowLocal();
        const auto done = kavlo::parties::saveExpense(*t.books, draft, balancesOn(t));
        ASSERT_TRUE(done) << "expense refused: " << static_cast<int>(done.error().error);
        expenseTitles.insert(title);
    }

    // An expense (of either till) removed outright: the list holds it no more.
    void removeExpense(int i) {
        Till& t = tills[i];
        tick(*t.device);
        const RecordList& expenses = listOn(t, bk::expenses);
        if (expenses.rows.size() == 0) return;
        const std::size_t at = rng() % expenses.rows.size();
        const Json original = expenses.rows.view()[at];
        const auto done = kavlo::parties::deleteExpense(*t.books, at, original);
        ASSERT_TRUE(done) << "removal refused: " << static_cast<int>(done.error().error);
        expenseTitles.erase(json::text(original, "title").toStdString());
    }

    // ---- The network -----------------------------------------------------------------------------

    void flush(Device& d) {
        settle();
        EXPECT_TRUE(awaitDone(d.sync().flushPending()));
        settle();
    }

    // The till neither pulls nor pushes for a few steps; what it writes meanwhile stays pending.
    void goOffline(int i) {
        if (!online(i)) return;
        tills[i].offlineFor = 2 + static_cast<int>(rng() % 5);
        dev(i).sync().client().setBaseUrl(refusedAddress());
    }

    // One step of offline time gone on every till; a till whose time is up is online again.
    void stepOfflineTime() {
        for (int i = 0; i < 2; ++i) {
            if (tills[i].offlineFor > 0 && --tills[i].offlineFor == 0) dev(i).sync().client().setBaseUrl(syncBase());
        }
    }

    void backOnline() {
        for (int i = 0; i < 2; ++i) {
            if (tills[i].offlineFor == 0) continue;
            tills[i].offlineFor = 0;
            dev(i).sync().client().setBaseUrl(syncBase());
        }
    }

    // ---- The books both start from ---------------------------------------------------------------

    void startBooks() {
        Till& t = tills[0];
        for (const char* name : kStartProducts) {
            ASSERT_TRUE(newProduct(t, name, kStartCount));
            productNames.insert(name);
            productsMadeOnline.insert(name);
        }
        // One product carries an "id", as an earlier release or a trashed and restored one has it.
        {
            kavlo::books::BooksChange change(*t.books);
            RecordList& products = change.list(bk::inventory);
            for (std::size_t r = 0; r < products.rows.size(); ++r)
                if (json::text(products.rows.view()[r], "name") == QLatin1String(kProductWithId)) products.rows[r]["id"] = "p-oil";
            change.commit();
        }
        kavlo::parties::PartyDraft customer;
        customer.name = QString::fromLatin1(kCustomer);
        ASSERT_TRUE(kavlo::parties::saveParty(*t.books, customer, &t.device->clock));
        // Cash in the box for the expenses.
        kavlo::parties::CashMove cash;
        cash.amountText = QStringLiteral("100000");
        cash.reason = QStringLiteral("float");
        ASSERT_TRUE(kavlo::parties::addCashMove(*t.books, cash, balancesOn(t), &t.device->clock));
    }

    // Every key with its text on one device.
    std::map<std::string, std::string> texts(Device& d) {
        std::map<std::string, std::string> out;
        for (Json& row : d.db().exportAllWithTimestamps())
            out[json::text(row, "key").toStdString()] = row["data"].get<std::string>();
        return out;
    }

    // Both tills back online push what they hold and pull the other's last push until nothing is
    // left to send; then every key holds the same text on both and on the server, and the books
    // add up: every sale made is there once, in the trash or not as its till left it, no number
    // twice among the sales made while both were online, every product's "sold" is the units of
    // its live sales' lines and of its lots' "consumed", the customer's balance is the sum of its
    // entries, every expense added and not removed is there once, no number twice among the
    // products made while both were online.
    void convergeAndCheck() {
        backOnline();
        // Both push what they hold and pull the other's last push, until nothing is left to send.
        for (int round = 0; round < 6; ++round) {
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

        // Every sale made is there once, in the trash or not as its till left it.
        const RecordList sales = a.db().loadList(bk::sales.name());
        std::map<std::string, qint64> soldBySales;
        std::map<std::string, int> held;
        std::map<std::string, std::string> numberOf;
        std::map<std::string, qint64> serialOf;
        for (const Json& sale : sales.rows.view()) {
            const std::string id = json::text(sale, "id").toStdString();
            ++held[id];
            numberOf[id] = json::text(sale, "docNo").toStdString();
            serialOf[id] = kavlo::books::SaleRecordFormat::serialOf(sale).value_or(0);
            const auto made = madeSales.find(id);
            if (made != madeSales.end()) EXPECT_EQ(Audit::isTrashed(sale), made->second.trashed) << json::dump(sale);
            if (Audit::isTrashed(sale)) continue;
            for (const Json& line : sale["items"]) soldBySales[json::text(line, "name").toStdString()] += line["qty"].get<qint64>();
        }
        for (const auto& [id, count] : held) EXPECT_EQ(count, 1) << "sale held " << count << " times: " << id;
        for (const auto& [id, made] : madeSales) EXPECT_EQ(held.count(id), 1u) << "sale lost: " << id;
        EXPECT_EQ(held.size(), madeSales.size());
        // No number twice among the sales made while both tills were online, and no serial (the
        // number their invoices print) twice either: each of them carries one.
        std::map<std::string, std::string> byNumber;
        std::map<qint64, std::string> bySerial;
        for (const auto& [id, made] : madeSales) {
            if (!made.bothOnline || !numberOf.count(id)) continue;
            const auto [at, fresh] = byNumber.emplace(numberOf[id], id);
            EXPECT_TRUE(fresh) << "number " << numberOf[id] << " on sales " << at->second << " and " << id;
            const qint64 serial = serialOf[id];
            EXPECT_GE(serial, 1) << "sale without a serial: " << id;
            const auto [with, freshSerial] = bySerial.emplace(serial, id);
            EXPECT_TRUE(freshSerial) << "serial " << serial << " on sales " << with->second << " and " << id;
        }

        // Every product's "sold" is the units of its live sales' lines, and its lots' "consumed".
        const RecordList inventory = a.db().loadList(bk::inventory.name());
        const RecordList lots = a.db().loadList(bk::stockBatches.name());
        std::set<std::string> names;
        for (const Json& p : inventory.rows.view()) {
            const std::string name = json::text(p, "name").toStdString();
            EXPECT_TRUE(names.insert(name).second) << "product twice: " << name;
            const qint64 sold = p.value("sold", qint64{0});
            EXPECT_EQ(sold, soldBySales[name]) << json::dump(p);
            qint64 consumed = 0;
            for (const Json& lot : lots.rows.view())
                if (json::text(lot, "item").toStdString() == name) consumed += lot.value("consumed", qint64{0});
            EXPECT_EQ(consumed, sold) << "the lots of " << name;
        }
        EXPECT_EQ(names, productNames);
        // No number twice among the products made while both tills were online (the sheet stores
        // them without an id: the settling of pulled numbers tells them apart by their own keys).
        std::map<std::string, std::string> productByNumber;
        for (const Json& p : inventory.rows.view()) {
            const std::string name = json::text(p, "name").toStdString();
            if (!productsMadeOnline.count(name)) continue;
            const std::string number = json::text(p, "docNo").toStdString();
            EXPECT_FALSE(number.empty()) << "product without a number: " << name;
            const auto [at, fresh] = productByNumber.emplace(number, name);
            EXPECT_TRUE(fresh) << "number " << number << " on products " << at->second << " and " << name;
        }
        for (const Json& p : inventory.rows.view())
            EXPECT_EQ(json::text(p, "name") == QLatin1String(kProductWithId), p.contains("id")) << json::dump(p);

        // The customer's balance is the sum of its entries.
        const RecordList customers = a.db().loadList(bk::customers.name());
        ASSERT_EQ(customers.rows.size(), 1u);
        double sum = 0;
        for (const Json& e : customers.rows.view()[0]["transactions"]) sum += json::number(e, "amount");
        EXPECT_NEAR(json::number(customers.rows.view()[0], "balance"), sum, 1e-6);

        // Every expense added and not removed is there once.
        std::multiset<std::string> expenses;
        const RecordList expenseList = a.db().loadList(bk::expenses.name());
        for (const Json& e : expenseList.rows.view()) expenses.insert(json::text(e, "title").toStdString());
        EXPECT_EQ(expenses, std::multiset<std::string>(expenseTitles.begin(), expenseTitles.end()));
    }

    unsigned seed = 0;
    std::mt19937 rng;
    Till tills[2];
    std::map<std::string, MadeSale> madeSales;
    std::set<std::string> productNames;
    std::set<std::string> productsMadeOnline;  // made while neither till was offline
    std::set<std::string> expenseTitles;  // added and not removed
    int edits = 0, trashes = 0, restores = 0;
    std::vector<std::string> schedule;  // the steps taken, printed when the schedule fails
};

// The random schedules: a server and a schedule's number.
class TwoTills : public Tills, public ::testing::WithParamInterface<std::tuple<Server, int>> {
public:
    Server server() const override { return std::get<0>(GetParam()); }
    unsigned scheduleSeed() const override { return seedOf(std::get<1>(GetParam())); }
};

// The smallest cases: a server and a change both tills make apart (`apartCases`).
class TwoTillsApart : public Tills, public ::testing::WithParamInterface<std::tuple<Server, int>> {
public:
    Server server() const override { return std::get<0>(GetParam()); }
    unsigned scheduleSeed() const override { return 1; }
    std::size_t apartCase() const { return static_cast<std::size_t>(std::get<1>(GetParam())); }
};

const char* serverName(Server server) { return server == Server::lastWrite ? "LastWriteServer" : "CheckingServer"; }

TEST_P(TwoTills, EndWithTheSameBooksAndEveryChangeKept) {
    SCOPED_TRACE(testing::Message() << "schedule seed " << seed << " (replay with KAVLO_SCHEDULE_SEED=" << seed
                                    << " --gtest_filter='" << serverName(server()) << "/TwoTills.*')");
    ASSERT_TRUE(pull(a));
    startBooks();
    if (HasFatalFailure()) return;
    flush(a);
    ASSERT_TRUE(pull(b));

    const int steps = 12 + static_cast<int>(rng() % 14);
    enum Step { sale, saleEdit, trash, product, productEdit, pay, handEntry, expense, expenseRemoval, offline, pullStep, push };
    // How often each step comes, out of 20, and its name in the printed schedule.
    static const std::vector<std::pair<Step, const char*>> kSteps{
        {sale, "sell"},           {sale, "sell"},        {sale, "sell"},          {sale, "sell"},
        {saleEdit, "edit a sale"}, {saleEdit, "edit a sale"}, {trash, "trash or restore"}, {trash, "trash or restore"},
        {product, "new product"}, {productEdit, "edit product"}, {pay, "payment"}, {handEntry, "entry"},
        {expense, "expense"},     {expenseRemoval, "remove expense"}, {offline, "offline"}, {pullStep, "pull"},
        {pullStep, "pull"},       {pullStep, "pull"},    {push, "push"},          {push, "push"}};
    for (int s = 0; s < steps && !HasFatalFailure(); ++s) {
        const int i = static_cast<int>(rng() % 2);
        const auto& [step, name] = kSteps[rng() % kSteps.size()];
        schedule.push_back(std::string(1, "ab"[i]) + ": " + name + (online(i) ? "" : " (offline)"));
        switch (step) {
        case sale: sell(i); break;
        case saleEdit: editSale(i); break;
        case trash: trashOrRestore(i); break;
        case product: addProduct(i); break;
        case productEdit: editProduct(i); break;
        case pay: payment(i); break;
        case handEntry: entry(i); break;
        case expense: addExpense(i); break;
        case expenseRemoval: removeExpense(i); break;
        case offline: goOffline(i); break;
        case pullStep:
            if (online(i)) pull(dev(i));
            break;
        case push:
            if (online(i)) flush(dev(i));
            break;
        }
        // About half the steps leave the background pushes running into the next step.
        if (rng() % 2) settle();
        stepOfflineTime();
    }
    if (!HasFatalFailure()) convergeAndCheck();
    if (HasFailure()) {
        std::cerr << "failing schedule seed: " << seed << " (" << madeSales.size() << " sales made, " << edits
                  << " edited, " << trashes << " trashed, " << restores << " restored); its steps:\n";
        for (const std::string& step : schedule) std::cerr << "  " << step << "\n";
    }
}

// The changes both tills make while neither can reach the server, one case each (the first is
// two tills that each sell a unit of a product the sheet made: one unit sold in the end, everywhere,
// while the lots say two).
struct ApartCase {
    const char* name;
    std::function<void(Tills&, int till)> change;
};

const std::vector<ApartCase>& apartCases() {
    const auto sellOne = [](const char* product) {
        return [product](Tills& t, int i) {
            t.saveSale(i, false, [product](const kavlo::shop::SaleEditorState&) {
                return std::vector<std::pair<QString, qint64>>{{QString::fromLatin1(product), 1}};
            });
        };
    };
    static const std::vector<ApartCase> cases{
        {"SaleOfASheetProduct", sellOne("Rice")},
        {"SaleOfAProductWithAnId", sellOne(kProductWithId)},
        {"ProductMadeInTheSheet", [](Tills& t, int i) { t.addProduct(i); }},
        {"Expense", [](Tills& t, int i) { t.addExpense(i); }},
        {"EntryOnTheCustomersAccount", [](Tills& t, int i) { t.entry(i); }},
    };
    return cases;
}

TEST_P(TwoTillsApart, BothChangesAreKept) {
    ASSERT_TRUE(pull(a));
    startBooks();
    if (HasFatalFailure()) return;
    flush(a);
    ASSERT_TRUE(pull(b));
    for (int i = 0; i < 2; ++i) goOffline(i);
    for (int i = 0; i < 2; ++i) apartCases()[apartCase()].change(*this, i);
    if (!HasFatalFailure()) convergeAndCheck();
}

// A product reaches a till before its opening lot, as the schedules met it on the server that
// keeps the last write (the other till's push of the lots, made before it saw the product, was the
// server's last text of them): here the server takes the products of the sheet's save and refuses
// its lots until the other till has pulled and sold. The sale takes its units from the lots all the
// same, so once the lot arrives the product's lots' "consumed" add up to its "sold" on both tills and
// the server.
class ProductBeforeItsLot : public Tills, public ::testing::WithParamInterface<Server> {
public:
    Server server() const override { return GetParam(); }
    unsigned scheduleSeed() const override { return 1; }
};

TEST_P(ProductBeforeItsLot, ASaleThereTakesItsUnitsFromTheLotsAllTheSame) {
    ASSERT_TRUE(pull(a));
    startBooks();
    if (HasFatalFailure()) return;
    flush(a);
    ASSERT_TRUE(pull(b));
    const QString lotsKey = bk::stockBatches.name();
    standin::sync::rejectBlob(*standin, workspace, QStringLiteral("kavlo"), lotsKey);
    addProduct(0);
    flush(a);
    const QString made = QStringLiteral("Item a%1").arg(tills[0].made);  // as addProduct names it
    ASSERT_TRUE(productNames.count(made.toStdString()));
    ASSERT_TRUE(isPending(a, lotsKey));

    // B holds the product and none of its lots.
    ASSERT_TRUE(pull(b));
    Till& tb = tills[1];
    const RecordList& products = listOn(tb, bk::inventory);
    ASSERT_TRUE(std::any_of(products.rows.view().begin(), products.rows.view().end(),
                            [&](const Json& p) { return json::text(p, "name") == made; }));
    tb.lots->load(true);
    ASSERT_FALSE(tb.lots->hasLots(made));
    saveSale(1, false, [&](const kavlo::shop::SaleEditorState&) {
        return std::vector<std::pair<QString, qint64>>{{made, 2}};
    });
    if (HasFatalFailure()) return;

    standin::sync::acceptBlob(*standin, workspace, QStringLiteral("kavlo"), lotsKey);
    convergeAndCheck();
}

INSTANTIATE_TEST_SUITE_P(BothServers, ProductBeforeItsLot, ::testing::Values(Server::checking, Server::lastWrite),
                         [](const ::testing::TestParamInfo<Server>& info) {
                             return std::string(serverName(info.param));
                         });

// A sale's products reach the other till before its lots: each list is its own text, pushed and
// pulled on its own (a push may carry the products of a sale committed while it read its texts, and
// not yet the lots; here the server refuses the lots for a while). A price changed there in the
// product sheet meanwhile moves no lot, so once the lots arrive the lots' "consumed" is the sale's
// units everywhere, and none once the sale is in the trash. (Brought in line with the product's
// figure instead, the lots took the sale's units again as that till's own move: consumed 6 for 3
// sold, then 3 for none.)
class ProductsBeforeTheirLots : public Tills, public ::testing::WithParamInterface<Server> {
public:
    Server server() const override { return GetParam(); }
    unsigned scheduleSeed() const override { return 1; }
    qint64 figureOn(Device& d, kavlo::books::StorageKey key, const char* nameField, const char* field) {
        qint64 sum = 0;
        for (const Json& row : d.db().loadList(key.name()).rows)
            if (json::text(row, nameField) == QLatin1String(kProductWithId)) sum += row.value(field, qint64{0});
        return sum;
    }
};

TEST_P(ProductsBeforeTheirLots, APriceChangeMeanwhileMovesNoLot) {
    ASSERT_TRUE(pull(a));
    startBooks();
    if (HasFatalFailure()) return;
    flush(a);
    ASSERT_TRUE(pull(b));
    standin::sync::rejectBlob(*standin, workspace, bk::stockBatches.databaseName(), bk::stockBatches.name());
    saveSale(0, false, [](const kavlo::shop::SaleEditorState&) {
        return std::vector<std::pair<QString, qint64>>{{QString::fromLatin1(kProductWithId), 3}};
    });
    flush(a);
    ASSERT_TRUE(pull(b));
    ASSERT_EQ(figureOn(b, bk::inventory, "name", "sold"), 3);
    ASSERT_EQ(figureOn(b, bk::stockBatches, "item", "consumed"), 0);  // not there yet

    newPrice(tills[1], productOn(tills[1], kProductWithId), 9);
    EXPECT_EQ(figureOn(b, bk::stockBatches, "item", "consumed"), 0);
    standin::sync::acceptBlob(*standin, workspace, bk::stockBatches.databaseName(), bk::stockBatches.name());
    convergeAndCheck();
    EXPECT_EQ(figureOn(a, bk::stockBatches, "item", "consumed"), 3);

    trashOrRestore(0);
    ASSERT_EQ(trashes, 1);
    convergeAndCheck();
    EXPECT_EQ(figureOn(a, bk::stockBatches, "item", "consumed"), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, ProductsBeforeTheirLots, ::testing::Values(Server::checking, Server::lastWrite),
                         [](const ::testing::TestParamInfo<Server>& info) { return std::string(serverName(info.param)); });

std::string scheduleName(const ::testing::TestParamInfo<std::tuple<Server, int>>& info) {
    return std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(CheckingServer, TwoTills,
                         ::testing::Combine(::testing::Values(Server::checking), ::testing::Range(0, scheduleCount())),
                         scheduleName);
INSTANTIATE_TEST_SUITE_P(LastWriteServer, TwoTills,
                         ::testing::Combine(::testing::Values(Server::lastWrite), ::testing::Range(0, scheduleCount())),
                         scheduleName);
std::string caseName(const ::testing::TestParamInfo<std::tuple<Server, int>>& info) {
    return apartCases()[static_cast<std::size_t>(std::get<1>(info.param))].name;
}

const int kApartCases = static_cast<int>(apartCases().size());
INSTANTIATE_TEST_SUITE_P(CheckingServer, TwoTillsApart,
                         ::testing::Combine(::testing::Values(Server::checking), ::testing::Range(0, kApartCases)), caseName);
INSTANTIATE_TEST_SUITE_P(LastWriteServer, TwoTillsApart,
                         ::testing::Combine(::testing::Values(Server::lastWrite), ::testing::Range(0, kApartCases)), caseName);

}  // namespace
