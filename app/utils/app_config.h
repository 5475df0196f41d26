#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

// Addresses of the maker's servers and the Google client, read from "kavlo.ini" beside the
// program and overridden by environment variables. Nothing here has a built-in host or secret.
//
// A key "section/name" is overridden by the variable KAVLO_SECTION_NAME
// (upper case, '/' becomes '_'), e.g. "servers/account_base" by KAVLO_SERVERS_ACCOUNT_BASE.
class AppConfig {
public:
    static constexpr auto accountBaseKey = "servers/account_base";     // ".../api"
    static constexpr auto syncBaseKey = "servers/sync_base";           // ".../api/sync"
    static constexpr auto downloadBaseKey = "servers/download_base";   // download host origin
    static constexpr auto googleAuthUrlKey = "google/auth_url";
    static constexpr auto googleTokenUrlKey = "google/token_url";
    static constexpr auto googleUserInfoUrlKey = "google/userinfo_url";
    static constexpr auto googleClientIdKey = "google/client_id";
    static constexpr auto googleClientSecretKey = "google/client_secret";

    static constexpr auto fileName = "kavlo.ini";

    AppConfig() = default;

    // Reads the INI file (a missing file counts as empty), then lays the environment over it.
    static AppConfig load(const QString& iniPath, const QHash<QString, QString>& environment);
    // The file beside the running program and the process environment.
    static AppConfig forProcess();

    static QString environmentName(const QString& key);

    QString value(const QString& key, const QString& fallback = {}) const;
    bool has(const QString& key) const;
    // Replaces the value for this run (the stand-in's address in tests, say).
    void set(const QString& key, const QString& value);

    QString accountBase() const { return value(accountBaseKey); }
    QString syncBase() const { return value(syncBaseKey); }
    QString downloadBase() const { return value(downloadBaseKey); }
    QString googleAuthUrl() const { return value(googleAuthUrlKey); }
    QString googleTokenUrl() const { return value(googleTokenUrlKey); }
    QString googleUserInfoUrl() const { return value(googleUserInfoUrlKey); }
    QString googleClientId() const { return value(googleClientIdKey); }
    QString googleClientSecret() const { return value(googleClientSecretKey); }

private:
    QHash<QString, QString> file_;
    QHash<QString, QString> environment_;
    QHash<QString, QString> overrides_;
};
