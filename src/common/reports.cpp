#include "common/reports.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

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
    G_DebugOut(kReportFormat, function.c_str(), "CFileException", e.m_cause, ErrorText(e).c_str());
}

void G_ReportInetException(const InternetException& e, std::string function) {
    G_DebugOut(kReportFormat, function.c_str(), "CInternetException", static_cast<int>(e.m_dwError),
               ErrorText(e).c_str());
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
