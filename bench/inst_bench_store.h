#pragma once
// The store the institution's benchmarks run over: the databases in a temporary folder of the
// benchmark's own, with in-memory preferences and a fake clock set to a fixed day, so every case
// starts from the same books whatever it measures.
#include "books/storage_keys.h"
#include "platform/doubles/fake_clock.h"
#include "platform/doubles/platform_doubles.h"
#include "storage/local_db.h"
#include "storage/local_store.h"
#include "storage/record_list.h"
#include "utils/time_text.h"

#include <QTemporaryDir>

#include <vector>

namespace bench {

// Sets `store` up in `folder` (databases and documents), with the preferences and the clock when
// given.
inline void setUpInstitutionStore(LocalStore& store, const QString& folder, Preferences* preferences = nullptr,
                                  const Clock* clock = nullptr) {
    LocalDb::Environment env;
    env.supportDir = folder;
    env.documentsDir = folder;
    env.preferences = preferences;
    env.clock = clock;
    store.setUp(env);
}

// A store of its own, set up in a fresh folder on a clock at 2024-03-05 14:07; let go of its files
// when it ends.
struct InstBenchStore {
    QTemporaryDir dir;
    MemoryPreferences prefs;
    FakeClock clock;
    LocalStore store;

    InstBenchStore() {
        clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120")));
        setUpInstitutionStore(store, dir.path(), &prefs, &clock);
    }
    ~InstBenchStore() { store.setUp({}); }
    InstBenchStore(const InstBenchStore&) = delete;
    InstBenchStore& operator=(const InstBenchStore&) = delete;

    // Stores the rows whole under the key, as a device that wrote them long ago holds them.
    void put(kavlo::books::StorageKey key, const std::vector<Json>& rows) { putText(key, RecordList::encodeRows(rows)); }
    void putText(kavlo::books::StorageKey key, const std::string& text) { store.of(key).setString(key.name(), text); }
};

}  // namespace bench
