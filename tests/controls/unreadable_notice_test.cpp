#include "l10n/kavlo_localizations.h"
#include "models/app_state.h"
#include "platform/doubles/fake_clock.h"
#include "storage/local_store.h"
#include "ui/kavlo_snack.h"
#include "widgets/unreadable_notice.h"

#include "kavlo_test.h"
#include "wait.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The notice as the start-up makes it: before the first screen, shown from the root view on.
class UnreadableNoticeTest : public kavlo_test::KavloTest {
protected:
    UnreadableNoticeTest() : state(preferences(), context.config, clock) {
        context.store.setUp(LocalDb::Environment::of(context, &clock));
        state.loadPreferences();
        window.resize(900, 640);
        window.show();
        notice = new UnreadableNotice(context.store, state, &window);
    }
    ~UnreadableNoticeTest() override { context.store.setUp({}); }

    QStringList barTexts() {
        QStringList texts;
        for (KavloSnackBar* bar : window.findChildren<KavloSnackBar*>()) texts << bar->snack().text;
        return texts;
    }

    FakeClock clock;
    AppState state;
    QWidget window;
    UnreadableNotice* notice = nullptr;
};

TEST_F(UnreadableNoticeTest, NamesEachBookOnceInTheUsersLanguageFromTheFirstScreenOn) {
    state.setLanguage(QStringLiteral("fr"));
    context.store.setAsidePulled(QStringLiteral("kavlo"), QStringLiteral("kavlo_sales"), "{oops");
    QCoreApplication::processEvents();
    EXPECT_TRUE(barTexts().isEmpty());  // no screen yet: a bar would lie under it

    notice->showFromNowOn();
    const QString sales = KavloLocalizations::t(QStringLiteral("fr"), "book_unreadable_pulled",
                                                {{"book", KavloLocalizations::t(QStringLiteral("fr"), "sales")}});
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return barTexts().size() == 1; }));
    EXPECT_EQ(barTexts(), QStringList{sales});
    KavloSnackBar* bar = window.findChildren<KavloSnackBar*>().front();
    EXPECT_TRUE(bar->persistent());  // stays until read and closed

    // Another text of the same book says nothing new; another book is named.
    context.store.setAsidePulled(QStringLiteral("kavlo"), QStringLiteral("kavlo_sales"), "{other");
    context.store.mainDb().setString(QStringLiteral("kavlo_customers"), "{broken");
    (void)context.store.mainDb().loadList(QStringLiteral("kavlo_customers"));
    const QString customers = KavloLocalizations::t(QStringLiteral("fr"), "book_unreadable_stored",
                                                    {{"book", KavloLocalizations::t(QStringLiteral("fr"), "customers")}});
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return barTexts().size() == 2; }));
    EXPECT_EQ(barTexts(), (QStringList{sales, customers}));

    // A book's running number is named after its book, never by its storage key.
    context.store.setAsidePulled(QStringLiteral("kavlo"), QStringLiteral("kavlo_quote_seq"), "{seq");
    const QString quotes = KavloLocalizations::t(QStringLiteral("fr"), "book_unreadable_pulled",
                                                 {{"book", KavloLocalizations::t(QStringLiteral("fr"), "quotes")}});
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return barTexts().size() == 3; }));
    EXPECT_EQ(barTexts().last(), quotes);
    EXPECT_FALSE(barTexts().last().contains(QStringLiteral("kavlo_")));

    // The staff accounts are named as their screen is.
    context.store.mainDb().setString(QStringLiteral("kavlo_app_users"), "[{\"id\":");
    (void)context.store.mainDb().loadList(QStringLiteral("kavlo_app_users"));
    const QString staff = KavloLocalizations::t(QStringLiteral("fr"), "book_unreadable_stored",
                                                {{"book", KavloLocalizations::t(QStringLiteral("fr"), "sellers_title")}});
    ASSERT_TRUE(kavlo_test::waitUntil([&] { return barTexts().size() == 4; }));
    EXPECT_EQ(barTexts().last(), staff);
    EXPECT_FALSE(barTexts().last().contains(QStringLiteral("kavlo_")));
}

}  // namespace
