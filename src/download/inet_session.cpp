// The internet session and the one FTP and one HTTP connection the downloads keep open.
#include <memory>

#include "common/reports.h"
#include "common/run_state.h"
#include "download/download.h"
#include "platform/inet/inet.h"

namespace {

// The connection held for a server (address, and key: its port and kind): kept when it is for
// that server, else closed, then made anew with open(session). An empty address only closes.
// Null when it cannot be made.
template <class Connection, class Open>
Connection* Connect(std::unique_ptr<Connection>& held, std::string& heldAddress,
                    const std::string& address, const std::string& key, const char* function,
                    Open open) {
    const std::string server = address + "\n" + key;
    if (held && !address.empty() && heldAddress == server)
        return held.get();
    G_CloseAndRelease(held);
    heldAddress.clear();
    if (address.empty())
        return nullptr;
    inet::Session* session = G_ManageInetSession(true);
    if (session == nullptr)
        return nullptr;
    try {
        held = open(*session);
    } catch (const InternetException& e) {
        G_ReportInetException(e, function);
        return nullptr;
    }
    heldAddress = server;
    return held.get();
}

}  // namespace

void G_SetInternetWaits(const inet::Waits& waits) {
    G_RunState().settings.waits = waits;
}

inet::Session* G_ManageInetSession(bool open) {
    DownloadState& state = G_RunState().download;
    if (!open) {
        state.CloseAll();
        return nullptr;
    }
    if (state.session)
        return state.session.get();
    try {
        state.session = inet::OpenSession(kAgentName, G_RunState().settings.waits);
    } catch (const InternetException& e) {
        G_ReportInetException(e, "G_ManageInetSession");
        G_NoteFailure("the internet client could not be started");
        return nullptr;
    }
    return state.session.get();
}

inet::FtpConnection* G_ConnectToFTP(const std::string& address, const std::string& user,
                                    const std::string& password, uint16_t port) {
    DownloadState& state = G_RunState().download;
    return Connect(state.ftp, state.ftpAddress, address, std::to_string(port), "G_ConnectToFTP",
                   [&](inet::Session& session) {
                       return session.GetFtpConnection(address, user, password, port);
                   });
}

inet::HttpConnection* G_ConnectToHTTP(const std::string& address, uint16_t port, bool secure) {
    DownloadState& state = G_RunState().download;
    return Connect(
        state.http, state.httpAddress, address, std::to_string(port) + (secure ? "s" : ""),
        "G_ConnectToHTTP",
        [&](inet::Session& session) { return session.GetHttpConnection(address, port, secure); });
}
