// Error reports: every caught file or internet failure becomes one diagnostic report, which is
// silent unless the library's debug sink is switched on (plat::SetDebugSink).
//
// The same failures also tell the person why a run did not install. The operation that gives up
// notes why in plain words (G_NoteFailure); the system's or the server's message of the last
// failure caught meanwhile stays beside it (a report keeps it, and so does an open that reports
// nothing). The worker and the download take the note when they give up on a file or a server and
// make a reason of it for the outcome (G_AddFailureReason).
#pragma once

#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "ui/wizard_view.h"

// "Error!\n\nFunction:\t%s\nObject:\t%s\nErrCode:\t%i\nErrText:\t%s"
void G_ReportFileException(const FileException& e, std::string function);
void G_ReportInetException(const InternetException& e, std::string function);

// printf-style diagnostic output; formats nothing while no sink is set.
void G_DebugOut(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Why the step at hand failed, as noted since the last take.
struct FailureNote {
    std::string why;      // in the words of the operation that gave up; may be empty
    std::string message;  // the system's or the server's message of the last failure caught
    // "why: message", or either alone when the other is empty.
    std::string Text() const;
};

// The operation at hand gives up, and says why. The first why noted since the last take stands:
// it is the one nearest the cause (a refused redirection before the status that came with it).
void G_NoteFailure(std::string why);
// Keeps the message of a failure that is caught without a report.
void G_KeepFailureMessage(const HostException& e);
// What was noted since the last take, which it forgets.
FailureNote G_TakeFailureNote();

// The reasons the run will end with, should it not install.
void G_AddFailureReason(ui::FailureReason reason);
std::vector<ui::FailureReason> G_TakeFailureReasons();
