// One line of editable text and its caret, with the usual line-editing keys: the folder box and
// the file chooser's prompt of the terminal view. Knows no terminal; which characters are
// printable is the locale's to say (the terminal view sets it from the environment).
#pragma once

#include <cstddef>
#include <string>

#include "ui/terminal/keys.h"

namespace ui::terminal {

class LineEditor {
  public:
    LineEditor() = default;
    explicit LineEditor(std::wstring text) { SetText(std::move(text)); }

    // Replaces the text; the caret goes to its end.
    void SetText(std::wstring text);
    const std::wstring& Text() const { return m_text; }
    size_t Caret() const { return m_caret; }

    // Applies one key: Left, Right, Home, End (and Ctrl+B, Ctrl+F, Ctrl+A, Ctrl+E) move the
    // caret; Backspace and Delete (and Ctrl+H, Ctrl+D) remove a character; Ctrl+U removes what
    // stands before the caret, Ctrl+K what stands after it, Ctrl+W the word before it; a
    // printable character is inserted. False for any other key, which changes nothing.
    bool Apply(const Key& key);

  private:
    std::wstring m_text;
    size_t m_caret = 0;
};

}  // namespace ui::terminal
