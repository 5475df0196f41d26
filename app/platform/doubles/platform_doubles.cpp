#include "platform/doubles/platform_doubles.h"

#include <QCoro/QCoroSignal>

#include <stdexcept>

bool MemoryPreferences::remove(const QString& key) {
    values_.remove(key);
    return true;
}

std::optional<QVariant> MemoryPreferences::read(const QString& key) const {
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return it.value();
}

bool MemoryPreferences::write(const QString& key, const QVariant& value) {
    values_.insert(key, value);
    return true;
}

QCoro::Task<SecureStorage::Answer> MemorySecureStorage::readEntry(QString key) {
    Answer answer;
    if (failing) co_return answer;
    answer.answered = true;
    const auto it = values_.constFind(key);
    if (it != values_.constEnd()) answer.value = it.value();
    co_return answer;
}

QCoro::Task<bool> MemorySecureStorage::writeEntry(QString key, QString value) {
    if (failing) co_return false;
    values_.insert(key, value);
    co_return true;
}

QCoro::Task<bool> MemorySecureStorage::removeEntry(QString key) {
    if (failing) co_return false;
    values_.remove(key);
    co_return true;
}

bool RecordingUrlLauncher::canLaunch(const QUrl& url) const {
    return url.isValid() && launchableSchemes.contains(url.scheme());
}

QCoro::Task<bool> RecordingUrlLauncher::launch(QUrl url) {
    if (!canLaunch(url)) co_return false;
    launched.append(url);
    if (handler) handler(url);
    co_return true;
}

std::optional<QString> ScriptedFileDialogs::next(FileDialogOptions options) {
    asked.append(std::move(options));
    if (answers.isEmpty()) return std::nullopt;
    return answers.takeFirst();
}

QCoro::Task<std::optional<QString>> ScriptedFileDialogs::openFile(FileDialogOptions options) {
    co_return next(std::move(options));
}

QCoro::Task<std::optional<QString>> ScriptedFileDialogs::saveFile(FileDialogOptions options) {
    co_return next(std::move(options));
}

QCoro::Task<bool> FakeLocalAuth::canCheckBiometrics() { co_return biometrics; }
QCoro::Task<bool> FakeLocalAuth::isDeviceSupported() { co_return deviceSupported; }

QCoro::Task<kavlo::Result<bool, LocalAuthError>> FakeLocalAuth::authenticate(QString reason, LocalAuthOptions) {
    ++requests;
    lastReason = reason;
    if (throwOnRequest) throw std::runtime_error("local authentication failed");
    if (error) co_return kavlo::fail(*error);
    if (!holdRequests) co_return result;
    pending_ = true;
    const bool ok = co_await qCoro(this, &FakeLocalAuth::finished);
    co_return ok;
}

void FakeLocalAuth::finish(bool ok) {
    if (!pending_) return;
    pending_ = false;
    emit finished(ok);
}

QCoro::Task<PrintOutcome> RecordingDocumentPrinter::print(QString jobName, QByteArray pdf) {
    if (failing) throw std::runtime_error("the printer failed");
    jobs.append({jobName, pdf});
    co_return outcome;
}

QCoro::Task<bool> RecordingShareSheet::shareFile(QString path, QString subject) {
    if (failing) throw std::runtime_error("the share sheet failed");
    files.append({path, subject});
    co_return shared;
}

QCoro::Task<bool> RecordingShareSheet::shareText(QString text) {
    if (failing) throw std::runtime_error("the share sheet failed");
    texts.append(text);
    co_return shared;
}
