// The stage of the download tests against servers from Debian's packages (nginx, vsftpd), which
// each case starts itself: the server list and the engine's state, put back at the case's end,
// and what TLS and HTTP the host's client speaks with nginx.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/run_state.h"
#include "download/download.h"
#include "script/script.h"
#include "support/progress_lines.h"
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

}  // namespace download_test
