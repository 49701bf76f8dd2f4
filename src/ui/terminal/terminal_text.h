// Text for the terminal view: UTF-8 bytes to wide characters and back, the cells a text takes on
// the terminal, and word wrapping. Needs the locale set (setlocale) to read UTF-8.
#pragma once

#include <string>
#include <vector>

namespace ui::terminal {

// A byte that does not start a character of the locale's encoding becomes '?'.
std::wstring Widen(const std::string& bytes);
std::string Narrow(const std::wstring& text);
// Cells one character takes (0 for a combining or control character).
int CellWidth(wchar_t c);
int TextWidth(const std::wstring& text);
// The text's lines (CR LF, LF or CR end a line) wrapped at spaces to width cells; a word longer
// than the width is cut. A tab counts as four spaces.
std::vector<std::wstring> Wrap(const std::wstring& text, int width);

}  // namespace ui::terminal
