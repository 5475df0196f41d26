// The account deletion against the stand-in: the request, the grace days the service returned,
// the cancellation reported only when the service cancelled.

#include "settings_fixture.h"

#include "ui/kavlo_field.h"

#include <QLabel>
#include <QTest>

namespace kavlo_test {

class DeletionTest : public SettingsTest {
public:
    QStringList messages;

    SettingsScreen* screen() {
        SettingsScreen* s = makeScreen(QStringLiteral("merchant"));
        QObject::connect(s, &SettingsScreen::messageShown, [this](const QString& t, bool) { messages << t; });
        processEventsFor(std::chrono::milliseconds(100));  // the deletion state arrives
        return s;
    }

    // Runs the request flow typing `word`; true when the request was sent.
    bool request(SettingsScreen* s, const QString& word, std::function<void()> onDone = {}) {
        std::optional<bool> done;
        [](SettingsScreen* s, std::optional<bool>* out) -> QCoro::Task<> {
            co_await s->deleteAccountFlow();
            *out = true;
        }(s, &done);
        auto* field = waitFor<KavloField>(QStringLiteral("delConfirmField"));
        EXPECT_NE(field, nullptr);
        if (!field) return false;
        auto* go = window->findChild<KavloButton*>(QStringLiteral("delGo"));
        field->setText(word);
        if (!go->isActive()) {
            click(window->findChild<KavloButton*>(QStringLiteral("delCancel")));
            waitUntil([&] { return done.has_value(); });
            return false;
        }
        click(go);
        if (onDone) onDone();
        waitUntil([&] { return done.has_value(); }, 8000);
        return true;
    }
};

TEST_F(DeletionTest, TheConfirmationWordIgnoresCaseAndSpaces) {
    SettingsScreen* s = screen();
    EXPECT_FALSE(request(s, QStringLiteral("DELETE IT")));
    EXPECT_FALSE(request(s, QStringLiteral("SUPPRIMER")));
    EXPECT_FALSE(s->deletionPending());
    EXPECT_TRUE(request(s, QStringLiteral("  delete "), [this] {
        auto* body = waitFor<QLabel>(QStringLiteral("delDoneBody"));
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->text().contains(QStringLiteral("You have 30 days"))) << body->text().toStdString();
        click(window->findChild<KavloButton*>(QStringLiteral("delDoneOk")));
    }));
    EXPECT_TRUE(s->deletionPending());
    ASSERT_TRUE(s->deletionScheduledFor().has_value());
}

TEST_F(DeletionTest, TheDoneDialogShowsTheGraceDaysTheServiceReturned) {
    SettingsScreen* s = screen();
    scriptReply(200, R"({"success":true,"scheduled_for":"2025-04-03T10:00:00Z","grace_days":14})", 1,
                QStringLiteral("/api/account/delete-request"));
    QString shown;
    EXPECT_TRUE(request(s, QStringLiteral("DELETE"), [&] {
        auto* body = waitFor<QLabel>(QStringLiteral("delDoneBody"));
        ASSERT_NE(body, nullptr);
        shown = body->text();
        click(window->findChild<KavloButton*>(QStringLiteral("delDoneOk")));
    }));
    EXPECT_TRUE(shown.contains(QStringLiteral("You have 14 days"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("2025-04-0"))) << shown.toStdString();
}

TEST_F(DeletionTest, ARefusedRequestNamesTheProofProblem) {
    SettingsScreen* s = screen();
    scriptReply(403, R"({"success":false,"message":"proof_required"})", 1, QStringLiteral("/api/account/delete-request"));
    EXPECT_TRUE(request(s, QStringLiteral("DELETE")));
    EXPECT_FALSE(s->deletionPending());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Could not verify account ownership. Please sign out, sign in again, and retry.")});
}

struct CancelCase {
    const char* name;
    int status;
    const char* body;
    bool pendingAfter;
    const char* message;
};

class CancelDeletion : public DeletionTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelDeletion, ReportsSuccessOnlyWhenTheServiceCancelled) {
    const CancelCase& c = GetParam();
    SettingsScreen* s = screen();
    ASSERT_TRUE(request(s, QStringLiteral("DELETE"), [this] {
        click(waitFor(QStringLiteral("delDoneOk")));
    }));
    ASSERT_TRUE(s->deletionPending());
    messages.clear();
    if (c.status) scriptReply(c.status, c.body, 1, QStringLiteral("/api/account/delete-cancel"));
    std::optional<bool> done;
    [](SettingsScreen* s, std::optional<bool>* out) -> QCoro::Task<> {
        co_await s->cancelDeletionFlow();
        *out = true;
    }(s, &done);
    click(waitFor(QStringLiteral("confirmOk")));
    waitUntil([&] { return done.has_value(); }, 8000);
    EXPECT_EQ(s->deletionPending(), c.pendingAfter);
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)});
}

INSTANTIATE_TEST_SUITE_P(
    Replies, CancelDeletion,
    ::testing::Values(CancelCase{"cancelled", 0, "", false, "Deletion request cancelled — your account is safe"},
                      CancelCase{"not_cancelled", 200, R"({"success":true,"cancelled":false})", true,
                                 "Request failed. Check your connection and try again."},
                      CancelCase{"refused", 200, R"({"success":false})", true,
                                 "Request failed. Check your connection and try again."},
                      CancelCase{"server_error", 500, "{}", true, "Request failed. Check your connection and try again."}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// The question to cancel the request is answered by nothing when the owner clicks outside it.
TEST_F(DeletionTest, AClickOutsideTheCancelQuestionKeepsTheRequest) {
    SettingsScreen* s = screen();
    ASSERT_TRUE(request(s, QStringLiteral("DELETE"), [this] { click(waitFor(QStringLiteral("delDoneOk"))); }));
    ASSERT_TRUE(s->deletionPending());
    messages.clear();
    std::optional<bool> done;
    [](SettingsScreen* s, std::optional<bool>* out) -> QCoro::Task<> {
        co_await s->cancelDeletionFlow();
        *out = true;
    }(s, &done);
    ASSERT_NE(waitFor(QStringLiteral("confirmOk")), nullptr);
    auto* host = window->findChild<KavloModalHost*>();
    ASSERT_NE(host, nullptr);
    processEventsFor(std::chrono::milliseconds(250));  // the entrance
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(4, 4));
    waitUntil([&] { return done.has_value(); });
    EXPECT_TRUE(done.has_value()) << "the flow ended without an answer";
    EXPECT_TRUE(s->deletionPending());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DeletionTest, ASupervisorNeverAsksTheDeletionState) {
    state().setSupervisorSession(QStringLiteral("Sara"), QStringLiteral("s1"));
    scriptReply(200, R"({"success":true,"pending":true,"scheduled_for":"2025-04-03T10:00:00Z"})", 1,
                QStringLiteral("/api/account/deletion-status"));
    SettingsScreen* s = screen();
    EXPECT_FALSE(s->deletionPending());
}

TEST_F(DeletionTest, APendingDeletionIsReadAtStart) {
    scriptReply(200, R"({"success":true,"pending":true})", 1, QStringLiteral("/api/account/deletion-status"));
    SettingsScreen* s = screen();
    waitUntil([s] { return s->deletionPending(); });
    EXPECT_TRUE(s->deletionPending());
    EXPECT_FALSE(s->deletionScheduledFor().has_value());
}

}  // namespace kavlo_test
