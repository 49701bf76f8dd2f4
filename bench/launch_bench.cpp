// Launch benchmark: from starting the Linux program `setup` to its first paint, on an X server
// of its own (Xvfb), beside a bare Qt dialog. The program runs as a player starts it, in an
// add-on folder with the example add-on's setup.ini and licence: once as built (setup with its Qt
// module setup-qt.so beside it, the system's Qt) and once from the bundle of tools/build-linux
// (out/linux: its own Qt libraries), when that is there. The benchmark watches the X server from
// outside (xcb): the
// moment the wizard's window is mapped, and the moment its pixels stop being the black of the
// empty screen, which is the first paint reaching the server; and the processor time the
// program had used by then, which other work on the machine does not inflate. One warm-up
// start, then several timed ones; the median and the best are printed. Goals: first paint within
// 100 ms, and within 1.2 times the bare dialog's, from the build and from the bundle.
//
// Usage: launch_bench [--quick] [rounds] [BUNDLE]   (default 10 rounds, BUNDLE out/linux of the
// source tree; --quick: the warm-up and one round, no goal judged and no bundle needed)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;

// Starts a program in a folder with exactly the environment given; its warnings go nowhere.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void Stop(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Xvfb on the first free display; its number, or -1.
int StartXvfb(pid_t& pid) {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const std::string fd = std::to_string(fds[1]);
    pid =
        Spawn({"Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-br", "-nolisten", "tcp"},
              {"PATH=/usr/bin:/bin"}, "");
    ::close(fds[1]);
    std::string number;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0)
            break;
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    return number.empty() ? -1 : std::atoi(number.c_str());
}

struct Launch {
    double mapped = -1;
    double painted = -1;
    double cpu = -1;  // processor time the program had used by its first paint
};

// The processor time of every thread of a process so far, in seconds (from the scheduler's
// statistics, so that other work on the machine does not count).
double CpuTime(pid_t pid) {
    double total = 0;
    std::error_code ec;
    for (const fs::directory_entry& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long runNs = 0;
        if (in >> runNs)
            total += static_cast<double>(runNs) * 1e-9;
    }
    return total;
}

// True when the window shows more than one colour.
bool Painted(xcb_connection_t* c, xcb_window_t w, uint16_t width, uint16_t height) {
    xcb_get_image_cookie_t cookie =
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, width, height, ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(c, cookie, nullptr);
    if (reply == nullptr)
        return false;
    const uint8_t* data = xcb_get_image_data(reply);
    const int length = xcb_get_image_data_length(reply);
    bool varied = false;
    for (int i = 4; i + 4 <= length && !varied; i += 4)
        varied = std::memcmp(data, data + i, 3) != 0;
    std::free(reply);
    return varied;
}

Launch Measure(xcb_connection_t* c, const std::string& program, const std::string& folder,
               const std::vector<std::string>& env) {
    Launch l;
    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn({program}, env, folder);
    if (pid < 0)
        return l;
    const Clock::time_point limit = start + std::chrono::seconds(20);
    xcb_window_t window = 0;
    while (window == 0 && Clock::now() < limit) {
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, 50);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && window == 0) {
                window = reinterpret_cast<xcb_map_notify_event_t*>(e)->window;
                l.mapped = bench::Seconds(Clock::now() - start);
            }
            std::free(e);
        }
    }
    if (window != 0) {
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        if (g != nullptr) {
            while (Clock::now() < limit) {
                if (Painted(c, window, g->width, g->height)) {
                    l.painted = bench::Seconds(Clock::now() - start);
                    l.cpu = CpuTime(pid);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            std::free(g);
        }
    }
    Stop(pid);
    // Drop what the closing window sent.
    xcb_flush(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    while (xcb_generic_event_t* e = xcb_poll_for_event(c))
        std::free(e);
    return l;
}

struct Series {
    std::vector<double> mapped, painted, cpu;
    void Add(const Launch& l) {
        mapped.push_back(l.mapped);
        painted.push_back(l.painted);
        cpu.push_back(l.cpu);
    }
};

void PrintLine(const char* label, const char* what, const Launch& l) {
    std::printf("  %-8s %-7s mapped %5.1f ms, first paint %5.1f ms (%5.1f ms of CPU)\n", label,
                what, l.mapped * 1e3, l.painted * 1e3, l.cpu * 1e3);
}

void PrintSummary(const char* what, const Series& s) {
    std::printf(
        "  %-7s median: mapped %5.1f ms, first paint %5.1f ms (%5.1f ms of CPU);"
        " best first paint %5.1f ms\n",
        what, bench::Median(s.mapped) * 1e3, bench::Median(s.painted) * 1e3,
        bench::Median(s.cpu) * 1e3, bench::Best(s.painted) * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = bench::TakeQuick(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : quick ? 1 : 10;
    const std::string bundle = argc > 2 ? argv[2] : std::string(Q3_SOURCE_DIR) + "/out/linux";
    const bool haveBundle = fs::exists(bundle + "/setup") && fs::exists(bundle + "/setup.ini");
    const std::string dir = bench::MakeScratch("q3bench-launch");
    if (dir.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    int status = 0;
    pid_t xvfb = -1;
    const int display = StartXvfb(xvfb);
    xcb_connection_t* c = nullptr;
    if (display < 0) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        status = 1;
    } else {
        c = xcb_connect((":" + std::to_string(display)).c_str(), nullptr);
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "cannot reach the X server\n");
            status = 1;
        }
    }
    if (status == 0) {
        // The add-on folder: the program and its Qt module beside its script and the licence it
        // shows.
        const std::string example = std::string(Q3_SOURCE_DIR) + "/examples/openarena-addon";
        fs::copy_file(Q3_SETUP, dir + "/setup");
        fs::copy_file(Q3_SETUP_QT, dir + "/setup-qt.so");
        fs::copy_file(Q3_BARE_DIALOG, dir + "/bare-dialog");
        fs::copy_file(example + "/setup.ini", dir + "/setup.ini");
        fs::copy_file(example + "/licence.txt", dir + "/licence.txt");
        fs::create_directories(dir + "/runtime");
        fs::permissions(dir + "/runtime", fs::perms::owner_all);

        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);

        std::vector<std::string> env = {"DISPLAY=:" + std::to_string(display),
                                        "XDG_RUNTIME_DIR=" + dir + "/runtime",
                                        "QT_QPA_PLATFORM=xcb"};
        if (const char* home = std::getenv("HOME"))
            env.push_back(std::string("HOME=") + home);
        if (const char* path = std::getenv("PATH"))
            env.push_back(std::string("PATH=") + path);

        std::printf(
            "launch to the first paint on Xvfb :%d, %d rounds each after one warm-up\n"
            "(build: setup and setup-qt.so as built, on the example add-on; bundle: %s;\n"
            " bare: an empty Qt dialog)\n",
            display, rounds, haveBundle ? bundle.c_str() : "not laid out (tools/build-linux)");
        Series built, bundled, bare;
        for (int r = 0; r <= rounds; ++r) {
            const std::string label = r == 0 ? "warm-up" : "round " + std::to_string(r);
            const Launch l = Measure(c, "./setup", dir, env);
            const Launch u = haveBundle ? Measure(c, "./setup", bundle, env) : Launch{0, 0, 0};
            const Launch b = Measure(c, "./bare-dialog", dir, env);
            if (l.mapped < 0 || l.painted < 0 || u.painted < 0 || b.painted < 0) {
                std::fprintf(stderr, "a window did not show\n");
                status = 1;
                break;
            }
            PrintLine(label.c_str(), "build", l);
            if (haveBundle)
                PrintLine("", "bundle", u);
            PrintLine("", "bare", b);
            if (r == 0)
                continue;
            built.Add(l);
            bundled.Add(u);
            bare.Add(b);
        }
        if (status == 0) {
            PrintSummary("build", built);
            if (haveBundle)
                PrintSummary("bundle", bundled);
            PrintSummary("bare", bare);
            const double median = bench::Median(built.painted);
            const double bareMedian = bench::Median(bare.painted);
            const double ratio = median / bareMedian;
            std::printf("ratio:   first paint from the build %.2fx the bare dialog's\n", ratio);
            bool ratiosMet = ratio <= 1.2;
            if (haveBundle) {
                const double bundleRatio = bench::Median(bundled.painted) / bareMedian;
                std::printf("ratio:   first paint from the bundle %.2fx the bare dialog's\n",
                            bundleRatio);
                ratiosMet = ratiosMet && bundleRatio <= 1.2;
            } else {
                std::printf("ratio:   first paint from the bundle not measured: no bundle\n");
                ratiosMet = ratiosMet && quick;
            }
            std::printf("goal:    first paint within 100 ms (median) %s\n",
                        bench::Verdict(quick, median <= 0.1));
            std::printf("goal:    first paint within 1.2x the bare dialog's, build and bundle %s\n",
                        bench::Verdict(quick, ratiosMet));
        }
    }
    if (c != nullptr)
        xcb_disconnect(c);
    Stop(xvfb);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
