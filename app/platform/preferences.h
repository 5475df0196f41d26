#pragma once

#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// QSettings INI file in the support folder. Read once at the start and kept; a write is kept at once
// and reaches the disk on a writer thread of its own, in order: writing the file takes a lock, a
// read of the file, a write and a wait for the disk, which held the window for hundreds of
// milliseconds on a busy disk. Every write made is on the disk once flush() returns or the
// preferences are gone.
class IniPreferences final : public Preferences {
public:
    explicit IniPreferences(const QString& path);
    ~IniPreferences() override;
    IniPreferences(const IniPreferences&) = delete;
    IniPreferences& operator=(const IniPreferences&) = delete;

    bool contains(const QString& key) const override;
    bool remove(const QString& key) override;
    QStringList keys() const override;
    QString path() const { return path_; }
    // Waits until every write made so far is on the disk.
    void flush();

protected:
    std::optional<QVariant> read(const QString& key) const override;
    bool write(const QString& key, const QVariant& value) override;

private:
    struct Writes;
    // Each key with its value, or nothing for a removal, written in order.
    void send(std::vector<std::pair<QString, std::optional<QVariant>>> changes);

    QString path_;
    QHash<QString, QVariant> values_;
    std::shared_ptr<Writes> writes_;
    std::unique_ptr<QThreadPool> writer_;
};
