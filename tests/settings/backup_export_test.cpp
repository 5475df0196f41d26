// The backup file read back: its name, place and exact shape.

#include "settings_fixture.h"

#include "platform/doubles/fake_clock.h"
#include "storage/backup_export.h"

#include <QFile>
#include <QFileInfo>

namespace kavlo_test {

class BackupExportTest : public SettingsTest {
public:
    Json readBack(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const auto parsed = json::parse(file.readAll().toStdString());
        EXPECT_TRUE(parsed.has_value());
        return parsed.value_or(Json());
    }
};

TEST_F(BackupExportTest, FileHoldsEveryStoredTextAsAStringInItsDatabase) {
    write(a, QStringLiteral("kavlo_sales"), R"([{"id":"s1","total":10.0}])");
    write(a, QStringLiteral("kavlo_empty"), "[]");
    write(a, QStringLiteral("kavlo_blank"), "");
    write(a, QStringLiteral("inst_profile"), R"({"name":"Org"})", QStringLiteral("institution"));
    write(a, QStringLiteral("pers_notes"), "{}", QStringLiteral("personal"));
    FakeClock clock(*timetext::parseIso(QStringLiteral("2024-05-06T07:08:09.123")));

    const QString path = backup_export::write(context.store, *context.platform.folders, clock);
    const qint64 ms = clock.now().msecs();
    EXPECT_EQ(path, context.platform.folders->documents() + QStringLiteral("/kavlo_backup_") + QString::number(ms) +
                        QStringLiteral(".json"));
    const Json backup = readBack(path);

    std::vector<std::string> members;
    for (auto it = backup.begin(); it != backup.end(); ++it) members.push_back(it.key());
    EXPECT_EQ(members, (std::vector<std::string>{"version", "date", "kavlo", "institution", "personal"}));
    EXPECT_EQ(backup["version"], "1.0");
    EXPECT_EQ(backup["date"], "2024-05-06T07:08:09.123");
    EXPECT_EQ(backup["kavlo"]["kavlo_sales"], R"([{"id":"s1","total":10.0}])");
    EXPECT_TRUE(backup["kavlo"]["kavlo_sales"].is_string()) << "texts are not parsed";
    EXPECT_EQ(backup["kavlo"]["kavlo_empty"], "[]");
    EXPECT_EQ(backup["kavlo"]["kavlo_blank"], "");
    EXPECT_EQ(backup["institution"], Json::parse(R"({"inst_profile":"{\"name\":\"Org\"}"})"));
    EXPECT_EQ(backup["personal"], Json::parse(R"({"pers_notes":"{}"})"));
}

TEST_F(BackupExportTest, AnEmptyInstallationWritesThreeEmptyObjects) {
    const QString path = backup_export::write(context.store, *context.platform.folders, *context.clock);
    const Json backup = readBack(path);
    EXPECT_EQ(backup["kavlo"], Json::object());
    EXPECT_EQ(backup["institution"], Json::object());
    EXPECT_EQ(backup["personal"], Json::object());
    EXPECT_EQ(backup.size(), 5u);
}

// The owner's tile writes the file and names its full path in the snack.
TEST_F(BackupExportTest, OwnerExportReportsThePath) {
    write(a, QStringLiteral("kavlo_sales"), "[]");
    SettingsScreen* screen = makeScreen(QStringLiteral("merchant"));
    QStringList messages;
    QObject::connect(screen, &SettingsScreen::messageShown, [&](const QString& text, bool failure) {
        messages << text;
        EXPECT_FALSE(failure);
    });
    ASSERT_TRUE(awaitDone(screen->exportBackup()));
    const QStringList files = QDir(context.platform.folders->documents()).entryList({QStringLiteral("kavlo_backup_*.json")});
    ASSERT_EQ(files.size(), 1);
    ASSERT_EQ(messages.size(), 1);
    // The path is isolated so it reads left to right inside an Arabic sentence.
    EXPECT_EQ(messages[0], QStringLiteral("Backup saved to: ") + QChar(0x2066) +
                               QDir::toNativeSeparators(context.platform.folders->documents() + u'/' + files[0]) + QChar(0x2069));
}

TEST_F(BackupExportTest, UnwritableFolderReportsTheFailure) {
    // The documents folder is a file: it cannot be made.
    const QString docs = context.platform.folders->documents();
    QDir(docs).removeRecursively();
    QFile blocker(docs);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsScreen* screen = makeScreen(QStringLiteral("merchant"));
    bool failed = false;
    QObject::connect(screen, &SettingsScreen::messageShown, [&](const QString& text, bool failure) {
        failed = failure && text.startsWith(QStringLiteral("Export failed: "));
    });
    ASSERT_TRUE(awaitDone(screen->exportBackup()));
    EXPECT_TRUE(failed);
}

}  // namespace kavlo_test
