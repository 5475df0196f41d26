#pragma once
// The outbox of keys whose local change the sync server has not accepted yet.
//
// Only what the local store needs is here so far: marking a written key and wiping. The pending
// marks are kept in memory until the sync client lands with the "sync_meta.db" file; the calls
// and their meaning stay the same.

#include <QString>

#include <vector>

class SyncOutbox {
public:
    struct PendingKey {
        QString db;
        QString key;
        bool operator==(const PendingKey&) const = default;
    };

    // Marks (db, key) pending with the update time its row received; a later mark moves the time.
    static void markPending(const QString& db, const QString& key, const QString& updatedAt);
    // Every pending key, oldest update time first.
    static std::vector<PendingKey> pending();
    // Forgets every pending mark.
    static void clear();
};
