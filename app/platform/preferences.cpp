#include "platform/preferences.h"

#include <QLocale>

#include <atomic>
#include <mutex>

// QSettings' INI format keeps strings, not kinds: "true", "42" and "1.5" come back as texts.
// The getters below therefore accept a text that spells a value of the asked kind.

std::optional<QString> Preferences::getString(const QString& key) const {
    const auto v = read(key);
    if (!v) return std::nullopt;
    if (v->typeId() == QMetaType::QString) return v->toString();
    if (v->typeId() == QMetaType::QStringList) return std::nullopt;
    if (v->canConvert<QString>()) return v->toString();
    return std::nullopt;
}

std::optional<bool> Preferences::getBool(const QString& key) const {
    const auto v = read(key);
    if (!v) return std::nullopt;
    if (v->typeId() == QMetaType::Bool) return v->toBool();
    if (v->typeId() == QMetaType::QString) {
        const QString s = v->toString();
        if (s == QLatin1String("true")) return true;
        if (s == QLatin1String("false")) return false;
    }
    return std::nullopt;
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
    const auto v = read(key);
    if (!v) return std::nullopt;
    switch (v->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v->toLongLong();
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = QLocale::c().toLongLong(v->toString(), &ok);
        if (ok) return n;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> Preferences::getDouble(const QString& key) const {
    const auto v = read(key);
    if (!v) return std::nullopt;
    switch (v->typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v->toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double d = QLocale::c().toDouble(v->toString(), &ok);
        if (ok) return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
    const auto v = read(key);
    if (!v) return std::nullopt;
    if (v->typeId() == QMetaType::QStringList) return v->toStringList();
    return std::nullopt;
}

namespace {
// QSettings' INI format loses the kind of a list of zero or one element; this companion key keeps it.
QString listMarker(const QString& key) { return key + QStringLiteral("@list"); }
}  // namespace

struct IniPreferences::Writes {
    std::mutex mutex;
    std::vector<std::pair<QString, std::optional<QVariant>>> queued;
    bool sent = false;  // a writer task is on its way for what is queued
    std::atomic<bool> ok{true};  // the last write of the file succeeded
};

IniPreferences::IniPreferences(const QString& path)
    : path_(path), writes_(std::make_shared<Writes>()), writer_(std::make_unique<QThreadPool>()) {
    writer_->setMaxThreadCount(1);  // one writer: the writes reach the file in their order
    const QSettings settings(path_, QSettings::IniFormat);
    for (const QString& key : settings.allKeys()) values_.insert(key, settings.value(key));
}

IniPreferences::~IniPreferences() { flush(); }

void IniPreferences::flush() { writer_->waitForDone(); }

void IniPreferences::send(std::vector<std::pair<QString, std::optional<QVariant>>> changes) {
    {
        std::lock_guard lock(writes_->mutex);
        for (auto& change : changes) writes_->queued.push_back(std::move(change));
        if (writes_->sent) return;
        writes_->sent = true;
    }
    writer_->start([writes = writes_, path = path_] {
        std::vector<std::pair<QString, std::optional<QVariant>>> changes;
        {
            std::lock_guard lock(writes->mutex);
            changes.swap(writes->queued);
            writes->sent = false;
        }
        if (changes.empty()) return;
        // A settings object of this task alone: its file is read, changed and written here.
        QSettings settings(path, QSettings::IniFormat);
        for (const auto& [key, value] : changes) {
            if (value) settings.setValue(key, *value);
            else settings.remove(key);
        }
        settings.sync();
        writes->ok = settings.status() == QSettings::NoError;
    });
}

bool IniPreferences::contains(const QString& key) const { return values_.contains(key); }

bool IniPreferences::remove(const QString& key) {
    values_.remove(key);
    values_.remove(listMarker(key));
    send({{key, std::nullopt}, {listMarker(key), std::nullopt}});
    return writes_->ok;
}

QStringList IniPreferences::keys() const {
    QStringList out;
    for (auto it = values_.cbegin(); it != values_.cend(); ++it) {
        if (!it.key().endsWith(QLatin1String("@list"))) out.append(it.key());
    }
    return out;
}

std::optional<QVariant> IniPreferences::read(const QString& key) const {
    const auto it = values_.constFind(key);
    if (it == values_.cend()) return std::nullopt;
    const QVariant& v = *it;
    if (values_.contains(listMarker(key))) {
        if (v.typeId() == QMetaType::QString) return QVariant(QStringList{v.toString()});
        if (!v.isValid()) return QVariant(QStringList{});
    }
    return v;
}

bool IniPreferences::write(const QString& key, const QVariant& value) {
    std::vector<std::pair<QString, std::optional<QVariant>>> changes;
    if (value.typeId() == QMetaType::QStringList) {
        values_.insert(listMarker(key), true);
        changes.emplace_back(listMarker(key), QVariant(true));
    } else {
        values_.remove(listMarker(key));
        changes.emplace_back(listMarker(key), std::nullopt);
    }
    values_.insert(key, value);
    changes.emplace_back(key, value);
    send(std::move(changes));
    return writes_->ok;
}
