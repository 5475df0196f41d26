// The sync indicator's rules: the dot's colour and the tooltip from the last sync time and the
// uploads waiting, the home's words with their Arabic fallback, and pending uploads counted only
// with a workspace set.

#include "homes_fixture.h"
#include "ui/kavlo_tokens.h"
#include "screens/desktop/sync_status.h"
#include "storage/local_db.h"

#include <gtest/gtest.h>

namespace homes_test {
namespace {

// A fixed present, 8 March 2025 at 11:05, passed in as an argument so that ages do not depend on
// the machine's clock.
const QDateTime kNow(QDate(2025, 3, 8), QTime(11, 5));

QColor rgb(QRgb c) { return QColor::fromRgba(c); }

struct ColourCase {
    const char* name;
    // Negative minutes put the sync in the future.
    std::optional<qint64> minutesAgo;  // none: never synced
    int pending;
    QRgb expected;
};

TEST(SyncStatusColour, FollowsTheAgeOfTheLastSyncAndTheWaitingUploads) {
    // The limits belong to the worse colour: 23 h 59 min is still success, exactly 24 h is
    // warning, and exactly 72 h is danger. Waiting uploads turn success into warning but do not
    // soften danger, as the week-old case shows. A sync that lies ahead counts as fresh.
    const ColourCase cases[] = {
        {"never synced", std::nullopt, 0, kavlo::rgba(kavlo::Token::danger)},
        {"never synced, uploads waiting", std::nullopt, 4, kavlo::rgba(kavlo::Token::danger)},
        {"just now", 0, 0, kavlo::rgba(kavlo::Token::success)},
        {"2 h ago", 120, 0, kavlo::rgba(kavlo::Token::success)},
        {"2 h ago, 3 pending", 120, 3, kavlo::rgba(kavlo::Token::warning)},
        {"23 h 59 min ago", 23 * 60 + 59, 0, kavlo::rgba(kavlo::Token::success)},
        {"exactly 24 h ago", 24 * 60, 0, kavlo::rgba(kavlo::Token::warning)},
        {"25 h ago", 25 * 60, 0, kavlo::rgba(kavlo::Token::warning)},
        {"71 h 59 min ago", 71 * 60 + 59, 0, kavlo::rgba(kavlo::Token::warning)},
        {"exactly 72 h ago", 72 * 60, 0, kavlo::rgba(kavlo::Token::danger)},
        {"a week ago, pending", 7 * 24 * 60, 2, kavlo::rgba(kavlo::Token::danger)},
        {"a clock set back: the sync lies ahead", -90, 0, kavlo::rgba(kavlo::Token::success)},
    };
    for (const ColourCase& c : cases) {
        // Minutes become seconds before the present: 120 gives 7200 s back, so 09:05, while -90
        // gives 5400 s ahead, so 12:35.
        const std::optional<QDateTime> last =
            c.minutesAgo ? std::optional<QDateTime>(kNow.addSecs(-*c.minutesAgo * 60)) : std::nullopt;
        EXPECT_EQ(sync_status::color(last, kNow, c.pending), rgb(c.expected)) << c.name;
    }
}

struct TooltipCase {
    const char* language;
    std::optional<QDateTime> last;
    int pending;
    const char* expected;
};

TEST(SyncStatusTooltip, NamesTheLastSyncItsAgeAndTheWaitingUploads) {
    const QDateTime march7(QDate(2025, 3, 7), QTime(9, 5));
    // The age is cut to whole hours and split into days and hours. From 7 March 09:05 to the
    // present are 26 h, so 1d 2h; 3 days, 5 h and 59 min stay 3d 5h, and 59 min give 0d 0h. The
    // line for waiting uploads appears only when there are some, also after a device that has
    // never synced.
    const TooltipCase cases[] = {
        {"en", std::nullopt, 0, "Never synced"},
        {"en", std::nullopt, 2, "Never synced\n2 waiting to upload"},
        {"fr", std::nullopt, 0, "Jamais synchronisé"},
        {"ar", std::nullopt, 0, "لم تتم المزامنة بعد"},
        {"en", march7, 3, "Last sync: 2025-03-07 09:05 (1d 2h)\n3 waiting to upload"},
        {"en", march7, 0, "Last sync: 2025-03-07 09:05 (1d 2h)"},
        {"fr", kNow.addSecs(-25 * 3600), 0, "Dernière synchro: 2025-03-07 10:05 (1d 1h)"},
        {"en", kNow.addSecs(-(3 * 24 + 5) * 3600 - 59 * 60), 0, "Last sync: 2025-03-05 05:06 (3d 5h)"},
        {"en", kNow.addSecs(-59 * 60), 1, "Last sync: 2025-03-08 10:06 (0d 0h)\n1 waiting to upload"},
        {"ar", march7, 3, "آخر مزامنة: 2025-03-07 09:05 (1d 2h)\n3 بانتظار الرفع"},
    };
    for (const TooltipCase& c : cases) {
        // The expected text is read as UTF-8 because of its accents and Arabic letters; language
        // codes are plain ASCII.
        EXPECT_EQ(sync_status::tooltip(QString::fromLatin1(c.language), c.last, kNow, c.pending), QString::fromUtf8(c.expected))
            << c.language << " " << c.expected;
    }
}

// The trouble is filled by position: the rejected keys, whether the last upload failed, then the
// keys that were too large.
struct TroubleCase {
    const char* name;
    const char* language;
    sync_status::PushTrouble trouble;
    const char* expectedLines;  // what follows the last-sync line
};

TEST(SyncStatusTrouble, RejectedBooksAndAFailedUploadAreNamedAndTheDotIsNotGreen) {
    const QDateTime justNow = kNow.addSecs(-60);
    // Keys are turned into book names in the order given, and a name is said once: the two
    // expenses keys give one Expenses, followed by Inventory. A failed upload comes before the
    // rejected books. When a too large book is known, its sentence replaces the general failure
    // line, although the failed flag is set.
    const TroubleCase cases[] = {
        {"a rejected sales book", "en", {{"kavlo/kavlo_sales"}, false, {}}, "\nNot accepted by the server: Sales"},
        {"two books, the same name once", "en",
         {{"institution/expenses", "kavlo/kavlo_expenses", "kavlo/kavlo_inventory"}, false, {}},
         "\nNot accepted by the server: Expenses, Inventory"},
        {"a key without a book name shows the key", "en", {{"kavlo/kavlo_doc_counters"}, false, {}},
         "\nNot accepted by the server: kavlo_doc_counters"},
        {"in French", "fr", {{"kavlo/kavlo_purchases"}, false, {}}, "\nRefusé par le serveur : Achats"},
        {"in Arabic", "ar", {{"kavlo/kavlo_sales"}, false, {}}, "\nلم يقبلها الخادم: المبيعات"},
        {"a failed upload", "en", {{}, true, {}}, "\nThe last upload failed"},
        {"both", "en", {{"institution/contracts"}, true, {}},
         "\nThe last upload failed\nNot accepted by the server: Contracts"},
        {"a push too large for the server, said instead of the bare failure", "en", {{}, true, {"kavlo/kavlo_sales"}},
         "\nToo large for the server to take: Sales. It stays on this device and is sent again with the next sync."},
        {"too large in French", "fr", {{}, true, {"kavlo/kavlo_sales"}},
         "\nTrop volumineux pour le serveur : Ventes. Les données restent sur cet appareil et sont renvoyées à la prochaine synchronisation."},
    };
    for (const TroubleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString language = QString::fromLatin1(c.language);
        // The same tooltip without trouble is the head, so the cases spell out only the added
        // lines and do not depend on how the sync time is written.
        const QString head = sync_status::tooltip(language, justNow, kNow, 0);
        EXPECT_EQ(sync_status::tooltip(language, justNow, kNow, 0, c.trouble), head + QString::fromUtf8(c.expectedLines));
        EXPECT_EQ(sync_status::color(justNow, kNow, 0, c.trouble), rgb(kavlo::rgba(kavlo::Token::warning)));
        EXPECT_EQ(sync_status::color(justNow, kNow, 0, {}), rgb(kavlo::rgba(kavlo::Token::success))) << "the same sync without trouble";
        // Four days are 96 h, past the 72 h limit, so danger must win over the warning that
        // trouble gives.
        EXPECT_EQ(sync_status::color(kNow.addDays(-4), kNow, 0, c.trouble), rgb(kavlo::rgba(kavlo::Token::danger))) << "age still rules";
    }
}

struct WaitCase {
    const char* language;
    int pending;
    qint64 seconds;
    bool failed;
    const char* expectedLines;  // what follows the last-sync line
};

TEST(SyncStatusWait, ChangesThatWaitForABigListSayWhenTheyGoAfterWhatIsPending) {
    const QDateTime justNow = kNow.addSecs(-60);
    // The lines keep one order: uploads waiting, the seconds until they are sent, then the
    // failure. A wait of 0 s is still written out, so zero is not the same as passing no wait.
    const WaitCase cases[] = {
        {"en", 2, 25, false, "\n2 waiting to upload\nChanges are sent in 25 s"},
        {"fr", 1, 3, false, "\n1 en attente d'envoi\nEnvoi des changements dans 3 s"},
        {"ar", 1, 30, false, "\n1 بانتظار الرفع\nتُرسل التغييرات بعد 30 ثانية"},
        {"en", 1, 0, true, "\n1 waiting to upload\nChanges are sent in 0 s\nThe last upload failed"},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.expectedLines);
        const QString language = QString::fromLatin1(c.language);
        sync_status::PushTrouble trouble;
        trouble.failed = c.failed;
        // Built with nothing pending, so the line for waiting uploads is part of what each case
        // expects.
        const QString head = sync_status::tooltip(language, justNow, kNow, 0);
        EXPECT_EQ(sync_status::tooltip(language, justNow, kNow, c.pending, trouble, c.seconds), head + QString::fromUtf8(c.expectedLines));
    }
}

TEST(SyncStatusWords, ALanguageWithoutTheTableFallsBackToArabic) {
    // Two fallbacks are at work: a language without words, here de, gets the Arabic ones, while a
    // key without words comes back unchanged and stays visible as a key.
    EXPECT_EQ(sync_status::homeText(QStringLiteral("en"), QStringLiteral("syncFailed")), QStringLiteral("Sync failed"));
    EXPECT_EQ(sync_status::homeText(QStringLiteral("fr"), QStringLiteral("merchant")), QStringLiteral("Marchand"));
    EXPECT_EQ(sync_status::homeText(QStringLiteral("de"), QStringLiteral("syncDone")), QStringLiteral("تمت المزامنة"));
    EXPECT_EQ(sync_status::homeText(QStringLiteral("en"), QStringLiteral("unknownKey")), QStringLiteral("unknownKey"));
}

// Unlike the tests above, which only pass values in, this one needs a real database, outbox and
// sync object.
class PendingUploadsTest : public HomesTest {};

TEST_F(PendingUploadsTest, CountOnlyWhileAWorkspaceIsSet) {
    db().setString(QStringLiteral("kavlo_sales"), "[]");
    db().setString(QStringLiteral("kavlo_inventory"), "[]");
    db().setString(QStringLiteral("kavlo_shopinfo"), "{}");
    // Three different books are queued before there is any identity. The queue fills regardless,
    // and only the count for the indicator is held back.
    ASSERT_EQ(context.outbox.pendingCount().value(), 3);
    EXPECT_EQ(sync_status::pendingUploads(context.sync), 0) << "no workspace: nothing is counted";
    context.sync.setIdentity(QStringLiteral("KVL-1A2B-3C4D"), QString());
    EXPECT_EQ(sync_status::pendingUploads(context.sync), 0) << "a workspace without a device id is not ready";
    context.sync.setIdentity(QStringLiteral("KVL-1A2B-3C4D"), QStringLiteral("device-A"));
    // Once both ids are set, the three uploads stored earlier count at once; none has to be
    // written again.
    EXPECT_EQ(sync_status::pendingUploads(context.sync), 3);
}

}  // namespace
}  // namespace homes_test
