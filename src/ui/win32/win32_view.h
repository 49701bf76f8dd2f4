// Win32 view: the wizard's dialog as the native modal dialog of resource template 102.
//
// Implements
//  [x] the dialog made by the dialog manager from template 102 (written at build time from the
//      table in res/ by tools/rcgen): "MS Sans Serif" 8, modal frame, title bar, system menu,
//      WS_EX_APPWINDOW, the 23 controls with their ids, styles and rectangles; centred when it
//      opens; icon 128 as the large and the small icon
//  [x] banner 130 and side strip 129 in SS_CENTERIMAGE statics: centred and clipped, never scaled
//  [x] icon 128 painted centred in the client area while the dialog is minimised (WM_PAINT with
//      WM_ICONERASEBKGND) and returned for WM_QUERYDRAGICON
//  [x] clicks (BN_CLICKED) give OnCommand(id); Escape, the close box and Close on the system menu
//      (IDCANCEL) give OnCancel; Enter presses Next through the dialog manager's default button
//  [x] every call from another thread carried to the UI thread by SendMessage of a private
//      message holding the call, and waited for; a message box or the file-open dialog on the
//      UI thread keeps applying them because both pump sent messages
//  [x] except texts and the progress bars' range, position and steps: those are queued in order
//      and the UI thread is woken by one posted message for all queued; a carried call runs what
//      was queued before it first, so every answer a worker gets sees its earlier calls
//  [x] message boxes with MessageBoxA, owned by the dialog (no owner before it exists)
//  [x] the file-open dialog with GetOpenFileNameA: 256-character buffer, the title,
//      OFN_EXPLORER | OFN_NONETWORKBUTTON | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY
//
// Differs from the Windows program
//  - a worker's captions and bar messages do not wait for the dialog's thread (the Windows
//    program sent each and waited, once per 4 KiB block of a copy or a download)
//  - the file-open request's size is OPENFILENAME_SIZE_VERSION_400A: the structure without the
//    fields later versions append, which is 76 bytes in a 32-bit program and larger in this
//    64-bit one (a 64-bit comdlg32 refuses 76)
//  - the file-open dialog leaves the process's current directory where it was: the required
//    files are staged there, and browsing must not move them out of reach
//  - showing and hiding use ShowWindow (SW_SHOWNA, SW_HIDE), enabling uses EnableWindow; both
//    change the same flags the template sets and move nothing; Redraw includes the children
//
// Build the view and run it on the same thread: that is the UI thread. This header pulls in no
// system header.
#pragma once

#include <memory>
#include <string>

#include "ui/controls.h"

namespace ui {

class Win32View final : public DialogView {
  public:
    Win32View();
    ~Win32View() override;
    Win32View(const Win32View&) = delete;
    Win32View& operator=(const Win32View&) = delete;

    // Creates the dialog from template 102 and runs it modally: OnInitDialog before it is
    // shown, then the events until the process ends. Returns only if the dialog ended (the
    // dialog manager's own OK command), or rethrows what left an event handler.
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

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ui
