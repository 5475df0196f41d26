/*
 * Checks how a machine id is made and kept: a platform source gives a GUID, MachineId hashes it
 * with a salt, and the answer is cached for later calls. The fixture plugs fixed or throwing
 * sources into one MachineId and awaits get(), which answers asynchronously. A source that fails
 * or has nothing must end as an empty optional. The Linux reader is tried on its own against a
 * temporary file.
 */
#include "await.h"
#include "log_capture.h"
#include "platform/machine_identity.h"
#include "security/machine_id.h"
#include "utils/app_config.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

using kavlo_test::await;

namespace {

const QString guid = QStringLiteral("6f1c3a9e-2b4d-4e8f-9a0b-1c2d3e4f5a6b");

class MachineIdTest : public ::testing::Test {
protected:
    // The MachineId takes ownership, so the raw pointer serves just to look at the read counter,
    // and must be used before another use() call replaces the source.
    FixedMachineIdentity* use(std::optional<QString> value) {
        auto source = std::make_unique<FixedMachineIdentity>(std::move(value));
        FixedMachineIdentity* raw = source.get();
        id.useSource(std::move(source));
        return raw;
    }
    MachineId id;
};

// A system that fails to answer.
class ThrowingMachineIdentity final : public MachineIdentity {
public:
    std::optional<QString> readMachineGuid() const override { throw std::runtime_error("registry closed"); }
};

TEST_F(MachineIdTest, HashIsTheSaltedSha256OfTheLowerCaseGuid) {
    id.configure(AppConfig());
    EXPECT_EQ(QString::fromLatin1(MachineId::defaultSalt).size(), 18);
    EXPECT_TRUE(QString::fromLatin1(MachineId::defaultSalt).endsWith(u':'));
    // SHA-256("kavlo-machineid-1:" + guid), computed independently.
    EXPECT_EQ(id.hashOf(guid), "e3a3ea1002d96856fb9443a7b6b42bbdcaf0bab5cd70176295bdb91b07ca568a");
    EXPECT_EQ(id.hashOf(guid.toUpper()), id.hashOf(guid));
    // Letter case and surrounding white space do not count, so a GUID spelled differently by the
    // system still gives the same id.
    EXPECT_EQ(id.hashOf(QStringLiteral("  ") + guid + QStringLiteral("\n")), id.hashOf(guid));

    // The salt is a setting whose default is the built-in value.
    AppConfig config;
    config.set(QString::fromLatin1(MachineId::saltKey), QStringLiteral("another-salt-1234:"));
    id.configure(config);
    EXPECT_NE(id.hashOf(guid), "e3a3ea1002d96856fb9443a7b6b42bbdcaf0bab5cd70176295bdb91b07ca568a");
}

TEST_F(MachineIdTest, TheRegistryValueMustHaveTheGuidForm) {
    struct Case {
        QString text;
        bool wellFormed;
    };
    // The form is 36 characters from hex digits and dashes, wherever the dashes stand: 36 dashes
    // pass, 35 characters fail, and so does a final "g". Nothing is trimmed here, unlike in
    // hashOf, so one trailing space fails.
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

TEST_F(MachineIdTest, EachObjectKeepsItsOwnSaltSourceAndCache) {
    AppConfig salted;
    salted.set(QString::fromLatin1(MachineId::saltKey), QStringLiteral("another-salt-1234:"));
    MachineId other(std::make_unique<FixedMachineIdentity>(QStringLiteral("00000000-0000-0000-0000-000000000000")));
    other.configure(salted);
    use(guid);
    EXPECT_EQ(**await(id.get()), "e3a3ea1002d96856fb9443a7b6b42bbdcaf0bab5cd70176295bdb91b07ca568a");
    const auto theOther = await(other.get());
    ASSERT_TRUE(theOther && theOther->has_value());
    EXPECT_EQ(**theOther, other.hashOf(QStringLiteral("00000000-0000-0000-0000-000000000000")));
    EXPECT_NE(**theOther, id.hashOf(QStringLiteral("00000000-0000-0000-0000-000000000000")));
    // Asked again after the other object answered: a cache shared between objects would now return
    // the other hash.
    EXPECT_EQ(**await(id.get()), "e3a3ea1002d96856fb9443a7b6b42bbdcaf0bab5cd70176295bdb91b07ca568a");
}

TEST_F(MachineIdTest, ASystemThatFailsGivesNoIdentityAndIsLogged) {
    id.useSource(std::make_unique<ThrowingMachineIdentity>());
    // The exception must stop inside get(): the caller sees an empty optional, and the exception's
    // text survives in the single log line.
    const QStringList lines = kavlo_test::logged([&] { EXPECT_FALSE(await(id.get())->has_value()); });
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("kavlo.platform: reading the machine id failed: registry closed"));
}

TEST_F(MachineIdTest, ComputedOnceAndCachedEvenWhenMissing) {
    FixedMachineIdentity* present = use(guid);
    const auto first = await(id.get());
    ASSERT_TRUE(first && first->has_value());
    EXPECT_EQ(first->value().size(), 64);
    EXPECT_EQ(**first, id.hashOf(guid));
    EXPECT_EQ(**await(id.get()), **first);
    EXPECT_EQ(present->reads, 1);

    // A new source also drops the cached hash; otherwise the next get() would still return the one
    // above.
    FixedMachineIdentity* missing = use(std::nullopt);
    EXPECT_FALSE(await(id.get())->has_value());
    EXPECT_FALSE(await(id.get())->has_value());
    EXPECT_EQ(missing->reads, 1);

    // An empty string counts as no id, although the optional holds a value.
    FixedMachineIdentity* empty = use(QString());
    EXPECT_FALSE(await(id.get())->has_value());
    EXPECT_EQ(empty->reads, 1);
}

TEST_F(MachineIdTest, LinuxReadsTheMachineIdFile) {
    QTemporaryDir dir;
    auto write = [&](const QByteArray& content) {
        QFile f(dir.filePath(QStringLiteral("machine-id")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    // One reader serves all the steps below, so it has to look at the file on each call instead of
    // keeping its first answer.
    const LinuxMachineIdentity reader(dir.filePath(QStringLiteral("machine-id")));
    EXPECT_FALSE(reader.readMachineGuid());  // no file
    // The line break is dropped but the letter case is kept; lower-casing is left to the hash.
    write("0123456789abcdef0123456789ABCDEF\n");
    EXPECT_EQ(reader.readMachineGuid(), QStringLiteral("0123456789abcdef0123456789ABCDEF"));
    write("uninitialized\n");
    EXPECT_FALSE(reader.readMachineGuid());
    write("");
    EXPECT_FALSE(reader.readMachineGuid());
}

}  // namespace
