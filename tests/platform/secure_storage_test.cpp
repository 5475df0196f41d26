#include "await.h"
#include "platform/doubles/platform_doubles.h"
#include "platform/secure_storage.h"

#include <gtest/gtest.h>

using kavlo_test::await;

namespace {

TEST(MemorySecureStorage, WriteReadRemove) {
    MemorySecureStorage store;
    EXPECT_FALSE(await(store.read(QStringLiteral("link_grant"))).value());
    EXPECT_EQ(await(store.write(QStringLiteral("link_grant"), QStringLiteral("g-1"))), true);
    EXPECT_EQ(await(store.read(QStringLiteral("link_grant"))).value(), QStringLiteral("g-1"));
    EXPECT_EQ(await(store.write(QStringLiteral("link_grant"), QStringLiteral("g-2"))), true);
    EXPECT_EQ(await(store.read(QStringLiteral("link_grant"))).value(), QStringLiteral("g-2"));
    EXPECT_EQ(await(store.remove(QStringLiteral("link_grant"))), true);
    EXPECT_FALSE(await(store.read(QStringLiteral("link_grant"))).value());
}

TEST(MemorySecureStorage, FailingStoreKeepsNothingAndSaysSo) {
    MemorySecureStorage store;
    store.failing = true;
    EXPECT_EQ(await(store.write(QStringLiteral("k"), QStringLiteral("secret"))), false);
    EXPECT_TRUE(store.values().isEmpty());
    EXPECT_FALSE(await(store.read(QStringLiteral("k"))).value());
    EXPECT_EQ(await(store.remove(QStringLiteral("k"))), false);
}

}  // namespace

namespace {

// The store's state follows whether it answered its last call; a missing entry is an answer.
TEST(SecureStorageState, FollowsTheLastCallAndReportsEachCall) {
    MemorySecureStorage store;
    EXPECT_EQ(store.state(), SecureStoreState::unknown);
    QObject watcher;
    std::vector<SecureStoreState> heard;
    store.watchState(&watcher, [&](SecureStoreState s) { heard.push_back(s); });

    struct Step {
        const char* name;
        bool failing;
        int call;  // 0 read of a missing key, 1 write, 2 remove
        SecureStoreState expected;
    };
    const Step steps[] = {
        {"missing entry read", false, 0, SecureStoreState::working},
        {"write", false, 1, SecureStoreState::working},
        {"failed read", true, 0, SecureStoreState::unavailable},
        {"failed write", true, 1, SecureStoreState::unavailable},
        {"failed remove", true, 2, SecureStoreState::unavailable},
        {"remove", false, 2, SecureStoreState::working},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        store.failing = s.failing;
        const QString key = s.call == 0 ? QStringLiteral("absent") : QStringLiteral("k");
        if (s.call == 0) await(store.read(key));
        if (s.call == 1) await(store.write(key, QStringLiteral("v")));
        if (s.call == 2) await(store.remove(key));
        EXPECT_EQ(store.state(), s.expected);
    }
    std::vector<SecureStoreState> expected;
    for (const Step& s : steps) expected.push_back(s.expected);
    EXPECT_EQ(heard, expected);
}

TEST(SecureStorageState, AWatcherThatIsGoneHearsNothing) {
    MemorySecureStorage store;
    int heard = 0;
    {
        QObject watcher;
        store.watchState(&watcher, [&](SecureStoreState) { ++heard; });
    }
    store.failing = true;
    await(store.read(QStringLiteral("k")));
    EXPECT_EQ(store.state(), SecureStoreState::unavailable);
    EXPECT_EQ(heard, 0);
}

}  // namespace
