#include "services/remote_change.h"

void RemoteChange::raise(const QString& key) {
    keys_.insert(key);
    emit changed(++value_);
}

void RemoteChange::raiseAll(const QSet<QString>& keys) {
    keys_.unite(keys);
    emit changed(++value_);
}

void RemoteChange::consume(const QSet<QString>& keys) { keys_.subtract(keys); }
