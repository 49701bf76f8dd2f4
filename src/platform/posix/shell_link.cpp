// Shortcuts on a freedesktop desktop: a desktop entry saved at the link path, with ".desktop" in
// place of ".lnk". Exec starts the program with its arguments, Path is the working directory and
// Name the link's own name. The Exec line is quoted by the Desktop Entry rules, so no character
// of a folder or an argument can change the command that is started.
//
// The arguments string is split at runs of spaces and tabs, as the script's author wrote it;
// quotes in it are ordinary characters of the arguments, not grouping.
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/host.h"
#include "platform/raw_file.h"

namespace plat {
namespace {

// A value of type string: backslash and the control characters take their escapes, and a leading
// space is written as \s so that the reader does not drop it.
std::string EscapeValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                out += i == 0 ? "\\s" : " ";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool IsReserved(char c) {
    static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
    return kReserved.find(c) != std::string::npos;
}

// One word of the command line. A word with a reserved character is quoted whole, with ", `, $
// and \ escaped inside the quotes. Every literal % becomes %%, so nothing is a field code.
std::string QuoteWord(const std::string& word) {
    bool quote = word.empty();
    for (char c : word)
        quote = quote || IsReserved(c);
    std::string out;
    if (quote)
        out += '"';
    for (char c : word) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        out += c;
    }
    if (quote)
        out += '"';
    return out;
}

std::vector<std::string> SplitArguments(const std::string& arguments) {
    std::vector<std::string> words;
    std::string word;
    for (char c : arguments) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

std::string ExecLine(const std::string& program, const std::string& arguments) {
    std::string line = QuoteWord(program);
    for (const std::string& word : SplitArguments(arguments))
        line += ' ' + QuoteWord(word);
    return line;
}

// The link path with ".desktop" in place of a trailing ".lnk" (or appended).
std::string DesktopPath(const std::string& linkFile) {
    std::string path = NativePath(linkFile);
    const std::string lnk = ".lnk";
    if (path.size() >= lnk.size() && path.compare(path.size() - lnk.size(), lnk.size(), lnk) == 0)
        path.resize(path.size() - lnk.size());
    return path + ".desktop";
}

// Saves a desktop entry at desktopPath, written beside it under a name no menu reads and renamed
// into place whole.
bool WriteDesktopEntry(const std::string& desktopPath, const std::string& name,
                       const std::string& comment, const std::string& exec,
                       const std::string& workingDir, bool terminal) {
    const size_t slash = desktopPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : desktopPath.substr(0, slash + 1);
    const std::string fileName = desktopPath.substr(folder.size());

    std::string entry = "[Desktop Entry]\nType=Application\n";
    entry += "Name=" + EscapeValue(name) + "\n";
    if (!comment.empty())
        entry += "Comment=" + EscapeValue(comment) + "\n";
    entry += "Exec=" + EscapeValue(exec) + "\n";
    if (!workingDir.empty())
        entry += "Path=" + EscapeValue(workingDir) + "\n";
    if (terminal)
        entry += "Terminal=true\n";

    const std::string temporary = folder + "~" + fileName + ".tmp";
    try {
        std::unique_ptr<RawFile> file = OpenRawFile(
            temporary, File::modeCreate | File::modeWrite | File::typeBinary | File::modeTemporary);
        try {
            file->Write(entry.data(), entry.size());
            file->Close();
        } catch (const FileException&) {
            file.reset();
            DeleteFile(temporary);
            return false;
        }
        file.reset();
        RenameRawFile(temporary, desktopPath, true);
    } catch (const FileException&) {
        DeleteFile(temporary);
        return false;
    }
    return true;
}

}  // namespace

bool CreateShellLink(const char* path, const char* arguments, const char* workingDir,
                     const char* linkFile, const char* description) {
    if (path == nullptr || *path == '\0' || linkFile == nullptr)
        return false;
    const std::string desktopPath = DesktopPath(linkFile);
    const std::string fileName = desktopPath.substr(desktopPath.rfind('/') + 1);
    const std::string name = fileName.substr(0, fileName.size() - std::string(".desktop").size());
    if (name.empty())
        return false;
    return WriteDesktopEntry(desktopPath, name, description != nullptr ? description : "",
                             ExecLine(NativePath(path), arguments ? arguments : ""),
                             workingDir != nullptr ? NativePath(workingDir) : "", false);
}

std::string ShellLinkFile(const std::string& linkFile) {
    return DesktopPath(linkFile);
}

std::string RegisterUninstaller(const Uninstaller& u) {
    if (u.linkFolder.empty() || u.program.empty())
        return {};
    const std::string name = "Remove " + u.title;
    const std::string fileName = u.id + ".desktop";
    const std::string desktopPath = NativePath(u.linkFolder + "/" + fileName);
    CreateDirectory(u.linkFolder);
    if (!WriteDesktopEntry(desktopPath, name, "Removes the add-on from " + u.gameFolder,
                           ExecLine(NativePath(u.program), u.argument), NativePath(u.folder), true))
        return {};
    return desktopPath;
}

bool UnregisterUninstaller(const std::string& place) {
    return place.empty() || DeleteFile(place) || !FileExists(place);
}

}  // namespace plat
