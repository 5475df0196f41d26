// Every test binary's main: a QApplication on the offscreen platform, then GoogleTest. The built-in
// feature modules are in each test context's registry (KavloTest).

#include <QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests never touch the person's own settings or keychain.
    qputenv("XDG_CONFIG_HOME", QByteArray());
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KavloTests"));
    QCoreApplication::setApplicationName(QStringLiteral("kavlo-tests"));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
