// The stage of a download test: real servers on loopback addresses, the server list pointing at
// them, the headless view with the two progress lines, and the engine's state reset around it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/run_state.h"
#include "download/download.h"
#include "script/script.h"
#include "support/progress_lines.h"
#include "support/servers.h"
#include "support/test_support.h"
#include "ui/headless/headless_view.h"

namespace download_test {

using testing_support::FtpServer;
using testing_support::HttpServer;

// One line of the server list and the server behind it.
struct Served {
    enum Kind { Ftp, Http, Https } kind = Ftp;
    std::string cert =
        "good";  // HTTPS: the certificate the server shows (tools/make_test_certs.py)
    std::string host = "127.0.0.1";
    std::string path = "q3/";
    std::string user;      // FTP: a login other than anonymous; HTTPS: sent as Basic
    std::string password;  // written into the line with the user
    // Files below the line's path: name, bytes.
    std::vector<std::pair<std::string, std::string>> files;
    // HTTP: behaviours of names below the line's path (see tools/http_server.py).
    std::vector<std::pair<std::string, std::string>> routes;
    bool down = false;        // nothing listens at the address
    std::string startDir;     // FTP: where the login places the client
    bool silent = false;      // FTP: accepts and never greets
    std::string refuse;       // FTP: the kind of data connection refused ("passive", "active")
    std::string pasvAddress;  // FTP: the address its PASV answers name
    uint64_t cutAfter = 0;    // FTP: the first download of each file ends at this byte
};

// An HTTP line serving files, with the behaviours of some of them.
inline Served HttpServing(std::vector<std::pair<std::string, std::string>> files,
                          std::vector<std::pair<std::string, std::string>> routes = {}) {
    Served s;
    s.kind = Served::Http;
    s.files = std::move(files);
    s.routes = std::move(routes);
    return s;
}

class World : public testing_support::ProgressLines<ui::HeadlessView> {
  public:
    // Every line names its server's own port: a free one that nobody listens on for a server
    // that is down.
    explicit World(const std::vector<Served>& servers) {
        g_files_inetpaths.Clear();
        G_ResetRunState();
        for (const Served& s : servers) {
            m_ftp.emplace_back();
            m_http.emplace_back();
            uint16_t port = 0;
            std::string root;
            if (s.down) {
                port = FreePort();
            } else if (s.kind == Served::Ftp) {
                testing_support::FtpOptions o;
                o.host = s.host;
                if (!s.user.empty())
                    o.users.emplace_back(s.user, s.password);
                o.startDir = s.startDir;
                o.silent = s.silent;
                o.refuse = s.refuse;
                o.pasvAddress = s.pasvAddress;
                o.cutAfter = s.cutAfter;
                m_ftp.back() = std::make_unique<FtpServer>(o);
                port = m_ftp.back()->Port();
                root = m_ftp.back()->Root() + "/" + (s.startDir.empty() ? "" : s.startDir + "/");
            } else {
                m_http.back() = std::make_unique<HttpServer>(
                    s.host, 0, s.kind == Served::Https ? s.cert : std::string());
                port = m_http.back()->Port();
                root = m_http.back()->Root() + "/";
                for (const auto& [name, behaviour] : s.routes)
                    m_http.back()->Route("/" + s.path + name, behaviour);
            }
            m_ports.push_back(port);
            if (!s.down)
                for (const auto& [name, bytes] : s.files)
                    testing_support::WriteFile(root + s.path + name, bytes);
            std::string line = s.kind == Served::Ftp    ? "ftp://"
                               : s.kind == Served::Http ? "http://"
                                                        : "https://";
            if (!s.user.empty() || !s.password.empty())
                line += s.user + ":" + s.password + "@";
            line += s.host + ":" + std::to_string(port) + "/" + s.path;
            EXPECT_TRUE(g_files_inetpaths.Add(line)) << line;
        }
    }

    ~World() {
        G_ResetRunState();
        G_SetInternetWaits({});
        g_files_inetpaths.Clear();
    }

    // The port of a line's server.
    uint16_t Port(size_t line) const { return m_ports.at(line); }

    FtpServer& Ftp(size_t line) { return *m_ftp.at(line); }
    HttpServer& Http(size_t line) { return *m_http.at(line); }

    int Download(int mask, const std::string& name, uint64_t expected,
                 const std::string& digest = std::string()) {
        return G_DownloadRequiredFile(mask, name, expected, &item, &overall, digest);
    }

    // Every caption of the item line, in order.
    std::vector<std::string> Captions() {
        std::vector<std::string> texts;
        for (const ui::TextRecord& r : view.TextLog())
            if (r.id == ui::IDC_ITEM_LABEL)
                texts.push_back(r.text);
        return texts;
    }
    // The last caption of the item line that tells of the download's bytes ("Downloading ...");
    // empty when there is none.
    std::string LastDownloadCaption() {
        auto texts = Captions();
        for (auto it = texts.rbegin(); it != texts.rend(); ++it)
            if (it->rfind("Downloading ", 0) == 0)
                return *it;
        return {};
    }
    bool Shown(const std::string& caption) {
        auto texts = Captions();
        return std::find(texts.begin(), texts.end(), caption) != texts.end();
    }

    static uint16_t FreePort();

  private:
    std::vector<std::unique_ptr<FtpServer>> m_ftp;
    std::vector<std::unique_ptr<HttpServer>> m_http;
    std::vector<uint16_t> m_ports;
};

// The engine's waits on servers, shortened for a test that meets dead or slow servers (the
// World puts the program's back).
inline void ShortWaits() {
    G_SetInternetWaits({std::chrono::milliseconds(600), std::chrono::milliseconds(1200)});
}

// The request line, then the header lines sorted (each host's client has its own order); the
// request must end with a blank line.
inline std::vector<std::string> RequestLines(const std::string& request) {
    std::vector<std::string> lines;
    if (request.size() < 4 || request.compare(request.size() - 4, 4, "\r\n\r\n") != 0)
        return {"<no blank line at the end>"};
    size_t at = 0;
    while (at + 2 < request.size()) {
        size_t end = request.find("\r\n", at);
        lines.push_back(request.substr(at, end - at));
        at = end + 2;
    }
    if (!lines.empty())
        std::sort(lines.begin() + 1, lines.end());
    return lines;
}

// The request line of a raw request.
inline std::string RequestLine(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
}

}  // namespace download_test
