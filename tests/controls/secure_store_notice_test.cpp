#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "net/sync_auth.h"
#include "ui/kavlo_snack.h"
#include "utils/clock.h"
#include "widgets/secure_store_notice.h"

#include "await.h"
#include "kavlo_test.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using kavlo_test::await;
using kavlo_test::awaitDone;

// The start-up order in small: the grant is loaded from the secure store, then the window and its
// notice are made; the store is made to fail like a system without a secret service.
class SecureStoreNoticeTest : public kavlo_test::KavloTest {
protected:
    SecureStoreNoticeTest() : state(preferences(), context.config, clock) {
        window.resize(900, 640);
        window.show();
    }
    ~SecureStoreNoticeTest() override { context.syncAuth.forget(); }

    // A fresh store (failing or not), the grant loaded from it, then the notice.
    void start(bool failing, bool signedIn, const QString& language = QStringLiteral("en")) {
        delete notice;
        context.syncAuth.forget();
        store = std::make_unique<MemorySecureStorage>();
        store->failing = failing;
        state.loadPreferences();
        state.setLanguage(language);
        state.setLoggedIn(signedIn);
        ASSERT_TRUE(awaitDone(context.syncAuth.loadGrant(*store, preferences())));
        notice = new SecureStoreNotice(*store, context.syncAuth, state, &window);
    }

    // The notice bars on the screen now.
    int openBars() {
        int n = 0;
        for (KavloSnackBar* bar : window.findChildren<KavloSnackBar*>()) {
            if (bar->isShowing() && bar->snack().text == KavloLocalizations::t(state.locale(), "secure_store_unavailable")) ++n;
        }
        return n;
    }

    // Lets a closed bar go; a bar still open after that fails the wait.
    void settle() { EXPECT_TRUE(kavlo_test::waitUntil([&] { return openBars() == 0; })); }

    FakeClock clock;
    AppState state;
    std::unique_ptr<MemorySecureStorage> store;
    QWidget window;
    SecureStoreNotice* notice = nullptr;
};

TEST_F(SecureStoreNoticeTest, ASignedInStartWithoutTheStoreIsToldInTheUsersLanguage) {
    for (const char* language : {"ar", "en", "fr"}) {
        SCOPED_TRACE(language);
        start(true, true, QString::fromLatin1(language));
        ASSERT_NE(notice->bar(), nullptr);
        const KavloSnack& snack = notice->bar()->snack();
        EXPECT_EQ(snack.text, KavloLocalizations::t(QString::fromLatin1(language), "secure_store_unavailable"));
        EXPECT_NE(snack.text, QStringLiteral("secure_store_unavailable"));
        EXPECT_EQ(snack.actionLabel, KavloLocalizations::t(QString::fromLatin1(language), "ok"));
        EXPECT_TRUE(notice->bar()->persistent());  // stays until closed
        EXPECT_EQ(snack.fill, QColor::fromRgba(kavlo::kSnackWarningFill));
        notice->bar()->dismiss();
        settle();
    }
}

TEST_F(SecureStoreNoticeTest, NothingIsSaidWhileTheStoreWorksOrNothingIsAtStake) {
    struct Case {
        const char* name;
        bool failing;
        bool signedIn;
    };
    const Case cases[] = {
        {"working store, signed in", false, true},
        {"working store, signed out", false, false},
        {"failing store, signed out and no grant", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.failing, c.signedIn);
        settle();
        EXPECT_EQ(notice->bar(), nullptr);
        EXPECT_EQ(openBars(), 0);
    }
}

TEST_F(SecureStoreNoticeTest, ASignInThatCannotBeKeptIsToldWhenItHappens) {
    start(true, false);
    ASSERT_EQ(notice->bar(), nullptr);
    // The sign-in's grant cannot be written: it is held for this run only.
    ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(QStringLiteral("g-1"))));
    ASSERT_NE(notice->bar(), nullptr);
    EXPECT_EQ(openBars(), 1);
}

TEST_F(SecureStoreNoticeTest, OnceUntilTheStoreHasWorkedAgain) {
    start(true, true);
    ASSERT_NE(notice->bar(), nullptr);
    QTest::mouseClick(notice->bar()->actionButton(), Qt::LeftButton);  // read and closed
    settle();
    EXPECT_EQ(notice->bar(), nullptr);

    // More failures of the same outage say nothing more.
    ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(QStringLiteral("g-1"))));
    EXPECT_FALSE(await(store->read(QStringLiteral("link_grant"))).value());
    state.setLoggedIn(true);
    settle();
    EXPECT_EQ(notice->bar(), nullptr);
    EXPECT_EQ(openBars(), 0);

    // The store comes back, then goes away again: that is news again.
    store->failing = false;
    ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(QStringLiteral("g-2"))));
    EXPECT_EQ(notice->bar(), nullptr);
    store->failing = true;
    ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(QStringLiteral("g-3"))));
    ASSERT_NE(notice->bar(), nullptr);
    EXPECT_EQ(openBars(), 1);
}

TEST_F(SecureStoreNoticeTest, AStoreThatWorksAgainTakesAnOpenNoticeAway) {
    start(true, true);
    ASSERT_NE(notice->bar(), nullptr);
    store->failing = false;
    ASSERT_TRUE(awaitDone(context.syncAuth.saveGrant(QStringLiteral("g-1"))));
    settle();
    EXPECT_EQ(notice->bar(), nullptr);
    EXPECT_EQ(openBars(), 0);
}

}  // namespace
