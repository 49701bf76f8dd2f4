#include "common/reports.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#include "common/run_state.h"
#include "platform/host.h"

namespace {

constexpr const char* kReportFormat =
    "Error!\n\nFunction:\t%s\nObject:\t%s\nErrCode:\t%i\nErrText:\t%s";

// The message as a buffer of 256 characters holds it: at most 255, "<n/a>" when there is none.
template <class E>
std::string ErrorText(const E& e) {
    std::string text;
    if (!e.GetErrorMessage(text))
        return "<n/a>";
    if (text.size() > 255)
        text.resize(255);
    return text;
}

}  // namespace

void G_ReportFileException(const FileException& e, std::string function) {
    G_KeepFailureMessage(e);
    G_DebugOut(kReportFormat, function.c_str(), "CFileException", e.m_cause, ErrorText(e).c_str());
}

void G_ReportInetException(const InternetException& e, std::string function) {
    G_KeepFailureMessage(e);
    G_DebugOut(kReportFormat, function.c_str(), "CInternetException", static_cast<int>(e.m_dwError),
               ErrorText(e).c_str());
}

std::string FailureNote::Text() const {
    if (why.empty())
        return message;
    if (message.empty())
        return why;
    return why + ": " + message;
}

void G_NoteFailure(std::string why) {
    std::string& noted = G_RunState().failures.why;
    if (noted.empty())
        noted = std::move(why);
}

void G_KeepFailureMessage(const HostException& e) {
    std::string text;
    if (e.GetErrorMessage(text))
        G_RunState().failures.message = std::move(text);
}

FailureNote G_TakeFailureNote() {
    FailureState& state = G_RunState().failures;
    FailureNote note{std::move(state.why), std::move(state.message)};
    state.why.clear();
    state.message.clear();
    return note;
}

void G_AddFailureReason(ui::FailureReason reason) {
    G_RunState().failures.reasons.push_back(std::move(reason));
}

std::vector<ui::FailureReason> G_TakeFailureReasons() {
    return std::exchange(G_RunState().failures.reasons, {});
}

void G_DebugOut(const char* format, ...) {
    if (!plat::DebugSinkActive() || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        va_end(args);
        return;
    }
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    va_end(args);
    plat::DebugWrite(std::string(buf.data(), static_cast<size_t>(n)));
}
