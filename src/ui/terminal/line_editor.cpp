#include "ui/terminal/line_editor.h"

#include <algorithm>
#include <cwctype>
#include <utility>

namespace ui::terminal {

void LineEditor::SetText(std::wstring text) {
    m_text = std::move(text);
    m_caret = m_text.size();
}

bool LineEditor::Apply(const Key& key) {
    m_caret = std::min(m_caret, m_text.size());
    const auto left = [this] { m_caret = m_caret > 0 ? m_caret - 1 : 0; };
    const auto right = [this] { m_caret = std::min(m_text.size(), m_caret + 1); };
    const auto backspace = [this] {
        if (m_caret > 0)
            m_text.erase(--m_caret, 1);
    };
    const auto erase = [this] {
        if (m_caret < m_text.size())
            m_text.erase(m_caret, 1);
    };
    switch (key.special) {
        case Key::Left:
            left();
            return true;
        case Key::Right:
            right();
            return true;
        case Key::Home:
            m_caret = 0;
            return true;
        case Key::End:
            m_caret = m_text.size();
            return true;
        case Key::Backspace:
            backspace();
            return true;
        case Key::Delete:
            erase();
            return true;
        case Key::None:
            break;
        default:
            return false;
    }
    switch (key.ch) {
        case 1:  // Ctrl+A
            m_caret = 0;
            return true;
        case 5:  // Ctrl+E
            m_caret = m_text.size();
            return true;
        case 2:  // Ctrl+B
            left();
            return true;
        case 6:  // Ctrl+F
            right();
            return true;
        case 8:  // Ctrl+H
        case 127:
            backspace();
            return true;
        case 4:  // Ctrl+D
            erase();
            return true;
        case 21:  // Ctrl+U
            m_text.erase(0, m_caret);
            m_caret = 0;
            return true;
        case 11:  // Ctrl+K
            m_text.erase(m_caret);
            return true;
        case 23: {  // Ctrl+W: the word before the caret
            size_t start = m_caret;
            while (start > 0 && m_text[start - 1] == L' ')
                --start;
            while (start > 0 && m_text[start - 1] != L' ' && m_text[start - 1] != L'/')
                --start;
            m_text.erase(start, m_caret - start);
            m_caret = start;
            return true;
        }
        default:
            break;
    }
    if (key.ch >= 32 && std::iswprint(static_cast<wint_t>(key.ch))) {
        m_text.insert(m_caret++, 1, key.ch);
        return true;
    }
    return false;
}

}  // namespace ui::terminal
