#pragma once
// The store's remote-change signal: a counter raised once for every key written from the server,
// and the set of such keys that no listener has consumed yet. Module roots and list screens
// connect to `changed`, look for the keys they show and reload.

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class RemoteChange : public QObject {
    Q_OBJECT
public:
    int value() const { return value_; }
    const QSet<QString>& keys() const { return keys_; }

    // Adds the key and raises the counter by one.
    void raise(const QString& key);
    // Adds keys and raises the counter once (the import writes a fixed set of keys).
    void raiseAll(const QSet<QString>& keys);
    // A listener that reloaded these keys removes them.
    void consume(const QSet<QString>& keys);

signals:
    void changed(int value);
    // The keys of this raise alone (the books tell their listeners exactly what a pull wrote).
    void written(const QStringList& keys);

private:
    int value_ = 0;
    QSet<QString> keys_;
};
