#include "utils/app_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>

QString AppConfig::environmentName(const QString& key) {
    QString name = key.toUpper();
    name.replace(u'/', u'_');
    return QStringLiteral("KAVLO_") + name;
}

AppConfig AppConfig::load(const QString& iniPath, const QHash<QString, QString>& environment) {
    AppConfig config;
    if (QFileInfo::exists(iniPath)) {
        QSettings ini(iniPath, QSettings::IniFormat);
        for (const QString& key : ini.allKeys()) config.file_.insert(key, ini.value(key).toString());
    }
    config.environment_ = environment;
    return config;
}

AppConfig AppConfig::forProcess() {
    QHash<QString, QString> env;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& name : system.keys()) {
        if (name.startsWith(QLatin1String("KAVLO_"))) env.insert(name, system.value(name));
    }
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return load(QDir(dir).filePath(QLatin1String(fileName)), env);
}

QString AppConfig::value(const QString& key, const QString& fallback) const {
    if (auto it = overrides_.constFind(key); it != overrides_.constEnd()) return it.value();
    if (auto it = environment_.constFind(environmentName(key)); it != environment_.constEnd()) return it.value();
    return file_.value(key, fallback);
}

bool AppConfig::has(const QString& key) const {
    return !value(key).isEmpty();
}

void AppConfig::set(const QString& key, const QString& value) {
    overrides_.insert(key, value);
}
