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

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <chrono>
#include <thread>

namespace {

// A secret service that answers each job `answerMs` after it started, through a plain handle as
// the system's does; it notes an answer that would have reached a deleted job instead of making it.
struct LateKeychain {
    int answerMs = 0;
    int holdMs = 0;  // the UI thread is held this long right after the job starts
    int answeredAlive = 0;
    int reachedDeleted = 0;
    std::vector<QPointer<QKeychain::Job>> jobs;

    KeychainSecureStorage::Options options(int limitMs) {
        KeychainSecureStorage::Options o;
        o.limit = std::chrono::milliseconds(limitMs);
        o.start = [this](QKeychain::Job* job) {
            QPointer<QKeychain::Job> handle(job);
            jobs.push_back(handle);
            QTimer::singleShot(answerMs, QCoreApplication::instance(), [this, handle] {
                if (!handle) {
                    ++reachedDeleted;
                    return;
                }
                ++answeredAlive;
                handle->emitFinished();
            });
            if (holdMs > 0) {
                QTimer::singleShot(0, QCoreApplication::instance(),
                                   [ms = holdMs] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
            }
        };
        return o;
    }
};

// The program crashed when the UI thread was held past the limit: the timed-out job was deleted
// and the secret service's late answer reached it. Every answer must reach a live job, the late
// one counts as no answer, and every job is gone once it has answered.
TEST(KeychainSecureStorage, AnAnswerAfterTheLimitReachesALiveJobWhichGoesAfterIt) {
    struct Case {
        const char* name;
        int limitMs, answerMs, holdMs;
        bool answered;
    };
    const Case cases[] = {
        {"answer in time", 2000, 10, 0, true},
        {"answer after the limit", 50, 300, 0, false},
        {"UI thread held past the limit, answer during the hold", 50, 100, 400, false},
        {"UI thread held past the limit, answer after the hold", 50, 600, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LateKeychain keychain;
        keychain.answerMs = c.answerMs;
        keychain.holdMs = c.holdMs;
        KeychainSecureStorage store(QStringLiteral("KavloTest"), keychain.options(c.limitMs));
        const std::optional<QString> value = await(store.read(QStringLiteral("link_grant"))).value();
        EXPECT_EQ(value.has_value(), c.answered);
        EXPECT_EQ(store.state(), c.answered ? SecureStoreState::working : SecureStoreState::unavailable);
        EXPECT_EQ(await(store.remove(QStringLiteral("link_grant"))), c.answered);
        ASSERT_TRUE(kavlo_test::waitUntil([&] { return keychain.answeredAlive + keychain.reachedDeleted == 2; }, std::chrono::seconds(5)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(keychain.reachedDeleted, 0);
        EXPECT_EQ(keychain.answeredAlive, 2);
        for (const auto& job : keychain.jobs) EXPECT_TRUE(job.isNull());
    }
}

}  // namespace
