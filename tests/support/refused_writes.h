#pragma once
// Makes a database file refuse every write of a stored text from here on, as a full disk would:
// the store's next save throws and nothing is written.

#include "storage/local_db.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>

namespace kavlo_test {

inline void refuseWrites(LocalDb& db) {
    SQLite::Database raw(db.filePath().toStdString(), SQLite::OPEN_READWRITE);
    for (const char* table : {"kv_journal", "kv_blobs"})
        raw.exec(std::string("CREATE TRIGGER IF NOT EXISTS refuse_") + table + " BEFORE INSERT ON " + table +
                 " BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
}

// The same for the writes of one key only, as a failure met halfway through a transaction would be:
// whatever the transaction wrote before that key is rolled back with it.
inline void refuseWritesOf(LocalDb& db, const std::string& key) {
    SQLite::Database raw(db.filePath().toStdString(), SQLite::OPEN_READWRITE);
    for (const char* table : {"kv_journal", "kv_blobs"})
        raw.exec(std::string("CREATE TRIGGER IF NOT EXISTS refuse_") + table + " BEFORE INSERT ON " + table +
                 " WHEN NEW.key = '" + key + "' BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
}

// The file takes writes again.
inline void acceptWrites(LocalDb& db) {
    SQLite::Database raw(db.filePath().toStdString(), SQLite::OPEN_READWRITE);
    for (const char* table : {"kv_journal", "kv_blobs"}) raw.exec(std::string("DROP TRIGGER IF EXISTS refuse_") + table);
}

}  // namespace kavlo_test
