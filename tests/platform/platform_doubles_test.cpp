#include "await.h"
#include "kavlo_test.h"

#include <QDir>
#include <gtest/gtest.h>

using kavlo_test::await;

namespace {

class PlatformDoubles : public kavlo_test::KavloTest {};

TEST_F(PlatformDoubles, FoldersAreFreshAndSeparate) {
    const auto& f = *context.platform.folders;
    EXPECT_TRUE(QDir(f.support()).exists());
    EXPECT_TRUE(QDir(f.documents()).exists());
    EXPECT_TRUE(QDir(f.temp()).exists());
    EXPECT_NE(f.support(), f.documents());
    EXPECT_TRUE(f.support().startsWith(tempDir.path()));
    EXPECT_TRUE(QDir(f.support()).isEmpty());
}

TEST_F(PlatformDoubles, UrlLauncherLaunchesOnlyWhatItCan) {
    urlLauncher().launchableSchemes = {QStringLiteral("https"), QStringLiteral("tel")};
    QList<QUrl> followed;
    urlLauncher().handler = [&](const QUrl& u) { followed << u; };
    EXPECT_EQ(await(context.platform.urlLauncher->launch(QUrl(QStringLiteral("https://example.org/a")))), true);
    EXPECT_EQ(await(context.platform.urlLauncher->launch(QUrl(QStringLiteral("tel:+22212345678")))), true);
    EXPECT_EQ(await(context.platform.urlLauncher->launch(QUrl(QStringLiteral("whatsapp://send?text=hi")))), false);
    EXPECT_EQ(urlLauncher().launched.size(), 2);
    EXPECT_EQ(followed, urlLauncher().launched);
}

TEST_F(PlatformDoubles, FileDialogsAnswerInOrderThenCancel) {
    fileDialogs().answers = {QStringLiteral("/tmp/a.xlsx"), std::nullopt};
    FileDialogOptions options;
    options.title = QStringLiteral("Import");
    EXPECT_EQ(await(context.platform.fileDialogs->openFile(options)).value(), QStringLiteral("/tmp/a.xlsx"));
    EXPECT_FALSE(await(context.platform.fileDialogs->saveFile(options)).value());
    EXPECT_FALSE(await(context.platform.fileDialogs->openFile(options)).value());
    ASSERT_EQ(fileDialogs().asked.size(), 3);
    EXPECT_EQ(fileDialogs().asked.first().title, QStringLiteral("Import"));
}

TEST_F(PlatformDoubles, ClipboardKeepsText) {
    context.platform.clipboard->setText(QStringLiteral("KVL-3F2A-9C1E"));
    EXPECT_EQ(context.platform.clipboard->text(), QStringLiteral("KVL-3F2A-9C1E"));
}

}  // namespace
