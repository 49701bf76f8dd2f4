// Terminal view: the wizard's dialog (template 102) in a text terminal, on ncurses (wide-character
// build), for Linux machines without a display.
//
// Implements
//  [x] every control of res::Controls() at its template rectangle scaled to the terminal (80×24
//      and larger), below a title line; laid out anew when the terminal is resized
//  [x] labels word-wrapped (the disabled credit line dimmed), the read-only text box framed and
//      scrolled, the folder box with the usual line-editing keys, check boxes "[x]", radio
//      buttons "(*)", push buttons "< Next  -> >", both progress bars "[####    ]", group boxes
//      framed, the banner framed with the title, the side strip shaded, the icon between the
//      buttons
//  [x] keyboard only: Tab and Shift+Tab between controls in template order, arrows and Page keys
//      scroll the text box, Space toggles a check box or radio button (or presses the focused
//      button), Enter presses the focused button, else Next while it is enabled; Escape (and
//      Ctrl+C) gives OnCancel
//  [x] message boxes framed over the screen with their buttons (Left/Right or Tab, Enter,
//      Escape for Cancel, or the first letter); the file chooser as a framed prompt for a
//      folder or a file in an existing folder
//  [x] every call from another thread carried to the UI thread (the one that built the view)
//      and waited for; an open box keeps applying them
//
// Differs from the Windows program
//  - no pictures: the banner is a frame holding the title, the side strip a shaded column
//  - the chooser is a prompt: a folder, or a file inside an existing folder; no 256-byte limit
//  - paths in the folder box and the progress captions are shown in the host's display form
//
// The process ends through plat::ExitProcess with curses still active: call Shutdown() first
// (the program does it from its exit hook) to give the terminal back.
#pragma once

#include <memory>
#include <string>

#include "ui/controls.h"

namespace ui {

class TerminalView final : public DialogView {
  public:
    // Builds the view on the calling thread, which becomes its UI thread; the terminal is taken
    // over when the dialog runs or the first box shows.
    TerminalView();
    ~TerminalView() override;
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;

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

    // Gives the terminal back (leaves curses mode); any thread, any number of times.
    void Shutdown();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ui
