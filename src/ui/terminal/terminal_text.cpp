/*
 * Converts between the locale's multibyte strings and wide characters, measures wide text in
 * terminal cells and breaks it into rows. Widen and Narrow use the C conversion functions, so the
 * locale must be set before they run. Wrap splits the text at line ends and hands the pieces to
 * WrapLine, which counts cells, not characters, as one character may take two.
 */
#include "ui/terminal/terminal_text.h"

#include <wchar.h>

#include <climits>
#include <cwchar>

namespace ui::terminal {

std::wstring Widen(const std::string& bytes) {
    std::wstring out;
    std::mbstate_t state{};
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        wchar_t c = 0;
        size_t n = std::mbrtowc(&c, p, left, &state);
        // Covers an invalid byte (-1) and a character cut off by the end of the input (-2). One
        // byte is used up and the state reset, so decoding resumes at the next byte.
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
            c = L'?';
            n = 1;
            state = std::mbstate_t{};
        } else if (n == 0) {
            // mbrtowc returns 0 for a NUL byte; counting it as one keeps the loop moving.
            n = 1;
        }
        out += c;
        p += n;
        left -= n;
    }
    return out;
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    for (wchar_t c : text) {
        const size_t n = std::wcrtomb(buffer, c, &state);
        if (n == static_cast<size_t>(-1)) {
            out += '?';
            state = std::mbstate_t{};
        } else {
            out.append(buffer, n);
        }
    }
    return out;
}

int CellWidth(wchar_t c) {
    const int w = ::wcwidth(c);
    return w < 0 ? 0 : w;
}

int TextWidth(const std::wstring& text) {
    int width = 0;
    for (wchar_t c : text)
        width += CellWidth(c);
    return width;
}

namespace {

// One line of the text (no line end in it) wrapped to width cells.
void WrapLine(const std::wstring& line, int width, std::vector<std::wstring>& out) {
    std::wstring current;
    int used = 0;
    size_t i = 0;
    bool any = false;
    while (i < line.size()) {
        // The next word with the spaces before it.
        size_t start = i;
        while (i < line.size() && line[i] == L' ')
            ++i;
        size_t wordStart = i;
        while (i < line.size() && line[i] != L' ')
            ++i;
        std::wstring spaces = line.substr(start, wordStart - start);
        std::wstring word = line.substr(wordStart, i - wordStart);
        const int spaceWidth = static_cast<int>(spaces.size());
        const int wordWidth = TextWidth(word);
        // With width 4, "aa bbb" needs 2 + 1 + 3 cells, so "aa" goes out and "bbb" starts the next
        // row without its space.
        if (used > 0 && used + spaceWidth + wordWidth > width) {
            out.push_back(current);
            any = true;
            current.clear();
            used = 0;
            spaces.clear();
        }
        current += spaces;
        used += static_cast<int>(spaces.size());
        for (wchar_t c : word) {
            const int w = CellWidth(c);
            // The used > 0 test lets a two-cell character stand in a one-cell row without an empty
            // row before it.
            if (used + w > width && used > 0) {
                out.push_back(current);
                any = true;
                current.clear();
                used = 0;
            }
            current += c;
            used += w;
        }
    }
    // An empty line still gives one row, but trailing spaces dropped at a break add none.
    if (!current.empty() || !any)
        out.push_back(current);
}

}  // namespace

std::vector<std::wstring> Wrap(const std::wstring& text, int width) {
    std::vector<std::wstring> out;
    if (width < 1)
        width = 1;
    std::wstring line;
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const wchar_t c = end ? L'\n' : text[i];
        if (c == L'\r' || c == L'\n') {
            // "a\n" gives one row, as the end of the text adds none after a line end; an empty
            // text gives one empty row.
            if (!end || !line.empty() || text.empty())
                WrapLine(line, width, out);
            line.clear();
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            continue;
        }
        if (c == L'\t')
            line += L"    ";
        else
            line += c;
    }
    return out;
}

}  // namespace ui::terminal
