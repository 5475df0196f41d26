#include "await.h"
#include "platform/machine_identity.h"
#include "services/machine_id.h"
#include "utils/app_config.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kavlo_test::await;

namespace {

const QString guid = QStringLiteral("6f1c3a9e-2b4d-4e8f-9a0b-1c2d3e4f5a6b");

class MachineIdTest : public ::testing::Test {
protected:
    void TearDown() override {
        MachineId::configure(AppConfig());
        MachineId::useSource(nullptr);
    }
    FixedMachineIdentity* use(std::optional<QString> value) {
        auto source = std::make_unique<FixedMachineIdentity>(std::move(value));
        FixedMachineIdentity* raw = source.get();
        MachineId::useSource(std::move(source));
        return raw;
    }
};

TEST_F(MachineIdTest, HashIsTheSaltedSha256OfTheLowerCaseGuid) {
    MachineId::configure(AppConfig());
    EXPECT_EQ(QString::fromLatin1(MachineId::defaultSalt).size(), 18);
    EXPECT_TRUE(QString::fromLatin1(MachineId::defaultSalt).endsWith(u':'));
    // SHA-256("kavlo-machineid-1:" + guid), computed independently.
    EXPECT_EQ(MachineId::hashOf(guid), "e3a3ea1002d96856fb9443a7b6b42bbdcaf0bab5cd70176295bdb91b07ca568a");
    EXPECT_EQ(MachineId::hashOf(guid.toUpper()), MachineId::hashOf(guid));
    EXPECT_EQ(MachineId::hashOf(QStringLiteral("  ") + guid + QStringLiteral("\n")), MachineId::hashOf(guid));

    // The salt is a setting whose default is the built-in value.
    AppConfig config;
    config.set(QString::fromLatin1(MachineId::saltKey), QStringLiteral("another-salt-1234:"));
    MachineId::configure(config);
    EXPECT_NE(MachineId::hashOf(guid), "e3a3ea1002d96856fb9443a7b6b42bbdcaf0bab5cd70176295bdb91b07ca568a");
}

TEST_F(MachineIdTest, TheRegistryValueMustHaveTheGuidForm) {
    struct Case {
        QString text;
        bool wellFormed;
    };
    const Case cases[] = {
        {guid, true},
        {guid.toUpper(), true},
        {QString(36, u'-'), true},
        {guid + u' ', false},
        {guid.left(35), false},
        {QStringLiteral("6f1c3a9e-2b4d-4e8f-9a0b-1c2d3e4f5a6g"), false},
        {QString(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(MachineIdentity::isWellFormedGuid(c.text), c.wellFormed) << c.text.toStdString();
}

TEST_F(MachineIdTest, ComputedOnceAndCachedEvenWhenMissing) {
    FixedMachineIdentity* present = use(guid);
    const auto first = await(MachineId::get());
    ASSERT_TRUE(first && first->has_value());
    EXPECT_EQ(first->value().size(), 64);
    EXPECT_EQ(**first, MachineId::hashOf(guid));
    EXPECT_EQ(**await(MachineId::get()), **first);
    EXPECT_EQ(present->reads, 1);

    FixedMachineIdentity* missing = use(std::nullopt);
    EXPECT_FALSE(await(MachineId::get())->has_value());
    EXPECT_FALSE(await(MachineId::get())->has_value());
    EXPECT_EQ(missing->reads, 1);

    FixedMachineIdentity* empty = use(QString());
    EXPECT_FALSE(await(MachineId::get())->has_value());
    EXPECT_EQ(empty->reads, 1);
}

TEST_F(MachineIdTest, LinuxReadsTheMachineIdFile) {
    QTemporaryDir dir;
    auto write = [&](const QByteArray& content) {
        QFile f(dir.filePath(QStringLiteral("machine-id")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    const LinuxMachineIdentity reader(dir.filePath(QStringLiteral("machine-id")));
    EXPECT_FALSE(reader.readMachineGuid());  // no file
    write("0123456789abcdef0123456789ABCDEF\n");
    EXPECT_EQ(reader.readMachineGuid(), QStringLiteral("0123456789abcdef0123456789ABCDEF"));
    write("uninitialized\n");
    EXPECT_FALSE(reader.readMachineGuid());
    write("");
    EXPECT_FALSE(reader.readMachineGuid());
}

}  // namespace
