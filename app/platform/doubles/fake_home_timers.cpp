#include "platform/doubles/fake_home_timers.h"

#include <algorithm>
#include <vector>

struct FakeHomeTimers::Entry {
    int id = 0;
    qint64 intervalMicros = 0;
    qint64 nextMicros = 0;
    std::function<void()> tick;
};

struct FakeHomeTimers::State {
    std::vector<Entry> entries;
    int nextId = 1;

    void cancel(int id) {
        entries.erase(std::remove_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; }),
                      entries.end());
    }
};

class FakeHomeTimers::Handle final : public HomeTimer {
public:
    Handle(std::weak_ptr<State> state, int id) : state_(std::move(state)), id_(id) {}
    ~Handle() override {
        if (auto s = state_.lock()) s->cancel(id_);
    }

private:
    std::weak_ptr<State> state_;
    int id_;
};

FakeHomeTimers::FakeHomeTimers(FakeClock& clock) : clock_(clock), state_(std::make_shared<State>()) {}

FakeHomeTimers::~FakeHomeTimers() = default;

std::unique_ptr<HomeTimer> FakeHomeTimers::every(std::chrono::milliseconds interval, std::function<void()> tick) {
    Entry e;
    e.id = state_->nextId++;
    e.intervalMicros = std::max<qint64>(1, interval.count() * 1000);
    e.nextMicros = clock_.now().microsSinceEpoch + e.intervalMicros;
    e.tick = std::move(tick);
    state_->entries.push_back(std::move(e));
    return std::make_unique<Handle>(state_, state_->entries.back().id);
}

void FakeHomeTimers::advanceMs(qint64 ms) {
    const qint64 end = clock_.now().microsSinceEpoch + ms * 1000;
    // A tick may start or cancel timers: look for the earliest due one afresh each time.
    while (true) {
        auto& entries = state_->entries;
        auto due = std::min_element(entries.begin(), entries.end(),
                                    [](const Entry& a, const Entry& b) { return a.nextMicros < b.nextMicros; });
        if (due == entries.end() || due->nextMicros > end) break;
        clock_.set(timetext::Instant{due->nextMicros});
        due->nextMicros += due->intervalMicros;
        const std::function<void()> tick = due->tick;  // the entry may go while it runs
        if (tick) tick();
    }
    clock_.set(timetext::Instant{end});
}

int FakeHomeTimers::running() const { return static_cast<int>(state_->entries.size()); }
