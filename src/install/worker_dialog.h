// What the install worker sees of its dialog: the folder to install into, the download choices,
// the two progress lines and the end of the run. The wizard's dialog implements it; the worker
// knows nothing else of the dialog, so the dependency runs one way, from the wizard down to the
// worker.
#pragma once

#include <string>

#include "common/progress_line.h"

class WorkerDialog {
  public:
    virtual ~WorkerDialog() = default;

    // The checked install folder, written before the worker starts; the worker only reads it.
    virtual const std::string& InstallFolder() const = 0;
    // The download check box as it stands now.
    virtual bool DownloadChecked() = 0;
    // The FTP and HTTP check boxes as they stand now, as protocol mask bits
    // (CServerList::kFtpBit, kHttpBit).
    virtual int ProtocolMask() = 0;
    // The item line (upper bar and its label) and the overall line (lower bar and its label).
    virtual ProgressLine ItemLine() = 0;
    virtual ProgressLine OverallLine() = 0;
    // Leaves the progress screen for the closing screen with the outcome text; from here on the
    // run is over and leaving the program asks nothing.
    virtual void ShowOutcome(const std::string& outcome) = 0;
};
