// Qt 6 Widgets view: the wizard's dialog (template 102) as real widgets, for the Linux program.
//
// Implements
//  [x] every control of res::Controls() created once at its template rectangle, converted from
//      dialog units with the dialog font's base units as Windows does; nothing moves or resizes
//  [x] the dialog: fixed size, centred when it opens, no minimise or maximise box, title empty
//      until set, icon 128 (16, 32, 48 px); banner 130 and side strip 129 centred and clipped in
//      sunken frames, never scaled; icon 128 between the buttons
//  [x] Enter presses the focused push button, else Next while it is enabled; Escape and the
//      close box give OnCancel; clicks give OnCommand(id) after the automatic check change
//  [x] radio buttons that each start their own group (a click never clears the other one)
//  [x] word-wrapped labels (the disabled credit line greyed), the read-only text box, the folder
//      box, block-style progress bars with 16-bit ranges, the wrapping top-aligned check box
//  [x] every call from another thread carried to the UI thread and waited for (blocking queued
//      invocation); an open message box or file chooser keeps applying them
//  [x] message boxes (QMessageBox) and the file chooser (QFileDialog) with Windows' answers
//
// Differs from the Windows program
//  - a progress bar's position set from another thread is not waited for: the UI thread shows
//    the latest one, at once after a quiet spell and then at most every 10 ms while a file
//    streams in; a position that changes nothing is dropped. Every other call from another
//    thread waits and first applies the positions set before it, so bars and texts change in
//    the order they were set and each bar ends where it was last set
//  - font: the desktop's default font instead of "MS Sans Serif" 8; the layout keeps its
//    proportions because dialog units follow the font
//  - GetLineCount counts the text's CR LF line breaks plus one, not the wrapped lines on screen
//    (the same count for the wizard, which only asks whether the box is empty)
//  - ReplaceSel on the read-only text box always appends (the wizard fills it before the dialog
//    shows, when the caret is at the end); on the folder box it inserts at the cursor
//  - labels drop '&' prefixes as Windows does but never underline; no minimised-state painting
//    (the window manager draws the minimised icon)
//  - the file chooser is Qt's own (not the desktop's), so that "the folder must exist" holds;
//    it has no 256-character limit on the chosen path
//  - with an empty title the window manager may show the program's name in the title bar
//
// Build the view on the thread that created the QApplication: that is the UI thread.
// This header pulls in no Qt header.
#pragma once

#include <memory>
#include <string>

#include "ui/controls.h"
#include "ui/qt/dialog_units.h"

class QWidget;

namespace ui {

class QtView final : public DialogView {
  public:
    QtView();  // needs a QApplication; creates the dialog with all its controls, hidden
    ~QtView() override;
    QtView(const QtView&) = delete;
    QtView& operator=(const QtView&) = delete;

    // Calls OnInitDialog, then shows the dialog and runs it modally until Close() or until an
    // exception leaves one of the events' handlers; that exception is thrown again here.
    void RunModal(DialogEvents& events) override;
    void SetText(int id, const std::string& text) override;
    std::string GetText(int id) override;
    void SetVisible(int id, bool visible) override;
    bool IsVisible(int id) override;
    void SetEnabled(int id, bool enabled) override;
    bool IsEnabled(int id) override;
    void SetCheck(int id, int state) override;
    int GetCheck(int id) override;
    void ReplaceSel(int id, const std::string& text) override;
    int GetLineCount(int id) override;
    void SetRange(int id, int lower, int upper) override;
    void SetPos(int id, int pos) override;
    void OffsetPos(int id, int delta) override;
    int GetPos(int id) override;
    void Redraw() override;
    void SetTitle(const std::string& title) override;
    std::string GetTitle() override;
    int ShowMessage(const std::string& text, const std::string& caption, unsigned type) override;
    bool ChooseFile(const std::string& title, ChosenFile& chosen) override;

    // Ends RunModal: hides the dialog and leaves its loop. Any thread.
    void Close();

    // The widgets themselves, for the program's start-up and for tests (UI thread only).
    QWidget* Window();
    QWidget* Widget(int id);  // nullptr for an id the template does not have
    qtview::BaseUnits Units() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ui
