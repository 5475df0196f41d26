#pragma once
// What the files of the sync client share among themselves; its callers include
// "sync/server_sync_service.h" only. The client is one class, `ServerSyncService`, written in the
// files of its sections:
//   server_sync_service.cpp  the client, the identity, the server's time and the wire form
//   sync_pull.cpp            the pull and the merge of what it brings
//   sync_push.cpp            the one push loop, and what the push of changes, the flush and the
//                            profile picture's push hand it
//   sync_whole_book.cpp      the whole-book pushes (after a sign-in or a claim, before a logout)
//   sync_device_link.cpp     the device link, the linked devices and their removal
//   sync_eviction.cpp        an answer that says this device is no longer in its workspace

#include "sync/server_sync_service.h"

#include "net/http_client.h"
#include "utils/json_util.h"
#include "utils/time_text.h"

#include <QByteArray>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

// A pull or a flush under way, and the callers waiting for its result.
struct ServerSyncService::Flight {
    bool done = false;
    bool result = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish(bool value) {
        done = true;
        result = value;
        auto waiting = std::move(waiters);
        waiters.clear();
        for (auto handle : waiting) handle.resume();
    }
};

// Counts a request or background task for `busy()` while it lives; a task that outlives its
// service leaves the count alone.
struct ServerSyncService::BusyMark {
    explicit BusyMark(ServerSyncService& s) : service(s), alive(s.alive_) { ++service.busy_; }
    ~BusyMark() {
        if (*alive) --service.busy_;
    }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;
    ServerSyncService& service;
    std::shared_ptr<bool> alive;
};

namespace sync_parts {

// Waits for a flight's result (at once when it has ended).
struct FlightWait {
    std::shared_ptr<ServerSyncService::Flight> flight;
    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
    bool await_resume() const noexcept { return flight->result; }
};

// The reply is an object whose "success" is true.
inline bool isSuccess(const std::optional<Json>& reply) {
    if (!reply || !reply->is_object()) return false;
    const Json* success = json::field(*reply, "success");
    return success && success->is_boolean() && success->get<bool>();
}

// The answer's "Date" header, or nothing.
QByteArray dateHeader(const HttpResponse& response);
// The time of an HTTP "Date" header ("Sun, 06 Nov 1994 08:49:37 GMT"), or nothing.
std::optional<timetext::Instant> httpDate(const QByteArray& text);

}  // namespace sync_parts
