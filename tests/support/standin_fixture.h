#pragma once
// The stand-in server in-process on 127.0.0.1, a free port, with its state in a temporary file.

#include "standin_server.h"
#include "standin_sync.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kavlo_test {

// The kind of sync server a suite's devices meet: the stand-in's own, which refuses a push merged
// from a text it no longer holds, unless KAVLO_STANDIN_LAST_WRITE=1 asks for one that keeps the
// last write of each key and never checks a base (`SyncOptions::lastWriteWins`), so the same
// suite can be run against both kinds.
inline standin::SyncOptions syncOptionsFromEnvironment() {
    const char* lastWrite = std::getenv("KAVLO_STANDIN_LAST_WRITE");
    return standin::SyncOptions{.lastWriteWins = lastWrite && std::strcmp(lastWrite, "1") == 0};
}

class InProcessStandin {
public:
    InProcessStandin() {
        server = std::make_unique<standin::Server>(dir.filePath(QStringLiteral("standin.db")));
        if (!server->listenLocal(0)) ADD_FAILURE() << "the stand-in could not listen on 127.0.0.1";
    }
    QString baseUrl() const { return server->baseUrl(); }
    standin::Server& operator*() { return *server; }
    standin::Server* operator->() { return server.get(); }

    QTemporaryDir dir;
    std::unique_ptr<standin::Server> server;
};

}  // namespace kavlo_test
