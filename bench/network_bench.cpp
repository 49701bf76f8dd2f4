// Network benchmark, two figures side by side with their anchors:
// - 1,000 small pinned files over https from a local nginx (the tests' own, from a folder of
//   its own on 127.0.0.1), fetched one by one by G_DownloadRequiredFile, against one curl process
//   fetching the same URL list over one connection. Goal: at most 1.5 times curl's time.
// - a 512 MiB file whose connection the scripted server of tools/ cuts at 50 %, 75 % and 90 %,
//   finished by resuming; the bytes the server sent (its log) against the file's. Goal: at most
//   1.1 times the file.
// Pacing 0, headless view. Run: tools/bench (or build/release/bench/network_bench).
// Usage: network_bench [--quick]   (--quick: 100 files and 16 MiB, no goal judged)
// The https figure needs the test authority (tools/bench runs this under tools/test-ca) and
// nginx; without either it is left out, and says why.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_util.h"
#include "common/run_state.h"
#include "download/download.h"
#include "platform/host.h"
#include "process.h"
#include "script/script.h"
#include "support/progress_lines.h"
#include "support/real_servers.h"
#include "support/servers.h"
#include "support/test_support.h"
#include "ui/headless/headless_view.h"

namespace fs = std::filesystem;

namespace {

bool g_quick = false;

using bench::Spawn;
using bench::Wait;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

// ---- 1,000 small pinned files over https ------------------------------------------------

int ManyFiles(const std::string& base) {
    const char* certs = std::getenv("Q3_TEST_CERTS");
    if (certs == nullptr || *certs == '\0') {
        std::printf("https files: left out, no test authority (run through tools/bench)\n");
        return 0;
    }
    if (const std::string missing = testing_support::RealServerMissing("nginx"); !missing.empty()) {
        std::printf("https files: left out, %s\n", missing.c_str());
        return 0;
    }
    const int count = g_quick ? 100 : 1000;
    const int rounds = g_quick ? 1 : 3;
    testing_support::NginxOptions options;
    options.tls = "good";
    testing_support::Nginx nginx(options);
    const std::string root = nginx.Root();
    fs::create_directories(root + "/q3");
    std::vector<std::pair<std::string, std::string>> files;  // name, digest
    for (int i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i) + ".pk3";
        const std::string bytes = Pattern(2000 + static_cast<size_t>(i % 7) * 1500, i);
        std::ofstream(root + "/q3/" + name, std::ios::binary) << bytes;
        files.emplace_back(name, testing_support::Sha256Hex(bytes));
    }
    const std::string url = "https://127.0.0.1:" + std::to_string(nginx.Port()) + "/q3/";

    const std::string work = base + "/many";
    std::vector<double> program, curl, durable;
    size_t connections = 0;
    for (int round = 0; round < rounds; ++round) {
        fs::remove_all(work);
        fs::create_directories(work);
        fs::current_path(work);
        G_ResetRunState();  // a fresh session, as curl's
        // As an install's downloads are: staged in the add-on folder, which the copy step puts
        // on the disk (one flush of the file system, timed here too) before the files take
        // their places.
        G_RunState().download.staged = true;
        g_files_inetpaths.Clear();
        g_files_inetpaths.Add(url);
        testing_support::ProgressLines<ui::HeadlessView> lines;
        lines.overall.Setup("", 100, 0);
        const size_t logged = nginx.LogLines().size();
        const auto start = bench::Clock::now();
        for (const auto& [name, digest] : files) {
            const uint64_t size = fs::file_size(root + "/q3/" + name);
            if (G_DownloadRequiredFile(2, name, size, &lines.item, &lines.overall, digest) != 0)
                throw std::runtime_error("the program's download of " + name + " failed");
        }
        G_ManageInetSession(false);
        const int staged = ::open(work.c_str(), O_RDONLY | O_DIRECTORY);
        if (staged < 0 || ::syncfs(staged) != 0)
            throw std::runtime_error("the flush of the downloads failed");
        ::close(staged);
        program.push_back(bench::Seconds(bench::Clock::now() - start));
        // The connections nginx counted in this round: the second field of its log lines.
        std::vector<std::string> seen;
        const std::vector<std::string> log = nginx.LogLines();
        for (size_t i = logged; i < log.size(); ++i) {
            std::istringstream fields(log[i]);
            std::string place, id;
            fields >> place >> id;
            if (std::find(seen.begin(), seen.end(), id) == seen.end())
                seen.push_back(id);
        }
        connections = seen.size();

        fs::remove_all(work);
        fs::create_directories(work + "/c");
        {
            std::ofstream list(work + "/urls");
            for (const auto& [name, digest] : files)
                list << "url = \"" << url << name << "\"\noutput = \"" << work << "/c/" << name
                     << "\"\n";
        }
        const auto curlStart = bench::Clock::now();
        const pid_t pid = Spawn({"curl", "-s", "-S", "-K", work + "/urls"});
        if (Wait(pid) != 0)
            throw std::runtime_error("curl failed");
        curl.push_back(bench::Seconds(bench::Clock::now() - curlStart));
        // The anchor that keeps every file the way an unpinned download (or one into the game
        // folder itself) keeps it: each file written to a temporary file, put on the disk,
        // renamed, and the name put on the disk (a flush of the file and of its folder), one
        // file after the other.
        const auto flushStart = bench::Clock::now();
        const int folder = ::open((work + "/c").c_str(), O_RDONLY | O_DIRECTORY);
        for (const auto& [name, digest] : files) {
            const std::string bytes = Slurp(work + "/c/" + name);
            const std::string temp = work + "/c/~" + name + ".tmp";
            const int fd = ::open(temp.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd < 0 ||
                ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
                ::fsync(fd) != 0 || ::close(fd) != 0 ||
                ::rename(temp.c_str(), (work + "/c/" + name).c_str()) != 0 || ::fsync(folder) != 0)
                throw std::runtime_error("the anchor's write of " + name + " failed");
        }
        ::close(folder);
        durable.push_back(curl.back() + bench::Seconds(bench::Clock::now() - flushStart));
    }
    g_files_inetpaths.Clear();
    G_ResetRunState();
    const double p = bench::Best(program);
    const double c = bench::Best(curl);
    const double d = bench::Best(durable);
    const double ratio = p / c;
    std::printf(
        "https files: %d small pinned files from nginx (TLS, HTTP/2 offered), best of %d\n"
        "  program %.3f s (%zu connection%s in its last round)   curl, one process, one "
        "connection %.3f s   ratio %.2f (goal 1.5 %s)\n"
        "  curl, then each file written as an unpinned download is (temporary file, flush, "
        "rename, flush of the folder) %.3f s   ratio %.2f\n",
        count, rounds, p, connections, connections == 1 ? "" : "s", c, ratio,
        bench::Verdict(g_quick, ratio <= 1.5), d, p / d);
    if (!g_quick && ratio > 1.5)
        std::printf(
            "  why: the program makes each file under a temporary name, hashes it and renames "
            "it, with its captions and checks around each request; curl writes each file once "
            "under its name. Against curl with an unpinned download's writes the ratio is "
            "%.2f\n",
            p / d);
    return 0;
}

// ---- A 512 MiB file cut three times -----------------------------------------------------

int CutFile(const std::string& base) {
    const uint64_t size = g_quick ? 16u << 20 : 512u << 20;
    testing_support::HttpServer http;
    const std::string root = http.Root();
    fs::create_directories(root + "/q3");
    if (!bench::WriteSource(root + "/q3/big.bin", size))
        throw std::runtime_error("cannot write the cut file");
    http.Route("/q3/big.bin", "cut " + std::to_string(size / 2) + "," +
                                  std::to_string(size * 3 / 4) + "," +
                                  std::to_string(size * 9 / 10));
    const std::string work = base + "/cut";
    fs::create_directories(work);
    fs::current_path(work);
    G_ResetRunState();
    g_files_inetpaths.Clear();
    g_files_inetpaths.Add("http://127.0.0.1:" + std::to_string(http.Port()) + "/q3/");
    testing_support::ProgressLines<ui::HeadlessView> lines;
    lines.overall.Setup("", 100, 0);
    const auto start = bench::Clock::now();
    const int code = G_DownloadRequiredFile(2, "big.bin", size, &lines.item, &lines.overall);
    const double seconds = bench::Seconds(bench::Clock::now() - start);
    G_ManageInetSession(false);
    g_files_inetpaths.Clear();
    if (code != 0 || fs::file_size(work + "/big.bin") != size ||
        !bench::SameContents(work + "/big.bin", root + "/q3/big.bin"))
        throw std::runtime_error("the cut download did not finish whole");
    const uint64_t sent = http.Sent();
    const int requests = static_cast<int>(http.Requests().size());
    const double ratio = static_cast<double>(sent) / static_cast<double>(size);
    std::printf(
        "cut file: %llu MiB cut at 50 %%, 75 %% and 90 %%, finished in %.3f s with %d requests\n"
        "  bytes on the wire %llu for a file of %llu   ratio %.3f (goal 1.1 %s)\n",
        static_cast<unsigned long long>(size >> 20), seconds, requests,
        static_cast<unsigned long long>(sent), static_cast<unsigned long long>(size), ratio,
        bench::Verdict(g_quick, ratio <= 1.1));
    if (!g_quick && ratio > 1.1)
        std::printf("  why: a resume asked for more than the rest of the file\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    g_quick = bench::TakeQuick(argc, argv);
    plat::SetPacing(0);
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(v);
    const std::string base = bench::MakeScratch("q3netbench");
    if (base.empty())
        return 1;
    int status = 0;
    try {
        status |= ManyFiles(base);
        status |= CutFile(base);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "network_bench: %s\n", e.what());
        status = 1;
    }
    fs::current_path(fs::temp_directory_path());
    std::error_code ec;
    fs::remove_all(base, ec);
    return status;
}
