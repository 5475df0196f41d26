#include "platform/secure_storage.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <qt6keychain/keychain.h>

KeychainSecureStorage::KeychainSecureStorage(QString service) : service_(std::move(service)) {}

namespace {
// A secret service that does not answer (no session bus, a locked keyring waiting for a person)
// must not hold the program: past this limit the call counts as failed.
constexpr std::chrono::seconds kJobLimit{8};

// Runs a keychain job to its end; false (and a log line without the value) on failure.
QCoro::Task<bool> runJob(QKeychain::Job* job, QString what) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, kJobLimit);
    if (!finished) {
        qWarning().noquote() << "secure storage:" << what << "did not answer in time";
        co_return false;
    }
    const bool ok = job->error() == QKeychain::NoError;
    if (!ok && job->error() != QKeychain::EntryNotFound) {
        qWarning().noquote() << "secure storage:" << what << "failed:" << job->errorString();
    }
    co_return ok;
}
}  // namespace

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    const bool ok = co_await runJob(job, QStringLiteral("read"));
    std::optional<QString> value;
    if (ok) value = job->textData();
    job->deleteLater();
    co_return value;
}

QCoro::Task<bool> KeychainSecureStorage::write(QString key, QString value) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setTextData(value);
    const bool ok = co_await runJob(job, QStringLiteral("write"));
    job->deleteLater();
    co_return ok;
}

QCoro::Task<bool> KeychainSecureStorage::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    const bool ok = co_await runJob(job, QStringLiteral("remove"));
    // Removing what is not there leaves the store as asked.
    const bool absent = job->error() == QKeychain::EntryNotFound;
    job->deleteLater();
    co_return ok || absent;
}

QCoro::Task<std::optional<QString>> MemorySecureStorage::read(QString key) {
    if (failing) co_return std::nullopt;
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) co_return std::nullopt;
    co_return std::optional<QString>(it.value());
}

QCoro::Task<bool> MemorySecureStorage::write(QString key, QString value) {
    if (failing) co_return false;
    values_.insert(key, value);
    co_return true;
}

QCoro::Task<bool> MemorySecureStorage::remove(QString key) {
    if (failing) co_return false;
    values_.remove(key);
    co_return true;
}
