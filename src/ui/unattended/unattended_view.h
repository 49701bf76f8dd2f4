// Unattended view: the wizard run to its end with no one at the keyboard, for provisioning
// scripts and machines without a display or a terminal.
//
// Implements
//  [x] the same wizard and the same sequence, the questions answered from the choices given at
//      start: Next on screen 1, the licence accepted or rejected on screen 2, the folder box
//      (the proposed folder unless one is given) and the three download boxes on screen 3, then
//      Finish; each click reaches the wizard as the dialog's click would (hidden or disabled
//      controls get none, automatic boxes change first)
//  [x] the title, the folder and every change of the progress captions as plain lines on the
//      output stream, with a percentage at most once a second while a long file moves; the
//      outcome text at the end; message boxes as one line each on the error stream. No escape
//      code is ever written
//  [x] how the run ended handed to the program (End), which ends the process with its code:
//      the "Failure" box before the dialog, a box while the dialog prepares (the text file is
//      missing), the box after the licence was rejected, the box after Finish (folder refused),
//      the closing screen, or an interruption
//  [x] Interrupt (any thread): the worker is held at its next pause point through the pause
//      gate, then the run ends as interrupted
//  [x] worker calls applied under one lock before they return, as the headless view does
//
// Differs from the Windows program: no window; every path shown uses the host's display form.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "ui/control_store.h"
#include "ui/controls.h"

namespace ui {

// The answers to the wizard's questions.
struct UnattendedChoices {
    bool acceptLicence = false;
    std::optional<std::string> folder;  // as typed; nullopt keeps the proposed folder
    bool download = true;
    bool ftp = true;
    bool http = true;
};

enum class UnattendedEnd {
    ScriptUnusable,
    TextFileMissing,
    LicenceNotAccepted,
    FolderRefused,
    Finished,  // the closing screen is up: the install worker has recorded its outcome
    Interrupted,
};

class UnattendedView final : public DialogView {
  public:
    // end is called once, on the UI thread, with how the run ended; it ends the process.
    UnattendedView(UnattendedChoices choices, std::FILE* out, std::FILE* err,
                   std::function<void(UnattendedEnd)> end);

    void RunModal(DialogEvents& events) override;
    void SetText(int id, const std::string& text) override;
    std::string GetText(int id) override;
    void SetVisible(int id, bool visible) override;
    bool IsVisible(int id) override;
    void SetEnabled(int id, bool enabled) override;
    bool IsEnabled(int id) override;
    void SetCheck(int id, int state) override;
    int GetCheck(int id) override;
    void ReplaceSel(int id, const std::string& text) override;
    int GetLineCount(int id) override;
    void SetRange(int id, int lower, int upper) override;
    void SetPos(int id, int pos) override;
    void OffsetPos(int id, int delta) override;
    int GetPos(int id) override;
    void Redraw() override;
    void SetTitle(const std::string& title) override;
    std::string GetTitle() override;
    int ShowMessage(const std::string& text, const std::string& caption, unsigned type) override;
    bool ChooseFile(const std::string& title, ChosenFile& chosen) override;

    // Any thread: stop the run. The worker, if one runs, is held at its next pause point first.
    void Interrupt();
    // The folder box's text when Finish was pressed; empty before.
    std::string SubmittedFolder();

  private:
    void Click(DialogEvents& events, int id);
    void CheckInterrupt();
    // Under the lock: a caption change or a move of the item bar, as lines on the output.
    void CaptionChanged(int id);
    void ItemMoved();
    void PrintLine(const std::string& line);

    UnattendedChoices m_choices;
    std::FILE* m_out;
    std::FILE* m_err;
    std::function<void(UnattendedEnd)> m_end;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    ControlStore m_controls;
    std::string m_title;
    std::string m_submittedFolder;
    std::string m_lastLine;
    std::chrono::steady_clock::time_point m_lastItemLine;
    bool m_modal = false;         // RunModal has begun
    bool m_initialising = false;  // the dialog is being prepared
    bool m_rejected = false;      // the licence was rejected
    bool m_finishPressed = false;
    bool m_workerStarted = false;
    bool m_finished = false;  // the closing screen shows the outcome
    bool m_interrupted = false;
};

}  // namespace ui
