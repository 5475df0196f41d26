// The whole-book pushes (the initial push after a sign-in or a claim, the logout's upload): every
// key never exchanged with the server is marked pending, the pull asks for everything so that each
// is merged with the server's copy, and the flush (sync_push.cpp) sends what is still pending.

#include "sync/server_sync_parts.h"

#include "platform/preferences.h"
#include "storage/local_store.h"
#include "store/list_store.h"
#include "store/memory_release.h"
#include "sync/sync_outbox.h"
#include "utils/log.h"
#include "utils/off_thread.h"
#include "utils/time_text.h"

bool ServerSyncService::initialPushNeeded() const {
    Preferences* p = prefs();
    return !(p && p->getBool(QString::fromLatin1(initialPushDoneKey)).value_or(false));
}

QCoro::Task<> ServerSyncService::initialPushWhenNeeded() {
    if (!isReady() || !initialPushNeeded()) co_return;
    const std::shared_ptr<bool> alive = alive_;
    const quint64 generation = generation_;
    const bool pushed = co_await pushWholeBooks();
    if (!*alive || generation != generation_) co_return;
    if (pushed) {
        if (Preferences* p = prefs()) p->setBool(QString::fromLatin1(initialPushDoneKey), true);
    }
}

QCoro::Task<bool> ServerSyncService::markWholeBooksPending() {
    const std::shared_ptr<bool> alive = alive_;
    const quint64 generation = generation_;
    using Listed = std::vector<store::ListStore::Pending>;
    for (const QString& name :
         {kavlo::books::mainDatabase(), kavlo::books::personalDatabase(), kavlo::books::institutionDatabase()}) {
        store::ListStore* lists = &store_.byName(name).lists();
        // The texts are built and dropped on a worker: a big shop's sales never reach this thread.
        auto listing = offthread::run([lists] {
            Listed keys;
            for (store::ListStore::Entry& entry : lists->exportAll()) {
                const std::string& text = entry.text;
                if (text.empty() || text == "[]" || text == "{}") continue;
                keys.push_back(store::ListStore::Pending{entry.key, entry.updatedAt});
                store::releaseText(entry.text);
            }
            return keys;
        });
        Listed keys = co_await std::move(listing);
        if (!*alive || generation != generation_) co_return false;
        for (const store::ListStore::Pending& key : keys) {
            if (outbox_.pendingTime(name, key.key)) continue;
            // A key with a base was exchanged with the server and not changed here since: the
            // server holds that text or a newer one, and nothing of ours is to send.
            auto read = outbox_.baseAsync(name, key.key);
            const bool exchanged = (co_await std::move(read)).has_value();
            if (!*alive || generation != generation_) co_return false;
            if (!exchanged && !outbox_.pendingTime(name, key.key)) outbox_.markPending(name, key.key, key.updatedAt);
        }
    }
    outbox_.refreshCount();
    co_return true;
}

QCoro::Task<bool> ServerSyncService::pushWholeBooks() {
    if (!isReady()) co_return false;
    const std::shared_ptr<bool> alive = alive_;
    BusyMark busy(*this);
    const quint64 generation = generation_;
    struct Hold {
        ServerSyncService& service;
        std::shared_ptr<bool> alive;
        bool held = true;
        void release() {
            if (held && *alive) --service.holdFlushes_;
            held = false;
        }
        ~Hold() { release(); }
    } hold{*this, alive};
    ++holdFlushes_;
    try {
        auto marking = markWholeBooksPending();
        if (!co_await std::move(marking)) co_return false;
        // The server's copy of every key comes back and is merged into ours, whenever it changed.
        if (Preferences* p = prefs()) p->setString(QString::fromLatin1(fullPullKey), timetext::localIso(store_.now()));
        // A pull already on its way asked before the marks and without the full pull: ours follows it.
        if (auto running = pull_) co_await sync_parts::FlightWait{running};
        if (!*alive || generation != generation_) co_return false;
        const bool pulled = co_await pullFlight({}, {}, false);
        if (!*alive || generation != generation_) co_return false;
        if (!pulled) {
            pushFailed_ = true;
            co_return false;  // nothing is sent over a copy we have not seen
        }
        hold.release();
        // A flush that was under way read its keys before the marks: a second one sends the rest.
        for (int round = 0; round < 2; ++round) {
            co_await flushFlight(true, true);
            if (!*alive || generation != generation_) co_return false;
            if (pushFailed_ || outbox_.pending().empty()) break;
        }
        co_return !pushFailed_ && rejected_.isEmpty() && outbox_.pending().empty();
    } catch (const std::exception& e) {
        qCWarning(kavloSync).noquote() << "pushing the whole books failed:" << e.what();
        co_return false;
    }
}
