// The install folder: the default proposal from the fixed drives and the check for the game's
// marker file (files_exist).
#pragma once

#include <string>

#include "script/script.h"

// The fixed drives among C: to J: (host roots), asked of the host on the first call and kept for
// the run.
StringList& G_GetFixedDrives();
// True when the folder holds files_exist; appends a backslash to a folder that lacks a trailing
// separator (unless files_exist is empty, which accepts any folder unchanged).
bool G_CheckInstallFolder(std::string& folder);
// The first fixed drive and files_localpaths entry that passes the check, else the fallback.
std::string G_GetDefaultFolder();
