// Start-menu shortcuts and internet link files made from the files_create lines.
#pragma once

#include <string>

#include "common/progress_line.h"

class InstallRecord;

bool G_InitComLibrary();
std::string G_GetSpecialFolder(void* owner, int csidl);
// The programs folder of the start menu (all users first), looked up once and kept.
std::string G_GetProgramsFolder(void* owner);
// Makes the link of one "target,link name" line; with a record, notes it there.
void G_CreateShortcut(const std::string& installFolder, std::string line, ProgressLine* item,
                      InstallRecord* record = nullptr);
bool G_CreateShellLink(const char* path, const char* arguments, const char* workingDir,
                       const char* linkFile, const char* description);
bool G_CreateUrlLink(const char* linkFile, const char* url);
