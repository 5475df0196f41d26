// A seller's device and the owner's device of one workspace, both in this process against the
// stand-in: the seller signs in with the owner's handle and a staff password (the service's answer
// decides: ok, refused, unreachable, no staff login), sells on credit, and the owner's device pulls
// and sees the sale, the stock taken and the customer's debt.

#include "../sync/sync_fixture.h"
#include "account/seller_service.h"
#include "account/session_actor.h"
#include "account/staff_login_flow.h"
#include "books/books.h"
#include "books/doc_numbering.h"
#include "books/storage_keys.h"
#include "cashdesk/core/seller_cash_sessions.h"
#include "cashdesk/core/seller_data_source.h"
#include "stock/core/stock_batches.h"
#include "stock/core/stock_ledger.h"

#include <gtest/gtest.h>

using namespace kavlo_test;
namespace cd = kavlo::cashdesk;
namespace bk = kavlo::books::keys;
using kavlo::staff::StaffLoginOutcome;

namespace {

std::vector<Json> rowsOf(const std::string& text) {
    const Json a = *json::parse(text);
    return std::vector<Json>(a.begin(), a.end());
}

class CashDeskTwoDevicesTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        ASSERT_TRUE(pull(a));
        // The owner makes a seller and stocks a product on device A; both reach the server.
        a.clock.advanceMs(1000);
        ASSERT_TRUE(context.sellers->add(false, QStringLiteral("Awa"), QStringLiteral("sun-421"), QStringLiteral("seller")));
        write(a, QStringLiteral("kavlo_inventory"), R"([{"id":"p1","name":"Tea","quantity":20,"sold":0,"sellPrice":10}])");
        settle();
        numberingB = std::make_unique<DocNumbering>(b.store());
        booksB = std::make_unique<kavlo::books::Books>(b.store(), numberingB.get());
        sellersB = std::make_unique<SellerService>(*booksB);
        lotsB = std::make_unique<kavlo::stock::StockBatchStore>(*booksB);
        ledgerB = std::make_unique<kavlo::stock::StockLedger>(*booksB, actorB);
    }
    void TearDown() override {
        ledgerB.reset();
        lotsB.reset();
        sellersB.reset();
        booksB.reset();
        numberingB.reset();
        SyncTest::TearDown();
    }

    // Device B's login over its real service, store and sync; B starts as a fresh device.
    kavlo::staff::StaffLoginResult login(const QString& password) {
        kavlo::staff::StaffLoginSteps s;
        s.attemptsWaitMs = [] { return qint64(0); };
        s.noteWrong = [] {};
        s.clearAttempts = [] {};
        s.serviceLogin = [this](QString handle, QString pwd) { return b.api().staffLogin(b.id, pwd, handle); };
        s.currentHandle = [this] { return handleB; };
        s.hasAnyData = [this] { return b.store().hasAnyData(); };
        s.hasUnsentChanges = [this] { return !b.outbox().pending().empty(); };
        s.pushUnsent = []() -> QCoro::Task<bool> { co_return false; };
        s.confirmSwitch = []() -> QCoro::Task<std::optional<bool>> { co_return true; };
        s.wipeAndTakeHandle = [this](const QString& h) {
            wiped = true;
            b.store().wipeAllDatabases();
            handleB = h;
        };
        s.setSyncIdentity = [this](const QString& h) { b.sync().setIdentity(h, b.id); };
        s.pull = [this]() -> QCoro::Task<bool> { co_return co_await b.sync().pullAndMerge(); };
        s.hasStaff = [this] { return sellersB->hasAny(); };
        s.verify = [this](const QString& pwd) { return sellersB->verifyByPassword(pwd); };
        s.verifiedOnline = [this](const QString& h, const QString& id) { return verifiedB.contains(h + u'/' + id); };
        s.rememberVerified = [this](const QString& h, const QString& id) { verifiedB.insert(h + u'/' + id); };
        s.detectSection = [] { return QStringLiteral("merchant"); };
        s.signIn = [this](const SellerAccount& account, const QString&) { signedIn = account; };
        s.shown = [] { return true; };
        kavlo::staff::StaffLoginFlow flow(std::move(s));
        const auto r = await(flow.run(workspace.toLower(), password));
        settle();
        return r && *r ? **r : kavlo::staff::StaffLoginResult{};
    }

    std::unique_ptr<DocNumbering> numberingB;
    std::unique_ptr<kavlo::books::Books> booksB;
    std::unique_ptr<SellerService> sellersB;
    SessionActor actorB;
    std::unique_ptr<kavlo::stock::StockBatchStore> lotsB;
    std::unique_ptr<kavlo::stock::StockLedger> ledgerB;
    QString handleB = QStringLiteral("KVL-0000-0001");
    QSet<QString> verifiedB;  // the accounts B verified online, by handle
    bool wiped = false;
    std::optional<SellerAccount> signedIn;

    // The signed-in seller's sale of `qty` of the product "Tea" at 10; one not paid in full goes to
    // the customer "Omar".
    cd::SaleRequest saleOf(double qty, cd::SellerPayStatus status, double paid = 0) {
        cd::SaleRequest sale;
        cd::SellerSaleLine line;
        line.key = line.name = QStringLiteral("Tea");
        line.qty = qty;
        line.price = 10;
        sale.lines = {line};
        sale.status = status;
        sale.paid = paid;
        if (status != cd::SellerPayStatus::paid) sale.customerName = QStringLiteral("Omar");
        sale.sellerId = signedIn->id;
        sale.sellerName = signedIn->name;
        return sale;
    }
};

TEST_F(CashDeskTwoDevicesTest, TheServicesAnswerDecidesAndNothingIsWipedBeforeIt) {
    struct Case {
        const char* what;
        int status;  // 0: the stand-in answers itself
        const char* password;
        StaffLoginOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"refused", 0, "not-the-one", StaffLoginOutcome::wrongPassword},
        {"no staff login (404)", 404, "sun-421", StaffLoginOutcome::unsupported},
        {"unreachable (503)", 503, "sun-421", StaffLoginOutcome::offline},
    };
    const std::string before = textOn(b, QStringLiteral("kavlo_inventory")).value_or("");
    write(b, QStringLiteral("local_note"), "kept");
    for (const Case& c : cases) {
        if (c.status) scriptReply(c.status, "{}", 1, QStringLiteral("/api/auth/staff-login"));
        EXPECT_EQ(login(c.password).outcome, c.outcome) << c.what;
        EXPECT_FALSE(wiped) << c.what;
        EXPECT_EQ(textOn(b, QStringLiteral("local_note")), "kept") << c.what;
    }
}

// B signed the seller in online once. From then on only an account service that cannot be reached
// lets B decide from the accounts it holds: a seller the owner removed or disabled is refused by the
// service, and that refusal stands on every device that knew the seller.
TEST_F(CashDeskTwoDevicesTest, OnlyAnUnreachableServiceLetsADeviceThatKnewTheSellerDecide) {
    ASSERT_EQ(login(QStringLiteral("sun-421")).outcome, StaffLoginOutcome::signedInSeller);
    wiped = false;  // the first login took the owner's handle over B's own
    const QString api = standin.baseUrl() + QStringLiteral("/api");
    const QString staffLogin = QStringLiteral("/api/auth/staff-login");
    struct Case {
        const char* what;
        int status = 0;            // > 0: the service (or a gateway before it) answers this
        const char* address = "";  // set: the service is looked for there
        bool slow = false;         // the answer comes after the client gave up
        StaffLoginOutcome outcome = StaffLoginOutcome::signedInSeller;
    };
    const QString nothingListens = refusedAddress();
    const std::vector<Case> cases = {
        {"no connection", 0, "refused"},
        {"a name that does not resolve", 0, "http://kavlo-account.invalid/api"},
        {"time-out", 0, "", true},
        {"502", 502},
        {"503", 503},
        {"504", 504},
        {"401", 401, "", false, StaffLoginOutcome::wrongPassword},
        {"403", 403, "", false, StaffLoginOutcome::refused},
        {"429", 429, "", false, StaffLoginOutcome::rateLimited},
        {"500", 500, "", false, StaffLoginOutcome::serverError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        signedIn.reset();
        b.api().client().setTimeouts({std::chrono::milliseconds(400), std::chrono::milliseconds(400), std::chrono::milliseconds(400)});
        if (std::string_view(c.address) == "refused") b.api().init(nothingListens);
        else if (*c.address) b.api().init(QString::fromLatin1(c.address));
        if (c.status) scriptReply(c.status, R"({"success":false})", 1, staffLogin);
        if (c.slow) {
            standin::Fault late;
            late.pathPrefix = staffLogin;
            late.delayMs = 3000;
            standin->scriptFault(late);
        }
        const auto r = login(QStringLiteral("sun-421"));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(signedIn.has_value(), c.outcome == StaffLoginOutcome::signedInSeller);
        EXPECT_FALSE(wiped);
        standin->clearFaults();
        b.api().init(api);
        b.api().client().setTimeouts({KavloApi::connectTimeout, KavloApi::sendTimeout, KavloApi::receiveTimeout});
    }
    // A device that never verified the seller online decides nothing alone.
    verifiedB.clear();
    scriptReply(503, "", 1, staffLogin);
    EXPECT_EQ(login(QStringLiteral("sun-421")).outcome, StaffLoginOutcome::offline);
}

TEST_F(CashDeskTwoDevicesTest, ADeviceHoldingUnsentChangesIsNotWiped) {
    b.outbox().markPending(QStringLiteral("kavlo"), QStringLiteral("kavlo_sales"), QStringLiteral("2024-03-05T14:07:10.000"));
    EXPECT_EQ(login(QStringLiteral("sun-421")).outcome, StaffLoginOutcome::unsentChanges);
    EXPECT_FALSE(wiped);
    EXPECT_FALSE(signedIn);
}

TEST_F(CashDeskTwoDevicesTest, ASaleOnTheSellersDeviceReachesTheOwner) {
    const auto r = login(QStringLiteral("sun-421"));
    ASSERT_EQ(r.outcome, StaffLoginOutcome::signedInSeller);
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->name, "Awa");

    cd::MerchantSellerDataSource desk(*booksB, *lotsB, *ledgerB, &b.clock);
    b.clock.advanceMs(1000);
    const auto recorded = await(desk.recordSale(saleOf(3, cd::SellerPayStatus::debt)));
    ASSERT_TRUE(recorded && *recorded);
    // A cash session opened and closed on the seller's device.
    cd::SellerCashboxService box(*booksB, desk.dbName());
    const auto session = box.open(signedIn->id, signedIn->name, 12.5);
    ASSERT_TRUE(session);
    b.clock.advanceMs(1000);
    ASSERT_TRUE(box.close(session->id, 0, 0, 30));
    settle();

    ASSERT_TRUE(pull(a));
    const std::vector<Json> sales = rowsOf(textOn(a, QStringLiteral("kavlo_sales")).value_or("[]"));
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0]["seller"], "Awa");
    EXPECT_DOUBLE_EQ(sales[0]["total"].get<double>(), 30);
    const std::vector<Json> products = rowsOf(textOn(a, QStringLiteral("kavlo_inventory")).value_or("[]"));
    EXPECT_DOUBLE_EQ(products.at(0)["sold"].get<double>(), 3);
    const std::vector<Json> customers = rowsOf(textOn(a, QStringLiteral("kavlo_customers")).value_or("[]"));
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_EQ(customers[0]["name"], "Omar");
    EXPECT_DOUBLE_EQ(customers[0]["balance"].get<double>(), 30);
    const std::vector<Json> sessions = rowsOf(textOn(a, QStringLiteral("seller_cash_sessions")).value_or("[]"));
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]["sellerName"], "Awa");
    EXPECT_TRUE(sessions[0].contains("closedAt"));
    EXPECT_DOUBLE_EQ(sessions[0]["debtTotal"].get<double>(), 30);
}

// The desk's whole day on the seller's device, against the stand-in that checks each push's base
// and against the server that keeps the last text it is sent: a sale on credit to a new customer, a
// sale part paid by the same customer, a sale paid in cash, a return, a cash session opened and
// closed. The stand-in's staff rules take every one of them (nothing of the desk's lists is refused
// or left to send), and the owner's device ends with the seller's lists as they are there.
class CashDeskOnEitherServer : public CashDeskTwoDevicesTest, public ::testing::WithParamInterface<bool> {
protected:
    standin::SyncOptions serverOptions() const override { return standin::SyncOptions{.lastWriteWins = GetParam()}; }
};

TEST_P(CashDeskOnEitherServer, EverythingTheDeskWritesReachesTheOwner) {
    ASSERT_EQ(login(QStringLiteral("sun-421")).outcome, StaffLoginOutcome::signedInSeller);
    ASSERT_TRUE(signedIn);
    cd::MerchantSellerDataSource desk(*booksB, *lotsB, *ledgerB, &b.clock);
    const auto record = [&](const cd::SaleRequest& sale) {
        b.clock.advanceMs(1000);
        const auto recorded = await(desk.recordSale(sale));
        ASSERT_TRUE(recorded && *recorded);
        settle();
    };
    record(saleOf(3, cd::SellerPayStatus::debt));         // a new customer owing 30
    record(saleOf(2, cd::SellerPayStatus::partial, 5));   // 5 paid of 20
    record(saleOf(1, cd::SellerPayStatus::paid));

    // One unit of the first sale comes back.
    const std::vector<Json> sold = rowsOf(textOn(b, QStringLiteral("kavlo_sales")).value_or("[]"));
    ASSERT_EQ(sold.size(), 3u);
    cd::ReturnRequest back;
    back.invoiceId = QString::fromStdString(sold.back()["id"].get<std::string>());
    cd::SellerSaleLine line;
    line.key = line.name = QStringLiteral("Tea");
    line.qty = 1;
    line.price = 10;
    back.lines = {line};
    back.sellerId = signedIn->id;
    back.sellerName = signedIn->name;
    b.clock.advanceMs(1000);
    const auto returned = await(desk.recordReturn(back));
    ASSERT_TRUE(returned && *returned);
    settle();

    cd::SellerCashboxService box(*booksB, desk.dbName());
    b.clock.advanceMs(1000);
    const auto session = box.open(signedIn->id, signedIn->name, 12.5);
    ASSERT_TRUE(session);
    b.clock.advanceMs(1000);
    ASSERT_TRUE(box.close(session->id, 0, 15, 45));
    settle();
    ASSERT_TRUE(pull(b));

    const QStringList lists{QStringLiteral("kavlo_sales"), QStringLiteral("kavlo_inventory"), QStringLiteral("kavlo_customers"),
                            QStringLiteral("kavlo_stock_batches"), QStringLiteral("kavlo_stock_moves"),
                            QStringLiteral("seller_returns"), QStringLiteral("seller_cash_sessions")};
    for (const QString& key : lists) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(b.sync().rejectedKeys().contains(QStringLiteral("kavlo/") + key));
        EXPECT_FALSE(isPending(b, key));
    }

    ASSERT_TRUE(pull(a));
    for (const QString& key : lists) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(a.db().loadList(key).rows.view(), b.db().loadList(key).rows.view());
    }
    const std::vector<Json> products = rowsOf(textOn(a, QStringLiteral("kavlo_inventory")).value_or("[]"));
    EXPECT_DOUBLE_EQ(products.at(0)["sold"].get<double>(), 5);
    const std::vector<Json> customers = a.db().loadList(QStringLiteral("kavlo_customers")).rows.view();
    ASSERT_EQ(customers.size(), 1u);
    double entries = 0;
    for (const Json& entry : customers[0]["transactions"]) entries += entry["amount"].get<double>();
    EXPECT_NEAR(customers[0]["balance"].get<double>(), entries, 0.004);
    EXPECT_EQ(a.db().loadList(QStringLiteral("seller_returns")).rows.size(), 1u);
    EXPECT_EQ(a.db().loadList(QStringLiteral("seller_cash_sessions")).rows.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Servers, CashDeskOnEitherServer, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "LastWrite" : "Checking"); });

}  // namespace
