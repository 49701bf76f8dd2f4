/*
 * Makes the throwaway folders, files and helper processes the tests stand on, and changes two
 * program-wide settings, the diagnostic sink and the pacing, for the lifetime of an object.
 * ScratchDir takes its folder from MakeTempDir and moves the process into it, so relative paths
 * land there until the destructor moves back. The helpers that write or read files throw on
 * failure, which ends a test at the cause. Starting a process has one implementation for Windows
 * and one for the rest; both read the child's output to its end before they wait for its exit
 * code.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "files/digest_check.h"
#include "platform/digest.h"
#include "platform/host.h"

#if defined(_WIN32)
#include <windows.h>  // after the program's headers, whose names its macros would meet
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace testing_support {

// create_directory itself decides whether a name is free: it returns false for a folder that
// exists, so two test processes cannot end up sharing one. A failed attempt draws a new name.
std::string MakeTempDir(const std::string& stem) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem + "-";
        // sizeof counts the terminating zero too, so the index runs from 0 to 35 over the 36
        // characters.
        for (int i = 0; i < 8; ++i)
            name += kLetters[pick() % (sizeof kLetters - 1)];
        fs::path dir = fs::temp_directory_path() / name;
        std::error_code ec;
        if (fs::create_directory(dir, ec))
            return fs::canonical(dir).string();
    }
    throw std::runtime_error("cannot make a temporary folder");
}

ScratchDir::ScratchDir() {
    m_path = MakeTempDir("q3test");
    m_previous = fs::current_path().string();
    fs::current_path(m_path);
}

// Uses the error_code overloads so that a failed clean-up does not throw out of a destructor. The
// folder is left first, because Windows does not remove a process's current directory.
ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::current_path(m_previous, ec);
    // Folders made read-only by a test must not keep their contents alive.
    for (auto it = fs::recursive_directory_iterator(m_path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    // Binary mode keeps line ends as given; text mode on Windows would write each "\n" as "\r\n".
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void WriteSparseFile(const std::string& path, uint64_t size) {
    fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
#if defined(_WIN32)
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + path);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool ok = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    ::CloseHandle(file);
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    // Extending the file by its length alone writes no data, which is why multi-gigabyte sizes are
    // quick.
    const bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
#endif
    // Checked only after the file is closed, so the throw leaks no handle or descriptor.
    if (!ok)
        throw std::runtime_error("cannot size " + path);
}

uint64_t FileSize(const std::string& path) {
    return static_cast<uint64_t>(fs::file_size(path));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // For an empty file this sets the fail state of s, but str() still returns the empty string,
    // so empty files read correctly.
    s << in.rdbuf();
    return s.str();
}

// An error while looking counts as "not there" instead of throwing.
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string Sha256Hex(const std::string& bytes) {
    plat::Sha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return G_DigestHex(hash.Final());
}

// The same count and seed give the same bytes on each platform with 32-bit unsigned, and a shorter
// result is the beginning of a longer one.
std::string Bytes(size_t count, unsigned seed) {
    std::string s(count, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the low bits of such a generator repeat quickly; the lowest
        // merely alternates.
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

#if defined(_WIN32)
std::string HelperProgram() {
    char self[MAX_PATH];
    DWORD n = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string program(self, n);
    // The + 1 keeps the separator: "C:\t\tests.exe" gives "C:\t\q3_helper.exe".
    return program.substr(0, program.find_last_of("\\/") + 1) + "q3_helper.exe";
}

namespace {
// Starts program with exactly this command line and waits for it to end; its output goes to
// output, and its exit code is returned.
int Run(const std::string& program, const std::string& commandLine, std::string& output) {
    // Makes both pipe ends inheritable; the read end is then taken back, so the child receives
    // only the end it writes to.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = writeEnd;
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::string line = commandLine;
    PROCESS_INFORMATION pi{};
    BOOL started = ::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                    nullptr, nullptr, &si, &pi);
    ::CloseHandle(writeEnd);
    if (!started) {
        ::CloseHandle(readEnd);
        throw std::runtime_error("cannot start " + program);
    }
    char buf[4096];
    DWORD got = 0;
    // Ends when the last write end closes, which is why the parent closes its own copy first.
    // Waiting for the process before reading could hang, with the child blocked on a full pipe.
    while (::ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0)
        output.append(buf, got);
    ::CloseHandle(readEnd);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    return static_cast<int>(code);
}
}  // namespace

std::string RunForOutput(const std::string& program, const std::string& commandLine) {
    std::string output;
    Run(program, commandLine, output);
    return output;
}

int RunHelper(const std::vector<std::string>& arguments, std::string& output) {
    const std::string program = HelperProgram();
    std::string line = "\"" + program + "\"";
    // The quotes keep an argument with spaces in one piece.
    for (const std::string& a : arguments)
        line += " \"" + a + "\"";
    return Run(program, line, output);
}
#else
std::string HelperProgram() {
    // The link names the running program whatever the current directory is, which matters because
    // ScratchDir changes it.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    return self.substr(0, self.rfind('/') + 1) + "q3_helper";
}

int RunHelper(const std::vector<std::string>& arguments, std::string& output) {
    const std::string program = HelperProgram();
    // Holds pointers into program and arguments, which outlive the call. It is built before the
    // fork, so the child makes only system calls before execv.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int up[2];
    if (::pipe(up) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    // The child's standard output becomes the pipe. If execv fails, _exit ends the child with 127
    // without flushing output buffers copied from the parent.
    if (child == 0) {
        ::dup2(up[1], 1);
        ::close(up[0]);
        ::close(up[1]);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(up[1]);
    char buf[4096];
    ssize_t got = 0;
    while ((got = ::read(up[0], buf, sizeof buf)) > 0)
        output.append(buf, static_cast<size_t>(got));
    ::close(up[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

DebugCapture::DebugCapture() {
    // The sink holds this object's address, so the destructor must take it away. The lock lets
    // lines arrive from other threads while a test reads.
    plat::SetDebugSink([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
    });
}

DebugCapture::~DebugCapture() {
    plat::SetDebugSink(nullptr);
}

std::vector<std::string> DebugCapture::Lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

std::string DebugCapture::All() {
    std::string all;
    // Works on the copy Lines() returns; locking m_mutex here as well would deadlock, as it is not
    // recursive.
    for (const std::string& l : Lines())
        all += l + "\n";
    return all;
}

// The old pacing is read in the initializer, before the body sets 0, so nested objects restore
// correctly.
NoPauses::NoPauses() : m_previous(plat::Pacing()) {
    plat::SetPacing(0);
}
NoPauses::~NoPauses() {
    plat::SetPacing(m_previous);
}

}  // namespace testing_support
