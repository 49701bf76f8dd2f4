// The script's values and the table that binds each to its section key.
#include "script/script.h"

// The text values gain one line at a time, each followed by a newline. G_CheckSections trims their
// ends only once every section has been seen, so a load that fails earlier can leave them
// untrimmed.
std::string g_misc_title;
std::string g_scr1_intro;
std::string g_scr2_file;
std::string g_scr2_accept;
std::string g_scr2_reject;
std::string g_scr3_intro;
std::string g_scr3_check;
std::string g_scr3_check_ftp;
std::string g_scr3_check_http;
std::string g_scr5_dlbroke;
std::string g_scr5_dlfail;
std::string g_scr5_finished;
std::string g_scr5_badcopy;
std::string g_mb_nofile;
std::string g_mb_reject;
std::string g_mb_partial;
std::string g_files_exist;
// A list gets one entry per line that is not blank after its comment and outer blanks are removed.
StringList g_files_install;
StringList g_files_delete;
StringList g_files_localpaths;
// Unlike the lists, this one is handed blank lines too.
CServerList g_files_inetpaths(10);
StringList g_files_create;

// Has no row in the table, so ResetValues leaves it alone.
std::string g_creditLine;

// Each row sets exactly one target pointer, and the reader writes to whichever is not null. Keys
// stand without brackets and must match exactly, case included. The loops stop at the null key, so
// it must stay last.
ScriptSection SectionTable[kSectionCount + 1] = {
    {"misc_title", &g_misc_title, nullptr, nullptr, false},
    {"scr1_intro", &g_scr1_intro, nullptr, nullptr, false},
    {"scr2_file", &g_scr2_file, nullptr, nullptr, false},
    {"scr2_accept", &g_scr2_accept, nullptr, nullptr, false},
    {"scr2_reject", &g_scr2_reject, nullptr, nullptr, false},
    {"scr3_intro", &g_scr3_intro, nullptr, nullptr, false},
    {"scr3_check", &g_scr3_check, nullptr, nullptr, false},
    {"scr3_check_ftp", &g_scr3_check_ftp, nullptr, nullptr, false},
    {"scr3_check_http", &g_scr3_check_http, nullptr, nullptr, false},
    {"scr5_dlbroke", &g_scr5_dlbroke, nullptr, nullptr, false},
    {"scr5_dlfail", &g_scr5_dlfail, nullptr, nullptr, false},
    {"scr5_finished", &g_scr5_finished, nullptr, nullptr, false},
    {"scr5_badcopy", &g_scr5_badcopy, nullptr, nullptr, false},
    {"mb_nofile", &g_mb_nofile, nullptr, nullptr, false},
    {"mb_reject", &g_mb_reject, nullptr, nullptr, false},
    {"mb_partial", &g_mb_partial, nullptr, nullptr, false},
    {"files_exist", &g_files_exist, nullptr, nullptr, false},
    {"files_install", nullptr, &g_files_install, nullptr, false},
    {"files_delete", nullptr, &g_files_delete, nullptr, false},
    {"files_localpaths", nullptr, &g_files_localpaths, nullptr, false},
    {"files_inetpaths", nullptr, nullptr, &g_files_inetpaths, false},
    {"files_create", nullptr, &g_files_create, nullptr, false},
    {nullptr, nullptr, nullptr, nullptr, false},
};
