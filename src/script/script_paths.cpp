// The refusal of script lines whose paths leave their folders.
#include <string>

#include "common/paths.h"
#include "common/reports.h"
#include "script/script.h"

namespace {

// A component made of dots and spaces only, with two dots or more: "..", and spellings such as
// ".. " or "..." that Windows may read as ".." (it drops trailing dots and spaces from names).
bool IsParentComponent(const std::string& component) {
    size_t dots = 0;
    for (char c : component) {
        if (c == '.')
            ++dots;
        else if (c != ' ')
            return false;
    }
    return dots >= 2;
}

// The name before the first comma; empty when the line has no comma.
std::string BeforeComma(const std::string& line) {
    size_t comma = line.find(',');
    return comma == std::string::npos ? std::string() : line.substr(0, comma);
}

// The text after the first comma; empty when the line has no comma.
std::string AfterComma(const std::string& line) {
    size_t comma = line.find(',');
    return comma == std::string::npos ? std::string() : line.substr(comma + 1);
}

bool CheckList(const char* key, const StringList& list, std::string (*name)(const std::string&)) {
    for (const std::string& line : list) {
        if (G_IsEscapingPath(name(line))) {
            G_DebugOut("Install script refused: [%s] line \"%s\" names a path outside its folder",
                       key, line.c_str());
            G_NoteFailure(std::string("its [") + key + "] line \"" + line +
                          "\" names a path outside its folder");
            return false;
        }
    }
    return true;
}

std::string WholeLine(const std::string& line) {
    return line;
}

}  // namespace

bool G_IsEscapingPath(const std::string& path) {
    if (path.empty())
        return false;
    if (G_IsAbsolutePath(path))
        return true;
    size_t start = 0;
    for (;;) {
        size_t sep = path.find_first_of("/\\", start);
        std::string component = path.substr(start, sep == std::string::npos ? sep : sep - start);
        if (IsParentComponent(component))
            return true;
        if (sep == std::string::npos)
            return false;
        start = sep + 1;
    }
}

bool G_CheckScriptPaths() {
    // The names the worker writes or deletes: a required file's name (copied into the install
    // folder, downloaded into the current directory), a file to delete, and a link's name below
    // the programs folder. A link's target only says what the shortcut starts, so it may point
    // anywhere.
    return CheckList("files_install", g_files_install, BeforeComma) &&
           CheckList("files_delete", g_files_delete, WholeLine) &&
           CheckList("files_create", g_files_create, AfterComma);
}
