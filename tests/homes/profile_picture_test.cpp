// The profile picture's file and blob kept in step on one device: the choice stores the blob, a
// stored blob becomes the local copy that is shown (written once, again when deleted, replacing
// the previous copy), an empty blob clears the picture, and the one-time upload of a picture that
// exists only as a file.

#include "homes_fixture.h"
#include "account/profile_picture.h"
#include "books/books.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace homes_test {
namespace {

// Drives the profile_picture functions against a real store, app state and in-memory preferences,
// then checks the four places a picture leaves traces: the kavlo_profile_avatar blob, the avatar
// preferences, the copies in the documents folder and the count of change signals. Local choices
// enter through setAvatarPath and pulled ones through setStringFromServer followed by
// syncAvatarFromBlob, which has to be called explicitly because storing a blob does not refresh
// the picture here. The migration tests hand in a scripted push, so acceptance or refusal is
// decided by the test. Expected values are computed by the fixture's own base64 and SHA-1 helpers.
class ProfilePictureTest : public HomesTest {
protected:
    ProfilePictureTest() {
        // Connected after the base constructor has set the language, so signals from that set-up
        // are not counted. Tests that set a picture as preparation put the counter back to 0
        // before the step they measure.
        QObject::connect(&state(), &AppState::changed, [this] { ++notified; });
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = tempDir.filePath(name);
        QFile f(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method must
        // return the path. The file is flushed and closed when f goes out of scope, so callers can
        // read it at once.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        // A file that cannot be opened reads as empty, so comparing it with real picture bytes
        // fails the test instead of stopping it.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }
    static std::string b64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }
    static QString sha1(const std::string& text) {
        // The hash covers the base64 text as stored in the blob, not the decoded image bytes; its
        // 20 bytes become 40 hex characters.
        return QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha1).toHex());
    }
    // The placeholder keeps a preference that was never written apart from one stored as an empty
    // string, which is what a removed picture leaves in avatarBlobMarker.
    QString pref(const char* key) { return preferences().getString(QString::fromLatin1(key)).value_or(QStringLiteral("<absent>")); }
    // No value means that no blob was ever stored or that it was deleted; an empty string means
    // that the picture was removed.
    std::optional<std::string> blob() { return db().getString(QStringLiteral("kavlo_profile_avatar")); }
    QStringList copies() {
        return QDir(context.platform.folders->documents()).entryList({QStringLiteral("profile_avatar_synced_*")}, QDir::Files);
    }

    // The length is given explicitly: 8 bytes of PNG signature, 8 of text and the literal's
    // closing zero make 17.
    const QByteArray face = QByteArray("\x89PNG\r\n\x1a\nface-one", 17);
    const QByteArray other = QByteArray("\xff\xd8\xff\xe0other-face", 14);
    int notified = 0;
};

TEST_F(ProfilePictureTest, MarkerIsTheSha1OfTheBase64TextAndEmptyForAnEmptyBlob) {
    // Empty text is a special case: SHA-1 of nothing would also give 40 characters, not an empty
    // marker.
    EXPECT_EQ(profile_picture::avatarMarker(""), QString());
    const std::string text = b64(face);
    EXPECT_EQ(profile_picture::avatarMarker(text), sha1(text));
    EXPECT_EQ(profile_picture::avatarMarker(text).size(), 40);
}

TEST_F(ProfilePictureTest, ChoosingAPictureShowsItAndStoresItsBlobForTheServer) {
    const QString path = writeFile(QStringLiteral("chosen.png"), face);
    profile_picture::setAvatarPath(*context.books, state(), path);
    EXPECT_EQ(state().avatarPath(), path);
    EXPECT_EQ(pref("avatarPath"), path);
    EXPECT_EQ(blob(), std::optional<std::string>(b64(face)));
    EXPECT_EQ(pref("avatarBlobMarker"), sha1(b64(face)));
    // The local write must also be queued in the outbox, or the choice would never leave this
    // device.
    EXPECT_TRUE(context.outbox.pendingTime(QStringLiteral("kavlo"), QStringLiteral("kavlo_profile_avatar")));

    profile_picture::setAvatarPath(*context.books, state(), QString());
    EXPECT_EQ(state().avatarPath(), QString());
    // Removal stores an empty blob and does not delete the row, so other devices can learn of it
    // through a pull.
    EXPECT_EQ(blob(), std::optional<std::string>(""));
    EXPECT_EQ(pref("avatarBlobMarker"), QString());
}

TEST_F(ProfilePictureTest, AnUnreadableChoiceIsShownButLeavesTheBlobAsItWas) {
    db().setString(QStringLiteral("kavlo_profile_avatar"), b64(face));
    const QString missing = tempDir.filePath(QStringLiteral("gone.png"));
    profile_picture::setAvatarPath(*context.books, state(), missing);
    EXPECT_EQ(state().avatarPath(), missing);
    // A failed read must not be taken for a removal, which would overwrite the good blob with an
    // empty one.
    EXPECT_EQ(blob(), std::optional<std::string>(b64(face)));
}

TEST_F(ProfilePictureTest, WithoutABlobNothingHappens) {
    // Set directly on the app state, which bypasses the blob; this is how a picture that exists
    // only as a file is produced.
    state().setAvatarPath(writeFile(QStringLiteral("mine.png"), face));
    notified = 0;
    profile_picture::syncAvatarFromBlob(context.store, state());
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(copies().isEmpty());
    // Not even an empty marker may be written, since that is the trace of a removed picture.
    EXPECT_EQ(pref("avatarBlobMarker"), QStringLiteral("<absent>"));
}

TEST_F(ProfilePictureTest, APulledPictureIsWrittenOnceShownAndNotRewrittenNorNotifiedAgain) {
    db().setStringFromServer(QStringLiteral("kavlo_profile_avatar"), b64(face), QStringLiteral("2024-03-05T14:00:00.000Z"));
    profile_picture::syncAvatarFromBlob(context.store, state());
    const QString copy = profile_picture::copyPath(context.store, sha1(b64(face)));
    // The name takes the first 12 of the marker's 40 characters, so different content gets a
    // different path. The ending is .jpg whatever the format; the bytes here start with a PNG
    // signature.
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("profile_avatar_synced_") + sha1(b64(face)).left(12) + ".jpg");
    EXPECT_EQ(readFile(copy), face);
    EXPECT_EQ(state().avatarPath(), copy);
    EXPECT_EQ(pref("avatarPath"), copy);
    EXPECT_EQ(pref("avatarSyncedFile"), copy);
    EXPECT_EQ(pref("avatarBlobMarker"), sha1(b64(face)));
    EXPECT_EQ(notified, 1);

    // Same blob again: the copy is not written again (a changed file stays changed), no notice.
    {
        // The inner scope closes the file, so the changed content is on disk before the next sync
        // looks at it.
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("touched");
    }
    profile_picture::syncAvatarFromBlob(context.store, state());
    EXPECT_EQ(readFile(copy), QByteArray("touched"));
    EXPECT_EQ(notified, 1);

    // The user deleted the copy: it is written again from the blob.
    ASSERT_TRUE(QFile::remove(copy));
    // The marker still matches the blob, so a matching marker alone must not be enough to skip the
    // write; the copy has to exist too.
    profile_picture::syncAvatarFromBlob(context.store, state());
    EXPECT_EQ(readFile(copy), face);
    EXPECT_EQ(state().avatarPath(), copy);
}

TEST_F(ProfilePictureTest, APictureChosenHereSwitchesToItsCopyAtTheNextSync) {
    const QString chosen = writeFile(QStringLiteral("chosen.png"), face);
    profile_picture::setAvatarPath(*context.books, state(), chosen);
    // Choosing already stored the marker of this blob, yet the sync must still write the copy and
    // move the shown path to it.
    profile_picture::syncAvatarFromBlob(context.store, state());
    const QString copy = profile_picture::copyPath(context.store, sha1(b64(face)));
    EXPECT_EQ(state().avatarPath(), copy);
    EXPECT_TRUE(QFileInfo::exists(chosen)) << "the chosen file is the user's and stays";
}

TEST_F(ProfilePictureTest, ANewPulledPictureReplacesThePreviousCopySoOneIsKept) {
    db().setStringFromServer(QStringLiteral("kavlo_profile_avatar"), b64(face), QStringLiteral("2024-03-05T14:00:00.000Z"));
    profile_picture::syncAvatarFromBlob(context.store, state());
    // Taken before the second pull, because the shown path changes with the content.
    const QString first = state().avatarPath();
    db().setStringFromServer(QStringLiteral("kavlo_profile_avatar"), b64(other), QStringLiteral("2024-03-05T15:00:00.000Z"));
    profile_picture::syncAvatarFromBlob(context.store, state());
    EXPECT_EQ(readFile(state().avatarPath()), other);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(copies().size(), 1);
}

TEST_F(ProfilePictureTest, AnEmptyBlobClearsThePictureAndKeepsTheOldCopyOnDisk) {
    db().setStringFromServer(QStringLiteral("kavlo_profile_avatar"), b64(face), QStringLiteral("2024-03-05T14:00:00.000Z"));
    profile_picture::syncAvatarFromBlob(context.store, state());
    const QString copy = state().avatarPath();
    notified = 0;
    db().setStringFromServer(QStringLiteral("kavlo_profile_avatar"), "", QStringLiteral("2024-03-05T15:00:00.000Z"));
    profile_picture::syncAvatarFromBlob(context.store, state());
    EXPECT_EQ(state().avatarPath(), QString());
    EXPECT_EQ(pref("avatarBlobMarker"), QString());
    EXPECT_EQ(notified, 1);
    // Unlike a replacement, a removal deletes no copy.
    EXPECT_TRUE(QFileInfo::exists(copy));
    profile_picture::syncAvatarFromBlob(context.store, state());
    EXPECT_EQ(notified, 1) << "already cleared: no notice";
}

TEST_F(ProfilePictureTest, ABlobThatIsNotBase64ChangesNothing) {
    const QString mine = writeFile(QStringLiteral("mine.png"), face);
    state().setAvatarPath(mine);
    notified = 0;
    // The characters * and ! are outside the base64 alphabet. Qt's decoder skips such characters
    // by default, so the text has to be rejected by a strict decode or it would yield a junk
    // picture.
    db().setStringFromServer(QStringLiteral("kavlo_profile_avatar"), "not*base64!", QStringLiteral("2024-03-05T14:00:00.000Z"));
    profile_picture::syncAvatarFromBlob(context.store, state());
    EXPECT_EQ(state().avatarPath(), mine);
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(copies().isEmpty());
}

// ---- One-time upload ------------------------------------------------------------------------

struct PushLog {
    int calls = 0;
    bool accept = true;
    std::string data;
    QString updatedAt;
};

// The log is passed as a pointer to a local of the test, so the test must wait for the task before
// it returns.
QCoro::Task<bool> recordPush(PushLog* log, std::string data, QString updatedAt) {
    ++log->calls;
    log->data = std::move(data);
    log->updatedAt = std::move(updatedAt);
    co_return log->accept;
}

TEST_F(ProfilePictureTest, APictureThatIsOnlyAFileIsStoredAndPushedOnceUntilTheServerTakesIt) {
    state().setAvatarPath(writeFile(QStringLiteral("old.png"), face));
    PushLog log;
    log.accept = false;
    // A plain lambda that only forwards: the coroutine's frame holds its own copy of the pointer
    // and does not depend on the lambda's captures.
    auto push = [&log](std::string data, QString at) { return recordPush(&log, std::move(data), std::move(at)); };
    ASSERT_TRUE(kavlo_test::awaitDone(profile_picture::migrateAvatarToBlobIfNeeded(context.sync, *context.books, state(), push)));
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.data, b64(face));
    // The push carries the stored row's own time, so server and store agree on which version this
    // is.
    EXPECT_EQ(std::optional<QString>(log.updatedAt), db().getUpdatedAt(QStringLiteral("kavlo_profile_avatar")));
    EXPECT_EQ(blob(), std::optional<std::string>(b64(face)));
    EXPECT_EQ(pref("avatarBlobMarker"), sha1(b64(face)));
    EXPECT_FALSE(preferences().getBool(QStringLiteral("avatar_blob_migrated")).value_or(false)) << "refused: tried again";

    // Next start: the blob now exists, so the migration is done without another push.
    ASSERT_TRUE(kavlo_test::awaitDone(profile_picture::migrateAvatarToBlobIfNeeded(context.sync, *context.books, state(), push)));
    // Still 1 from the first run: finding a blob is enough to set the flag, and delivery is left
    // to the normal sync.
    EXPECT_EQ(log.calls, 1);
    EXPECT_TRUE(preferences().getBool(QStringLiteral("avatar_blob_migrated")).value_or(false));
}

TEST_F(ProfilePictureTest, AnAcceptedUploadMarksTheMigrationAndItNeverRunsAgain) {
    state().setAvatarPath(writeFile(QStringLiteral("old.png"), face));
    PushLog log;
    auto push = [&log](std::string data, QString at) { return recordPush(&log, std::move(data), std::move(at)); };
    ASSERT_TRUE(kavlo_test::awaitDone(profile_picture::migrateAvatarToBlobIfNeeded(context.sync, *context.books, state(), push)));
    EXPECT_TRUE(preferences().getBool(QStringLiteral("avatar_blob_migrated")).value_or(false));
    // With the blob gone and the file still there, only the flag can stop a second upload; an
    // existing blob would prevent the push by itself.
    db().remove(QStringLiteral("kavlo_profile_avatar"));
    ASSERT_TRUE(kavlo_test::awaitDone(profile_picture::migrateAvatarToBlobIfNeeded(context.sync, *context.books, state(), push)));
    EXPECT_EQ(log.calls, 1);
    EXPECT_FALSE(blob()) << "a finished migration stores nothing again";
}

TEST_F(ProfilePictureTest, NoPictureAndNoBlobLeaveTheMigrationPending) {
    PushLog log;
    auto push = [&log](std::string data, QString at) { return recordPush(&log, std::move(data), std::move(at)); };
    ASSERT_TRUE(kavlo_test::awaitDone(profile_picture::migrateAvatarToBlobIfNeeded(context.sync, *context.books, state(), push)));
    // The second case: a path is set but its file does not exist, so there is nothing to upload.
    state().setAvatarPath(tempDir.filePath(QStringLiteral("deleted.png")));
    ASSERT_TRUE(kavlo_test::awaitDone(profile_picture::migrateAvatarToBlobIfNeeded(context.sync, *context.books, state(), push)));
    EXPECT_EQ(log.calls, 0);
    EXPECT_FALSE(blob());
    // The key must be absent, not merely false, so a picture that turns up later can still be
    // migrated.
    EXPECT_FALSE(preferences().contains(QStringLiteral("avatar_blob_migrated")));
}

}  // namespace
}  // namespace homes_test
