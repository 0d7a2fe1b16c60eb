// The application's start: from exec to its start window mapped on an X server, against the
// same for a minimal Qt Widgets program (one 360 × 419 QWidget), timed in turns: a warm-up
// of each, then 11 pairs. The bar takes the median of the pairs' ratios. The X server is a
// private Xvfb on a display it picks itself (-displayfd); each launch gets a new private
// runtime folder, so the application starts as the first instance every time, and each
// program a home of its own, which its warm-up launch sets up.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bars.h"
#include "bench/statistics.h"
#include "bench/temporary_folder.h"

extern char** environ;

namespace {

using namespace palomir;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Waits up to `seconds` for the child to end, then kills it.
void endChild(pid_t pid, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (Clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        ::usleep(2000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), env.data()) != 0) return -1;
    return pid;
}

// A private Xvfb and a connection to it that sees every top-level window mapped.
class PrivateDisplay {
public:
    PrivateDisplay() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The write end reaches Xvfb as descriptor 3, where it writes its display number.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        server_ = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, env, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&wait, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return;
        name_ = ":" + number;
        connection_ = xcb_connect(name_.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        ready_ = true;
    }
    ~PrivateDisplay() {
        if (connection_) xcb_disconnect(connection_);
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            endChild(server_, 5);
        }
    }
    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }

    // Drops the events of earlier runs.
    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
    }
    // Waits up to `seconds` for a top-level window (not a menu or a tooltip) to be mapped;
    // the time it was seen.
    std::optional<Clock::time_point> nextTopLevelMap(double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        pollfd wait{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (Clock::now() < until) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                const bool topLevel = mapped && map->event == root_ && !map->override_redirect;
                std::free(event);
                if (topLevel) return Clock::now();
            }
            if (xcb_connection_has_error(connection_)) return std::nullopt;
            ::poll(&wait, 1, 5);
        }
        return std::nullopt;
    }

private:
    pid_t server_ = -1;
    std::string name_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    bool ready_ = false;
};

// Seconds from exec to the program's first top-level window mapped, with a home of its own
// (kept from run to run, as a user's is) and a new private runtime folder each time; none
// when it maps nothing within 20 seconds.
std::optional<double> timeToFirstWindow(PrivateDisplay& display, const std::string& program, int run) {
    const fs::path home = bench::temporaryFolder() / fs::path(program).filename();
    const fs::path runtime = bench::temporaryFolder() / ("runtime-" + std::to_string(run));
    fs::create_directories(home);
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        for (const char* dropped : {"DISPLAY=", "QT_QPA_PLATFORM=", "XDG_RUNTIME_DIR=", "HOME=", "XDG_DATA_HOME=",
                                    "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "WAYLAND_DISPLAY="})
            if (entry.rfind(dropped, 0) == 0) goto skip;
        env.push_back(entry);
    skip:;
    }
    env.push_back("DISPLAY=" + display.name());
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    display.drain();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    const pid_t pid = spawn({program}, env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (pid < 0) return std::nullopt;
    const auto mapped = display.nextTopLevelMap(20);
    ::kill(pid, SIGTERM);
    endChild(pid, 5);
    std::error_code ignored;
    fs::remove_all(runtime, ignored);
    if (!mapped) return std::nullopt;
    return std::chrono::duration<double>(*mapped - start).count();
}

void BM_StartWindowMapped(benchmark::State& state) {
    PrivateDisplay display;
    if (!display.ready()) return state.SkipWithError("no private Xvfb");
    int run = 0;
    std::vector<double> app, minimal, ratios;
    for (auto _ : state) {
        // The first of each fills the page cache with the libraries both load.
        if (!timeToFirstWindow(display, PALOMIR_MINIMAL_WINDOW, run++) ||
            !timeToFirstWindow(display, PALOMIR_APP, run++))
            return state.SkipWithError("a program mapped no window");
        for (int pair = 0; pair < 11; ++pair) {
            const auto m = timeToFirstWindow(display, PALOMIR_MINIMAL_WINDOW, run++);
            const auto a = timeToFirstWindow(display, PALOMIR_APP, run++);
            if (!m || !a) return state.SkipWithError("a program mapped no window");
            minimal.push_back(*m);
            app.push_back(*a);
            ratios.push_back(*a / *m);
        }
        state.SetIterationTime(bench::median(app));
    }
    state.counters["app_ms"] = 1000 * bench::median(app);
    state.counters["minimal_ms"] = 1000 * bench::median(minimal);
    state.counters["app_over_minimal"] = bench::median(ratios);
    bench::expectMedianAtMost("exec to start window mapped over a minimal Qt Widgets program", ratios, 3);
}
BENCHMARK(BM_StartWindowMapped)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
