#pragma once
// A fresh local store per test: the three databases in the test's temporary support folder, the
// in-memory preferences, a clock that stands still, an empty outbox and no sync identity.

#include "kavlo_test.h"
#include "platform/doubles/fake_clock.h"
#include "storage/local_db.h"
#include "store/list_store.h"
#include "sync/server_sync_service.h"
#include "sync/sync_outbox.h"
#include "utils/clock.h"
#include "utils/json_util.h"
#include "utils/off_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <string>
#include <vector>

namespace kavlo_test {

class StoreTest : public KavloTest {
protected:
    StoreTest() {
        // 2024-03-05T14:07:09.120 local time.
        clock.set(*timetext::parseIso(QStringLiteral("2024-03-05T14:07:09.120")));
        context.store.setUp(LocalDb::Environment::of(context, &clock));
        context.outbox.clear();
        context.sync.clearIdentity();
        context.sync.setPulledOnce(false);
    }
    ~StoreTest() override {
        // Work a test left running on the workers (a closed screen's first read, a save that goes
        // on after its screen closed) ends before the books it reads go; the event loop runs
        // meanwhile, as such work hands its result back through it and may start its next step.
        // Done once the workers stayed idle for a while. Bounded: a worker a test holds on purpose
        // does not keep the suite waiting.
        QElapsedTimer waited;
        waited.start();
        QElapsedTimer idle;
        while (waited.elapsed() < 5000) {
            QCoreApplication::processEvents();
            const bool busy = offthread::workPool()->activeThreadCount() > 0 ||
                              QThreadPool::globalInstance()->activeThreadCount() > 0;
            if (busy) {
                idle.invalidate();
            } else if (!idle.isValid()) {
                idle.start();
            } else if (idle.elapsed() >= 20) {
                break;
            }
            QThread::msleep(1);
        }
        // Close the files before the temporary folder goes.
        context.store.setUp({});
        context.outbox.clear();
    }

    LocalDb& db() { return context.store.mainDb(); }

    FakeClock clock;
};

inline Json parseJson(const std::string& text) { return *json::parse(text); }

inline std::vector<Json> rowsOf(const std::string& text) {
    const Json a = parseJson(text);
    return std::vector<Json>(a.begin(), a.end());
}

inline std::string textOf(const std::vector<Json>& rows) { return RecordList::encodeRows(rows); }

// The texts the database keeps aside as unreadable, in the order they came.
inline std::vector<std::string> keptAsideTexts(LocalDb& db) {
    std::vector<std::string> texts;
    for (const auto& kept : db.lists().unreadable()) texts.push_back(kept.text);
    return texts;
}

}  // namespace kavlo_test
