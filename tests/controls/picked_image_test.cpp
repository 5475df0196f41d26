/*
 * Checks how a picked image is copied into the documents folder and when an earlier copy is
 * removed. The tests write small files inside and outside that folder, call persistPickedImage()
 * with a fixed fake clock so the new name is predictable, and then look at the returned path and
 * at what is left on disk. The contents are plain bytes, not real pictures, as the copying does
 * not depend on decoding them.
 */
#include "platform/doubles/fake_clock.h"
#include "utils/clock.h"
#include "widgets/picked_image_store.h"

#include "kavlo_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class PickedImageTest : public kavlo_test::KavloTest {
protected:
    // Creates missing parent folders first, as opening a file for writing does not. The file is
    // closed on return, so the bytes are on disk before the caller uses the path.
    QString write(const QString& path, const QByteArray& bytes = "img") {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString docs() const { return context.platform.folders->documents(); }
    QString outside(const QString& name) const { return tempDir.filePath(QStringLiteral("picked/") + name); }

    FakeClock clock{timetext::Instant{1'700'000'000'123'000}};
};

// The name is the prefix, the clock's time in milliseconds and the lower-cased extension:
// 1,700,000,000,123,000 microseconds become 1700000000123, and PNG becomes png.
TEST_F(PickedImageTest, CopiesUnderAFreshName) {
    const QString src = write(outside(QStringLiteral("Photo.PNG")), "png-bytes");
    const QString copy = persistPickedImage(*context.platform.folders, clock, src, QStringLiteral("product_img"));
    EXPECT_EQ(copy, docs() + QStringLiteral("/product_img_1700000000123.png"));
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "png-bytes");
}

TEST_F(PickedImageTest, ExtensionFromTheFileNameOnly) {
    struct Case { const char* name; const char* ext; };
    // A dot in a folder name does not count, as in dir.v2/noext. An ending that is empty, too long
    // or holds a space falls back to jpg, while digits are accepted, as in 7z.
    const Case cases[] = {{"a.JPEG", "jpeg"}, {"noext", "jpg"}, {"dir.v2/noext", "jpg"}, {"a.webp", "webp"},
                          {"a.toolong", "jpg"}, {"a.p/../x", "jpg"}, {"a.", "jpg"}, {"a.h e", "jpg"}, {"a.7z", "7z"}};
    for (const auto& c : cases) EXPECT_EQ(pickedImageExtension(QString::fromLatin1(c.name)), QString::fromLatin1(c.ext)) << c.name;
}

TEST_F(PickedImageTest, ReplacesOnlyItsOwnEarlierCopy) {
    const QString prefix = QStringLiteral("profile_avatar");
    const QString previous = write(docs() + QStringLiteral("/profile_avatar_1600000000000.jpg"));
    const QString src = write(outside(QStringLiteral("new.jpg")));
    const QString copy = persistPickedImage(*context.platform.folders, clock, src, prefix, previous);
    // A failed copy would return the source path, so this shows that the old file was replaced by
    // a real copy.
    EXPECT_NE(copy, src);
    EXPECT_FALSE(QFile::exists(previous));

    // A replaced path outside the documents folder, even one named like a copy, stays.
    const QString foreign = write(outside(QStringLiteral("profile_avatar_1.jpg")));
    persistPickedImage(*context.platform.folders, clock, src, prefix, foreign);
    EXPECT_TRUE(QFile::exists(foreign));
    // Nor one that climbs out of it.
    const QString climbing = docs() + QStringLiteral("/../picked/profile_avatar_1.jpg");
    // The path begins with the documents folder as text, so comparing the start of the string
    // would not be enough to keep this file.
    persistPickedImage(*context.platform.folders, clock, src, prefix, climbing);
    EXPECT_TRUE(QFile::exists(foreign));
    // Nor a file of the documents folder with another prefix.
    const QString other = write(docs() + QStringLiteral("/product_img_5.jpg"));
    persistPickedImage(*context.platform.folders, clock, src, prefix, other);
    EXPECT_TRUE(QFile::exists(other));
    // Nor a link inside the folder that points outside.
    const QString link = docs() + QStringLiteral("/profile_avatar_link.jpg");
    ASSERT_TRUE(QFile::link(foreign, link));
    persistPickedImage(*context.platform.folders, clock, src, prefix, link);
    EXPECT_TRUE(QFile::exists(foreign));
}

// When the source cannot be read, the caller gets its own path back instead of an error, and no
// empty or partial file is left in the documents folder.
TEST_F(PickedImageTest, UnreadableSourceComesBackUnchanged) {
    const QString missing = outside(QStringLiteral("gone.jpg"));
    EXPECT_EQ(persistPickedImage(*context.platform.folders, clock, missing, QStringLiteral("product_img")), missing);
    EXPECT_TRUE(QDir(docs()).entryList(QDir::Files).isEmpty());
}

}  // namespace
