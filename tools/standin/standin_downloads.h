#pragma once
// The download host's update files: the manifest at /downloads/windows/windows-version.json and
// the installer it names. Tests change the release in place to offer what they need.

#include "standin_server.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace standin {

struct DownloadRelease {
    qint64 build = 4121;
    QString version = QStringLiteral("1.1.11");
    QByteArray installer = QByteArrayLiteral("MZ stand-in installer");
    std::optional<QString> sha256;   // the installer's digest unless set
    std::optional<QString> url;      // the stand-in's own installer address unless set
    bool force = false;
    int installerStatus = 200;       // anything else answers the installer request with this status

    QString installerPath() const { return QStringLiteral("/downloads/windows/kavlo-setup.exe"); }
};

// Adds the two routes to the server, reading the release at each request.
void serveDownloads(Server& server, std::shared_ptr<DownloadRelease> release);

}  // namespace standin
