#pragma once

#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// The plain key/value store of the program's settings ("language", "currency", "darkMode" ...).
// Getters give nothing when the key is absent or holds a value of another kind.
class Preferences {
public:
    virtual ~Preferences() = default;

    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    bool setString(const QString& key, const QString& value) { return write(key, value); }
    bool setBool(const QString& key, bool value) { return write(key, value); }
    bool setInt(const QString& key, qint64 value) { return write(key, value); }
    bool setDouble(const QString& key, double value) { return write(key, value); }
    bool setStringList(const QString& key, const QStringList& value) { return write(key, value); }

    virtual bool contains(const QString& key) const = 0;
    virtual bool remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;

protected:
    virtual std::optional<QVariant> read(const QString& key) const = 0;
    virtual bool write(const QString& key, const QVariant& value) = 0;
};

// QSettings INI file in the support folder; every write reaches the disk before it returns.
class IniPreferences final : public Preferences {
public:
    explicit IniPreferences(const QString& path);

    bool contains(const QString& key) const override;
    bool remove(const QString& key) override;
    QStringList keys() const override;
    QString path() const { return settings_->fileName(); }

protected:
    std::optional<QVariant> read(const QString& key) const override;
    bool write(const QString& key, const QVariant& value) override;

private:
    std::unique_ptr<QSettings> settings_;
};
