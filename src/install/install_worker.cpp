#include "install/install_worker.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "download/download.h"
#include "files/copy_remove.h"
#include "files/file_helpers.h"
#include "files/shortcuts.h"
#include "install/progress_line.h"
#include "platform/host.h"
#include "script/script.h"
#include "wizard/installer_dlg.h"

namespace {

// Thrown by G_EndInstall and caught at the top of the worker thread: the run's stack unwinds
// and the thread ends.
struct EndOfRun {};

// A size as the C library's atol reads it: blanks skipped, an optional sign, then digits up to
// the first other character; no digits give 0. Too large a number stops at the 32-bit limit.
int32_t ReadSize(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX)
            return negative ? INT32_MIN : INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// The folder and a name below it, with one separator between them even when the folder was
// accepted without its trailing one.
std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || G_IsSeparator(folder.back()))
        return folder + name;
    return folder + '\\' + name;
}

void RunInstall(CInstallerDlg* dlg) {
    const std::string& folder = dlg->m_installFolder;
    ProgressLine item(&dlg->m_itemProgress, &dlg->m_itemLabel);
    ProgressLine overall(&dlg->m_overallProgress, &dlg->m_overallLabel);

    // Start.
    overall.Setup("Initialising script engine ...", 1, 0);
    item.Setup("Compiling run-time directives ...", 1, 0);
    plat::Sleep(250);

    // Weighing: every entry is split into its name and size; a file at hand counts its size
    // once (the copy), a missing one five times (four for the download, one for the copy).
    const int n = static_cast<int>(g_files_install.size());
    const int d = static_cast<int>(g_files_delete.size());
    std::vector<uint32_t> sizes(static_cast<size_t>(n));
    int32_t total = 0;
    uint32_t weighted = 0;
    for (int i = n - 1; i >= 0; --i) {
        std::string& entry = g_files_install[static_cast<size_t>(i)];
        std::string name;
        std::string sizeText = entry;
        if (size_t comma = entry.find(','); comma != std::string::npos) {
            name = entry.substr(0, comma);
            sizeText = entry.substr(comma + 1);
        }
        const int32_t size = ReadSize(sizeText);
        entry = name;
        sizes[static_cast<size_t>(i)] = static_cast<uint32_t>(size);
        if (G_CheckRequiredFile(name, size, folder))
            weighted += static_cast<uint32_t>(size);
        else
            weighted += 5u * static_cast<uint32_t>(size);
        total += 100;
    }
    total += static_cast<int32_t>(weighted / 4096);
    total += 100 * (n + d);
    total += 100 * static_cast<int32_t>(g_files_create.size());
    total += 200;

    // Checking and fetching.
    overall.Setup("Checking for required files ...", total, 1);
    for (int i = n - 1; i >= 0; --i) {
        overall.SetText("Checking for required files...");
        const std::string name = g_files_install[static_cast<size_t>(i)];
        const uint32_t size = sizes[static_cast<size_t>(i)];
        item.Setup("", 1, 0);
        item.SetText("Checking %s", G_StripPath(name).c_str());
        plat::Sleep(250);
        if (name.empty())
            continue;
        if (G_CheckRequiredFile(name, static_cast<int>(size), folder)) {
            overall.Step(100);
            item.SetPos(1);
            plat::Sleep(250);
            continue;
        }
        int result = kDownloadNoServer;
        if (dlg->m_downloadCheck.GetCheck() != 0) {
            overall.SetText("Downloading required files...");
            const int mask = (dlg->m_ftpCheck.GetCheck() != 0 ? 1 : 0) |
                             (dlg->m_httpCheck.GetCheck() != 0 ? 2 : 0);
            result = G_DownloadRequiredFile(mask, name, size, &item, &overall);
        }
        if (result == kDownloadOk)
            continue;
        G_EndInstall(dlg, result == kDownloadBroken ? g_scr5_dlbroke : g_scr5_dlfail);
    }

    // Preparing the install folder.
    overall.SetText("Preparing directory...");
    item.Setup("", 1, 0);
    for (int i = d - 1; i >= 0; --i) {
        G_RemoveFile(folder, g_files_delete[static_cast<size_t>(i)], &item);
        overall.Step(100);
    }

    // Copying.
    overall.SetText("Copying files...");
    for (int i = n - 1; i >= 0; --i) {
        const std::string& name = g_files_install[static_cast<size_t>(i)];
        if (G_GetFileLengthByName(InFolder(folder, name)) ==
            static_cast<int32_t>(sizes[static_cast<size_t>(i)]))
            continue;
        if (!G_CopyFile(folder, name, &item, &overall))
            G_EndInstall(dlg, g_scr5_badcopy);
    }

    // Removing the staged copies. When the install folder is the current directory, the staged
    // copies are the installed files themselves and stay.
    overall.SetText("Removing temporary files...");
    item.Setup("", 1, 0);
    const bool installedInPlace = plat::SameDirectory(plat::CurrentDirectory(), folder);
    for (int i = n - 1; i >= 0; --i) {
        if (!installedInPlace)
            G_RemoveFile(".", g_files_install[static_cast<size_t>(i)], &item);
        overall.Step(100);
        plat::Sleep(250);
    }

    // Start-menu links.
    if (G_InitComLibrary()) {
        overall.SetText("Creating start-menu shortcuts...");
        for (int i = static_cast<int>(g_files_create.size()) - 1; i >= 0; --i) {
            overall.Step(100);
            G_CreateShortcut(folder, g_files_create[static_cast<size_t>(i)], &item);
            plat::Sleep(250);
        }
    }

    // Closing.
    G_ManageInetSession(false);
    item.Setup("", 1, 1);
    overall.Setup("Finished", 1, 1);
    plat::Sleep(250);
    G_EndInstall(dlg, g_scr5_finished);
}

}  // namespace

unsigned InstallThreadProc(void* param) {
    auto* dlg = static_cast<CInstallerDlg*>(param);
    try {
        RunInstall(dlg);
    } catch (const EndOfRun&) {
    }
    return 0;
}

void G_EndInstall(CInstallerDlg* dlg, const std::string& outcome) {
    dlg->ShowProgressScreen(false);
    dlg->ShowFinalScreen();
    // The run is over once the closing screen is up: from here on Escape and the close box end
    // the program at once, never asking whether to stop an installation that has finished. (The
    // two calls left only show the outcome.)
    dlg->WorkerEnded();
    dlg->m_messageLabel.SetText(outcome);
    dlg->RedrawWindow();
    throw EndOfRun{};
}

InstallThread::InstallThread(CInstallerDlg* dlg)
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
