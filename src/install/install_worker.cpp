#include "install/install_worker.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/pauses.h"
#include "common/progress_line.h"
#include "common/reports.h"
#include "download/download.h"
#include "files/copy_remove.h"
#include "files/digest_check.h"
#include "files/file_helpers.h"
#include "files/install_record.h"
#include "files/shortcuts.h"
#include "install/worker_dialog.h"
#include "platform/host.h"
#include "script/script.h"

namespace {

// Thrown by G_EndInstall and caught at the top of the worker thread: the run's stack unwinds
// and the thread ends.
struct EndOfRun {};

// A size as the C library's atol reads it: blanks skipped, an optional sign, then digits up to
// the first other character; no digits give 0. Sizes are 64 bits wide, so files of 4 GiB and more
// can be listed; too large a number stops at the 64-bit limit.
int64_t ReadSize(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (INT64_MAX - digit) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// One installation, phase by phase. The worker walks every list from its last entry to its first
// and paces its display with pauses of 250 ms at fixed points, bounded for the whole run
// (common/pauses.h).
class InstallRun {
  public:
    explicit InstallRun(WorkerDialog& dlg)
        : m_dlg(dlg),
          m_folder(dlg.InstallFolder()),
          m_item(dlg.ItemLine()),
          m_overall(dlg.OverallLine()) {}

    [[noreturn]] void Run() {
        Start();
        Weigh();
        CheckAndFetch();
        PrepareFolder();
        CopyFiles();
        RemoveStagedCopies();
        CreateLinks();
        Close();
    }

  private:
    int InstallCount() const { return static_cast<int>(g_files_install.size()); }
    int64_t SizeAt(int i) const { return m_sizes[static_cast<size_t>(i)]; }
    // A file at hand with its size must also have the digest its line pins, if any; with
    // another it counts as missing.
    bool DigestHolds(int i, const std::string& name) {
        return G_CheckRequiredDigest(name, m_digests[static_cast<size_t>(i)], m_folder, &m_item);
    }

    // True when the script lists name itself (in any case of its letters, with either separator:
    // names of one file), as a temporary file's name may be. The list of names is made at the
    // first question, which only a temporary file that is there asks.
    bool Listed(const std::string& name) {
        const auto key = [](std::string text) {
            std::replace(text.begin(), text.end(), '\\', '/');
            return G_AsciiLower(text);
        };
        if (m_listed.empty())
            for (const std::string& entry : g_files_install)
                m_listed.insert(key(entry));
        return m_listed.count(key(name)) != 0;
    }

    void Start() {
        m_overall.Setup("Initialising script engine ...", 1, 0);
        m_item.Setup("Compiling run-time directives ...", 1, 0);
        G_Pause(250);
    }

    // Every entry is split into its name and size, and the bare name is stored back into the
    // list. A file at hand counts its size once (the copy), a missing one five times (four for
    // the download, one for the copy); every entry, deletion and link counts 100 more. The sum
    // is 64 bits wide: it holds any number of files of any size a script can list.
    void Weigh() {
        const int n = InstallCount();
        m_sizes.assign(static_cast<size_t>(n), 0);
        m_digests.assign(static_cast<size_t>(n), std::string());
        uint64_t weighted = 0;
        for (int i = n - 1; i >= 0; --i) {
            std::string& entry = g_files_install[static_cast<size_t>(i)];
            const InstallEntry fields = G_SplitInstallEntry(entry);
            const std::string name = fields.name;
            const int64_t size = ReadSize(fields.sizeText);
            m_digests[static_cast<size_t>(i)] = fields.digest;
            entry = name;
            m_sizes[static_cast<size_t>(i)] = size;
            m_installedBytes += size > 0 ? size : 0;
            // A negative size matches no file and weighs nothing; the sum stops at its limit. The
            // weight goes by the size alone: a pinned file's digest is read once, by the check.
            const uint64_t bytes = size > 0 ? static_cast<uint64_t>(size) : 0;
            const uint64_t weight = G_CheckRequiredFile(name, size, m_folder) ? 1 : 5;
            weighted =
                bytes > (UINT64_MAX - weighted) / weight ? UINT64_MAX : weighted + weight * bytes;
            m_total += 100;
        }
        m_total += static_cast<int64_t>(weighted / 4096);
        m_total += 100 * (int64_t{n} + static_cast<int64_t>(g_files_delete.size()));
        m_total += 100 * static_cast<int64_t>(g_files_create.size());
        m_total += 200;
        PlanPauses();
    }

    // The pauses of a run without failures: one at the start and one at the end, five for each
    // required file (its check, the file at hand or its download, its copy, and the two of its
    // removal from the current directory), one for each deletion and one for each link.
    void PlanPauses() {
        const uint64_t pauses = 2 + 5 * static_cast<uint64_t>(g_files_install.size()) +
                                static_cast<uint64_t>(g_files_delete.size()) +
                                static_cast<uint64_t>(g_files_create.size());
        G_PlanPauses(250 * pauses);
    }

    // Each required file must be at hand with its size; a missing one is fetched when the user
    // allowed downloads, and a fetch that fails ends the run.
    void CheckAndFetch() {
        m_overall.Setup("Checking for required files ...", m_total, 1);
        // Downloads into the add-on folder are staged files, which the copy step puts on the
        // disk before they take a game file's place; installed in place they are the game's.
        G_RunState().download.staged = !plat::SameDirectory(plat::CurrentDirectory(), m_folder);
        for (int i = InstallCount() - 1; i >= 0; --i) {
            m_overall.SetText("Checking for required files...");
            const std::string name = g_files_install[static_cast<size_t>(i)];
            m_item.Setup("", 1, 0);
            m_item.SetText("Checking %s", G_StripPath(name).c_str());
            G_Pause(250);
            if (name.empty())
                continue;
            // The outcome gives the reasons of the file it ends on, not those of servers that
            // failed a file fetched in the end.
            G_TakeFailureReasons();
            if (G_CheckRequiredFile(name, SizeAt(i), m_folder) && DigestHolds(i, name)) {
                m_overall.Step(100);
                m_item.SetPos(1);
                G_Pause(250);
                continue;
            }
            int result = kDownloadNoServer;
            if (m_dlg.DownloadChecked()) {
                m_overall.SetText("Downloading required files...");
                result = G_DownloadRequiredFile(m_dlg.ProtocolMask(), name,
                                                static_cast<uint64_t>(SizeAt(i)), &m_item,
                                                &m_overall, m_digests[static_cast<size_t>(i)]);
            } else {
                G_AddFailureReason({"Missing", name, plat::CurrentDirectory(),
                                    "not at hand with its " + std::to_string(SizeAt(i)) +
                                        " bytes (nor in the game folder), and fetching missing "
                                        "files is turned off"});
            }
            if (result != kDownloadOk)
                G_EndInstall(&m_dlg, result == kDownloadBroken ? ui::OutcomeKind::DownloadBroken
                                                               : ui::OutcomeKind::DownloadFailed);
        }
    }

    // The record of what the run does to the game folder begins before anything there changes;
    // a folder where it cannot be written takes no copy either. The deleted files go among its
    // backups.
    void PrepareFolder() {
        m_overall.SetText("Preparing directory...");
        m_item.Setup("", 1, 0);
        if (!m_record.Begin(m_folder, g_misc_title, G_GetScriptName()))
            CopyFailed(std::string(), G_TakeFailureNote());
        for (int i = static_cast<int>(g_files_delete.size()) - 1; i >= 0; --i) {
            G_RemoveFile(m_folder, g_files_delete[static_cast<size_t>(i)], &m_item, &m_record);
            m_overall.Step(100);
        }
    }

    // True when the install folder already holds the file the add-on installs as name: one of
    // its listed size and, where the line pins a SHA-256, of that digest. Where the add-on folder
    // holds its own copy and the line pins none, the two must hold the same bytes too: a new file
    // of the old one's size is installed, never taken for the old one (and then deleted with the
    // staged copies). Without a staged copy the size alone decides, as it always has.
    bool AlreadyInstalled(int i, const std::string& name, const std::string& destination,
                          bool installedInPlace) {
        if (G_GetFileLengthByName(destination) != SizeAt(i))
            return false;
        const std::string& digest = m_digests[static_cast<size_t>(i)];
        if (!digest.empty())
            return G_FileHasDigest(destination, digest);
        if (installedInPlace || !plat::FileExists(name))
            return true;
        // Files that cannot both be read (one held open, or one file under two names) keep the
        // rule of the size.
        return G_CompareFiles(name, destination) != Likeness::Different;
    }

    // A file the install folder already holds is not copied again; a temporary file that a run
    // cut off left beside it goes. The copies reach the disk in batches; a copy that fails ends
    // the run with the copies before it in place.
    void CopyFiles() {
        m_overall.SetText("Copying files...");
        // The staged files go at the end of the run: where they can, they are moved into place.
        CopyBatch batch(m_folder, &m_item, &m_overall, &m_record, CopyBatch::Staged::Move);
        const bool installedInPlace = plat::SameDirectory(plat::CurrentDirectory(), m_folder);
        // A folder of the add-on's own goes whole where it can; its files are then shown as
        // moved, one by one, as the walk reaches them.
        const std::vector<bool> movedWhole =
            batch.MoveWholeFolders({g_files_install, m_sizes, m_digests});
        for (int i = InstallCount() - 1; i >= 0; --i) {
            const std::string& name = g_files_install[static_cast<size_t>(i)];
            const std::string destination = G_JoinPath(m_folder, name);
            if (!movedWhole[static_cast<size_t>(i)] && !batch.NothingAt(destination) &&
                AlreadyInstalled(i, name, destination, installedInPlace)) {
                const std::string stale = G_TempFileName(destination);
                if (m_leftTemporaries.MayBeThere(stale) && !Listed(G_TempFileName(name)) &&
                    plat::FileExists(stale))
                    plat::DeleteFile(stale);
                continue;
            }
            if (!batch.Copy(name, m_digests[static_cast<size_t>(i)])) {
                const FailureNote note = G_TakeFailureNote();
                batch.Commit();  // the copies before the failed one still take their place
                CopyFailed(name, note);
            }
            if (batch.Full() && !batch.Commit())
                CopyFailed(name, G_TakeFailureNote());
        }
        if (!batch.Commit())
            CopyFailed(std::string(), G_TakeFailureNote());
    }

    // The run ends on a copy that failed: of name, or of the last batch when name is empty.
    [[noreturn]] void CopyFailed(const std::string& name, const FailureNote& note) {
        G_AddFailureReason({"Copy failed", name, m_folder, note.Text()});
        G_EndInstall(&m_dlg, ui::OutcomeKind::CopyFailed, &m_record);
    }

    // When the install folder is the current directory, the staged copies are the installed
    // files themselves and stay. A download that was killed outright left its temporary file
    // ("~name.tmp" beside the name) in the current directory; it goes too, silently. A file of
    // that name which the script itself lists is never taken for one.
    void RemoveStagedCopies() {
        m_overall.SetText("Removing temporary files...");
        m_item.Setup("", 1, 0);
        const bool installedInPlace = plat::SameDirectory(plat::CurrentDirectory(), m_folder);
        for (int i = InstallCount() - 1; i >= 0; --i) {
            const std::string& name = g_files_install[static_cast<size_t>(i)];
            if (!installedInPlace)
                G_RemoveFile(".", name, &m_item);
            if (!name.empty()) {
                const std::string stale = G_TempFileName(name);
                if (m_leftTemporaries.MayBeThere(stale) && !Listed(stale) &&
                    plat::FileExists(stale))
                    plat::DeleteFile(stale);
            }
            m_overall.Step(100);
            G_Pause(250);
        }
    }

    void CreateLinks() {
        if (!G_InitComLibrary())
            return;
        m_overall.SetText("Creating start-menu shortcuts...");
        for (int i = static_cast<int>(g_files_create.size()) - 1; i >= 0; --i) {
            m_overall.Step(100);
            G_CreateShortcut(m_folder, g_files_create[static_cast<size_t>(i)], &m_item, &m_record);
            G_Pause(250);
        }
    }

    [[noreturn]] void Close() {
        G_ManageInetSession(false);
        KeepUninstaller();
        m_item.Setup("", 1, 1);
        m_overall.Setup("Finished", 1, 1);
        G_Pause(250);
        G_EndInstall(&m_dlg, ui::OutcomeKind::Installed, &m_record);
    }

    // The program and its script kept in the record, and the desktop told how to remove the
    // add-on with them: beside its start-menu links (Linux, where it made any) or in the user's
    // list of installed apps (Windows). An add-on that cannot be offered for removal this way is
    // still installed: `setup --uninstall` finds its record.
    void KeepUninstaller() {
        const std::string program =
            m_record.KeepProgram(plat::RunningProgramFile(), G_GetScriptName());
        if (program.empty())
            return;
        plat::Uninstaller u;
        u.id = m_record.Id();
        u.title = g_misc_title;
        u.program = program;
        u.argument = "--uninstall";
        u.folder = m_record.Folder();
        u.gameFolder = m_folder;
        u.linkFolder = LinkGroupFolder();
        u.sizeKiB = static_cast<uint64_t>(m_record.BackupBytes() + m_installedBytes) / 1024;
        const std::string place = plat::RegisterUninstaller(u);
        if (!place.empty()) {
            m_record.NoteUninstaller(place);
            m_record.Flush();
        }
    }

    // The start-menu folder of the first link the script makes (its group), empty without one.
    std::string LinkGroupFolder() const {
        if (g_files_create.empty())
            return {};
        const std::string programs = G_GetProgramsFolder(nullptr);
        const std::string& line = g_files_create.front();
        const size_t comma = line.find(',');
        if (programs.empty() || comma == std::string::npos)
            return {};
        const std::string link = G_JoinPath(programs, line.substr(comma + 1));
        const size_t sep = G_FindLastSeparator(link);
        return sep == std::string::npos ? programs : link.substr(0, sep);
    }

    WorkerDialog& m_dlg;
    const std::string& m_folder;
    ProgressLine m_item;
    ProgressLine m_overall;
    std::vector<int64_t> m_sizes;        // the listed size of each files_install entry
    std::vector<std::string> m_digests;  // its SHA-256 pin, empty when the line gives none
    std::set<std::string> m_listed;      // the names files_install lists, as Listed keys them
    LeftTemporaries m_leftTemporaries;   // what the folders of the staged and installed files hold
    int64_t m_total = 0;                 // the overall line's range
    int64_t m_installedBytes = 0;        // what the required files take
    InstallRecord m_record;
};

}  // namespace

unsigned InstallThreadProc(void* param) {
    auto* dlg = static_cast<WorkerDialog*>(param);
    try {
        InstallRun(*dlg).Run();
    } catch (const EndOfRun&) {
    }
    return 0;
}

void G_EndInstall(WorkerDialog* dlg, ui::OutcomeKind kind, const InstallRecord* record) {
    G_FlushProgress();  // the lines end where the run left them
    ui::Outcome outcome;
    outcome.kind = kind;
    if (record != nullptr && record->Active()) {
        outcome.record = record->Folder();
        outcome.backupBytes = record->BackupBytes();
    }
    outcome.reasons = G_TakeFailureReasons();
    if (kind == ui::OutcomeKind::Installed)
        outcome.reasons.clear();  // what failed on the way was mended: another server had it
    switch (kind) {
        case ui::OutcomeKind::Installed:
            outcome.text = g_scr5_finished;
            break;
        case ui::OutcomeKind::DownloadFailed:
            outcome.text = g_scr5_dlfail;
            break;
        case ui::OutcomeKind::DownloadBroken:
            outcome.text = g_scr5_dlbroke;
            break;
        case ui::OutcomeKind::CopyFailed:
            outcome.text = g_scr5_badcopy;
            break;
        case ui::OutcomeKind::Removed:
        case ui::OutcomeKind::RemovedChangesKept:
        case ui::OutcomeKind::RemoveFailed:
            break;  // a removal's ends, never an installation's
    }
    dlg->ShowOutcome(outcome);
    throw EndOfRun{};
}

InstallThread::InstallThread(WorkerDialog* dlg)
    : m_thread([this, dlg] {
          InstallThreadProc(dlg);
          m_ended = true;
      }) {}

InstallThread::~InstallThread() {
    Join();
}

void InstallThread::Join() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}
