// Feeds arbitrary bytes to the install script loader through a real script file, and checks
// what a successful load promises: every section seen, trimmed texts, clean list entries, at
// most 10 servers, and no file name that leaves its folder.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host.h"
#include "script/script.h"
#include "script/stored_texts.h"

namespace {

std::string g_dir;

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool Trimmed(const std::string& s) {
    return s.empty() || (!IsSpace(s.front()) && !IsSpace(s.back()));
}

void RemoveDir() {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A memory file system keeps the thousands of script writes per second cheap.
    std::string tmpl = "/dev/shm/q3fuzz-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
        tmpl = "/tmp/q3fuzz-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr)
            std::abort();
    }
    g_dir = tmpl;
    std::atexit(RemoveDir);
    // The program "<dir>/setup" reads "<dir>/setup.ini".
    std::string program = g_dir + "/setup";
    const char* argv[] = {program.c_str()};
    plat::SetCommandLine(1, argv);
    // Route the diagnostics somewhere, so that their formatting runs too.
    plat::SetDebugSink([](const std::string& line) { Check(!line.empty()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string script = g_dir + "/setup.ini";
    Check(G_GetScriptName() == script);
    int fd = ::open(script.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        std::abort();
    for (size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            std::abort();
        done += static_cast<size_t>(n);
    }
    ::close(fd);

    const bool loaded = G_LoadInstallScript();
    Check(g_creditLine == G_StoredText(0));
    Check(g_files_inetpaths.GetCount() >= 0 && g_files_inetpaths.GetCount() <= 10);
    for (int i = 0; i < g_files_inetpaths.GetCount(); ++i) {
        uint8_t protocol = 9;
        std::string address, path, user, password;
        Check(g_files_inetpaths.GetAt(i, protocol, address, path, user, password));
        Check(protocol <= CServerList::kHttps && !address.empty());
    }
    for (const ScriptSection* row = SectionTable; row->pszKey != nullptr; ++row) {
        if (row->pList) {
            for (const std::string& e : *row->pList)
                Check(!e.empty() && Trimmed(e) && e.find(';') == std::string::npos);
        }
        if (row->pText)
            Check(row->pText->find(';') == std::string::npos);
    }
    if (!loaded)
        return 0;

    for (const ScriptSection* row = SectionTable; row->pszKey != nullptr; ++row) {
        Check(row->bSeen);
        if (row->pText)
            Check(Trimmed(*row->pText));
    }
    Check(G_CheckScriptPaths());
    for (const std::string& e : g_files_install) {
        size_t comma = e.find(',');
        if (comma != std::string::npos)
            Check(!G_IsEscapingPath(e.substr(0, comma)));
    }
    for (const std::string& e : g_files_delete)
        Check(!G_IsEscapingPath(e));
    for (const std::string& e : g_files_create) {
        size_t comma = e.find(',');
        if (comma != std::string::npos)
            Check(!G_IsEscapingPath(e.substr(comma + 1)));
    }
    return 0;
}
