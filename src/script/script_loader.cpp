// Finding and reading the install script: the script's name from the command line, the reader
// that fills the section table, the completeness check and the refusal of paths that leave
// their folders.
#include <array>
#include <cstddef>
#include <mutex>

#include "files/file_helpers.h"
#include "files/reports.h"
#include "platform/host.h"
#include "script/script.h"
#include "script/stored_texts.h"

namespace {

// ---- The two stored texts -------------------------------------------------------------------
// Each is kept with 128 added to every byte and a zero byte at its end, in a writable buffer
// that the loader restores in place once per process.

template <size_t N>
constexpr std::array<unsigned char, N> Shifted(const char (&text)[N]) {
    std::array<unsigned char, N> out{};
    for (size_t i = 0; i + 1 < N; ++i)
        out[i] = static_cast<unsigned char>((static_cast<unsigned char>(text[i]) + 128) & 0xFF);
    out[N - 1] = 0;
    return out;
}

constinit auto g_storedCredit = Shifted("Quake3 add-on installer, free software");
constinit auto g_storedSecond =
    Shifted("Nobody reads this line; it rides along in every copy of the installer.");

std::once_flag g_restoreOnce;

void Restore(unsigned char* text) {
    for (; *text != 0; ++text)
        *text = static_cast<unsigned char>((*text + 128) & 0xFF);
}

void RestoreStoredTexts() {
    std::call_once(g_restoreOnce, [] {
        Restore(g_storedCredit.data());
        Restore(g_storedSecond.data());
    });
}

// ---- Reading ----------------------------------------------------------------------------------

constexpr const char* kWhiteSpace = " \t\r\n\v\f";

void TrimRight(std::string& s) {
    size_t end = s.find_last_not_of(kWhiteSpace);
    s.erase(end == std::string::npos ? 0 : end + 1);
}

void TrimLeft(std::string& s) {
    size_t start = s.find_first_not_of(kWhiteSpace);
    s.erase(0, start == std::string::npos ? s.size() : start);
}

// The program reads its script once; tests load many, so every load starts from empty values.
void ResetValues() {
    for (ScriptSection* row = SectionTable; row->pszKey != nullptr; ++row) {
        row->bSeen = false;
        if (row->pText)
            row->pText->clear();
        if (row->pList)
            row->pList->clear();
        if (row->pServers)
            row->pServers->Clear();
    }
}

// The reader's state between lines: the current section's targets (all absent before the first
// recognised header).
struct Targets {
    std::string* text = nullptr;
    StringList* list = nullptr;
    CServerList* servers = nullptr;
};

void ReadLine(std::string& line, Targets& current) {
    G_StripComment(line);
    if (G_IsSectionHeader(line)) {
        int index = G_FindSection(line);
        if (index < 0)
            return;  // unknown: the section before it goes on
        ScriptSection& row = SectionTable[index];
        current = Targets{row.pText, row.pList, row.pServers};
        if (row.pText)
            row.pText->clear();
        if (row.pList)
            row.pList->clear();
        row.bSeen = true;
        return;
    }
    TrimRight(line);
    TrimLeft(line);
    if (current.text) {
        *current.text += line;
        *current.text += '\n';
    }
    if (current.list && !line.empty())
        current.list->push_back(line);
    if (current.servers)
        current.servers->Add(line);
}

// ---- Paths that leave their folder ------------------------------------------------------------

bool StartsWithDrive(const std::string& path) {
    if (path.size() < 2 || path[1] != ':')
        return false;
    char c = path[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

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
            return false;
        }
    }
    return true;
}

std::string WholeLine(const std::string& line) {
    return line;
}

}  // namespace

const char* G_StoredText(int index) {
    if (index == 0)
        return reinterpret_cast<const char*>(g_storedCredit.data());
    if (index == 1)
        return reinterpret_cast<const char*>(g_storedSecond.data());
    return nullptr;
}

std::string G_GetScriptName() {
    const std::string commandLine = plat::GetCommandLine();
    std::string name = commandLine;
    size_t quote = name.find('"');
    if (quote != std::string::npos) {
        // The quoted program path, without its folder: the script is looked up in the current
        // directory. A missing closing quote keeps the rest of the line.
        name.erase(0, quote + 1);
        size_t close = name.find('"');
        if (close != std::string::npos)
            name.erase(close);
        size_t sep = G_FindLastSeparator(name);
        if (sep != std::string::npos)
            name.erase(0, sep + 1);
    }
    size_t exe = name.find(".exe");
    if (exe != std::string::npos)
        return name.substr(0, exe) + ".ini";

    // No ".exe" in lower case (always so on Linux): the program's own path with ".ini" in place
    // of an ".exe" in any letter case, or appended when it has none. A quoted program path keeps
    // only its file name, as above.
    std::string program = plat::GetProgramPath();
    if (!program.empty() && program.front() == '"') {
        program.erase(0, 1);
        size_t close = program.find('"');
        if (close != std::string::npos)
            program.erase(close);
        size_t sep = G_FindLastSeparator(program);
        if (sep != std::string::npos)
            program.erase(0, sep + 1);
    }
    if (program.size() >= 4) {
        std::string ext = program.substr(program.size() - 4);
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (ext == ".exe")
            program.erase(program.size() - 4);
    }
    return program + ".ini";
}

void G_StripComment(std::string& line) {
    size_t at = line.find(';');
    if (at != std::string::npos)
        line.erase(at);
}

bool G_IsSectionHeader(const std::string& line) {
    return line.size() >= 2 && line[0] == '[' && line.find(']') != std::string::npos;
}

int G_FindSection(const std::string& line) {
    if (line.empty() || line[0] != '[')
        return -1;
    size_t close = line.find(']');
    if (close == std::string::npos)
        return -1;
    const std::string key = line.substr(1, close - 1);
    for (int i = 0; SectionTable[i].pszKey != nullptr; ++i)
        if (key == SectionTable[i].pszKey)
            return i;
    return -1;
}

bool G_CheckSections() {
    for (ScriptSection* row = SectionTable; row->pszKey != nullptr; ++row)
        if (!row->bSeen)
            return false;
    for (ScriptSection* row = SectionTable; row->pszKey != nullptr; ++row) {
        if (row->pText) {
            TrimRight(*row->pText);
            TrimLeft(*row->pText);
        }
    }
    return true;
}

bool G_IsEscapingPath(const std::string& path) {
    if (path.empty())
        return false;
    if (G_IsSeparator(path[0]) || StartsWithDrive(path))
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

bool G_LoadInstallScript() {
    ResetValues();
    const std::string name = G_GetScriptName();
    std::unique_ptr<File> file = G_OpenFile(name.c_str(), File::modeRead);
    if (!file)
        return false;

    Targets current;
    try {
        std::string line;
        while (file->ReadString(line))
            ReadLine(line, current);
        file->Close();
    } catch (const FileException& e) {
        // Half a script is no script.
        G_ReportFileException(e, "G_LoadInstallScript");
        file->Abort();
        return false;
    }
    file.reset();

    RestoreStoredTexts();
    g_creditLine = G_StoredText(0);

    if (!G_CheckSections())
        return false;
    return G_CheckScriptPaths();
}
