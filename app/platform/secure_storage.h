#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Whether the secure store answered its last call. An entry that is not there is an answer; a
// store that is missing, locked, refuses or does not answer in time is `unavailable`.
enum class SecureStoreState { unknown, working, unavailable };

// The operating system's store for secrets (sign-in credentials, the server grant).
// Values never pass through logs; a failed read gives nothing.
//
// Every call goes through this base, which keeps the store's state, so a program whose secrets
// silently stop surviving a restart can say so (widgets/secure_store_notice).
class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    // The value; nothing when it is not there or the store did not answer.
    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<bool> write(QString key, QString value);
    // True when the entry is gone afterwards (also when it was never there).
    QCoro::Task<bool> remove(QString key);

    SecureStoreState state() const { return state_; }
    // Calls `listener` with the state after each call, while `context` lives.
    void watchState(QObject* context, std::function<void(SecureStoreState)> listener);

protected:
    // What one call found: whether the store answered, and for a read the value (nothing when
    // the entry is not there).
    struct Answer {
        bool answered = false;
        std::optional<QString> value;
    };
    virtual QCoro::Task<Answer> readEntry(QString key) = 0;
    virtual QCoro::Task<bool> writeEntry(QString key, QString value) = 0;
    virtual QCoro::Task<bool> removeEntry(QString key) = 0;

private:
    void record(bool answered);

    struct Watcher {
        QPointer<QObject> context;
        std::function<void(SecureStoreState)> listener;
    };
    SecureStoreState state_ = SecureStoreState::unknown;
    std::vector<Watcher> watchers_;
    // A call that ends after the store is gone (the program closing) records nothing.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

namespace QKeychain {
class Job;
}

// qtkeychain: Credential Manager on Windows, Secret Service on Linux. The plaintext fallback stays
// off: without a secret service the calls fail rather than write secrets to a file.
//
// A call that has not been answered within `limit` counts as failed, but its job lives on until
// the store answers: the system's secret service holds a plain pointer to it and answers whenever
// it can (a UI thread held past the limit meets that answer late), so the job is deleted only
// once it has finished.
class KeychainSecureStorage final : public SecureStorage {
public:
    struct Options {
        std::chrono::milliseconds limit{8000};
        // Starts a job; the system's store by default. Tests give a store that answers late.
        std::function<void(QKeychain::Job*)> start;
    };
    explicit KeychainSecureStorage(QString service);
    KeychainSecureStorage(QString service, Options options);

protected:
    QCoro::Task<Answer> readEntry(QString key) override;
    QCoro::Task<bool> writeEntry(QString key, QString value) override;
    QCoro::Task<bool> removeEntry(QString key) override;

private:
    QCoro::Task<bool> runJob(QKeychain::Job* job, QString what);

    QString service_;
    Options options_;
};
