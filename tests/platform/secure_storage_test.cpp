#include "await.h"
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
