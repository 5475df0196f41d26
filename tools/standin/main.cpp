// kavlo_standin --port N --data FILE [--last-write-wins] [--traffic-log LOG]
// Serves the stand-in on 127.0.0.1:N (0 for any free port) and prints the address it listens on.
// With --last-write-wins its sync server ignores the base a push names: the last text of a key to
// arrive is kept, as a server written from the sync contract alone keeps it.
// With --traffic-log it writes a line to LOG for every request answered, for a benchmark to sum:
//   <ms since the epoch> <method> <path> <status> <request body bytes> <answer body bytes> [texts]
// where a sync push or pull names its texts as "db/key=bytes" (",refused": a pushed text not
// stored; ",own": a pulled text the pulling device pushed), names percent-encoded.

#include "standin_account.h"
#include "standin_downloads.h"
#include "standin_google.h"
#include "standin_server.h"
#include "standin_sync.h"
#include "huge_pages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
    // A busy shop's pushes and pulls carry 150 MB texts: its big blocks on huge pages, as the program's.
    runner::restartWithHugePages(argv);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the Kavlo servers (127.0.0.1 only)"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                      QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("data"), QStringLiteral("SQLite file that keeps the server's state."),
                      QStringLiteral("FILE"), QStringLiteral("standin.db")});
    parser.addOption({QStringLiteral("last-write-wins"),
                      QStringLiteral("Keep the last text pushed for a key; never refuse a push for the base it names.")});
    parser.addOption({QStringLiteral("traffic-log"), QStringLiteral("Write a line per request answered to LOG: its path and bytes."),
                      QStringLiteral("LOG")});
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "kavlo_standin: --port takes a number from 0 to 65535\n");
        return 2;
    }
    const QString data = parser.value(QStringLiteral("data"));
    QDir().mkpath(QFileInfo(data).absolutePath());

    QFile trafficLog(parser.value(QStringLiteral("traffic-log")));  // outlives the server that writes it
    try {
        standin::Server server(data);
        standin::registerAccountRoutes(server, standin::AccountOptions{.announceCodes = true});
        standin::registerGoogleRoutes(server);
        standin::registerSyncRoutes(server, standin::SyncOptions{.lastWriteWins = parser.isSet(QStringLiteral("last-write-wins"))});
        // The download host's manifest names the running build, so no update is offered.
        auto release = std::make_shared<standin::DownloadRelease>();
        release->build = 4120;
        release->version = QStringLiteral("1.1.10");
        standin::serveDownloads(server, release);
        if (parser.isSet(QStringLiteral("traffic-log"))) {
            if (!trafficLog.open(QIODevice::WriteOnly | QIODevice::Append)) {
                std::fprintf(stderr, "kavlo_standin: cannot write %s\n", qPrintable(trafficLog.fileName()));
                return 1;
            }
            server.watchTraffic([&trafficLog](const standin::Traffic& t) {
                QByteArray line = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + t.method + ' ' +
                                  t.path.toUtf8().toPercentEncoding("/") + ' ' + QByteArray::number(t.status) + ' ' +
                                  QByteArray::number(t.requestBytes) + ' ' + QByteArray::number(t.answerBytes);
                if (!t.note.isEmpty()) line += ' ' + t.note;
                trafficLog.write(line + '\n');
                trafficLog.flush();
            });
        }
        if (!server.listenLocal(static_cast<quint16>(port))) {
            std::fprintf(stderr, "kavlo_standin: cannot listen on 127.0.0.1:%u\n", port);
            return 1;
        }
        if (parser.isSet(QStringLiteral("last-write-wins"))) std::printf("kavlo_standin keeps the last write of each key\n");
        std::printf("kavlo_standin listening on %s\n", qPrintable(server.baseUrl()));
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kavlo_standin: %s\n", e.what());
        return 1;
    }
}
