#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

// The operating system's store for secrets (sign-in credentials, the server grant).
// Values never pass through logs; a failed read gives nothing.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

// qtkeychain: Credential Manager on Windows, Secret Service on Linux. The plaintext fallback stays
// off: without a secret service the calls fail rather than write secrets to a file.
class KeychainSecureStorage final : public SecureStorage {
public:
    explicit KeychainSecureStorage(QString service);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QString service_;
};

// Kept in memory: tests. `failing` makes every call fail, like a system without a secret service.
class MemorySecureStorage final : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    bool failing = false;
    const QHash<QString, QString>& values() const { return values_; }

private:
    QHash<QString, QString> values_;
};
