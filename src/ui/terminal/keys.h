// A key as the terminal view takes it, apart from how the terminal library reports it: a
// character typed, or one of the keys that edit, move or scroll.
#pragma once

#include <cwchar>

namespace ui::terminal {

struct Key {
    enum Special {
        None,  // a character: ch
        Left,
        Right,
        Up,
        Down,
        Home,
        End,
        PageUp,
        PageDown,
        Backspace,
        Delete,
        Enter,
        BackTab,
    };
    Special special = None;
    wchar_t ch = 0;

    static Key Char(wchar_t c) { return {None, c}; }
    static Key Of(Special s) { return {s, 0}; }
    bool Is(wchar_t c) const { return special == None && ch == c; }
    bool IsEnter() const { return special == Enter || Is(L'\n') || Is(L'\r'); }
    bool IsEscape() const { return Is(27); }
    bool IsCtrlC() const { return Is(3); }
};

}  // namespace ui::terminal
