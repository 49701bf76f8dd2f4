#include "common/run_state.h"

void DownloadState::CloseAll() {
    G_CloseAndRelease(ftpFile);
    G_CloseAndRelease(httpFile);
    G_CloseAndRelease(ftp);
    ftpAddress.clear();
    G_CloseAndRelease(http);
    httpAddress.clear();
    G_CloseAndRelease(session);
}

RunState& G_RunState() {
    static auto* state = new RunState;
    return *state;
}

void G_ResetRunState() {
    RunState& run = G_RunState();
    run.download.CloseAll();
    run.download.currentServer = 0;
    run.folderCheck.fixedDrives.reset();
    run.files.programsFolder.reset();
    std::vector<char>().swap(run.files.piece);
    run.progress.text[0] = '\0';
    run.pauses = PauseState{};
    run.failures = FailureState{};
    run.wizard.step = 0;
}
