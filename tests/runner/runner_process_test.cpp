// The runner as a program: it fails with code 1 and a message without its runner library or its app
// library, and shows its window titled "Kavlo" (started again with the allocator's huge pages) and
// ends with code 0 when the window is closed.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The program copied into `dir`, with the libraries asked for linked into its data folder.
QString copyRunner(const QTemporaryDir& dir, bool withRunnerLibrary, bool withAppLibrary) {
    const QString target = dir.filePath(QStringLiteral("kavlo_app"));
    EXPECT_TRUE(QFile::copy(QStringLiteral(KAVLO_RUNNER_PATH), target));
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
    EXPECT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data")));
    if (withRunnerLibrary) {
        EXPECT_TRUE(QFile::link(QStringLiteral(KAVLO_RUNNER_WINDOW_LIBRARY_PATH), dir.filePath(QStringLiteral("data/runner.so"))));
    }
    if (withAppLibrary) {
        EXPECT_TRUE(QFile::link(QStringLiteral(KAVLO_APP_LIBRARY_PATH), dir.filePath(QStringLiteral("data/app.so"))));
    }
    return target;
}

QProcessEnvironment offscreen() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

TEST(RunnerProcess, AMissingLibraryExitsWithOneAndSaysWhich) {
    struct Case {
        const char* name;
        bool runnerLibrary;
        const char* message;
    } cases[] = {
        {"no runner library", false, "cannot load the runner library"},
        {"runner library, no app library", true, "cannot load the app library"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        QProcess p;
        p.setProcessEnvironment(offscreen());
        p.start(copyRunner(dir, c.runnerLibrary, false), {});
        ASSERT_TRUE(p.waitForFinished(30000)) << c.name;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(p.exitCode(), 1) << c.name;
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(err.contains(c.message)) << c.name << ": " << err.toStdString();
    }
}

TEST(RunnerProcess, ClosingTheWindowExitsWithZero) {
    QTemporaryDir dir;
    const QString program = copyRunner(dir, true, true);
    QProcessEnvironment env = offscreen();
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("home/data")));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, {QStringLiteral("hello"), QStringLiteral("مرحبا")});
    ASSERT_TRUE(p.waitForStarted());
    // The window is up once the program says so on standard output.
    ASSERT_TRUE(p.waitForReadyRead(30000));
    EXPECT_TRUE(p.readAllStandardOutput().contains("kavlo_app: window shown: Kavlo"));
    // It started itself again, under the same process id, with the allocator's huge pages.
    QFile environ(QStringLiteral("/proc/%1/environ").arg(p.processId()));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    EXPECT_TRUE(environ.readAll().split('\0').contains("GLIBC_TUNABLES=glibc.malloc.hugetlb=1"));
    // SIGTERM closes the window the way a person would.
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

}  // namespace
