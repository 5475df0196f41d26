#include "platform/preferences.h"

#include <QLocale>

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

IniPreferences::IniPreferences(const QString& path)
    : settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

bool IniPreferences::contains(const QString& key) const { return settings_->contains(key); }

namespace {
// QSettings' INI format loses the kind of a list of zero or one element; this companion key keeps it.
QString listMarker(const QString& key) { return key + QStringLiteral("@list"); }
}  // namespace

bool IniPreferences::remove(const QString& key) {
    settings_->remove(key);
    settings_->remove(listMarker(key));
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

QStringList IniPreferences::keys() const {
    QStringList out;
    for (const QString& k : settings_->allKeys()) {
        if (!k.endsWith(QLatin1String("@list"))) out.append(k);
    }
    return out;
}

std::optional<QVariant> IniPreferences::read(const QString& key) const {
    if (!settings_->contains(key)) return std::nullopt;
    QVariant v = settings_->value(key);
    if (settings_->contains(listMarker(key))) {
        if (v.typeId() == QMetaType::QString) return QVariant(QStringList{v.toString()});
        if (!v.isValid()) return QVariant(QStringList{});
    }
    return v;
}

bool IniPreferences::write(const QString& key, const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList) {
        settings_->setValue(listMarker(key), true);
    } else {
        settings_->remove(listMarker(key));
    }
    settings_->setValue(key, value);
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}
