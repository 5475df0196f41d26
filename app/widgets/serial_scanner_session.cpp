#include "widgets/serial_scanner_session.h"

#include "platform/preferences.h"

std::optional<QString> SerialLineBuffer::append(const QByteArray& bytes) {
    buffer_ += QString::fromLatin1(bytes);
    for (;;) {
        const qsizetype lf = buffer_.indexOf(QChar(10));
        if (lf < 0) return std::nullopt;
        QString line = buffer_.left(lf);
        buffer_.remove(0, lf + 1);
        line.remove(QChar(13));
        line = line.trimmed();
        if (!line.isEmpty()) return line;
    }
}

const QList<int>& SerialScannerSession::speeds() {
    static const QList<int> values{2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return values;
}

SerialScannerSession::SerialScannerSession(SerialPorts& ports, Preferences& preferences, QObject* parent)
    : QObject(parent), serialPorts_(ports), prefs_(preferences) {
    pollTimer_.setInterval(pollIntervalMs);
    connect(&pollTimer_, &QTimer::timeout, this, &SerialScannerSession::poll);
}

SerialScannerSession::~SerialScannerSession() {
    pollTimer_.stop();
    handle_.reset();
}

void SerialScannerSession::loadPrefs() {
    mode_ = prefs_.getString(QLatin1String(modeKey)).value_or(QStringLiteral("hid"));
    selectedPort_ = prefs_.getString(QLatin1String(portKey));
    baud_ = static_cast<int>(prefs_.getInt(QLatin1String(baudKey)).value_or(9600));
    emit changed();
}

void SerialScannerSession::savePrefs() {
    prefs_.setString(QLatin1String(modeKey), mode_);
    if (selectedPort_) prefs_.setString(QLatin1String(portKey), *selectedPort_);
    prefs_.setInt(QLatin1String(baudKey), baud_);
}

void SerialScannerSession::setMode(const QString& mode) {
    mode_ = mode;
    savePrefs();
    if (mode_ == QLatin1String("hid")) closeSerial();
    emit changed();
}

void SerialScannerSession::refreshPorts() {
    ports_ = serialPorts_.list();
    if (selectedPort_ && !ports_.contains(*selectedPort_)) {
        selectedPort_.reset();
        status_ = SerialStatus::idle;
    }
    emit changed();
}

void SerialScannerSession::setStatus(SerialStatus status) {
    status_ = status;
    emit changed();
}

void SerialScannerSession::connectSerial() {
    closeSerial();
    if (!selectedPort_) return;
    setStatus(SerialStatus::connecting);
    SerialLineSettings settings;
    settings.baud = baud_;
    handle_ = serialPorts_.openForReading(*selectedPort_, settings);
    if (!handle_) {
        closeSerial();
        setStatus(SerialStatus::error);
        return;
    }
    pollTimer_.start();
    setStatus(SerialStatus::ready);
    savePrefs();
}

void SerialScannerSession::closeSerial() {
    pollTimer_.stop();
    handle_.reset();
    receive_.clear();
    setStatus(SerialStatus::idle);
}

void SerialScannerSession::poll() {
    if (!handle_) return;
    QByteArray chunk;
    const bool ok = handle_->readAvailable(chunk);
    if (!chunk.isEmpty()) onData(chunk);
    if (!ok && handle_) {
        // The port stays open until Disconnect, a new Connect, HID mode or the end of the sheet.
        pollTimer_.stop();
        setStatus(SerialStatus::error);
    }
}

void SerialScannerSession::onData(const QByteArray& bytes) {
    if (finished_) return;
    const auto line = receive_.append(bytes);
    if (!line) {
        emit changed();
        return;
    }
    lastCode_ = *line;
    finished_ = true;
    emit changed();
    emit codeRead(*line);
}
