#pragma once
// Where a stall of the UI thread goes: with KAVLO_BENCH_STALL_STACKS=<ms> set, a watchdog thread
// interrupts the UI thread every 2 ms while its timer has not ticked for longer than <ms>, and
// the handler notes the UI thread's stack. At the end the stacks are printed on stderr as
// "module+offset" frames, most frequent first; tools/stall_stacks.sh turns them into names.
// Linux only, and for benchmarks only: backtrace() is not async-signal-safe in general, but it is
// warmed once before the first signal, which is what makes it usable here.

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace bench {

class StallStacks {
public:
    using Clock = std::chrono::steady_clock;
    StallStacks() {
        const char* env = std::getenv("KAVLO_BENCH_STALL_STACKS");
        if (!env || !*env) return;
        thresholdMs_ = std::atof(env);
        if (thresholdMs_ <= 0) return;
        ui_ = pthread_self();
        samples_.resize(kSamples);
        void* warm[4];
        backtrace(warm, 4);
        struct sigaction sa {};
        sa.sa_handler = &StallStacks::onSignal;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGPROF, &sa, &old_);
        instance() = this;
        beat();
        watchdog_ = std::thread([this] { watch(); });
    }
    ~StallStacks() { finish(); }
    // Stops sampling and prints what was sampled (once).
    void finish() {
        if (!watchdog_.joinable()) return;
        stop_ = true;
        watchdog_.join();
        sigaction(SIGPROF, &old_, nullptr);
        instance() = nullptr;
        report();
    }
    // The UI thread is alive: called on each tick of the stall meter's timer.
    void beat() { lastBeat_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); }

private:
    static constexpr int kDepth = 40;
    static constexpr int kSamples = 4096;
    struct Sample {
        int depth = 0;
        std::array<void*, kDepth> frames{};
    };
    static StallStacks*& instance() {
        static StallStacks* p = nullptr;
        return p;
    }
    static void onSignal(int) {
        StallStacks* self = instance();
        if (!self) return;
        const int at = self->count_.load(std::memory_order_relaxed);
        if (at >= kSamples) return;
        Sample& s = self->samples_[static_cast<std::size_t>(at)];
        s.depth = backtrace(s.frames.data(), kDepth);
        self->count_.store(at + 1, std::memory_order_release);
    }
    void watch() {
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const auto since = Clock::now().time_since_epoch().count() - lastBeat_.load(std::memory_order_relaxed);
            const double ms = std::chrono::duration<double, std::milli>(Clock::duration(since)).count();
            if (ms > thresholdMs_) pthread_kill(ui_, SIGPROF);
        }
    }
    static void print(void* frame) {
        Dl_info info{};
        if (dladdr(frame, &info) && info.dli_fname) {
            std::fprintf(stderr, " %s+0x%lx", info.dli_fname,
                         static_cast<unsigned long>(static_cast<char*>(frame) - static_cast<char*>(info.dli_fbase)));
        } else {
            std::fprintf(stderr, " ?%p", frame);
        }
    }
    void report() {
        const int n = count_.load(std::memory_order_acquire);
        std::map<std::vector<void*>, int> counts;
        // Frame 0 and 1 are the handler and the signal trampoline.
        for (int i = 0; i < n; ++i) {
            const Sample& s = samples_[static_cast<std::size_t>(i)];
            counts[std::vector<void*>(s.frames.begin() + std::min(2, s.depth), s.frames.begin() + s.depth)]++;
        }
        std::vector<std::pair<int, std::vector<void*>>> sorted;
        for (auto& [stack, c] : counts) sorted.emplace_back(c, stack);
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::fprintf(stderr, "stall stacks: %d samples over %.0f ms\n", n, thresholdMs_);
        for (const auto& [c, stack] : sorted) {
            std::fprintf(stderr, "stack %d:", c);
            for (void* f : stack) print(f);
            std::fprintf(stderr, "\n");
        }
    }

    double thresholdMs_ = 0;
    pthread_t ui_{};
    struct sigaction old_ {};
    std::thread watchdog_;
    std::atomic<bool> stop_{false};
    std::atomic<Clock::rep> lastBeat_{0};
    std::atomic<int> count_{0};
    std::vector<Sample> samples_;  // sized before the first signal; never grown in the handler
};

}  // namespace bench
