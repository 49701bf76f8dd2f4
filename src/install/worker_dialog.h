// What the install worker sees of its dialog: the folder to install into, the download choices,
// the two progress lines and the end of the run. The wizard implements it; the worker knows
// nothing else of the wizard, so the dependency runs one way, from the wizard down to the worker.
#pragma once

#include <string>

#include "common/progress_line.h"
#include "ui/wizard_view.h"

class WorkerDialog {
  public:
    virtual ~WorkerDialog() = default;

    // The checked install folder, written before the worker starts; the worker only reads it.
    virtual const std::string& InstallFolder() const = 0;
    // Whether missing files may be fetched, as the person left the choice.
    virtual bool DownloadChecked() = 0;
    // The protocols they may be fetched with, as protocol mask bits (CServerList::kFtpBit,
    // kHttpBit).
    virtual int ProtocolMask() = 0;
    // The item line (the file or step at hand) and the overall line (the whole installation).
    virtual ProgressLine ItemLine() = 0;
    virtual ProgressLine OverallLine() = 0;
    // Leaves the progress screen for the closing screen with the outcome; from here on the run
    // is over and leaving the program asks nothing.
    virtual void ShowOutcome(const ui::Outcome& outcome) = 0;
};
