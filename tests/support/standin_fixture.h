#pragma once
// The stand-in server in-process on 127.0.0.1, a free port, with its state in a temporary file.

#include "standin_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace kavlo_test {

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
