/*
 * Checks a widget that wraps another one and shows either it or a notice, depending on the role
 * and cash box grant in the application state. The tests change the session through the state and
 * then ask the guard which side is visible. Guards are built both after a session is chosen and
 * before it changes, so the first decision and the later updates are each covered.
 */
#include "kavlo_test.h"
#include "models/app_state.h"
#include "platform/doubles/fake_clock.h"
#include "utils/clock.h"
#include "ui/kavlo_icons.h"
#include "ui/kavlo_tokens.h"
#include "widgets/cash_box_guard.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class CashBoxGuardTest : public kavlo_test::KavloTest {
protected:
    // Loads the preferences at once, so the tests begin with the state's defaults, which are those
    // of an owner. The clock is declared before the state because the state's constructor receives
    // it.
    CashBoxGuardTest() : state(preferences(), context.config, clock) { state.loadPreferences(); }
    // Finds the label by its object name and uses the result unchecked, so the guard must have
    // created its notice.
    QString noticeText(CashBoxGuard& g) { return g.findChild<QLabel*>(QStringLiteral("restrictedText"))->text(); }
    FakeClock clock;
    AppState state;
};

TEST_F(CashBoxGuardTest, NoticeTextByLanguage) {
    EXPECT_EQ(CashBoxGuard::restrictedText(QStringLiteral("fr")), QStringLiteral("Section restreinte"));
    EXPECT_EQ(CashBoxGuard::restrictedText(QStringLiteral("en")), QStringLiteral("Restricted section"));
    EXPECT_EQ(CashBoxGuard::restrictedText(QStringLiteral("ar")), QStringLiteral("هذا القسم محجوب"));
    // A language without its own text gets the Arabic one.
    EXPECT_EQ(CashBoxGuard::restrictedText(QStringLiteral("de")), QStringLiteral("هذا القسم محجوب"));
}

TEST_F(CashBoxGuardTest, TheNoticeShowsTheCataloguesLockInTheLockedGrey) {
    CashBoxGuard guard(new QLineEdit, QStringLiteral("en"), state);
    // No session is set here, so the state still has the owner's role, yet the icon and the text
    // are found. The notice therefore exists even while the child is the visible side.
    auto* icon = guard.findChild<kavlo::IconView*>(QStringLiteral("restrictedIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->icon(), kavlo::Icon::lock);
    EXPECT_EQ(icon->color(), kavlo::color(kavlo::Token::lockedGrey));
    EXPECT_EQ(noticeText(guard), QStringLiteral("Restricted section"));
}

TEST_F(CashBoxGuardTest, FollowsRoleAndGrant) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> session;
        bool shown;
    };
    const Case cases[] = {
        {"owner", [](AppState& s) { s.setOwnerSession(); }, true},
        {"supervisor with grant",
         [](AppState& s) { s.setSupervisorSession(QStringLiteral("M"), QStringLiteral("s1"), true); }, true},
        {"supervisor without grant",
         [](AppState& s) { s.setSupervisorSession(QStringLiteral("M"), QStringLiteral("s1"), false); }, false},
        {"seller with a stored grant",
         [](AppState& s) {
             // The supervisor call in the middle turns the grant on, and the role then goes back
             // to seller. The guard must go by the role as well, so a grant from the earlier
             // session opens nothing.
             s.setSellerSession(QStringLiteral("A"), QStringLiteral("s2"));
             s.setSupervisorSession(QStringLiteral("A"), QStringLiteral("s2"), true);
             s.setSellerSession(QStringLiteral("A"), QStringLiteral("s2"));
         },
         false},
    };
    // The rows share one state and run in order, so each session has to replace what the previous
    // one left. The guard is built afterwards and must be right from the start.
    for (const auto& c : cases) {
        c.session(state);
        CashBoxGuard guard(new QLabel(QStringLiteral("cash")), QStringLiteral("en"), state);
        EXPECT_EQ(guard.showsChild(), c.shown) << c.name;
        if (!c.shown) {
            EXPECT_EQ(noticeText(guard), QStringLiteral("Restricted section")) << c.name;
        }
    }
}

TEST_F(CashBoxGuardTest, WithdrawnGrantShowsTheNoticeAtOnceAndOtherChangesKeepTheChild) {
    state.setSupervisorSession(QStringLiteral("M"), QStringLiteral("s1"), true);
    // Kept as a pointer so that the test can prove the very same widget stays in place and was not
    // rebuilt with its text lost.
    auto* field = new QLineEdit;
    CashBoxGuard guard(field, QStringLiteral("ar"), state);
    field->setText(QStringLiteral("typed"));
    state.setCurrency(QStringLiteral("EUR"));  // unrelated: the child stays, with its state
    EXPECT_TRUE(guard.showsChild());
    EXPECT_EQ(guard.child(), field);
    EXPECT_EQ(field->text(), QStringLiteral("typed"));

    state.setStaffAccountsReader([] { return std::optional<Json>(Json::array()); });
    // The empty account list withdraws the grant inside this call. The guard is checked straight
    // after it, with no event loop run between, so it must react to the signal directly.
    state.refreshSupervisorCashBoxGrant();
    EXPECT_FALSE(guard.showsChild());
    EXPECT_EQ(noticeText(guard), QStringLiteral("هذا القسم محجوب"));
}

}  // namespace
