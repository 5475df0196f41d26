#include "standin_downloads.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace standin {

void serveDownloads(Server& server, std::shared_ptr<DownloadRelease> release) {
    Server* s = &server;
    server.route(Method::Get, QStringLiteral("/downloads/windows/windows-version.json"),
                 [s, release](const QHttpServerRequest&) {
                     const QString digest = release->sha256.value_or(QString::fromLatin1(
                         QCryptographicHash::hash(release->installer, QCryptographicHash::Sha256).toHex()));
                     QJsonObject manifest{
                         {QStringLiteral("build"), release->build},
                         {QStringLiteral("version"), release->version},
                         {QStringLiteral("url"), release->url.value_or(s->baseUrl() + release->installerPath())},
                         {QStringLiteral("sha256"), digest},
                         {QStringLiteral("force"), release->force},
                     };
                     return Reply::json(QJsonDocument(manifest).toJson(QJsonDocument::Compact));
                 });
    server.route(Method::Get, release->installerPath(), [release](const QHttpServerRequest&) {
        if (release->installerStatus != 200) return Reply::text("not here", release->installerStatus);
        return Reply{200, release->installer, "application/octet-stream", {}};
    });
}

}  // namespace standin
