// Error reports: every caught file or internet failure becomes one diagnostic report, which is
// silent unless the library's debug sink is switched on (plat::SetDebugSink).
#pragma once

#include <string>

#include "platform/exceptions.h"

// "Error!\n\nFunction:\t%s\nObject:\t%s\nErrCode:\t%i\nErrText:\t%s"
void G_ReportFileException(const FileException& e, std::string function);
void G_ReportInetException(const InternetException& e, std::string function);

// printf-style diagnostic output; formats nothing while no sink is set.
void G_DebugOut(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
