// How the terminal view draws: the dialog's controls at their template rectangles scaled to the
// terminal below a title line, the message boxes and the file chooser's prompt framed over the
// screen, and the note shown instead when the terminal is too small. UI thread only, with the
// terminal taken over (terminal_loop.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "res/dialog_template.h"

namespace ui::terminal {

// The smallest terminal the dialog's layout fits.
constexpr int kMinColumns = 80;
constexpr int kMinRows = 24;

struct Rect {
    int x = 0, y = 0, w = 1, h = 1;
};

enum Style : unsigned { kNormal = 0, kDim = 1, kBold = 2, kReverse = 4, kUnderline = 8 };

int Columns();
int Rows();
bool TooSmall();

// Starts a frame (everything erased) and ends it: the cursor shows at (y, x) when y >= 0.
void BeginFrame();
void EndFrame(int cursorY, int cursorX);

// A control's template rectangle, scaled to the terminal's rows below the title line.
Rect Place(const res::ControlDef& def);

// The title line across the top.
void DrawTitle(const std::wstring& title);
// As much of a text as fits into width cells at (y, x).
void DrawLine(int y, int x, const std::wstring& text, int width, unsigned style = kNormal);

// A control as it stands now, for drawing.
struct ControlLook {
    const res::ControlDef* def = nullptr;
    std::wstring text;
    bool enabled = true;
    bool checked = false;
    bool focused = false;
    int upper = 1;  // a progress bar's range and position
    int pos = 0;
};

// Labels, buttons, check boxes and radio buttons, group boxes, pictures (the banner frames the
// title, the side strip is shaded), the icon and progress bars. Edit boxes have their own.
void DrawControl(const ControlLook& look, const std::wstring& title);
// The read-only text box: a frame, the lines from first, arrows where more is above or below.
void DrawTextBox(const Rect& r, const std::vector<std::wstring>& lines, int first, bool focused);
// An edit line in width cells, scrolled so that the caret shows; returns the caret's column.
int DrawEditLine(int y, int x, int width, const std::wstring& text, size_t caret);

// A message box: the caption in its frame, the text (with an error or a warning mark), and its
// buttons with the selected one shown reversed.
enum class Mark { None, Error, Warning };
void DrawMessageBox(const std::wstring& text, const std::string& caption, Mark mark,
                    const std::vector<std::wstring>& buttons, size_t selected);
// The chooser's prompt: the title, what to type, the edit line (the cursor's place goes to
// cursorY and cursorX), an error under it.
void DrawPrompt(const std::string& title, const std::wstring& text, size_t caret,
                const std::string& error, int& cursorY, int& cursorX);
// What shows instead of the dialog while the terminal is smaller than the layout.
void DrawTooSmall();

}  // namespace ui::terminal
