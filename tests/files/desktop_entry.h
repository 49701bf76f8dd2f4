// Reading a desktop entry back as a launcher does, for the shortcut tests: the [Desktop Entry]
// keys with the string escapes undone, and the Exec line split into the program and its
// arguments by the quoting rules of the freedesktop Desktop Entry rules.
#pragma once

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace files_test {

// Undoes the escapes of a value of type string: \s \n \t \r \\ .
inline std::optional<std::string> UnescapeValue(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (++i == value.size())
            return std::nullopt;
        switch (value[i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

// The keys of the [Desktop Entry] group, values unescaped; nullopt when the text is malformed.
inline std::optional<std::map<std::string, std::string>> ParseDesktopEntry(
    const std::string& text) {
    std::map<std::string, std::string> keys;
    std::istringstream in(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            return std::nullopt;
        if (!inGroup)
            continue;
        // Blanks around the = are no part of the key or the value.
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        size_t start = line.find_first_not_of(' ', eq + 1);
        std::optional<std::string> value =
            UnescapeValue(start == std::string::npos ? std::string() : line.substr(start));
        if (!value || keys.count(key))
            return std::nullopt;
        keys[key] = *value;
    }
    return keys;
}

// Splits an (already unescaped) Exec value into its words. Reserved characters must stand inside
// double quotes, where \" \` \$ \\ are the only escapes; %% is a literal percent sign and no other
// field code may appear. nullopt when the line breaks a rule.
inline std::optional<std::vector<std::string>> SplitExec(const std::string& exec) {
    static const std::string kReserved = "\t\n\"'\\><~|&;$*?#()`";
    std::vector<std::string> words;
    size_t i = 0;
    while (i < exec.size()) {
        if (exec[i] == ' ') {
            ++i;
            continue;
        }
        std::string word;
        if (exec[i] == '"') {
            ++i;
            for (;;) {
                if (i == exec.size())
                    return std::nullopt;  // unterminated
                char c = exec[i++];
                if (c == '"')
                    break;
                if (c == '\\') {
                    if (i == exec.size())
                        return std::nullopt;
                    char e = exec[i++];
                    if (e != '"' && e != '`' && e != '$' && e != '\\')
                        return std::nullopt;
                    word += e;
                    continue;
                }
                if (c == '`' || c == '$')
                    return std::nullopt;  // must be escaped inside quotes
                word += c;
            }
            if (i < exec.size() && exec[i] != ' ')
                return std::nullopt;
        } else {
            while (i < exec.size() && exec[i] != ' ') {
                if (kReserved.find(exec[i]) != std::string::npos)
                    return std::nullopt;
                word += exec[i++];
            }
        }
        // Field codes: only %% (a literal %) is allowed.
        std::string plain;
        for (size_t k = 0; k < word.size(); ++k) {
            if (word[k] != '%') {
                plain += word[k];
                continue;
            }
            if (k + 1 == word.size() || word[k + 1] != '%')
                return std::nullopt;
            plain += '%';
            ++k;
        }
        words.push_back(plain);
    }
    return words;
}

}  // namespace files_test
