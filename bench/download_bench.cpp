// Download benchmark: a 256 MiB file over HTTP, HTTPS and FTP from local servers, in one run:
//   install   the Linux program itself (its test build, setup-test, unattended, at its own
//             pacing) installs an add-on whose one file, pinned by its SHA-256, is missing: it is
//             downloaded into the add-on folder, checked and put into the game folder; against
//             `curl -o` into the same folder and an fsync of the file, from the same server
//             (goal: 1.1x or less);
//   download  the download alone, by G_DownloadRequiredFile (pacing 0, headless view, not
//             pinned), against `curl -o` (no flush), for reference.
// Prints the best of several rounds for each and each ratio.
//
// Run: tools/bench (or build/release/bench/download_bench after a release build).
// Usage: download_bench [--quick]   (--quick: 4 MiB, one round, the goal not judged)
// HTTPS needs the test authority trusted: tools/bench runs this under tools/test-ca, which
// trusts it inside the benchmark's own processes only and sets Q3_TEST_CERTS; without it the
// HTTPS line is left out.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_util.h"
#include "common/run_state.h"
#include "download/download.h"
#include "platform/host.h"
#include "process.h"
#include "script/script.h"
#include "support/example_addon.h"
#include "support/progress_lines.h"
#include "support/servers.h"
#include "ui/headless/headless_view.h"
#include "unattended_run.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The file and the rounds; a quick run (--quick) makes them small and judges no goal.
uint32_t g_size = 256u * 1024u * 1024u;
int g_rounds = 3;
bool g_quick = false;

using bench::Spawn;

double Seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whole seconds and microseconds are summed apart: user 1 s 500000 us and system 0 s 250000 us
// give 1 + 750000 / 1e6 = 1.75.
double CpuSeconds(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs curl; returns the processor time it used (user and system).
double RunCurl(const std::vector<std::string>& argv) {
    pid_t pid = Spawn(argv);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("curl failed");
    return CpuSeconds(usage);
}

void CheckDownloaded(const std::string& path) {
    std::error_code ec;
    // Only the size is compared, not the contents. For a missing file file_size gives the largest
    // value of its type, which differs from g_size, so that case throws here too. The removal
    // below lets the next round start without the file.
    if (fs::file_size(path, ec) != g_size)
        throw std::runtime_error(path + " is not complete");
    fs::remove(path);
}

struct Result {
    double program;  // wall-clock seconds, best round
    double curl;
    double programCpu;  // processor seconds of the client in that round
    double curlCpu;
};

// The two clients take turns within a round, so both meet much the same state of the machine;
// their best times may come from different rounds. url serves curl alone: the program takes its
// server from g_files_inetpaths, which the caller must fill first.
Result Measure(const char* protocol, int mask, const std::string& url,
               const std::vector<std::string>& curlOptions) {
    // The times start far above any real round, so the first round replaces them.
    Result best{1e9, 1e9, 0, 0};
    for (int round = 0; round < g_rounds; ++round) {
        testing_support::ProgressLines<ui::HeadlessView> lines;
        ProgressLine &item = lines.item, &overall = lines.overall;
        overall.Setup("", 100, 0);
        G_ResetRunState();  // a fresh session and login each round, as curl has
        int code = -1;
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        double t = Seconds(
            [&] { code = G_DownloadRequiredFile(mask, "big.bin", g_size, &item, &overall); });
        ::getrusage(RUSAGE_SELF, &after);
        if (code != 0)
            throw std::runtime_error(std::string(protocol) + " download failed");
        CheckDownloaded("big.bin");
        if (t < best.program) {
            best.program = t;
            // RUSAGE_SELF counts from the start of the process, so the cost of one download is the
            // difference of two readings.
            best.programCpu = CpuSeconds(after) - CpuSeconds(before);
        }

        // -s hides the progress meter and -S still lets curl print its errors.
        std::vector<std::string> argv = {"curl", "-s", "-S", "-o", "curl.bin"};
        argv.insert(argv.end(), curlOptions.begin(), curlOptions.end());
        argv.push_back(url);
        double cpu = 0;
        t = Seconds([&] { cpu = RunCurl(argv); });
        if (t < best.curl) {
            best.curl = t;
            best.curlCpu = cpu;
        }
        CheckDownloaded("curl.bin");
    }
    G_ResetRunState();
    return best;
}

void Print(const char* protocol, const Result& r) {
    const double mib = g_size / (1024.0 * 1024.0);
    std::printf(
        "download %-5s program %6.3f s (%6.1f MiB/s, cpu %.3f s)   curl %6.3f s (%6.1f MiB/s, "
        "cpu %.3f s)   ratio %.2f (for reference: no goal)\n",
        protocol, r.program, mib / r.program, r.programCpu, r.curl, mib / r.curl, r.curlCpu,
        r.program / r.curl);
}

// The SHA-256 of a file, in hex, from sha256sum.
std::string Sha256(const std::string& path) {
    std::FILE* p = ::popen(("sha256sum '" + path + "'").c_str(), "r");
    if (p == nullptr)
        throw std::runtime_error("cannot run sha256sum");
    char hex[65] = {};
    const size_t n = std::fread(hex, 1, 64, p);
    ::pclose(p);
    if (n != 64)
        throw std::runtime_error("sha256sum failed");
    return hex;
}

// The example add-on reduced to one missing file, big.pk3, pinned and listed on one server.
struct InstallStage {
    testing_support::ExampleAddon a;
    std::string served;  // the file on the server
    std::string url;     // where curl fetches it

    InstallStage(const std::string& serverRoot, const std::string& base) {
        testing_support::WriteFile(a.game + "/baseoa/pak0.pk3", "stand-in for the game data\n");
        fs::create_symlink(Q3_SETUP_TEST, a.addon + "/setup");
        a.SetSection("files_create", {});
        a.SetSection("files_delete", {});
        a.ListOnlyTheGameFolder();
        served = serverRoot + "/q3setup/baseoa/big.pk3";
        fs::create_directories(fs::path(served).parent_path());
        if (!bench::WriteSource(served, g_size))
            throw std::runtime_error("cannot write the served file");
        a.SetSection("files_install",
                     {"baseoa\\big.pk3," + std::to_string(g_size) + "," + Sha256(served)});
        a.SetSection("files_inetpaths", {base + "q3setup/"});
        url = base + "q3setup/baseoa/big.pk3";
    }

    // One install into a game folder without the file; its wall time.
    double Install() {
        const std::string installed = a.game + "/baseoa/big.pk3";
        fs::remove(installed);
        std::vector<std::string> argv{"./setup",      "--menu",           a.dir / "menu",
                                      "--unattended", "--accept-licence", "--folder",
                                      a.game + "/"};
        const double t = bench::RunIn(argv, a.addon).seconds;
        if (!bench::SameContents(installed, served))
            throw std::runtime_error("the file was not installed whole");
        if (fs::exists(a.addon + "/baseoa/big.pk3"))
            throw std::runtime_error("the download stayed in the add-on folder");
        return t;
    }

    // curl -o into the add-on folder, then an fsync of the file; their wall time.
    double Curl(const std::vector<std::string>& options) {
        const std::string target = a.addon + "/curl.bin";
        fs::remove(target);
        std::vector<std::string> argv = {"curl", "-s", "-S", "-o", target};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(url);
        ::sync();
        const bench::Clock::time_point start = bench::Clock::now();
        RunCurl(argv);
        const int fd = ::open(target.c_str(), O_RDONLY);
        if (fd < 0 || ::fsync(fd) != 0)
            throw std::runtime_error("cannot flush curl's file");
        ::close(fd);
        const double t = bench::Seconds(bench::Clock::now() - start);
        if (fs::file_size(target) != g_size)
            throw std::runtime_error("curl's file is not complete");
        fs::remove(target);
        return t;
    }
};

// The install of the pinned file over one protocol beside curl -o + fsync, best of the rounds.
void MeasureInstall(const char* protocol, const std::string& serverRoot, const std::string& base,
                    const std::vector<std::string>& curlOptions) {
    InstallStage stage(serverRoot, base);
    std::vector<double> ours, theirs;
    for (int round = 0; round < g_rounds; ++round) {
        ours.push_back(stage.Install());
        theirs.push_back(stage.Curl(curlOptions));
    }
    const double o = bench::Best(ours), t = bench::Best(theirs);
    const double ratio = o / t;
    const bool met = ratio <= 1.1;
    std::printf(
        "install  %-5s program %6.3f s   curl -o + fsync %6.3f s   ratio %.2fx (goal: 1.1x or "
        "less) %s\n",
        protocol, o, t, ratio, bench::Verdict(g_quick, met));
    if (!g_quick && !met)
        std::printf(
            "         why: beyond curl's work the program starts and reads its script, hashes "
            "the file as it arrives, and writes and flushes the install record before the file is "
            "renamed into the game folder\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--quick") {
        g_quick = true;
        g_size = 4u * 1024u * 1024u;
        g_rounds = 1;
    }
    plat::SetPacing(0);
    std::string base = (fs::temp_directory_path() / "q3bench-XXXXXX").string();
    if (::mkdtemp(base.data()) == nullptr)
        return 1;
    const std::string root = base + "/root";
    const std::string work = base + "/work";
    fs::create_directories(root);
    fs::create_directories(work);
    int status = 0;
    try {
        // A pattern that does not compress, written once and served by each server under its
        // own name for it.
        const std::string source = root + "/big.bin";
        if (!bench::WriteSource(source, g_size))
            throw std::runtime_error("cannot write " + source);
        const auto serve = [&](const std::string& serverRoot) {
            std::error_code ec;
            fs::create_hard_link(source, serverRoot + "/big.bin", ec);
            if (ec)
                fs::copy_file(source, serverRoot + "/big.bin");
        };
        for (const char* v : {"http_proxy", "ftp_proxy", "all_proxy", "ALL_PROXY"})
            ::unsetenv(v);
        testing_support::HttpServer http;
        serve(http.Root());
        testing_support::FtpServer ftp;
        serve(ftp.Root());
        fs::current_path(work);
        std::printf("%u MiB from 127.0.0.1, best of %d rounds\n", g_size >> 20, g_rounds);

        const std::string httpUrl = "http://127.0.0.1:" + std::to_string(http.Port()) + "/";
        g_files_inetpaths.Clear();
        g_files_inetpaths.Add(httpUrl);
        Result h = Measure("HTTP", 2, httpUrl + "big.bin", {"-0"});
        Print("HTTP", h);

        const char* certs = std::getenv("Q3_TEST_CERTS");
        if (certs != nullptr && *certs != '\0') {
            // Both verify the server against the system's trust store, to which tools/test-ca
            // added the test's authority for this process and its children only.
            testing_support::HttpServer https("127.0.0.1", 0, "good");
            serve(https.Root());
            const std::string httpsUrl = "https://127.0.0.1:" + std::to_string(https.Port()) + "/";
            g_files_inetpaths.Clear();
            g_files_inetpaths.Add(httpsUrl);
            Result t = Measure("HTTPS", 2, httpsUrl + "big.bin", {"-0"});
            Print("HTTPS", t);
        } else {
            std::printf("HTTPS left out: no test authority (run through tools/bench)\n");
        }

        const std::string ftpUrl = "ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/";
        g_files_inetpaths.Clear();
        g_files_inetpaths.Add(ftpUrl);
        Result f = Measure("FTP", 1, ftpUrl + "big.bin", {"-P", "-", "--disable-eprt"});
        Print("FTP", f);
        // The whole install, from the same servers as the download alone: the test support's
        // servers, which the add-on lists.
        std::printf("install: the add-on folder and the game folder on one file system (%s)\n",
                    fs::temp_directory_path().c_str());
        {
            testing_support::HttpServer server;
            MeasureInstall("HTTP", server.Root(),
                           "http://127.0.0.1:" + std::to_string(server.Port()) + "/", {"-0"});
        }
        if (certs != nullptr && *certs != '\0') {
            testing_support::HttpServer server("127.0.0.1", 0, "good");
            MeasureInstall("HTTPS", server.Root(),
                           "https://127.0.0.1:" + std::to_string(server.Port()) + "/", {"-0"});
        }
        {
            testing_support::FtpServer server;
            MeasureInstall("FTP", server.Root(),
                           "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/",
                           {"-P", "-", "--disable-eprt"});
        }
        rusage self{};
        ::getrusage(RUSAGE_SELF, &self);
        std::printf("peak memory of the program: %.1f MiB (the file is never held whole)\n",
                    self.ru_maxrss / 1024.0);
        g_files_inetpaths.Clear();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "download_bench: %s\n", e.what());
        status = 1;
    }
    fs::current_path(fs::temp_directory_path());
    std::error_code ec;
    fs::remove_all(base, ec);
    return status;
}
