#include "utils/app_config.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString writeIni(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("kavlo.ini"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

TEST(AppConfig, EnvironmentNameFollowsTheKey) {
    EXPECT_EQ(AppConfig::environmentName(QStringLiteral("servers/account_base")), QStringLiteral("KAVLO_SERVERS_ACCOUNT_BASE"));
    EXPECT_EQ(AppConfig::environmentName(QStringLiteral("google/client_secret")), QStringLiteral("KAVLO_GOOGLE_CLIENT_SECRET"));
}

struct PrecedenceCase {
    const char* name;
    QByteArray ini;
    QHash<QString, QString> env;
    QString expectedAccountBase;
};

TEST(AppConfig, FileThenEnvironment) {
    const QByteArray file = "[servers]\naccount_base=http://file.example/api\n";
    const PrecedenceCase cases[] = {
        {"neither", QByteArray(), {}, QString()},
        {"file only", file, {}, QStringLiteral("http://file.example/api")},
        {"environment only", QByteArray(), {{QStringLiteral("KAVLO_SERVERS_ACCOUNT_BASE"), QStringLiteral("http://env/api")}},
         QStringLiteral("http://env/api")},
        {"environment over file", file, {{QStringLiteral("KAVLO_SERVERS_ACCOUNT_BASE"), QStringLiteral("http://env/api")}},
         QStringLiteral("http://env/api")},
        {"unrelated variable", file, {{QStringLiteral("KAVLO_SERVERS_SYNC_BASE"), QStringLiteral("http://env/sync")}},
         QStringLiteral("http://file.example/api")},
        {"empty variable still overrides", file, {{QStringLiteral("KAVLO_SERVERS_ACCOUNT_BASE"), QString()}}, QString()},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = c.ini.isNull() ? dir.filePath(QStringLiteral("missing.ini")) : writeIni(dir, c.ini);
        const AppConfig config = AppConfig::load(path, c.env);
        EXPECT_EQ(config.accountBase(), c.expectedAccountBase) << c.name;
    }
}

TEST(AppConfig, ReadsEveryServerAndGoogleSetting) {
    QTemporaryDir dir;
    const QString path = writeIni(dir,
                                  "[servers]\naccount_base=A\nsync_base=S\ndownload_base=D\n"
                                  "[google]\nauth_url=GA\ntoken_url=GT\nuserinfo_url=GU\nclient_id=ID\nclient_secret=SEC\n");
    const AppConfig c = AppConfig::load(path, {{QStringLiteral("KAVLO_GOOGLE_CLIENT_SECRET"), QStringLiteral("ENVSEC")}});
    EXPECT_EQ(c.accountBase(), QStringLiteral("A"));
    EXPECT_EQ(c.syncBase(), QStringLiteral("S"));
    EXPECT_EQ(c.downloadBase(), QStringLiteral("D"));
    EXPECT_EQ(c.googleAuthUrl(), QStringLiteral("GA"));
    EXPECT_EQ(c.googleTokenUrl(), QStringLiteral("GT"));
    EXPECT_EQ(c.googleUserInfoUrl(), QStringLiteral("GU"));
    EXPECT_EQ(c.googleClientId(), QStringLiteral("ID"));
    EXPECT_EQ(c.googleClientSecret(), QStringLiteral("ENVSEC"));
}

TEST(AppConfig, SetOverridesForThisRun) {
    AppConfig c = AppConfig::load(QStringLiteral("/nonexistent/kavlo.ini"),
                                  {{QStringLiteral("KAVLO_SERVERS_SYNC_BASE"), QStringLiteral("env")}});
    EXPECT_FALSE(c.has(QLatin1String(AppConfig::accountBaseKey)));
    c.set(QLatin1String(AppConfig::syncBaseKey), QStringLiteral("set"));
    EXPECT_EQ(c.syncBase(), QStringLiteral("set"));
    EXPECT_EQ(c.value(QStringLiteral("other/key"), QStringLiteral("fallback")), QStringLiteral("fallback"));
}

}  // namespace
