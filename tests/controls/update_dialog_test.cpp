#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/installer_launcher.h"
#include "services/update_service.h"
#include "ui/fonts.h"
#include "ui/kavlo_button.h"
#include "ui/kavlo_modal.h"
#include "ui/kavlo_ui_settings.h"
#include "utils/clock.h"
#include "widgets/update_dialog.h"

#include "await.h"
#include "kavlo_test.h"
#include "standin_downloads.h"
#include "standin_fixture.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The update check from a shown screen against the stand-in's download host.
class UpdateDialogTest : public kavlo_test::KavloTest {
protected:
    UpdateDialogTest() {
        static bool fonts = false;
        if (!fonts) loadKavloFonts();
        fonts = true;
        setKavloUiSettings({QStringLiteral("en"), false});
        release = std::make_shared<standin::DownloadRelease>();
        standin::serveDownloads(*standin, release);
        service = std::make_unique<UpdateService>(standin.baseUrl(), *context.platform.folders, clock, launcher);
        window.resize(900, 640);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    ~UpdateDialogTest() override { setKavloUiSettings({QStringLiteral("en"), false}); }

    static QCoro::Task<> run(QWidget* screen, UpdateService* service, QList<int>* exits, bool* done) {
        UpdateDialog::ExitProgram exit = [exits](int code) { exits->append(code); };
        co_await checkAndShowUpdate(screen, *service, std::move(exit));
        *done = true;
    }
    void start() { run(&window, service.get(), &exits, &done); }

    // The dialog once it has entered, or null when the check ended without one.
    UpdateDialog* shownDialog() {
        KavloModalHost* host = nullptr;
        (void)QTest::qWaitFor([&] { return done || ((host = window.findChild<KavloModalHost*>()) && host->progress() >= 1.0); }, 8000);
        return host && !done ? host->findChild<UpdateDialog*>() : nullptr;
    }
    bool ended() { return QTest::qWaitFor([this] { return done; }, 8000); }
    bool idle(UpdateDialog* d) { return QTest::qWaitFor([d] { return !d->downloading(); }, 15000); }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    KavloModalHost* host() { return window.findChild<KavloModalHost*>(); }

    kavlo_test::InProcessStandin standin;
    std::shared_ptr<standin::DownloadRelease> release;
    FakeClock clock;
    RecordingInstallerLauncher launcher;
    std::unique_ptr<UpdateService> service;
    QWidget window;
    QList<int> exits;
    bool done = false;
};

TEST_F(UpdateDialogTest, NothingOfferedForThisBuild) {
    release->build = 4120;
    start();
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_TRUE(ended());
    EXPECT_EQ(host(), nullptr);
}

TEST_F(UpdateDialogTest, NothingShownWhenTheScreenIsGone) {
    window.hide();
    start();
    EXPECT_TRUE(ended());
    EXPECT_EQ(host(), nullptr);
}

TEST_F(UpdateDialogTest, UpdateNowDownloadsVerifiesStartsAndExits) {
    release->installer = QByteArray(400000, 'z');
    start();
    UpdateDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->bodyText(),
              QStringLiteral("Version 1.1.11 is ready. It will be downloaded and installed, then the app restarts."));
    EXPECT_TRUE(dialog->laterButton()->isVisible());
    EXPECT_TRUE(dialog->updateButton()->isVisible());
    EXPECT_FALSE(dialog->progressBar()->isVisible());

    click(dialog->updateButton());
    EXPECT_TRUE(dialog->downloading());
    EXPECT_EQ(dialog->bodyText(), QStringLiteral("Downloading version 1.1.11…"));
    EXPECT_TRUE(dialog->progressBar()->isVisible());
    EXPECT_FALSE(dialog->laterButton()->isVisible());
    EXPECT_FALSE(dialog->updateButton()->isVisible());
    EXPECT_FALSE(dialog->dismissible());
    // No way out while the download runs.
    QTest::keyClick(host(), Qt::Key_Escape);
    QTest::mouseClick(host(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(host()->closing());

    ASSERT_TRUE(QTest::qWaitFor([this] { return !exits.isEmpty(); }, 15000));
    EXPECT_EQ(exits, QList<int>{0});
    ASSERT_EQ(launcher.calls.size(), 1);
    EXPECT_EQ(launcher.calls[0].second.first(), QStringLiteral("/SILENT"));
    ASSERT_TRUE(dialog->progress());
    EXPECT_DOUBLE_EQ(*dialog->progress(), 1.0);
    host()->closeWith({});  // the program would have ended here
    EXPECT_TRUE(ended());
}

TEST_F(UpdateDialogTest, FailuresStayInTheDialogAndUpdateNowTriesAgain) {
    struct Case {
        const char* language;
        int status;
        bool badDigest;
        QString error;
    };
    const Case cases[] = {
        // A refused download is worded in the language, the server's status kept as it stands.
        {"en", 404, false, QStringLiteral("The update could not be downloaded (\u2066HTTP 404\u2069)")},
        {"fr", 404, false, QStringLiteral("Le téléchargement de la mise à jour a échoué (\u2066HTTP 404\u2069)")},
        {"ar", 503, false, QStringLiteral("تعذّر تنزيل التحديث (\u2066HTTP 503\u2069)")},
        {"en", 200, true, QStringLiteral("File integrity check failed")},
        {"fr", 200, true, QStringLiteral("Vérification du fichier échouée")},
        {"ar", 200, true, QStringLiteral("فشل التحقق من سلامة الملف")},
    };
    for (const auto& c : cases) {
        setKavloUiSettings({QString::fromLatin1(c.language), false});
        // The manifest names the genuine installer; the host first serves a refusal or a tampered file.
        const QByteArray genuine = QByteArrayLiteral("MZ genuine installer");
        release->sha256 = QString::fromLatin1(QCryptographicHash::hash(genuine, QCryptographicHash::Sha256).toHex());
        release->installer = c.badDigest ? QByteArrayLiteral("MZ tampered installer") : genuine;
        release->installerStatus = c.status;
        done = false;
        start();
        UpdateDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr) << c.language;
        EXPECT_EQ(dialog->layoutDirection(), QLatin1String(c.language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        click(dialog->updateButton());
        ASSERT_TRUE(idle(dialog));
        EXPECT_EQ(dialog->error(), c.error) << c.language;
        EXPECT_TRUE(dialog->updateButton()->isVisible());
        EXPECT_TRUE(dialog->laterButton()->isVisible());
        EXPECT_TRUE(launcher.calls.isEmpty());
        EXPECT_TRUE(exits.isEmpty());

        // Fixed on the host: a fresh attempt clears the error and succeeds.
        release->installerStatus = 200;
        release->installer = genuine;
        click(dialog->updateButton());
        EXPECT_FALSE(dialog->error());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !exits.isEmpty(); }, 15000));
        exits.clear();
        launcher.calls.clear();
        host()->closeWith({});
        ASSERT_TRUE(ended());
    }
}

TEST_F(UpdateDialogTest, ThisSystemCannotInstallSaysSo) {
    SystemInstallerLauncher system;
    UpdateService onThisSystem(standin.baseUrl(), *context.platform.folders, clock, system);
    run(&window, &onThisSystem, &exits, &done);
    UpdateDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    click(dialog->updateButton());
    ASSERT_TRUE(idle(dialog));
#ifdef Q_OS_WIN
    EXPECT_EQ(exits, QList<int>{0});
#else
    EXPECT_EQ(dialog->error(), QStringLiteral("Installing updates is not supported on this system."));
    EXPECT_TRUE(exits.isEmpty());
#endif
    host()->closeWith({});
    EXPECT_TRUE(ended());
}

TEST_F(UpdateDialogTest, LaterEscapeAndOutsideTapCloseAnOptionalUpdateOnly) {
    enum class Way { later, escape, outside };
    for (const bool force : {false, true}) {
        for (const Way way : {Way::later, Way::escape, Way::outside}) {
            release->force = force;
            done = false;
            start();
            UpdateDialog* dialog = shownDialog();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->laterButton()->isVisible(), !force);
            switch (way) {
            case Way::later:
                if (!force) click(dialog->laterButton());
                break;
            case Way::escape:
                QTest::keyClick(dialog->updateButton(), Qt::Key_Escape);
                break;
            case Way::outside:
                QTest::mouseClick(host(), Qt::LeftButton, {}, QPoint(5, 5));
                break;
            }
            if (force) {
                kavlo_test::processEventsFor(std::chrono::milliseconds(300));
                EXPECT_FALSE(done) << static_cast<int>(way);
                ASSERT_NE(host(), nullptr);
                EXPECT_FALSE(host()->closing());
                host()->closeWith({});
            }
            ASSERT_TRUE(ended()) << force << static_cast<int>(way);
            EXPECT_TRUE(launcher.calls.isEmpty());
        }
    }
}

}  // namespace

TEST(UpdateDialogFailureText, TheReasonIsWordedInTheLanguageAndOnlyAServerStatusIsShownAfterIt) {
    struct Case {
        const char* language;
        QString errorText;
        QString shown;
    };
    const Case cases[] = {
        {"fr", QStringLiteral("The download did not start within 30 s"), QStringLiteral("Le téléchargement de la mise à jour a échoué")},
        {"ar", QStringLiteral("Connection refused"), QStringLiteral("تعذّر تنزيل التحديث")},
        {"en", QString(), QStringLiteral("The update could not be downloaded")},
        {"fr", QStringLiteral("HTTP 500"), QStringLiteral("Le téléchargement de la mise à jour a échoué (\u2066HTTP 500\u2069)")},
        {"en", QStringLiteral("HTTP 5000 and more"), QStringLiteral("The update could not be downloaded")},
    };
    for (const Case& c : cases) {
        const auto texts = UpdateDialog::texts(QString::fromLatin1(c.language), QStringLiteral("1.2.0"));
        EXPECT_EQ(UpdateDialog::failureText(texts, c.errorText), c.shown) << c.language << " " << c.errorText.toStdString();
    }
}
