// The profile picture between two devices of one workspace through the stand-in: a picture chosen
// on one device is shown on the other after its pull, a removal clears it there, and a picture
// that exists only as a file is uploaded once, again after a refusal, never after acceptance.

#include "../sync/sync_fixture.h"
#include "models/app_state.h"
#include "platform/doubles/fake_home_timers.h"
#include "state/desktop_selection.h"
#include "screens/home_screen.h"
#include "account/profile_picture.h"
#include "books/books.h"

#include <QFile>
#include <QFileInfo>

namespace kavlo_test {
namespace {

class ProfilePictureSyncTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        stateA = std::make_unique<AppState>(a.prefs, context.config, a.clock);
        stateB = std::make_unique<AppState>(b.prefs, context.config, b.clock);
        stateA->loadPreferences();
        stateB->loadPreferences();
        booksB = std::make_unique<kavlo::books::Books>(b.store());
    }
    void TearDown() override {
        booksB.reset();
        stateA.reset();
        stateB.reset();
        SyncTest::TearDown();
    }

    QString picture(Device& d, const QString& name, const QByteArray& bytes) {
        const QString path = d.folder + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The after-pull step of the device.
    void applyPicture(Device& d, AppState& s) { profile_picture::syncAvatarFromBlob(d.store(), s); }

    std::unique_ptr<AppState> stateA;
    std::unique_ptr<AppState> stateB;
    std::unique_ptr<kavlo::books::Books> booksB;  // A's are the context's
    const QByteArray face = QByteArray("\x89PNG\r\n\x1a\nowner-face", 19);
};

TEST_F(ProfilePictureSyncTest, APictureChosenOnOneDeviceIsShownOnTheOtherAndItsRemovalClearsIt) {
    ASSERT_TRUE(pull(a));
    ASSERT_TRUE(pull(b));
    a.clock.advanceMs(1000);
    profile_picture::setAvatarPath(*context.books, *stateA, picture(a, QStringLiteral("chosen.png"), face));
    settle();
    EXPECT_EQ(onServer(QStringLiteral("kavlo_profile_avatar")), std::optional<std::string>(face.toBase64().toStdString()));

    ASSERT_TRUE(pull(b));
    applyPicture(b, *stateB);
    const QString copyOnB = stateB->avatarPath();
    EXPECT_TRUE(copyOnB.startsWith(b.folder + QStringLiteral("/profile_avatar_synced_")));
    EXPECT_EQ(bytesOf(copyOnB), face);
    EXPECT_EQ(b.prefs.getString(QStringLiteral("avatarPath")), std::optional<QString>(copyOnB));

    a.clock.advanceMs(1000);
    profile_picture::setAvatarPath(*context.books, *stateA, QString());
    settle();
    EXPECT_EQ(onServer(QStringLiteral("kavlo_profile_avatar")), std::optional<std::string>(""));
    ASSERT_TRUE(pull(b));
    applyPicture(b, *stateB);
    EXPECT_EQ(stateB->avatarPath(), QString());
    EXPECT_TRUE(QFileInfo::exists(copyOnB)) << "the old copy stays until a later picture replaces it";
}

TEST_F(ProfilePictureSyncTest, AnOlderPictureIsUploadedOnceAfterTheFirstPullAndAgainAfterARefusal) {
    stateA->setAvatarPath(picture(a, QStringLiteral("before-sync.png"), face));
    ASSERT_TRUE(pull(a));

    // The server refuses the first try (the store's own push of the write and the upload): the
    // migration stays pending.
    scriptReply(500, "{}", 2, QStringLiteral("/api/sync/push"));
    ASSERT_TRUE(awaitDone(profile_picture::migrateAvatarToBlobIfNeeded(a.sync(), *context.books, *stateA)));
    settle();
    EXPECT_FALSE(a.prefs.getBool(QStringLiteral("avatar_blob_migrated")).value_or(false));
    standin->clearFaults();

    // Stored as a blob now: the next start marks it done; the outbox flush of a pull sends it.
    ASSERT_TRUE(awaitDone(profile_picture::migrateAvatarToBlobIfNeeded(a.sync(), *context.books, *stateA)));
    EXPECT_TRUE(a.prefs.getBool(QStringLiteral("avatar_blob_migrated")).value_or(false));
    ASSERT_TRUE(pull(a));
    EXPECT_EQ(onServer(QStringLiteral("kavlo_profile_avatar")), std::optional<std::string>(face.toBase64().toStdString()));
}

TEST_F(ProfilePictureSyncTest, AnAcceptedUploadReachesTheServerAtOnceAndIsNotPendingAfterwards) {
    stateA->setAvatarPath(picture(a, QStringLiteral("before-sync.png"), face));
    ASSERT_TRUE(awaitDone(profile_picture::migrateAvatarToBlobIfNeeded(a.sync(), *context.books, *stateA)));
    settle();
    EXPECT_TRUE(a.prefs.getBool(QStringLiteral("avatar_blob_migrated")).value_or(false));
    EXPECT_EQ(onServer(QStringLiteral("kavlo_profile_avatar")), std::optional<std::string>(face.toBase64().toStdString()));
    EXPECT_FALSE(isPending(a, QStringLiteral("kavlo_profile_avatar")));
    const int pushes = standin::sync::pushSizes(*standin, workspace).size();
    ASSERT_TRUE(awaitDone(profile_picture::migrateAvatarToBlobIfNeeded(a.sync(), *context.books, *stateA)));
    settle();
    EXPECT_EQ(standin::sync::pushSizes(*standin, workspace).size(), pushes) << "never again once accepted";
}

TEST_F(ProfilePictureSyncTest, TheOwnerHomesOwnPullBringsTheBooksAndThePictureOfTheOtherDevice) {
    // B chooses the picture; the home screen is A's (the context's device).
    ASSERT_TRUE(pull(b));
    b.clock.advanceMs(1000);
    profile_picture::setAvatarPath(*booksB, *stateB, picture(b, QStringLiteral("chosen.png"), face));
    b.store().mainDb().setString(QStringLiteral("kavlo_shopinfo"), R"({"name":"Boutique Nour"})");
    settle();

    context.appState = std::move(stateA);
    FakeHomeTimers timers(a.clock);
    HomeScreenInputs in;  // the real pull and picture sync; nothing else reaches outside
    in.probe = [](std::chrono::milliseconds) -> QCoro::Task<std::optional<Json>> { co_return Json::object(); };
    in.checkLink = []() -> QCoro::Task<LinkOutcome> { co_return LinkOutcome::ok; };
    in.startNotifications = [] {};
    in.stopNotifications = [] {};
    in.pollServerNotifications = [] {};
    in.syncAccountPhone = [] {};
    in.moduleRoot = [](const QString&) { return new QWidget; };
    in.timers = &timers;
    {
        HomeScreen home(context, in);
        kavlo_test::waitUntil([&] { return context.appState->lastSyncAt().has_value(); });
        settle();
        ASSERT_TRUE(context.appState->lastSyncAt()) << "the first frame's pull succeeded";
        EXPECT_TRUE(home.online());
        EXPECT_EQ(a.store().mainDb().getString(QStringLiteral("kavlo_shopinfo")),
                  std::optional<std::string>(R"({"name":"Boutique Nour"})"));
        EXPECT_EQ(bytesOf(context.appState->avatarPath()), face);
    }
    resetDesktopModuleSelection();
    context.appState.reset();
}

}  // namespace
}  // namespace kavlo_test
