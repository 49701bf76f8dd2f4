// The stage of the download tests against servers from Debian's packages (nginx, vsftpd), which
// each case starts itself: the server list and the engine's state, put back at the case's end,
// and what TLS and HTTP the host's client speaks with nginx.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/run_state.h"
#include "download/download.h"
#include "script/script.h"
#include "support/progress_lines.h"
#include "support/real_servers.h"
#include "support/servers.h"
#include "ui/headless/headless_view.h"

namespace download_test {

#if defined(_WIN32)
inline const char* const kTls = "1.2";         // wine 8's WinInet speaks TLS up to 1.2
inline const char* const kHttps = "HTTP/1.1";  // and HTTP/1.1
#else
inline const char* const kTls = "1.3";
inline const char* const kHttps = "HTTP/2.0";  // nginx offers HTTP/2, and libcurl takes it
#endif

struct Stage : testing_support::ProgressLines<ui::HeadlessView> {
    Stage() {
        g_files_inetpaths.Clear();
        G_ResetRunState();
    }
    ~Stage() {
        G_ResetRunState();
        g_files_inetpaths.Clear();
    }
    void Line(const std::string& line) { EXPECT_TRUE(g_files_inetpaths.Add(line)) << line; }
    int Download(int mask, const std::string& name, uint64_t size) {
        return G_DownloadRequiredFile(mask, name, size, &item, &overall, std::string());
    }
};

// One case of a table against these servers: the program it starts ("vsftpd" or "nginx"), whether
// it needs the test authority, and what it does on the stage.
struct RealCase {
    const char* name;
    const char* program;
    bool https;
    std::function<void(Stage&)> run;
};

// Why the case cannot run on this machine; empty when it can.
inline std::string WhyNotHere(const RealCase& c) {
    std::string missing = testing_support::RealServerMissing(c.program);
    if (missing.empty() && c.https && testing_support::TestCertificates().empty())
        missing = "no test authority: run through tools/test or tools/test-windows (tools/test-ca)";
    return missing;
}

}  // namespace download_test
