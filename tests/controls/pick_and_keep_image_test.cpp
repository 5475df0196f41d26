// The product picture and the shop logo are picked and kept by one helper (pickAndKeepImage): a
// file picker that breaks gives nothing and keeps no file for both. (The product picture let the
// failure out to its button before; the logo's rule, caught and logged, is the one kept.)

#include "inventory/ui/product_sheet.h"
#include "platform/doubles/fake_clock.h"
#include "platform/file_dialogs.h"
#include "shop/ui/shop_branding.h"
#include "widgets/picked_image_store.h"

#include "await.h"
#include "kavlo_test.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

class BrokenFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> openFile(FileDialogOptions) override {
        ++asked;
        throw std::runtime_error("the file picker could not open");
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> saveFile(FileDialogOptions) override { co_return std::nullopt; }
    int asked = 0;
};

class PickAndKeepImageTest : public kavlo_test::KavloTest {
protected:
    FakeClock clock{timetext::Instant{1'700'000'000'123'000}};
};

TEST_F(PickAndKeepImageTest, ABrokenPickerGivesNothingForThePictureAndTheLogo) {
    using Pick = std::function<QCoro::Task<std::optional<QString>>(FileDialogs&)>;
    const AppFolders& folders = *context.platform.folders;
    const std::pair<const char*, Pick> picks[] = {
        {"product picture", [&](FileDialogs& d) { return kavlo::inventory::pickProductPicture(d, folders, clock); }},
        {"shop logo", [&](FileDialogs& d) { return kavlo::shop::pickAndSaveLogo(d, folders, clock); }},
    };
    for (const auto& [what, pick] : picks) {
        BrokenFileDialogs dialogs;
        const std::optional<std::optional<QString>> kept = kavlo_test::await(pick(dialogs));
        ASSERT_TRUE(kept.has_value()) << what;
        EXPECT_EQ(*kept, std::nullopt) << what;
        EXPECT_EQ(dialogs.asked, 1) << what;
        EXPECT_TRUE(QDir(folders.documents()).entryList(QDir::Files).isEmpty()) << what;
    }
}

// What was chosen and why nothing was kept: no choice says nothing, a file that is no image says so,
// a picture is kept in the documents folder.
TEST_F(PickAndKeepImageTest, APickTellsAFileThatIsNoImage) {
    const AppFolders& folders = *context.platform.folders;
    const QString text = tempDir.filePath(QStringLiteral("words.png"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no picture here");
    }
    const QString picture = tempDir.filePath(QStringLiteral("blue.png"));
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(picture));
    struct Case {
        const char* what;
        std::optional<QString> chosen;
        std::optional<PickedImageError> error;
        bool kept;
    };
    const Case cases[] = {
        {"nothing chosen", std::nullopt, std::nullopt, false},
        {"a text named .png", text, PickedImageError::notImage, false},
        {"a picture", picture, std::nullopt, true},
    };
    for (const Case& c : cases) {
        fileDialogs().answers = {c.chosen};
        const std::optional<PickedImage> picked = kavlo_test::await(pickImageToKeep(fileDialogs(), folders, clock, 100, 80, QStringLiteral("org_logo")));
        ASSERT_TRUE(picked.has_value()) << c.what;
        EXPECT_EQ(picked->error, c.error) << c.what;
        EXPECT_EQ(picked->path.has_value(), c.kept) << c.what;
        if (picked->path) EXPECT_FALSE(QImage(*picked->path).isNull()) << c.what;
    }
}

}  // namespace
