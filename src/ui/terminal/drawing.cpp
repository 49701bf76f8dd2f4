#include "ui/terminal/drawing.h"

#include <curses.h>

#include <algorithm>
#include <utility>

#include "ui/controls.h"
#include "ui/terminal/terminal_text.h"

namespace ui::terminal {
namespace {

attr_t Attr(unsigned style) {
    attr_t a = A_NORMAL;
    if (style & kDim)
        a |= A_DIM;
    if (style & kBold)
        a |= A_BOLD;
    if (style & kReverse)
        a |= A_REVERSE;
    if (style & kUnderline)
        a |= A_UNDERLINE;
    return a;
}

// Draws as much of s as fits into width cells at (y, x); returns the cells used.
int Put(int y, int x, const std::wstring& s, int width, unsigned style = kNormal) {
    if (y < 0 || y >= LINES || x >= COLS || width <= 0)
        return 0;
    width = std::min(width, COLS - x);
    int used = 0;
    size_t n = 0;
    for (; n < s.size(); ++n) {
        const int w = CellWidth(s[n]);
        if (used + w > width)
            break;
        used += w;
    }
    const attr_t attr = Attr(style);
    attron(attr);
    mvaddnwstr(y, x, s.c_str(), static_cast<int>(n));
    attroff(attr);
    return used;
}

void Fill(const Rect& r, chtype c) {
    for (int y = r.y; y < r.y + r.h && y < LINES; ++y)
        for (int x = r.x; x < r.x + r.w && x < COLS; ++x)
            mvaddch(y, x, c);
}

void Frame(const Rect& r, unsigned style = kNormal) {
    if (r.w < 2 || r.h < 2)
        return;
    const attr_t attr = Attr(style);
    attron(attr);
    mvaddch(r.y, r.x, ACS_ULCORNER);
    mvhline(r.y, r.x + 1, ACS_HLINE, r.w - 2);
    mvaddch(r.y, r.x + r.w - 1, ACS_URCORNER);
    mvvline(r.y + 1, r.x, ACS_VLINE, r.h - 2);
    mvvline(r.y + 1, r.x + r.w - 1, ACS_VLINE, r.h - 2);
    mvaddch(r.y + r.h - 1, r.x, ACS_LLCORNER);
    mvhline(r.y + r.h - 1, r.x + 1, ACS_HLINE, r.w - 2);
    mvaddch(r.y + r.h - 1, r.x + r.w - 1, ACS_LRCORNER);
    attroff(attr);
}

int Centred(int x, int width, int used) {
    return x + std::max(0, (width - used) / 2);
}

// What a label, button or box shows of its text: "&x" underlines x on Windows, "&&" is "&".
std::wstring WithoutPrefixes(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

Rect BoxRect(int innerLines) {
    Rect r;
    r.w = std::min(COLS - 2, 64);
    r.h = std::min(LINES - 1, innerLines + 4);
    r.x = (COLS - r.w) / 2;
    r.y = 1 + (LINES - 1 - r.h) / 2;
    return r;
}

void DrawFrameWithCaption(const Rect& r, const std::string& caption) {
    Fill(r, ' ');
    Frame(r, kBold);
    const std::wstring c = L" " + Widen(caption) + L" ";
    Put(r.y, Centred(r.x, r.w, TextWidth(c)), c, r.w - 2, kBold);
}

}  // namespace

int Columns() {
    return COLS;
}

int Rows() {
    return LINES;
}

bool TooSmall() {
    return COLS < kMinColumns || LINES < kMinRows;
}

void BeginFrame() {
    erase();
}

void EndFrame(int cursorY, int cursorX) {
    if (cursorY >= 0) {
        curs_set(1);
        move(cursorY, cursorX);
    } else {
        curs_set(0);
    }
    refresh();
}

Rect Place(const res::ControlDef& d) {
    const int width = COLS;
    const int height = LINES - 1;  // the title line comes first
    auto sx = [width](int v) { return (v * width + res::kDialogWidth / 2) / res::kDialogWidth; };
    auto sy = [height](int v) {
        return 1 + (v * height + res::kDialogHeight / 2) / res::kDialogHeight;
    };
    Rect r;
    r.x = sx(d.x);
    r.y = sy(d.y);
    r.w = std::max(1, sx(d.x + d.cx) - r.x);
    r.h = std::max(1, sy(d.y + d.cy) - r.y);
    return r;
}

void DrawTitle(const std::wstring& title) {
    attron(A_REVERSE);
    mvhline(0, 0, ' ', COLS);
    attroff(A_REVERSE);
    Put(0, Centred(0, COLS, TextWidth(title)), title, COLS, kReverse | kBold);
}

void DrawLine(int y, int x, const std::wstring& text, int width, unsigned style) {
    Put(y, x, text, width, style);
}

void DrawControl(const ControlLook& c, const std::wstring& title) {
    const res::ControlDef& d = *c.def;
    const Rect r = Place(d);
    const unsigned dim = c.enabled ? kNormal : kDim;
    const std::wstring text = WithoutPrefixes(c.text);
    switch (d.kind) {
        case res::Kind::Picture:
            if (d.id == IDC_SIDE_PICTURE) {
                Fill(r, ACS_CKBOARD);
            } else {
                Frame(r);
                Put(r.y + r.h / 2, Centred(r.x, r.w, TextWidth(title)), title, r.w - 2, kBold);
            }
            break;
        case res::Kind::Icon:
            mvaddch(r.y, r.x + r.w / 2, ACS_DIAMOND);
            break;
        case res::Kind::GroupBox: {
            // The frame closes on the row below the rectangle's last, so that the controls inside
            // keep the rows their own rectangles give them, but above the buttons.
            const int bottom = std::min(r.y + r.h, Place(*res::FindControl(IDC_NEXT_BUTTON)).y - 1);
            Frame({r.x, r.y, r.w, std::max(2, bottom - r.y + 1)});
            if (!text.empty())
                Put(r.y, r.x + 2, L" " + text + L" ", r.w - 4);
            break;
        }
        case res::Kind::Label: {
            const auto lines = Wrap(text, r.w);
            for (int i = 0; i < r.h && i < static_cast<int>(lines.size()); ++i)
                Put(r.y + i, r.x, lines[static_cast<size_t>(i)], r.w, dim);
            break;
        }
        case res::Kind::RadioButton:
        case res::Kind::CheckBox: {
            const bool radio = d.kind == res::Kind::RadioButton;
            const std::wstring mark =
                radio ? (c.checked ? L"(*)" : L"( )") : (c.checked ? L"[x]" : L"[ ]");
            Put(r.y, r.x, mark, 3, dim | (c.focused ? kReverse : kNormal));
            const auto lines = Wrap(text, std::max(1, r.w - 4));
            for (int i = 0; i < r.h && i < static_cast<int>(lines.size()); ++i)
                Put(r.y + i, r.x + 4, lines[static_cast<size_t>(i)], r.w - 4, dim);
            break;
        }
        case res::Kind::PushButton:
        case res::Kind::DefPushButton: {
            const std::wstring face = L"< " + text + L" >";
            unsigned style = dim;
            if (c.focused)
                style |= kReverse;
            if (d.kind == res::Kind::DefPushButton && c.enabled)
                style |= kBold;
            const std::wstring label = TextWidth(face) <= r.w ? face : L"[" + text + L"]";
            Put(r.y, Centred(r.x, r.w, TextWidth(label)), label, r.w, style);
            break;
        }
        case res::Kind::Progress: {
            const int inner = std::max(0, r.w - 2);
            const int filled =
                c.upper > 0 ? static_cast<int>(static_cast<long>(inner) * c.pos / c.upper) : 0;
            const std::wstring bar = L"[" + std::wstring(static_cast<size_t>(filled), L'#') +
                                     std::wstring(static_cast<size_t>(inner - filled), L' ') + L"]";
            Put(r.y, r.x, bar, r.w);
            break;
        }
        case res::Kind::Edit:
            break;
    }
}

void DrawTextBox(const Rect& r, const std::vector<std::wstring>& lines, int first, bool focused) {
    Frame(r, focused ? kBold : kNormal);
    const int inner = std::max(1, r.h - 2);
    const int count = static_cast<int>(lines.size());
    for (int i = 0; i < inner && first + i < count; ++i)
        Put(r.y + 1 + i, r.x + 1, lines[static_cast<size_t>(first + i)], r.w - 3);
    if (count > inner) {
        if (first > 0)
            mvaddch(r.y + 1, r.x + r.w - 1, ACS_UARROW);
        if (first + inner < count)
            mvaddch(r.y + r.h - 2, r.x + r.w - 1, ACS_DARROW);
    }
}

int DrawEditLine(int y, int x, int width, const std::wstring& text, size_t caret) {
    size_t first = 0;
    int before = 0;
    for (size_t i = 0; i < caret && i < text.size(); ++i)
        before += CellWidth(text[i]);
    while (before >= width && first < text.size())
        before -= CellWidth(text[first++]);
    attron(A_UNDERLINE);
    mvhline(y, x, ' ', width);
    attroff(A_UNDERLINE);
    Put(y, x, text.substr(first), width, kUnderline);
    return x + before;
}

void DrawMessageBox(const std::wstring& text, const std::string& caption, Mark mark,
                    const std::vector<std::wstring>& buttons, size_t selected) {
    const std::wstring sign = mark == Mark::Error ? L"(X) " : mark == Mark::Warning ? L"(!) " : L"";
    const int textWidth = std::min(COLS - 2, 64) - 4 - static_cast<int>(sign.size());
    const auto lines = Wrap(text, std::max(1, textWidth));
    const Rect r = BoxRect(static_cast<int>(lines.size()) + 1);
    DrawFrameWithCaption(r, caption);
    Put(r.y + 2, r.x + 2, sign, 4, kBold);
    for (size_t i = 0; i < lines.size() && static_cast<int>(i) < r.h - 4; ++i)
        Put(r.y + 2 + static_cast<int>(i), r.x + 2 + static_cast<int>(sign.size()), lines[i],
            textWidth);
    std::wstring row;
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (i > 0)
            row += L"  ";
        const std::wstring face = L"< " + buttons[i] + L" >";
        spans.emplace_back(row.size(), face.size());
        row += face;
    }
    const int x = Centred(r.x, r.w, static_cast<int>(row.size()));
    const int y = r.y + r.h - 2;
    Put(y, x, row, r.w - 2);
    if (selected < spans.size()) {
        const auto& [at, len] = spans[selected];
        Put(y, x + static_cast<int>(at), row.substr(at, len), static_cast<int>(len), kReverse);
    }
}

void DrawPrompt(const std::string& title, const std::wstring& text, size_t caret,
                const std::string& error, int& cursorY, int& cursorX) {
    const Rect r = BoxRect(5);
    DrawFrameWithCaption(r, title);
    Put(r.y + 2, r.x + 2, L"Type the Quake3 folder, or any file inside it:", r.w - 4);
    cursorX = DrawEditLine(r.y + 3, r.x + 2, r.w - 4, text, caret);
    cursorY = r.y + 3;
    if (!error.empty())
        Put(r.y + 4, r.x + 2, Widen(error), r.w - 4, kBold);
    Put(r.y + r.h - 2, r.x + 2, L"Enter: choose   Escape: cancel", r.w - 4, kDim);
}

void DrawTooSmall() {
    const std::wstring note = L"The installer needs a terminal of at least " +
                              std::to_wstring(kMinColumns) + L" columns and " +
                              std::to_wstring(kMinRows) + L" rows; this one has " +
                              std::to_wstring(COLS) + L" and " + std::to_wstring(LINES) +
                              L". Make it larger, or press Escape to leave.";
    const auto lines = Wrap(note, std::max(1, COLS - 2));
    const int top = std::max(0, (LINES - static_cast<int>(lines.size())) / 2);
    for (int i = 0; i < static_cast<int>(lines.size()) && top + i < LINES; ++i)
        Put(top + i, 1, lines[static_cast<size_t>(i)], COLS - 2, kBold);
}

}  // namespace ui::terminal
