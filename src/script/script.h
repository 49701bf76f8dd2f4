// The install script: its 22 section values, the section table and the loader.
#pragma once

#include <string>
#include <vector>

#include "common/server_list.h"

using StringList = std::vector<std::string>;

// One global per section, empty until the script is loaded.
extern std::string g_misc_title;
extern std::string g_scr1_intro;
extern std::string g_scr2_file;
extern std::string g_scr2_accept;
extern std::string g_scr2_reject;
extern std::string g_scr3_intro;
extern std::string g_scr3_check;
extern std::string g_scr3_check_ftp;
extern std::string g_scr3_check_http;
extern std::string g_scr5_dlbroke;
extern std::string g_scr5_dlfail;
extern std::string g_scr5_finished;
extern std::string g_scr5_badcopy;
extern std::string g_mb_nofile;
extern std::string g_mb_reject;
extern std::string g_mb_partial;
extern std::string g_files_exist;
extern StringList g_files_install;
extern StringList g_files_delete;
extern StringList g_files_localpaths;
extern CServerList g_files_inetpaths;  // capacity 10
extern StringList g_files_create;

// The credit line of the progress screen, filled by the loader.
extern std::string g_creditLine;

struct ScriptSection {
    const char* pszKey;
    std::string* pText;
    StringList* pList;
    CServerList* pServers;
    bool bSeen;
};

constexpr int kSectionCount = 22;
// 22 rows in their fixed order, then a row whose key is null.
extern ScriptSection SectionTable[kSectionCount + 1];

std::string G_GetScriptName();
bool G_LoadInstallScript();
void G_StripComment(std::string& line);
bool G_IsSectionHeader(const std::string& line);
int G_FindSection(const std::string& line);
bool G_CheckSections();

// True when a path that the script names relative to a folder would leave it: it is absolute
// (starts with a separator or a drive such as "C:") or has a ".." component (also one of more
// dots or with spaces, which Windows may read as "..").
bool G_IsEscapingPath(const std::string& path);
// False, with a diagnostic line naming the entry, when a files_install name, a files_delete name
// or a files_create link name leaves its folder. The loader refuses such a script.
bool G_CheckScriptPaths();

// A files_install line, "name,size[,sha256]": the name before the first comma, the size text after
// it (the worker reads it as atol does, which stops at a second comma), and the SHA-256 after a
// second comma, blanks around it dropped (empty without one).
struct InstallEntry {
    std::string name;
    std::string sizeText;
    std::string digest;
    bool hasDigestField = false;  // the line has a second comma
};
InstallEntry G_SplitInstallEntry(const std::string& line);
// 64 hexadecimal digits, either case.
bool G_IsSha256Hex(const std::string& text);
// False, with a diagnostic line naming the line, when a files_install line has a third field that
// is no SHA-256. The loader refuses such a script.
bool G_CheckInstallDigests();
