// The native view on its real dialog (template 102 from the program's resources), in process:
// calls from another thread are carried to the UI thread and waited for, also while a message
// box is open there; clicks reach the events on the UI thread; the dialog's icons.
#include <gtest/gtest.h>

#if defined(_WIN32)

// The control interface before windows.h, whose IDC_ICON macro would hit the interface's own.
#include "ui/controls.h"
#include "ui/win32/win32_view.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace ui;

HWND WaitWindow(const char* title) {
    for (int i = 0; i < 1000; ++i) {
        HWND h = FindWindowA("#32770", title);
        if (h != nullptr && IsWindowVisible(h))
            return h;
        Sleep(10);
    }
    return nullptr;
}

struct Results {
    std::string text, textWhileBoxOpen;
    bool visible = false, enabled = true;
    int check = -1, pos = -1, lines = -1, answer = -1;
    LRESULT bigIcon = 0, smallIcon = 0, dragIcon = 0;
    DWORD commandThread = 0;
    bool boxSeen = false;
};

class Events : public DialogEvents {
  public:
    Events(Win32View& view, Results& r) : m_view(view), m_r(r) {}
    ~Events() override {
        if (m_worker.joinable())
            m_worker.join();
    }

    void OnInitDialog() override {
        m_view.SetTitle("win32 view test");
        m_view.ReplaceSel(IDC_TEXTFILE_EDIT, "one\r\n");
        m_view.ReplaceSel(IDC_TEXTFILE_EDIT, "two\r\n");
        m_worker = std::thread([this] { Work(); });
    }

    void OnCommand(int id) override {
        if (id != IDC_NEXT_BUTTON)
            return;
        m_r.commandThread = GetCurrentThreadId();
        m_r.answer = m_view.ShowMessage("a question", "view test box",
                                        mb::YesNoCancel | mb::IconExclamation | mb::DefButton3);
    }

    void OnCancel() override {}

  private:
    void Work() {
        HWND dlg = WaitWindow("win32 view test");
        if (dlg == nullptr)
            return;
        // A worker's calls, each applied on the UI thread before it returns.
        m_view.SetText(IDC_MESSAGE_LABEL, "from the worker");
        m_r.text = m_view.GetText(IDC_MESSAGE_LABEL);
        m_view.SetVisible(IDC_ACCEPT_RADIO, true);
        m_r.visible = m_view.IsVisible(IDC_ACCEPT_RADIO);
        m_view.SetEnabled(IDC_HTTP_CHECK, false);
        m_r.enabled = m_view.IsEnabled(IDC_HTTP_CHECK);
        m_view.SetCheck(IDC_DOWNLOAD_CHECK, 1);
        m_r.check = m_view.GetCheck(IDC_DOWNLOAD_CHECK);
        m_view.SetRange(IDC_ITEM_PROGRESS, 0, 500);
        m_view.SetPos(IDC_ITEM_PROGRESS, 200);
        m_view.OffsetPos(IDC_ITEM_PROGRESS, 50);
        m_r.pos = m_view.GetPos(IDC_ITEM_PROGRESS);
        m_r.lines = m_view.GetLineCount(IDC_TEXTFILE_EDIT);
        m_r.bigIcon = SendMessageA(dlg, WM_GETICON, ICON_BIG, 0);
        m_r.smallIcon = SendMessageA(dlg, WM_GETICON, ICON_SMALL, 0);
        m_r.dragIcon = SendMessageA(dlg, WM_QUERYDRAGICON, 0, 0);

        // A click whose handler opens a box; the worker's calls still get through.
        PostMessageA(GetDlgItem(dlg, IDC_NEXT_BUTTON), BM_CLICK, 0, 0);
        HWND box = WaitWindow("view test box");
        m_r.boxSeen = box != nullptr;
        m_view.SetText(IDC_MESSAGE_LABEL, "while the box is open");
        m_r.textWhileBoxOpen = m_view.GetText(IDC_MESSAGE_LABEL);
        if (box != nullptr) {
            PostMessageA(GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
            for (int i = 0; i < 500 && IsWindow(box); ++i)
                Sleep(10);
        }
        // The dialog manager's own OK ends the dialog.
        PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    }

    Win32View& m_view;
    Results& m_r;
    std::thread m_worker;
};

TEST(Win32View, CarriesAWorkersCallsToTheDialogAlsoWhileABoxIsOpen) {
    Results r;
    {
        Win32View view;
        Events events(view, r);
        view.RunModal(events);
    }
    EXPECT_EQ(r.text, "from the worker");
    EXPECT_TRUE(r.visible);
    EXPECT_FALSE(r.enabled);
    EXPECT_EQ(r.check, 1);
    EXPECT_EQ(r.pos, 250);
    EXPECT_EQ(r.lines, 3);  // two lines and the empty one after the last break
    EXPECT_NE(r.bigIcon, 0);
    EXPECT_NE(r.smallIcon, 0);
    EXPECT_EQ(r.dragIcon, r.bigIcon);
    EXPECT_TRUE(r.boxSeen);
    EXPECT_EQ(r.textWhileBoxOpen, "while the box is open");
    EXPECT_EQ(r.answer, id::No);
    EXPECT_EQ(r.commandThread, GetCurrentThreadId());
}

// A worker's captions and bar positions do not wait for the dialog's thread: while a handler
// there is busy (and pumps nothing), a thousand of them return at once; the first call that
// answers waits, and sees them all applied, in order.
TEST(Win32View, AWorkersCaptionsAndBarsDoNotWaitForTheDialog) {
    struct Busy : DialogEvents {
        explicit Busy(Win32View& v) : view(v) {}
        Win32View& view;
        std::thread worker;
        std::atomic<bool> busy{false};
        bool returnedWhileBusy = false;
        int pos = -1;
        std::string text;

        void OnInitDialog() override {
            view.SetTitle("win32 busy test");
            worker = std::thread([this] { Work(); });
        }
        void OnCommand(int id) override {
            if (id != IDC_NEXT_BUTTON)
                return;
            busy = true;
            Sleep(1500);  // the UI thread handles nothing meanwhile
            busy = false;
        }
        void OnCancel() override {}
        void Work() {
            HWND dlg = WaitWindow("win32 busy test");
            if (dlg == nullptr)
                return;
            view.SetRange(IDC_ITEM_PROGRESS, 0, 1000);
            (void)view.GetPos(IDC_ITEM_PROGRESS);  // the range is applied
            PostMessageA(GetDlgItem(dlg, IDC_NEXT_BUTTON), BM_CLICK, 0, 0);
            for (int i = 0; i < 500 && !busy; ++i)
                Sleep(1);
            for (int i = 1; i <= 1000; ++i) {
                view.SetPos(IDC_ITEM_PROGRESS, i - 1);
                view.OffsetPos(IDC_ITEM_PROGRESS, 1);
                view.SetText(IDC_ITEM_LABEL, "Copying " + std::to_string(i));
            }
            returnedWhileBusy = busy;
            pos = view.GetPos(IDC_ITEM_PROGRESS);
            text = view.GetText(IDC_ITEM_LABEL);
            PostMessageA(dlg, WM_COMMAND, IDOK, 0);
        }
        ~Busy() override {
            if (worker.joinable())
                worker.join();
        }
    };
    Win32View view;
    Busy events(view);
    view.RunModal(events);
    if (events.worker.joinable())
        events.worker.join();
    EXPECT_TRUE(events.returnedWhileBusy);
    EXPECT_EQ(events.pos, 1000);
    EXPECT_EQ(events.text, "Copying 1000");
}

// What leaves an event handler ends the dialog and comes out of RunModal.
TEST(Win32View, AnExceptionFromAHandlerLeavesRunModal) {
    struct Throwing : DialogEvents {
        void OnInitDialog() override { throw std::runtime_error("out"); }
        void OnCommand(int) override {}
        void OnCancel() override {}
    } events;
    Win32View view;
    EXPECT_THROW(view.RunModal(events), std::runtime_error);
}

}  // namespace

#endif  // _WIN32
