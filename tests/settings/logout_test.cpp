// The logout against the stand-in: what is uploaded, when the books are wiped, and what stays.

#include "settings_fixture.h"

#include "screens/settings/logout_flow.h"
#include "account/account_phone.h"
#include "net/drive_sync_service.h"
#include "account/session_end.h"

#include <QLabel>

#include <set>
#include <string>
#include <tuple>

namespace kavlo_test {

class LogoutTest : public SettingsTest {
public:
    void SetUp() override {
        SettingsTest::SetUp();
        if (HasFatalFailure()) return;
        write(a, QStringLiteral("kavlo_sales"), R"([{"id":"s1","total":10.0}])");
        write(a, QStringLiteral("inst_docs"), R"([{"id":"d1"}])", QStringLiteral("institution"));
        preferences().setString(QString::fromLatin1(account_phone::phoneKey), QStringLiteral("+22222123456"));
        state().setActiveSection(QStringLiteral("merchant"));
    }

    // A check whose pause between the two pulls runs `during` (told which pause it is, from 1)
    // instead of waiting.
    static LogoutCheck checkWith(std::function<void(int pause)> during = {}) {
        LogoutCheck check;
        auto pauses = std::make_shared<int>(0);
        check.settle = [during = std::move(during), pauses]() {
            ++*pauses;
            if (during) during(*pauses);
            return []() -> QCoro::Task<> { co_return; }();
        };
        return check;
    }

    // Starts the logout; `answers` are clicked in the retry/leave dialog each time it shows.
    settings::LogoutResult logout(QStringList answers = {}, LogoutCheck check = checkWith()) {
        std::optional<settings::LogoutResult> result;
        [](SettingsTest* self, DriveSyncService* drive, LogoutCheck check, std::optional<settings::LogoutResult>* out) -> QCoro::Task<> {
            // Named arguments: GCC 12 destroys temporaries handed to a coroutine in co_await twice.
            QPointer<QWidget> window(self->window.get());
            const QString language = QStringLiteral("en");
            const QPointer<QWidget> noPanel;
            *out = co_await settings::runLogout(window, *self->device(), self->state(), self->prefs(), drive, language, noPanel,
                                                std::move(check));
        }(this, context.drive.get(), std::move(check), &result);
        for (const QString& answer : answers) {
            QWidget* button = waitFor(answer);
            EXPECT_NE(button, nullptr) << "no retry/leave dialog for " << answer.toStdString();
            if (!button) break;
            const QPointer<QWidget> pressed(button);
            click(button);
            waitUntil([&] { return !pressed || !pressed->isVisible(); });  // the dialog leaves
        }
        waitUntil([&] { return result.has_value(); }, 15000);
        EXPECT_TRUE(result.has_value()) << "the logout did not end";
        settle();
        return result.value_or(settings::LogoutResult{});
    }

    void expectSessionEndedKeepingDevice() {
        EXPECT_FALSE(state().isLoggedIn());
        EXPECT_FALSE(context.syncAuth.grant().has_value());
        EXPECT_EQ(state().deviceId(), QStringLiteral("device-A"));
        EXPECT_EQ(state().userHandle(), workspace);
        EXPECT_EQ(state().locale(), QStringLiteral("en"));
    }

    void expectBooksKept() {
        EXPECT_TRUE(context.store.mainDb().getString(QStringLiteral("kavlo_sales")).has_value());
        EXPECT_TRUE(context.store.named(QStringLiteral("institution")).getString(QStringLiteral("inst_docs")).has_value());
        EXPECT_FALSE(context.outbox.pending().empty());
        EXPECT_TRUE(context.sync.isReady());
        EXPECT_TRUE(preferences().getString(QString::fromLatin1(account_phone::phoneKey)).has_value());
        EXPECT_EQ(state().activeSection(), std::nullopt);  // signing out clears it in every case
    }
};

TEST_F(LogoutTest, AllTakenWipesTheBooksAndKeepsTheDevice) {
    const auto result = logout();
    EXPECT_TRUE(result.ended);
    EXPECT_TRUE(result.wiped);
    EXPECT_EQ(result.uploads, 1);
    EXPECT_EQ(onServer(QStringLiteral("kavlo_sales")), std::optional<std::string>(R"([{"id":"s1","total":10.0}])"));
    EXPECT_TRUE(onServer(QStringLiteral("inst_docs"), QStringLiteral("institution")).has_value());
    EXPECT_FALSE(context.store.hasAnyData());
    EXPECT_FALSE(context.store.mainDb().getString(QStringLiteral("kavlo_sales")).has_value());
    EXPECT_TRUE(context.outbox.pending().empty());
    EXPECT_FALSE(context.sync.isReady());
    EXPECT_FALSE(preferences().getString(QString::fromLatin1(account_phone::phoneKey)).has_value());
    expectSessionEndedKeepingDevice();
}

TEST_F(LogoutTest, TheContextsDriveSignInIsForgotten) {
    context.drive = std::make_unique<DriveSyncService>(context.config, secureStorage(), urlLauncher());
    const QString credsKey = QString::fromLatin1(DriveSyncService::credsKey);
    ASSERT_TRUE(await(secureStorage().write(credsKey, QStringLiteral("{}"))).value_or(false));
    ASSERT_TRUE(secureStorage().values().contains(credsKey));
    EXPECT_TRUE(logout().ended);
    waitUntil([&] { return !secureStorage().values().contains(credsKey); });
    EXPECT_FALSE(secureStorage().values().contains(credsKey));
}

TEST_F(LogoutTest, SomeRejectedOffersRetryThenLeavingKeepsEverything) {
    standin::sync::rejectBlob(*standin, workspace, QStringLiteral("kavlo"), QStringLiteral("kavlo_sales"));
    const auto result = logout({QStringLiteral("retrySync"), QStringLiteral("logoutAnyway")});
    EXPECT_TRUE(result.ended);
    EXPECT_FALSE(result.wiped);
    EXPECT_EQ(result.uploads, 2);
    // The refused blob stays pending; the accepted one left the outbox but stays in the books.
    EXPECT_TRUE(context.outbox.pendingTime(QStringLiteral("kavlo"), QStringLiteral("kavlo_sales")).has_value());
    expectBooksKept();
    expectSessionEndedKeepingDevice();
}

TEST_F(LogoutTest, ServerDownWipesNothing) {
    context.sync.shutdown();
    context.sync.init(refusedAddress());
    context.sync.initAuth();
    const auto result = logout({QStringLiteral("logoutAnyway")});
    EXPECT_TRUE(result.ended);
    EXPECT_FALSE(result.wiped);
    expectBooksKept();
    expectSessionEndedKeepingDevice();
}

TEST_F(LogoutTest, WithoutSyncIdentityOnlyLeavingEndsIt) {
    context.sync.clearIdentity();
    const auto result = logout({QStringLiteral("retrySync"), QStringLiteral("logoutAnyway")});
    EXPECT_EQ(result.uploads, 2);
    EXPECT_FALSE(result.wiped);
    EXPECT_TRUE(context.store.hasAnyData());
}

// A list emptied on this device is uploaded too, so the wipe does not bring the old list back.
TEST_F(LogoutTest, AnEmptiedListReachesTheServerBeforeTheWipe) {
    ASSERT_TRUE(pull(a));  // the server now holds the list and the device pushes its writes
    write(a, QStringLiteral("kavlo_sales"), R"([{"id":"s1","total":10.0}])");
    ASSERT_TRUE(onServer(QStringLiteral("kavlo_sales")).has_value());
    context.sync.setPulledOnce(false);  // the emptying stays pending
    write(a, QStringLiteral("kavlo_sales"), "[]");
    ASSERT_TRUE(isPending(a, QStringLiteral("kavlo_sales")));
    const auto result = logout();
    EXPECT_TRUE(result.wiped);
    EXPECT_EQ(onServer(QStringLiteral("kavlo_sales")), std::optional<std::string>("[]"));
}

// The session end runs to its end even when the settings panel closed during the upload.
TEST_F(LogoutTest, ClosingThePanelDuringTheUploadStillEndsTheSession) {
    standin::Fault slow;
    slow.pathPrefix = QStringLiteral("/api/sync/push");
    slow.delayMs = 400;
    standin->scriptFault(slow);
    auto* panel = new QWidget(window.get());
    std::optional<settings::LogoutResult> result;
    [](SettingsTest* self, DriveSyncService* drive, QWidget* panel, std::optional<settings::LogoutResult>* out) -> QCoro::Task<> {
        QPointer<QWidget> window(self->window.get());
        QPointer<QWidget> panelGuard(panel);
        const QString language = QStringLiteral("en");
        *out = co_await settings::runLogout(window, *self->device(), self->state(), self->prefs(), drive, language, panelGuard);
    }(this, context.drive.get(), panel, &result);
    processEventsFor(std::chrono::milliseconds(50));
    delete panel;
    waitUntil([&] { return result.has_value(); }, 15000);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->wiped);
    EXPECT_FALSE(context.store.hasAnyData());
    EXPECT_FALSE(state().isLoggedIn());
}

// ---- The wipe waits until the server is seen to hold everything ----------------------------------

const QString kSales = QStringLiteral("kavlo_sales");
using Ids = std::set<std::string>;

Ids idsIn(const std::optional<std::string>& text) {
    Ids ids;
    const std::optional<Json> rows = text ? json::parse(*text) : std::nullopt;
    if (rows && rows->is_array())
        for (const Json& row : *rows) ids.insert(json::text(row, "id").toStdString());
    return ids;
}

// The kinds of sync server: the stand-in's own, which refuses a push merged from a text it no
// longer holds, and one that keeps the last write of each key. The second is asked for through
// the fixture's setting (KAVLO_STANDIN_LAST_WRITE); a stand-in without that mode skips its cases.
// The second parameter: whether the other device's push lands before the pull right after the
// upload, or during the pause after it.
class LogoutAgainstEachServer : public LogoutTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {
public:
    static constexpr const char* kLastWrite = "KAVLO_STANDIN_LAST_WRITE";

    bool lastWrite() const { return std::get<0>(GetParam()); }
    bool landsBeforeTheFirstCheck() const { return std::get<1>(GetParam()); }

    void SetUp() override {
        const QByteArray before = qgetenv(kLastWrite);
        const bool wasSet = qEnvironmentVariableIsSet(kLastWrite);
        qputenv(kLastWrite, lastWrite() ? "1" : "0");
        LogoutTest::SetUp();
        if (wasSet) qputenv(kLastWrite, before);
        else qunsetenv(kLastWrite);
        if (HasFatalFailure()) return;
        if (lastWrite() && serverChecksBases()) GTEST_SKIP() << "this stand-in has no last-write mode";
    }

    // An empty push: a server that checks the texts pushes were merged from says so.
    bool serverChecksBases() {
        Json body = Json::object();
        body["workspace_id"] = json::str(workspace);
        body["device_id"] = json::str(b.id);
        body["blobs"] = Json::array();
        const auto answer = await(b.sync().client().postJson(QStringLiteral("/push"), std::move(body)));
        const std::optional<Json> reply = answer ? answer->jsonObject() : std::nullopt;
        EXPECT_TRUE(reply && json::boolean(*reply, "success")) << "the probe push was not answered";
        return reply && json::boolean(*reply, "base_checked");
    }
};

// A device that sold offline comes back and logs out while the other device sells: the other
// device's round (its pull, then its push) started before the upload and lands after it.
TEST_P(LogoutAgainstEachServer, TheLastSaleOfTheDeviceLoggingOutStaysOnTheServerAndTheOtherDevice) {
    ASSERT_TRUE(pull(a));  // the flush after it sends A's books
    ASSERT_TRUE(pull(b));
    ASSERT_EQ(idsOf(b, kSales), (Ids{"s1"}));
    a.sync().setPulledOnce(false);  // offline: A's next sale stays on A
    appendRow(a, kSales, Json{{"id", "a2"}, {"total", 5.0}});
    settle();
    ASSERT_TRUE(isPending(a, kSales));

    // B's sale: the pull its push starts with is read by the server now and answered late.
    standin::Fault late;
    late.pathPrefix = QStringLiteral("/api/sync/pull");
    late.delayMs = 500;
    standin->scriptFault(late);
    if (landsBeforeTheFirstCheck()) {
        // A's upload is stored at once and answered after B's push landed.
        standin::Fault slow;
        slow.pathPrefix = QStringLiteral("/api/sync/push");
        slow.delayMs = 900;
        standin->scriptFault(slow);
    }
    const int requests = standin->requestCount();
    appendRow(b, kSales, Json{{"id", "b1"}, {"total", 7.0}});
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return standin->requestCount() > requests; }));

    bool progressShown = false;
    const auto result = logout({}, checkWith([&](int pause) {
        if (pause == 1) progressShown = waitFor(QStringLiteral("logoutProgress")) != nullptr;
        settle();  // B's push lands (and, refused for its base, goes again merged)
    }));
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(result.wiped);
    EXPECT_FALSE(context.store.hasAnyData());
    ASSERT_TRUE(pull(b));
    EXPECT_EQ(idsOf(b, kSales), (Ids{"s1", "a2", "b1"}));
    EXPECT_EQ(idsIn(onServer(kSales)), (Ids{"s1", "a2", "b1"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, LogoutAgainstEachServer, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "LastWriteKept" : "BaseChecked") +
                                    (std::get<1>(info.param) ? "_BeforeTheFirstCheck" : "_DuringThePause");
                         });

// The upload went, but a pull that should show the server holding it failed: nothing is wiped,
// and leaving is the user's choice.
class LogoutWithAFailedPull : public LogoutTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LogoutWithAFailedPull, KeepsTheBooks) {
    const bool afterThePause = GetParam();
    const auto failPulls = [this] { scriptReply(500, "{}", 1000, QStringLiteral("/api/sync/pull")); };
    if (!afterThePause) {
        // The upload's own pull passes; the one after the upload fails.
        standin::Fault passes;
        passes.pathPrefix = QStringLiteral("/api/sync/pull");
        standin->scriptFault(passes);
        failPulls();
    }
    const auto result = logout({QStringLiteral("logoutAnyway")}, checkWith([&](int) {
        if (afterThePause) failPulls();
    }));
    EXPECT_TRUE(result.ended);
    EXPECT_FALSE(result.wiped);
    EXPECT_EQ(idsIn(onServer(kSales)), (Ids{"s1"}));  // the upload itself went
    EXPECT_EQ(idsOf(a, kSales), (Ids{"s1"}));
    EXPECT_TRUE(context.store.named(QStringLiteral("institution")).getString(QStringLiteral("inst_docs")).has_value());
    EXPECT_TRUE(context.sync.isReady());
    expectSessionEndedKeepingDevice();
}

INSTANTIATE_TEST_SUITE_P(Pulls, LogoutWithAFailedPull, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "AfterThePause" : "RightAfterTheUpload");
});

// What a check finds missing goes again, a bounded number of times. A sale written during a check
// whose own push fails stands for any change the server's texts were seen to lack.
struct RoundsCase {
    const char* name;
    int writingPauses;  // the pauses (from the first) during which a sale is written
    bool ok;
    int uploads;
};

const RoundsCase kRoundsCases[] = {
    {"nothing written meanwhile", 0, true, 1},
    {"a sale written during the first check", 1, true, 2},
    {"a sale written during every check", 1000, false, 3},
};

class LogoutRounds : public LogoutTest, public ::testing::WithParamInterface<int> {};

TEST_P(LogoutRounds, WhatACheckFindsMissingGoesAgain) {
    const RoundsCase& c = kRoundsCases[GetParam()];
    SCOPED_TRACE(c.name);
    int written = 0;
    const auto upload = await(session_end::syncBeforeLogout(a.sync(), checkWith([&](int pause) {
        if (pause > c.writingPauses) return;
        scriptReply(500, "{}", 1, QStringLiteral("/api/sync/push"));
        appendRow(a, kSales, Json{{"id", "late-" + std::to_string(++written)}});
        settle();
    })));
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->ok, c.ok);
    EXPECT_EQ(upload->uploads, c.uploads);
    EXPECT_FALSE(upload->requestFailed);
    EXPECT_TRUE(upload->rejected.isEmpty());
    if (c.ok) {
        EXPECT_TRUE(upload->stillPending.isEmpty());
        EXPECT_EQ(idsIn(onServer(kSales)), idsOf(a, kSales));
    } else {
        EXPECT_EQ(upload->stillPending, QStringList{QStringLiteral("kavlo/kavlo_sales")});
        EXPECT_FALSE(idsIn(onServer(kSales)).contains("late-" + std::to_string(written)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LogoutRounds, ::testing::Range(0, 3));

// A change the server is never seen to hold (here: written during every check, its own push
// failing) is named in the dialog once the uploads are used up, and stays on the device.
TEST_F(LogoutTest, WhatTheServerWasNotSeenToHoldIsNamedAndKept) {
    int late = 0;
    const int uploads = LogoutCheck::standard().uploads;
    LogoutCheck check = checkWith([&](int) {
        scriptReply(500, "{}", 1, QStringLiteral("/api/sync/push"));
        appendRow(a, kSales, Json{{"id", "late-" + std::to_string(++late)}});
        settle();
    });
    std::optional<settings::LogoutResult> result;
    [](SettingsTest* self, LogoutCheck check, std::optional<settings::LogoutResult>* out) -> QCoro::Task<> {
        QPointer<QWidget> window(self->window.get());
        const QString language = QStringLiteral("en");
        const QPointer<QWidget> noPanel;
        *out = co_await settings::runLogout(window, *self->device(), self->state(), self->prefs(), nullptr, language, noPanel,
                                            std::move(check));
    }(this, std::move(check), &result);
    auto* waiting = waitFor<QLabel>(QStringLiteral("logoutWaiting"));
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->text(), QStringLiteral("Sales — waiting to upload"));
    EXPECT_EQ(late, uploads);
    click(waitFor(QStringLiteral("logoutAnyway")));
    waitUntil([&] { return result.has_value(); });
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->wiped);
    EXPECT_TRUE(idsOf(a, kSales).contains("late-" + std::to_string(late)));
    EXPECT_TRUE(isPending(a, kSales));
    expectSessionEndedKeepingDevice();
}

TEST(SessionEndTexts, DeletionErrorsAndDates) {
    EXPECT_EQ(session_end::deletionErrorKey({403, QStringLiteral("HTTP 403")}), QStringLiteral("del_err_proof"));
    EXPECT_EQ(session_end::deletionErrorKey({400, QStringLiteral("proof_required")}), QStringLiteral("del_err_proof"));
    EXPECT_EQ(session_end::deletionErrorKey({0, QStringLiteral("network")}), QStringLiteral("del_err"));
    EXPECT_EQ(session_end::deletionErrorKey({500, QStringLiteral("HTTP 500")}), QStringLiteral("del_err"));
    EXPECT_EQ(session_end::formatDate(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(session_end::formatDate(QDateTime(QDate(2025, 3, 7), QTime(23, 30))), QStringLiteral("2025-03-07"));
}

}  // namespace kavlo_test
