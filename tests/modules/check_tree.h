#pragma once
// A check of scripts/ run over a small tree of its own: the files (path under the root, text)
// written into a fresh folder, the script given that folder; its exit code and what it printed.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace kavlo_test {

struct CheckOutcome {
    int code = -1;
    QString output;
};

inline CheckOutcome runCheckOverTree(const QString& script, const std::vector<std::pair<QString, QString>>& files) {
    QTemporaryDir root;
    for (const auto& [path, text] : files) {
        const QString full = root.filePath(path);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile f(full);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(text.toUtf8());
    }
    QProcess check;
    check.setStandardInputFile(QProcess::nullDevice());
    check.start(QStringLiteral("bash"), {script, root.path()});
    if (!check.waitForFinished(60000)) return {-1, QStringLiteral("the check did not finish")};
    return {check.exitCode(), QString::fromUtf8(check.readAllStandardOutput())};
}

}  // namespace kavlo_test
