// Images travelling as base64 blobs: the push of a changed file in its two halves, and resolving to
// a local copy.
#include "storage/invoice_image_sync.h"
#include "store_fixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using kavlo_test::StoreTest;

namespace {

// The same key names the row in the database and, behind "imgsync_" and "imgsyncfile_", the two
// preferences that belong to the image.
const QString kKey = QStringLiteral("kavlo_shop_logo");

class ImageSyncTest : public StoreTest {
protected:
    // The file is closed, and so flushed, when f goes out of scope on return, which lets a push
    // read the complete bytes right after.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(tempDir.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static std::string b64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }
    // Tells an absent marker (nullopt) from one stored as an empty text; the tests rely on that
    // difference.
    std::optional<QString> markerPref() { return preferences().getString("imgsync_" + kKey); }
    QString docs() const { return context.platform.folders->documents(); }
    // Both halves of a push, with the blob written between them as its owner's change writes it.
    void push(const QString& path) {
        // No value means there is nothing to send. Otherwise the blob goes into the row first and
        // pushed() comes after it, so the push is not recorded as done before the row holds the
        // image.
        const auto due = invoice_image_sync::pushFor(db(), kKey, path);
        if (!due) return;
        db().setString(kKey, due->blob);
        invoice_image_sync::pushed(db(), kKey, *due);
    }
};

TEST_F(ImageSyncTest, MarkerIsSha1OfTheBlobText) {
    EXPECT_EQ(invoice_image_sync::marker("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // An empty blob is a special case: its marker is an empty text, not the SHA-1 of zero bytes.
    EXPECT_EQ(invoice_image_sync::marker(""), "");
}

TEST_F(ImageSyncTest, PushStoresANewFileOnceAndMarksIt) {
    const QString logo = writeFile("logo.png", QByteArray("\x89PNG bytes", 10));
    push(logo);
    EXPECT_EQ(db().getString(kKey), b64(QByteArray("\x89PNG bytes", 10)));
    EXPECT_EQ(markerPref(), invoice_image_sync::marker(b64(QByteArray("\x89PNG bytes", 10))));
    EXPECT_EQ(context.outbox.pending().size(), 1u);

    context.outbox.clear();
    push(logo);
    EXPECT_TRUE(context.outbox.pending().empty());  // same file: nothing written
}

TEST_F(ImageSyncTest, PushWithoutPathAndWithoutRowWritesNothing) {
    push("");
    EXPECT_FALSE(db().getString(kKey).has_value());
    // No row exists, so push() returned before its second half; the empty marker was therefore
    // stored by pushFor() itself.
    EXPECT_EQ(markerPref(), "");
}

TEST_F(ImageSyncTest, RemovingAnImageEmptiesTheBlobEverywhere) {
    const QString logo = writeFile("logo.png", "img");
    push(logo);
    push("");
    // An empty text, not nullopt: the row stays, so the removal is a value that can travel like
    // any other change.
    EXPECT_EQ(db().getString(kKey), "");
}

TEST_F(ImageSyncTest, AnUnchangedFileNeverOverwritesAnotherDevicesImage) {
    const QString logo = writeFile("logo.png", "mine");
    push(logo);
    // The server's text replaces the row but leaves the marker at the hash of "mine". The next
    // push compares the file with that marker, not with the row, so it finds no change and leaves
    // "theirs" alone.
    db().setStringFromServer(kKey, b64("theirs"), "2024-01-01T00:00:00.000Z");
    push(logo);
    EXPECT_EQ(db().getString(kKey), b64("theirs"));
    const QString changed = writeFile("logo2.png", "new");
    push(changed);
    EXPECT_EQ(db().getString(kKey), b64("new"));
}

TEST_F(ImageSyncTest, ResolveWritesANamedCopyOnceAndReplacesTheOldOne) {
    EXPECT_EQ(invoice_image_sync::resolve(db(), kKey, "shop_logo_synced", "/old.png"), std::nullopt);  // no row

    db().setStringFromServer(kKey, b64("first"), "2024-01-01T00:00:00.000Z");
    const auto first = invoice_image_sync::resolve(db(), kKey, "shop_logo_synced", "");
    ASSERT_TRUE(first.has_value());
    const QString m = invoice_image_sync::marker(b64("first"));
    // The name carries the first 12 hex digits of the blob's marker, so a different image gets a
    // different path.
    EXPECT_EQ(*first, QDir(docs()).filePath("shop_logo_synced_" + m.left(12) + ".jpg"));
    QFile f(*first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "first");
    EXPECT_EQ(preferences().getString("imgsyncfile_" + kKey), *first);

    // Already resolved: nothing to change, nothing written.
    EXPECT_EQ(invoice_image_sync::resolve(db(), kKey, "shop_logo_synced", *first), std::nullopt);

    db().setStringFromServer(kKey, b64("second"), "2024-01-02T00:00:00.000Z");
    // The new path comes back only with the new file in place, and the copy it replaces is
    // deleted.
    const auto second = invoice_image_sync::resolve(db(), kKey, "shop_logo_synced", *first);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, *first);
    EXPECT_TRUE(QFile::exists(*second));
    EXPECT_FALSE(QFile::exists(*first));
}

TEST_F(ImageSyncTest, ResolveOfAnEmptyBlobClearsThePathButKeepsTheFile) {
    db().setStringFromServer(kKey, b64("img"), "2024-01-01T00:00:00.000Z");
    const auto path = invoice_image_sync::resolve(db(), kKey, "shop_logo_synced", "");
    ASSERT_TRUE(path);
    db().setStringFromServer(kKey, "", "2024-01-02T00:00:00.000Z");
    // The result has three meanings: nullopt leaves the caller's path as it is, an empty string
    // clears it, and other text is the new path.
    EXPECT_EQ(invoice_image_sync::resolve(db(), kKey, "shop_logo_synced", *path), QString());
    EXPECT_TRUE(QFile::exists(*path));
    EXPECT_EQ(markerPref(), "");
    EXPECT_FALSE(preferences().contains("imgsyncfile_" + kKey));
    // The path is already empty, so there is nothing left to clear and the answer is nullopt, not
    // an empty string again.
    EXPECT_EQ(invoice_image_sync::resolve(db(), kKey, "shop_logo_synced", ""), std::nullopt);
}

TEST_F(ImageSyncTest, BadBase64ResolvesToNothing) {
    db().setStringFromServer(kKey, "***not base64***", "2024-01-01T00:00:00.000Z");
    // A blob that cannot be decoded gives nullopt, so the caller keeps "/keep.png" and does not
    // lose its image.
    EXPECT_EQ(invoice_image_sync::resolve(db(), kKey, "shop_logo_synced", "/keep.png"), std::nullopt);
}

}  // namespace
