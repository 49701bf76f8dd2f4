// The install script's name, found from the program's own name.
#include <string>

#include "common/paths.h"
#include "platform/host.h"
#include "script/script.h"

namespace {

// The file name inside the quotes that open at openQuote, without its folder. A missing closing
// quote keeps the rest of the text.
std::string QuotedFileName(const std::string& text, size_t openQuote) {
    std::string name = text.substr(openQuote + 1);
    if (size_t close = name.find('"'); close != std::string::npos)
        name.erase(close);
    if (size_t sep = G_FindLastSeparator(name); sep != std::string::npos)
        name.erase(0, sep + 1);
    return name;
}

}  // namespace

std::string G_GetScriptName() {
    const std::string commandLine = plat::GetCommandLine();
    std::string name = commandLine;
    // The quoted program path, without its folder: the script is looked up in the current
    // directory.
    if (size_t quote = name.find('"'); quote != std::string::npos)
        name = QuotedFileName(name, quote);
    size_t exe = name.find(".exe");
    if (exe != std::string::npos)
        return name.substr(0, exe) + ".ini";

    // No ".exe" in lower case (always so on Linux): the program's own path with ".ini" in place
    // of an ".exe" in any letter case, or appended when it has none. A quoted program path keeps
    // only its file name, as above.
    std::string program = plat::GetProgramPath();
    if (!program.empty() && program.front() == '"')
        program = QuotedFileName(program, 0);
    if (program.size() >= 4 && G_AsciiLower(program.substr(program.size() - 4)) == ".exe")
        program.erase(program.size() - 4);
    return program + ".ini";
}
