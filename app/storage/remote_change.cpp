/*
 * Keeps the keys written from the server until a listener consumes them; each raise updates set
 * and counter before emitting its signals.
 */
#include "storage/remote_change.h"

void RemoteChange::raise(const QString& key) {
    keys_.insert(key);
    emit changed(++value_);
    emit written({key});
}

void RemoteChange::raiseAll(const QSet<QString>& keys) {
    keys_.unite(keys);
    emit changed(++value_);
    QStringList list(keys.begin(), keys.end());
    list.sort();
    emit written(list);
}

void RemoteChange::consume(const QSet<QString>& keys) { keys_.subtract(keys); }
