// Reading the install script: the reader that fills the section table line by line and the
// completeness check. The script's name, the stored texts and the path check have files of
// their own beside this one.
#include <string_view>

#include "common/open_file.h"
#include "common/reports.h"
#include "script/script.h"
#include "script/stored_texts.h"

namespace {

constexpr const char* kWhiteSpace = " \t\r\n\v\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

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

}  // namespace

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
    for (ScriptSection* row = SectionTable; row->pszKey != nullptr; ++row) {
        if (!row->bSeen) {
            G_NoteFailure(std::string("its section [") + row->pszKey + "] is missing");
            return false;
        }
    }
    for (ScriptSection* row = SectionTable; row->pszKey != nullptr; ++row) {
        if (row->pText) {
            TrimRight(*row->pText);
            TrimLeft(*row->pText);
        }
    }
    return true;
}

bool G_LoadInstallScript() {
    ResetValues();
    const std::string name = G_GetScriptName();
    std::unique_ptr<File> file = G_OpenFile(name.c_str(), File::modeRead);
    if (!file) {
        G_NoteFailure("it cannot be opened");
        return false;
    }

    Targets current;
    try {
        std::string line;
        for (bool first = true; file->ReadString(line); first = false) {
            // Windows editors may write a UTF-8 byte-order mark in front of the first section.
            if (first && line.starts_with(kUtf8Bom))
                line.erase(0, kUtf8Bom.size());
            ReadLine(line, current);
        }
        file->Close();
    } catch (const FileException& e) {
        // Half a script is no script.
        G_ReportFileException(e, "G_LoadInstallScript");
        G_NoteFailure("it cannot be read whole");
        file->Abort();
        return false;
    }
    file.reset();

    G_RestoreStoredTexts();
    g_creditLine = G_StoredText(0);

    if (!G_CheckSections())
        return false;
    return G_CheckScriptPaths() && G_CheckInstallDigests();
}
