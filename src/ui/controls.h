// The control interface: the one narrow way the installer's logic reaches its dialog.
//
// A view (Qt, Win32, headless) implements DialogView. Every call may come from the UI thread or
// from the install worker; a view carries a worker's call to the UI thread and returns only when
// the UI thread has handled it, and keeps doing so while a message box is open on the UI thread.
// Control wraps one control id of the dialog and passes the pause gate before every call, so a
// worker that the UI thread has paused stops at its next control call.
#pragma once

#include <cstddef>
#include <string>

namespace ui {

// Control ids of dialog template 102.
enum ControlId : int {
    IDD_INSTALLER = 102,
    IDC_TEXTFILE_EDIT = 1000,
    IDC_ACCEPT_RADIO = 1001,
    IDC_REJECT_RADIO = 1002,
    IDC_NEXT_BUTTON = 1003,
    IDC_BANNER_PICTURE = 1004,
    IDC_MESSAGE_GROUP = 1005,
    IDC_MESSAGE_LABEL = 1006,
    IDC_CHOICE_GROUP = 1007,
    IDC_SIDE_PICTURE = 1020,
    IDC_FOLDER_EDIT = 1023,
    IDC_FOLDER_INTRO_LABEL = 1025,
    IDC_FOLDER_GROUP = 1026,
    IDC_CREDIT_LABEL = 1028,
    IDC_ITEM_PROGRESS = 1029,
    IDC_BROWSE_BUTTON = 1031,
    IDC_OVERALL_PROGRESS = 1033,
    IDC_OVERALL_LABEL = 1034,
    IDC_ITEM_LABEL = 1035,
    IDC_DOWNLOAD_CHECK = 1036,
    IDC_EXIT_BUTTON = 1037,
    IDC_FTP_CHECK = 1041,
    IDC_HTTP_CHECK = 1042,
    IDC_ICON = -1,  // the icon between the buttons has no id of its own
};

// Message box flags and answers, with the values Windows gives them.
namespace mb {
constexpr unsigned Ok = 0x0;
constexpr unsigned YesNoCancel = 0x3;
constexpr unsigned IconError = 0x10;
constexpr unsigned IconExclamation = 0x30;
constexpr unsigned DefButton3 = 0x200;
constexpr unsigned ButtonMask = 0xF;
constexpr unsigned IconMask = 0xF0;
constexpr unsigned DefMask = 0xF00;
}  // namespace mb

namespace id {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
}  // namespace id

// What the file chooser returns: the path and the offset of its file name (the folder part,
// separator included, is path.substr(0, fileOffset)).
struct ChosenFile {
    std::string path;
    size_t fileOffset = 0;
};

// What a view reports to the dialog's logic, always on the UI thread.
class DialogEvents {
  public:
    virtual ~DialogEvents() = default;
    // Once, before the dialog is first shown: the controls exist, no window is visible yet.
    virtual void OnInitDialog() = 0;
    // A click on a button, radio button or check box (automatic ones have already changed their
    // check state). Enter gives the Next button's click while it is enabled.
    virtual void OnCommand(int id) = 0;
    // Escape, the close box, Close on the system menu.
    virtual void OnCancel() = 0;
};

class DialogView {
  public:
    virtual ~DialogView() = default;

    // Runs the dialog modally on the calling (UI) thread: OnInitDialog, then the events until
    // the process ends (the wizard never ends its loop in the ordinary way). Returns only when
    // the view's window is gone.
    virtual void RunModal(DialogEvents& events) = 0;

    virtual void SetText(int id, const std::string& text) = 0;
    virtual std::string GetText(int id) = 0;
    virtual void SetVisible(int id, bool visible) = 0;
    virtual bool IsVisible(int id) = 0;
    virtual void SetEnabled(int id, bool enabled) = 0;
    virtual bool IsEnabled(int id) = 0;
    // 0 unchecked, 1 checked.
    virtual void SetCheck(int id, int state) = 0;
    virtual int GetCheck(int id) = 0;
    // Edit box: inserts at the caret, which then stands after the text, so calls append.
    virtual void ReplaceSel(int id, const std::string& text) = 0;
    // Edit box: the number of lines it shows; an empty box counts 1.
    virtual int GetLineCount(int id) = 0;
    // Progress bar: the range is 32 bits wide each way, as PBM_SETRANGE32 carries it; positions
    // are kept within the range.
    virtual void SetRange(int id, int lower, int upper) = 0;
    virtual void SetPos(int id, int pos) = 0;
    virtual void OffsetPos(int id, int delta) = 0;
    virtual int GetPos(int id) = 0;
    // Repaints the whole dialog at once.
    virtual void Redraw() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual std::string GetTitle() = 0;
    // Modal box owned by the dialog; returns the button pressed (id::...).
    virtual int ShowMessage(const std::string& text, const std::string& caption, unsigned type) = 0;
    // The file-open chooser with the title; false when cancelled or failed.
    virtual bool ChooseFile(const std::string& title, ChosenFile& chosen) = 0;
};

// One control of the dialog, bound to its view by id. Copies refer to the same control.
class Control {
  public:
    Control() = default;
    Control(DialogView* view, int id) : m_view(view), m_id(id) {}
    void Bind(DialogView* view, int id) {
        m_view = view;
        m_id = id;
    }
    int Id() const { return m_id; }
    DialogView* View() const { return m_view; }

    void SetText(const std::string& text);
    std::string GetText() const;
    void Show(bool visible);
    bool IsVisible() const;
    void Enable(bool enabled);
    bool IsEnabled() const;
    void SetCheck(int state);
    int GetCheck() const;
    void ReplaceSel(const std::string& text);
    int GetLineCount() const;
    void SetRange(int lower, int upper);
    void SetPos(int pos);
    void OffsetPos(int delta);

  private:
    DialogView* m_view = nullptr;
    int m_id = 0;
};

}  // namespace ui
