#include "platform/secure_storage.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QVariant>
#include <qt6keychain/keychain.h>

QCoro::Task<std::optional<QString>> SecureStorage::read(QString key) {
    const std::weak_ptr<int> life = life_;
    Answer answer = co_await readEntry(std::move(key));
    if (!life.expired()) record(answer.answered);
    co_return std::move(answer.value);
}

QCoro::Task<bool> SecureStorage::write(QString key, QString value) {
    const std::weak_ptr<int> life = life_;
    const bool ok = co_await writeEntry(std::move(key), std::move(value));
    if (!life.expired()) record(ok);
    co_return ok;
}

QCoro::Task<bool> SecureStorage::remove(QString key) {
    const std::weak_ptr<int> life = life_;
    const bool ok = co_await removeEntry(std::move(key));
    if (!life.expired()) record(ok);
    co_return ok;
}

void SecureStorage::watchState(QObject* context, std::function<void(SecureStoreState)> listener) {
    watchers_.push_back({QPointer<QObject>(context), std::move(listener)});
}

void SecureStorage::record(bool answered) {
    state_ = answered ? SecureStoreState::working : SecureStoreState::unavailable;
    std::erase_if(watchers_, [](const Watcher& w) { return w.context.isNull(); });
    // A listener may add watchers; those hear from the next call on.
    const std::vector<Watcher> now = watchers_;
    for (const Watcher& w : now) {
        if (w.context) w.listener(state_);
    }
}

KeychainSecureStorage::KeychainSecureStorage(QString service) : KeychainSecureStorage(std::move(service), Options{}) {}

KeychainSecureStorage::KeychainSecureStorage(QString service, Options options)
    : service_(std::move(service)), options_(std::move(options)) {
    if (!options_.start) options_.start = [](QKeychain::Job* job) { job->start(); };
}

namespace {
// Deletes the job once it has finished: at once when it has, else when its answer comes.
void releaseJob(QKeychain::Job* job, bool finished) {
    if (finished) {
        job->deleteLater();
        return;
    }
    QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
}
}  // namespace

// Runs a keychain job until it ends or the limit passes (a secret service that does not answer:
// no session bus, a keyring waiting for a person, must not hold the program); false (and a log
// line without the value) on failure. A missing entry is a failure here; the callers tell it apart
// through the job's error. The job's `finished` says whether it answered.
QCoro::Task<bool> KeychainSecureStorage::runJob(QKeychain::Job* job, QString what) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setProperty("kavloFinished", false);
    QObject::connect(job, &QKeychain::Job::finished, job, [job] { job->setProperty("kavloFinished", true); });
    options_.start(job);
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, options_.limit);
    if (!finished && !job->property("kavloFinished").toBool()) {
        qWarning().noquote() << "secure storage:" << what << "did not answer in time";
        co_return false;
    }
    const bool ok = job->error() == QKeychain::NoError;
    if (!ok && job->error() != QKeychain::EntryNotFound) {
        qWarning().noquote() << "secure storage:" << what << "failed:" << job->errorString();
    }
    co_return ok;
}

QCoro::Task<SecureStorage::Answer> KeychainSecureStorage::readEntry(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    const bool ok = co_await runJob(job, QStringLiteral("read"));
    const bool finished = job->property("kavloFinished").toBool();
    Answer answer;
    answer.answered = ok || (finished && job->error() == QKeychain::EntryNotFound);
    if (ok) answer.value = job->textData();
    releaseJob(job, finished);
    co_return answer;
}

QCoro::Task<bool> KeychainSecureStorage::writeEntry(QString key, QString value) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setTextData(value);
    const bool ok = co_await runJob(job, QStringLiteral("write"));
    releaseJob(job, job->property("kavloFinished").toBool());
    co_return ok;
}

QCoro::Task<bool> KeychainSecureStorage::removeEntry(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    const bool ok = co_await runJob(job, QStringLiteral("remove"));
    const bool finished = job->property("kavloFinished").toBool();
    // Removing what is not there leaves the store as asked.
    const bool absent = finished && job->error() == QKeychain::EntryNotFound;
    releaseJob(job, finished);
    co_return ok || absent;
}
