// Helpers shared by the script tests: writing a script into the scratch folder, loading it under
// a given command line and reading the section values back in one printable form.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"
#include "script/script.h"
#include "support/test_support.h"

namespace script_test {

// Sets the command line as the entry point would from argv.
inline void SetArgs(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    plat::SetCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Every header in table order, one per line, except the row `skip`.
inline std::string AllHeaders(int skip = -1) {
    std::string text;
    for (int i = 0; SectionTable[i].pszKey != nullptr; ++i)
        if (i != skip)
            text += std::string("[") + SectionTable[i].pszKey + "]\n";
    return text;
}

// Writes setup.ini into the current directory and loads it as the program "setup" would.
inline bool LoadScript(const std::string& bytes) {
    testing_support::WriteFile("setup.ini", bytes);
    SetArgs({"setup"});
    return G_LoadInstallScript();
}

inline const ScriptSection* Row(const std::string& key) {
    for (int i = 0; SectionTable[i].pszKey != nullptr; ++i)
        if (key == SectionTable[i].pszKey)
            return &SectionTable[i];
    return nullptr;
}

// A text as it stands; a list's entries joined by "|"; the servers as "ftp:address/path" or
// "http:address/path" joined by "|".
inline std::string ValueOf(const std::string& key) {
    const ScriptSection* row = Row(key);
    if (row == nullptr)
        return "<no such section>";
    if (row->pText)
        return *row->pText;
    std::string out;
    if (row->pList) {
        for (const std::string& e : *row->pList) {
            if (!out.empty())
                out += '|';
            out += e;
        }
        return out;
    }
    for (int i = 0; i < row->pServers->GetCount(); ++i) {
        uint8_t protocol = 9;
        std::string address, path, user, password;
        if (!row->pServers->GetAt(i, protocol, address, path, user, password))
            return "<gap>";
        if (!out.empty())
            out += '|';
        out += protocol == 0 ? "ftp:" : "http:";
        out += address;
        out += '/';
        out += path;
    }
    return out;
}

}  // namespace script_test
