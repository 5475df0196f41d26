#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/installer_launcher.h"
#include "services/update_service.h"
#include "utils/clock.h"

#include "await.h"
#include "kavlo_test.h"
#include "standin_downloads.h"
#include "standin_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const QString host = QStringLiteral("https://dl.example.com");
const QString digest64 = QString(64, u'a');

QByteArray manifest(const char* fields) { return QByteArray("{") + fields + "}"; }

TEST(UpdateManifest, OfferRules) {
    struct Case {
        const char* name;
        QByteArray body;
        bool offered;
    };
    const QByteArray url = "\"url\":\"https://dl.example.com/downloads/windows/setup.exe\"";
    const QByteArray sha = "\"sha256\":\"" + digest64.toLatin1() + "\"";
    const Case cases[] = {
        {"this build", manifest("\"build\":4120," + url + "," + sha), false},
        {"next build", manifest("\"build\":4121," + url + "," + sha), true},
        {"fractional build is truncated", manifest("\"build\":4121.9," + url + "," + sha), true},
        {"build as text", manifest("\"build\":\"4121\"," + url + "," + sha), false},
        {"no build", manifest(url + "," + sha), false},
        {"digest of 63", manifest("\"build\":4121," + url + ",\"sha256\":\"" + QByteArray(63, 'a') + "\""), false},
        {"digest of 65", manifest("\"build\":4121," + url + ",\"sha256\":\"" + QByteArray(65, 'a') + "\""), false},
        {"empty url", manifest("\"build\":4121,\"url\":\"\"," + sha), false},
        {"another host", manifest("\"build\":4121,\"url\":\"https://evil.example.net/x.exe\"," + sha), false},
        {"another scheme", manifest("\"build\":4121,\"url\":\"http://dl.example.com/x.exe\"," + sha), false},
        {"another port", manifest("\"build\":4121,\"url\":\"https://dl.example.com:8443/x.exe\"," + sha), false},
        {"not an object", "[1,2]", false},
        {"not JSON", "build=4121", false},
        {"not UTF-8", manifest("\"build\":4121," + url + "," + sha + ",\"version\":\"\xff\""), false},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdateService::parseManifest(c.body, host).has_value(), c.offered) << c.name;
}

TEST(UpdateManifest, FieldsAndForce) {
    const QByteArray upper = QByteArray(64, 'A');
    auto offer = UpdateService::parseManifest(
        "{\"build\":5000,\"url\":\"https://dl.example.com/a.exe\",\"sha256\":\"" + upper +
            "\",\"version\":\"1.2.0\",\"force\":true}",
        host);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->sha256, QString(64, u'a'));
    EXPECT_EQ(offer->version, QStringLiteral("1.2.0"));
    EXPECT_TRUE(offer->force);
    for (const char* force : {"\"true\"", "1", "false", "null"}) {
        offer = UpdateService::parseManifest("{\"build\":5000,\"url\":\"https://dl.example.com/a.exe\",\"sha256\":\"" +
                                                 upper + "\",\"force\":" + force + "}",
                                             host);
        ASSERT_TRUE(offer);
        EXPECT_FALSE(offer->force) << force;
    }
}

TEST(UpdateManifest, InstallerFileNameAndProgress) {
    EXPECT_EQ(UpdateService::installerFileName(QStringLiteral("1.1.11")), QStringLiteral("kavlo-setup-1.1.11.exe"));
    EXPECT_EQ(UpdateService::installerFileName(QStringLiteral("../..\\x y")), QStringLiteral("kavlo-setup-.._.._x_y.exe"));
    EXPECT_FALSE(UpdateService::progressFraction(10, 0));
    EXPECT_DOUBLE_EQ(*UpdateService::progressFraction(25, 100), 0.25);
}

class UpdateServiceTest : public kavlo_test::KavloTest {
protected:
    UpdateServiceTest() {
        release = std::make_shared<standin::DownloadRelease>();
        standin::serveDownloads(*standin, release);
        service = std::make_unique<UpdateService>(standin.baseUrl(), *context.platform.folders, clock, launcher);
    }

    UpdateOffer offerNow() {
        auto offer = kavlo_test::await(service->check());
        if (!offer || !*offer) {
            ADD_FAILURE() << "no update offered";
            return {};
        }
        return **offer;
    }

    kavlo_test::InProcessStandin standin;
    std::shared_ptr<standin::DownloadRelease> release;
    FakeClock clock;
    RecordingInstallerLauncher launcher;
    std::unique_ptr<UpdateService> service;
};

TEST_F(UpdateServiceTest, OffersANewerBuildOnly) {
    const UpdateOffer offer = offerNow();
    EXPECT_EQ(offer.version, QStringLiteral("1.1.11"));
    EXPECT_EQ(offer.url, standin.baseUrl() + release->installerPath());

    release->build = 4120;
    const auto same = kavlo_test::await(service->check());
    ASSERT_TRUE(same);
    EXPECT_FALSE(*same);

    release->build = 4200;
    standin->scriptFault({QStringLiteral("/downloads"), 1, 503, "{}"});
    EXPECT_FALSE(kavlo_test::await(service->check()).value());
}

TEST_F(UpdateServiceTest, VerifiedInstallerIsStartedFromAPrivateFolder) {
    release->installer = QByteArray(300000, 'k');
    release->version = QStringLiteral("1.1.11/../../evil");
    const UpdateOffer offer = offerNow();
    QList<double> progress;
    const auto result = kavlo_test::await(service->install(offer, [&](std::optional<double> f) {
        if (f) progress << *f;
    }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, UpdateInstallResult::Kind::started) << result->errorText.toStdString();
    ASSERT_EQ(launcher.calls.size(), 1);
    const auto& [program, args] = launcher.calls[0];
    EXPECT_EQ(args, (QStringList{QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                 QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/RESTARTAPPLICATIONS")}));
    const QFileInfo info(program);
    EXPECT_EQ(info.absolutePath(), QFileInfo(service->downloadFolder()).absoluteFilePath());
    EXPECT_EQ(info.fileName(), QStringLiteral("kavlo-setup-1.1.11_.._.._evil.exe"));
    EXPECT_TRUE(QFileInfo(service->downloadFolder()).absoluteFilePath().startsWith(context.platform.folders->temp()));
    EXPECT_EQ(QFile::permissions(service->downloadFolder()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), release->installer);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
}

TEST_F(UpdateServiceTest, UpperCaseDigestInTheManifestVerifies) {
    release->sha256 = QString::fromLatin1(QCryptographicHash::hash(release->installer, QCryptographicHash::Sha256).toHex()).toUpper();
    const auto result = kavlo_test::await(service->install(offerNow(), {}));
    EXPECT_EQ(result->kind, UpdateInstallResult::Kind::started);
}

TEST_F(UpdateServiceTest, BadDigestDeletesTheFileAndStartsNothing) {
    release->sha256 = QString(64, u'0');
    const UpdateOffer offer = offerNow();
    const auto result = kavlo_test::await(service->install(offer, {}));
    EXPECT_EQ(result->kind, UpdateInstallResult::Kind::digestMismatch);
    EXPECT_TRUE(launcher.calls.isEmpty());
    EXPECT_TRUE(QDir(service->downloadFolder()).entryList(QDir::Files).isEmpty());

    // A second attempt downloads afresh.
    release->sha256.reset();
    const auto again = kavlo_test::await(service->install(offerNow(), {}));
    EXPECT_EQ(again->kind, UpdateInstallResult::Kind::started);
}

TEST_F(UpdateServiceTest, RefusedDownloadNamesTheStatus) {
    const UpdateOffer offer = offerNow();
    release->installerStatus = 404;
    const auto result = kavlo_test::await(service->install(offer, {}));
    EXPECT_EQ(result->kind, UpdateInstallResult::Kind::failed);
    EXPECT_EQ(result->errorText, QStringLiteral("HTTP 404"));
    EXPECT_TRUE(launcher.calls.isEmpty());
}

TEST_F(UpdateServiceTest, OffHostInstallerIsNeverFetched) {
    UpdateOffer offer = offerNow();
    offer.url = QStringLiteral("http://localhost:%1%2").arg(standin->port()).arg(release->installerPath());
    const int before = standin->requestCount();
    const auto result = kavlo_test::await(service->install(offer, {}));
    EXPECT_EQ(result->kind, UpdateInstallResult::Kind::failed);
    EXPECT_EQ(standin->requestCount(), before);
}

TEST_F(UpdateServiceTest, ThisSystemCannotInstall) {
    SystemInstallerLauncher system;
    UpdateService onLinux(standin.baseUrl(), *context.platform.folders, clock, system);
    const auto offer = kavlo_test::await(onLinux.check());
    ASSERT_TRUE(offer && *offer);
    const auto result = kavlo_test::await(onLinux.install(**offer, {}));
#ifdef Q_OS_WIN
    EXPECT_EQ(result->kind, UpdateInstallResult::Kind::started);
#else
    EXPECT_EQ(result->kind, UpdateInstallResult::Kind::unsupported);
#endif
}

}  // namespace
