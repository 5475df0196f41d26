// Starts a program under the X display and watches it from outside, as a person at the shop meets
// it: every line the program writes (stdout and stderr) with the time it arrived, its resident
// memory and its CPU time (the whole process's and the UI thread's) every 100 ms, and the answer
// time of a _NET_WM_PING sent to its window every 10 ms.
//
//   kavlo_ui_probe --out EVENTS -- PROGRAM [ARGS...]
//
// Why _NET_WM_PING: Qt's X connection reads events on a thread of its own but handles them on the
// UI thread, in the event loop; the ping's echo is sent from there (QXcbWindow's client-message
// handler). A ping therefore waits exactly as long as the UI thread is held, which a round trip to
// the X server (XGetInputFocus, XSync) does not: the server answers those itself. The bare window's
// --hold option (kavlo_bare_window) checks this on every run: its held UI thread must show up here.
//
// The events file has one line per event, "<ms since the epoch> <kind> <text>":
//   start <pid>, window <id>, out <line>, err <line>, ping <sent ms> <answer ms>, rss <kB>,
//   cpu <process ms> <UI thread ms> (user and system time from /proc, the UI thread's from its
//   scheduler statistics to the microsecond; the UI thread is the main thread, whose id is the
//   process's; also noted after every line the program writes), exit <code>
// A ping that is never answered shows as a gap; the analysis (bench/program/analyse.py) reads the
// longest time without an answer and the total time of the answers later than 50 ms.
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

double nowMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
}

FILE* events = nullptr;

void note(const char* kind, const std::string& text) {
    std::fprintf(events, "%.3f %s %s\n", nowMs(), kind, text.c_str());
    std::fflush(events);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}

// The first viewable window whose _NET_WM_PID is `pid`, among the root's children.
xcb_window_t findWindow(xcb_connection_t* c, xcb_window_t root, xcb_atom_t pidAtom, pid_t pid) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return XCB_NONE;
    xcb_window_t found = XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0, n = xcb_query_tree_children_length(tree); i < n && found == XCB_NONE; ++i) {
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = p && xcb_get_property_value_length(p) == 4 &&
                          *static_cast<uint32_t*>(xcb_get_property_value(p)) == static_cast<uint32_t>(pid);
        std::free(p);
        if (!ours) continue;
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) found = children[i];
        std::free(a);
    }
    std::free(tree);
    return found;
}

long rssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// User and system time of a /proc stat file (a process's or one of its threads'), in ms; -1 when
// it cannot be read.
double cpuMs(const std::string& statPath) {
    std::ifstream stat(statPath);
    std::string text;
    std::getline(stat, text);
    // The command name (in parentheses) may hold spaces: the fields are counted after its end.
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return -1;
    std::istringstream fields(text.substr(nameEnd + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // From the state (field 3): utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    if (!fields) return -1;
    static const double msPerTick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    return static_cast<double>(utime + stime) * msPerTick;
}

// The time a thread has run, in ms, from its scheduler statistics (nanoseconds, where the stat
// file counts clock ticks of 10 ms); -1 when it cannot be read.
double runMs(const std::string& schedstatPath) {
    std::ifstream schedstat(schedstatPath);
    unsigned long long ns = 0;
    if (!(schedstat >> ns)) return -1;
    return static_cast<double>(ns) / 1e6;
}

std::string cpuNote(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const double process = cpuMs(proc + "/stat");
    double ui = runMs(proc + "/task/" + std::to_string(pid) + "/schedstat");
    if (ui < 0) ui = cpuMs(proc + "/task/" + std::to_string(pid) + "/stat");
    if (process < 0 || ui < 0) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.0f %.1f", process, ui);
    return text;
}

pid_t childPid = -1;

// Lines of one of the child's streams, noted as they arrive.
struct Lines {
    int fd;
    const char* kind;
    std::string pending;
    bool read() {
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            note(kind, pending.substr(0, end));
            pending.erase(0, end + 1);
            // What the program had spent when it said it (its first frame, say).
            if (const std::string cpu = cpuNote(childPid); !cpu.empty()) note("cpu", cpu);
        }
        return true;
    }
};

volatile sig_atomic_t stopAsked = 0;

void forward(int sig) {
    if (childPid > 0) ::kill(childPid, sig);
    stopAsked = 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* out = nullptr;
    int first = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--") == 0) {
            first = i + 1;
            break;
        }
    }
    if (!out || first == 0 || first >= argc) {
        std::fprintf(stderr, "usage: %s --out EVENTS -- PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    events = std::fopen(out, "w");
    if (!events) {
        std::perror(out);
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "kavlo_ui_probe: no X display\n");
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(c, "_NET_WM_PING");
    // Qt sends a ping's echo to the root window for the clients listening to its structure.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return 2;
    const double started = nowMs();
    childPid = ::fork();
    if (childPid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::execvp(argv[first], argv + first);
        std::perror(argv[first]);
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    std::fprintf(events, "%.3f start %d\n", started, static_cast<int>(childPid));
    std::fflush(events);
    struct sigaction sa {};
    sa.sa_handler = forward;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);

    Lines streams[2] = {{outPipe[0], "out", {}}, {errPipe[0], "err", {}}};
    const int tick = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    itimerspec every{{0, 10'000'000}, {0, 10'000'000}};
    ::timerfd_settime(tick, 0, &every, nullptr);

    xcb_window_t window = XCB_NONE;
    uint32_t sequence = 0;
    std::map<uint32_t, double> sent;  // pings not answered yet, by sequence
    int ticks = 0;
    bool open[2] = {true, true};
    int status = 0;
    bool ended = false;
    while (!ended) {
        pollfd fds[4] = {{xcb_get_file_descriptor(c), POLLIN, 0},
                         {tick, POLLIN, 0},
                         {open[0] ? streams[0].fd : -1, POLLIN, 0},
                         {open[1] ? streams[1].fd : -1, POLLIN, 0}};
        ::poll(fds, 4, 100);
        for (int s = 0; s < 2; ++s) {
            if (open[s] && (fds[2 + s].revents & (POLLIN | POLLHUP))) open[s] = streams[s].read();
        }
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if (e->response_type == 0 && reinterpret_cast<xcb_generic_error_t*>(e)->major_code == XCB_SEND_EVENT) {
                // The window went away (Qt makes a top-level's native window again when its
                // surface changes while it is first shown): look for the program's window again.
                if (window != XCB_NONE) note("window-gone", std::to_string(window));
                window = XCB_NONE;
                sent.clear();
            }
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                if (m->type == protocols && m->data.data32[0] == ping && m->data.data32[2] == window) {
                    const auto found = sent.find(m->data.data32[3]);
                    if (found != sent.end()) {
                        std::fprintf(events, "%.3f ping %.3f\n", nowMs(), found->second);
                        sent.erase(found);
                    }
                }
            }
            std::free(e);
        }
        if (fds[1].revents & POLLIN) {
            uint64_t expirations = 0;
            if (::read(tick, &expirations, sizeof expirations) < 0) expirations = 0;
            ++ticks;
            if (window == XCB_NONE && ticks % 5 == 0) {
                window = findWindow(c, root, pidAtom, childPid);
                if (window != XCB_NONE) note("window", std::to_string(window));
            }
            if (window != XCB_NONE) {
                xcb_client_message_event_t m{};
                m.response_type = XCB_CLIENT_MESSAGE;
                m.format = 32;
                m.window = window;
                m.type = protocols;
                m.data.data32[0] = ping;
                m.data.data32[1] = XCB_CURRENT_TIME;
                m.data.data32[2] = window;
                m.data.data32[3] = ++sequence;
                xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
                xcb_flush(c);
                sent.emplace(sequence, nowMs());
            }
            if (ticks % 10 == 0) {
                note("rss", std::to_string(rssKb(childPid)));
                if (const std::string cpu = cpuNote(childPid); !cpu.empty()) note("cpu", cpu);
            }
            std::fflush(events);
        }
        if (xcb_connection_has_error(c)) break;
        const pid_t done = ::waitpid(childPid, &status, WNOHANG);
        if (done == childPid) ended = true;
    }
    for (int s = 0; s < 2; ++s) {
        while (open[s] && streams[s].read()) {
        }
    }
    if (!ended) ::waitpid(childPid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    note("exit", std::to_string(code));
    std::fclose(events);
    xcb_disconnect(c);
    return code;
}
