// The wizard's view: all the installer's logic asks of a front end, in the wizard's own terms.
//
// The wizard (src/wizard) leads the person through five screens: the introduction, the licence to
// accept or reject, the game folder with the download choices, the progress of the installation
// and its outcome. It tells a WizardView which screen to show and with which texts, asks it for the
// answers of the screen shown when the person goes on, gives it the notices and the one question
// the program has, and hands it the two progress lines and the outcome of the run. The view tells
// the wizard the person's two decisions: go on (Next, Finish, Done) and leave (Exit, Escape, the
// close box). How a view draws a screen, takes keys or clicks, and lets the person change the
// answers on it (the licence choice, the folder, the download boxes) is the view's own business.
//
// Threads. RunWizard and the events run on the view's UI thread, and so do the screen calls and
// the questions, except ShowOutcome. The install worker makes the progress calls, asks
// DownloadChoice and calls ShowOutcome; a view applies such a call before it returns (carried to
// its UI thread and waited for, or under a lock), and keeps doing so while a question is open.
// The wizard passes the pause gate before every call the worker makes, so a view never needs to.
//
// The dialogs of template 102 (Win32, Qt, the headless test view) implement the control
// interface of ui/controls.h instead and take this one through ui/dialog/template_dialog.h.
#pragma once

#include <string>
#include <vector>

namespace ui {

// ---- the texts the program itself shows ------------------------------------------------------
namespace caption {
constexpr const char* kNext = "Next  ->";
constexpr const char* kFinish = "Finish";
constexpr const char* kDone = "Done";
constexpr const char* kExit = "Exit";
constexpr const char* kBrowse = "...";
constexpr const char* kChooserTitle = "Locate Quake3 folder ...";
}  // namespace caption

// ---- the progress screen ---------------------------------------------------------------------

// The two lines of the progress screen: the item line (the file or step at hand, the upper
// pair) and the overall line (the installation as a whole, the lower pair).
enum class Line { Item, Overall };

// What the install worker drives: a caption and a bar for each line. Bars run from 0 to their
// upper bound (32 bits); a position is kept within the range.
class ProgressView {
  public:
    virtual ~ProgressView() = default;
    virtual void SetCaption(Line line, const std::string& text) = 0;
    virtual std::string Caption(Line line) = 0;
    virtual void SetBarRange(Line line, int upper) = 0;
    virtual void SetBarPos(Line line, int pos) = 0;
    // Moves the bar by delta from the position it shows.
    virtual void StepBar(Line line, int delta) = 0;
};

// ---- the screens -----------------------------------------------------------------------------

struct IntroScreen {
    std::string text;
};

// The licence itself is handed over line by line while the wizard prepares (AddLicenceLine).
struct LicenceScreen {
    std::string acceptText;
    std::string rejectText;
};

// The download choices: whether missing files may be fetched at all, and over which protocols.
struct Downloads {
    bool download = false;
    bool ftp = false;
    bool http = false;
    bool operator==(const Downloads&) const = default;
};

struct FolderScreen {
    std::string intro;
    std::string downloadText;
    std::string ftpText;
    std::string httpText;
    // What the script's server list offers: any server at all, an FTP one, an HTTP one.
    bool servers = false;
    bool ftpServers = false;
    bool httpServers = false;
};

struct ProgressScreen {
    std::string credit;        // the credit line, shown greyed
    std::string startCaption;  // both captions until the worker's first one replaces them
};

// How the download boxes of the folder screen follow each other, for the views that keep the
// choice themselves (the dialogs of template 102 get the same from their check boxes):
// - as the screen first shows them: fetching on where any server is listed, each protocol on
//   where the list has a server of it;
Downloads InitialDownloads(const FolderScreen& screen);
// - the download box set to on: each protocol box follows it where the list has such a server;
Downloads WithDownload(const FolderScreen& screen, bool on);
// - after a protocol box changed: with neither protocol left, fetching goes off too;
Downloads AfterProtocolChange(const FolderScreen& screen, Downloads choice);
// - which boxes the person may change now.
bool DownloadBoxEnabled(const FolderScreen& screen);
bool FtpBoxEnabled(const FolderScreen& screen, const Downloads& choice);
bool HttpBoxEnabled(const FolderScreen& screen, const Downloads& choice);

// ---- the outcome -----------------------------------------------------------------------------

// How an installation ended; each has its closing text in the script.
enum class OutcomeKind { Installed, DownloadFailed, DownloadBroken, CopyFailed };

// One failure of the run as a person reads it: what failed, the file, the server or folder, and
// why (the server's answer or the system's message). Paths and addresses hold no password.
struct FailureReason {
    std::string what;    // "Download failed", "Copy failed", ...
    std::string file;    // the required file, as the script lists it (may be empty)
    std::string place;   // the server's address and path, or a folder (may be empty)
    std::string detail;  // why, with the system's or the server's message
};

// "what: file (place): detail", with the file and the folder in the host's display form.
std::string ReasonLine(const FailureReason& reason);

struct Outcome {
    OutcomeKind kind = OutcomeKind::Installed;
    std::string text;  // the script's closing text for the kind
    // Why the run did not install, one entry per failure in the order they happened (for a
    // download that found no server: each server tried and why it was passed over).
    std::vector<FailureReason> reasons;
};

// ---- notices and the question ----------------------------------------------------------------

// The messages a person must read. After each the wizard ends the program, except after a
// refused folder, which leaves the folder screen up for another try.
enum class Notice {
    ScriptUnusable,   // before any screen: the install script cannot be used
    TextFileMissing,  // while preparing: the licence file named by the script is missing
    LicenceRejected,  // Next with the licence rejected
    FolderRefused,    // Finish with a folder that is not the game's
};

// The caption of a notice's box ("Failure", "Exiting" or "Alert") and whether it is an error
// (else a warning).
const char* NoticeCaption(Notice notice);
bool NoticeIsError(Notice notice);

// The Exit question while the installation runs: leave (Yes or No) or go on (Cancel, the
// default).
enum class ExitAnswer { Leave, GoOn };
constexpr const char* kExitQuestionCaption = "Alert";

// ---- the contract ----------------------------------------------------------------------------

// What a view reports to the wizard, always on its UI thread.
class WizardEvents {
  public:
    virtual ~WizardEvents() = default;
    // Once, before the first screen is shown: the wizard sets the title, hands over the licence
    // and shows the introduction.
    virtual void OnPrepare() = 0;
    // The person goes on from the screen shown (Next, Finish, Done), with its answers as the
    // view holds them now.
    virtual void OnNext() = 0;
    // The person wants to leave (Exit, Escape, the close box).
    virtual void OnExit() = 0;
};

class WizardView : public ProgressView {
  public:
    // Runs the wizard modally on the calling thread, which becomes the UI thread: OnPrepare,
    // then the events until the process ends (the wizard ends it from inside). Returns only when
    // the view can go on no more; rethrows what left an event.
    virtual void RunWizard(WizardEvents& events) = 0;

    virtual void SetTitle(const std::string& title) = 0;
    // One line of the licence, without its line end, in order (while preparing).
    virtual void AddLicenceLine(const std::string& line) = 0;

    // Each screen replaces the one shown before.
    virtual void ShowIntro(const IntroScreen& screen) = 0;
    virtual void ShowLicence(const LicenceScreen& screen) = 0;
    // The folder the folder screen offers when it first shows (given when the introduction is
    // left, before the licence if there is one).
    virtual void ProposeFolder(const std::string& folder) = 0;
    virtual void ShowFolder(const FolderScreen& screen) = 0;
    virtual void ShowProgress(const ProgressScreen& screen) = 0;
    // From the install worker: the closing screen with the outcome; the run is over.
    virtual void ShowOutcome(const Outcome& outcome) = 0;

    // The answers of the screen shown: the licence accepted (else rejected); the folder as the
    // person left it; the download choices (the worker asks these while it runs).
    virtual bool LicenceAccepted() = 0;
    virtual std::string Folder() = 0;
    virtual Downloads DownloadChoice() = 0;

    // A message the person reads and closes, with why it came where the program knows (a view
    // may show the reasons where the person asks for them, never in place of the text).
    virtual void Notify(Notice notice, const std::string& text,
                        const std::vector<FailureReason>& reasons) = 0;
    // The Exit question while the installation runs; the worker is held meanwhile.
    virtual ExitAnswer AskExit(const std::string& text) = 0;
};

}  // namespace ui
