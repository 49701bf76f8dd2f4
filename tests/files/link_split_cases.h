// Where a shortcut's target splits into the program and its arguments, with the files that exist
// below the game folder; the same cases for the desktop entries (Linux) and the shell links
// (Windows).
#pragma once

#include <string>
#include <vector>

namespace files_test {

struct LinkSplitCase {
    const char* target;
    std::vector<std::string> present;  // below the game folder; a trailing '/' makes a folder
    const char* program;               // below the game folder, '/' between folders
    const char* arguments;
    const char* workDir;  // below the game folder, with its trailing '/'
};

inline const std::vector<LinkSplitCase>& LinkSplitCases() {
    static const std::vector<LinkSplitCase> cases = {
        // Arguments holding a separator: the program that exists, or the first space when none.
        {"quake3.exe +exec cfg/my.cfg", {"quake3.exe"}, "quake3.exe", "+exec cfg/my.cfg", ""},
        {"quake3.exe +exec cfg/my.cfg", {}, "quake3.exe", "+exec cfg/my.cfg", ""},
        {"bin\\game +set fs_game mod +exec a/b.cfg",
         {"bin/game"},
         "bin/game",
         "+set fs_game mod +exec a/b.cfg",
         "bin/"},
        // Spaces in the target's folders, with the program there or only its folder.
        {"Quake III Arena\\quake3.exe +set x",
         {"Quake III Arena/quake3.exe"},
         "Quake III Arena/quake3.exe",
         "+set x",
         "Quake III Arena/"},
        {"Quake III Arena\\quake3.exe +set x",
         {"Quake III Arena/"},
         "Quake III Arena/quake3.exe",
         "+set x",
         "Quake III Arena/"},
        {"Quake III Arena\\quake3.exe",
         {"Quake III Arena/"},
         "Quake III Arena/quake3.exe",
         "",
         "Quake III Arena/"},
        // Both: spaces in the folders and a separator in the arguments; a folder named like the
        // start of the target is no program.
        {"Quake III\\quake3.exe +exec cfg/my.cfg",
         {"Quake/", "Quake III/quake3.exe"},
         "Quake III/quake3.exe",
         "+exec cfg/my.cfg",
         "Quake III/"},
        // Where the first space after the last separator gives a program that exists, it stays.
        {"a b\\c d", {"a", "a b/c"}, "a b/c", "d", "a b/"},
    };
    return cases;
}

}  // namespace files_test
