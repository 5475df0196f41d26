#include "platform/app_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString ensured(const QString& path) {
    QDir().mkpath(path);
    return path;
}
}  // namespace

QString QtAppFolders::support() const {
    return ensured(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString QtAppFolders::documents() const {
    return ensured(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString QtAppFolders::temp() const {
    return ensured(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
}

FixedAppFolders::FixedAppFolders(QString root) : root_(std::move(root)) {}

QString FixedAppFolders::support() const { return ensured(QDir(root_).filePath(QStringLiteral("support"))); }
QString FixedAppFolders::documents() const { return ensured(QDir(root_).filePath(QStringLiteral("documents"))); }
QString FixedAppFolders::temp() const { return ensured(QDir(root_).filePath(QStringLiteral("temp"))); }
