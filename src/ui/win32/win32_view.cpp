#include "ui/win32/win32_view.h"

// windows.h comes first: the other system headers build on it.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <type_traits>
#include <vector>

#include "res/dialog_template.h"
#include "ui/event_relay.h"
#include "ui/ui_thread_call.h"

namespace ui {
namespace {

// The private message that carries a call from another thread: lParam points at a
// std::function<void()> that the UI thread runs while the sender waits.
constexpr UINT kCallMessage = WM_APP + 0x51;
// The private message that wakes the UI thread for the calls another thread queued without
// waiting (captions and progress bars).
constexpr UINT kQueuedMessage = WM_APP + 0x52;

// The file name buffer of the file-open request.
constexpr DWORD kFileBufferSize = 256;

#if !defined(_WIN64)
static_assert(OPENFILENAME_SIZE_VERSION_400A == 76, "the old file-open request is 76 bytes");
#endif

}  // namespace

struct Win32View::Impl {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    DWORD uiThread = GetCurrentThreadId();
    std::atomic<HWND> dlg{nullptr};
    EventRelay<> relay;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    // Calls of another thread that need no answer, in the order they were made; the UI thread
    // runs them when woken, and before any call carried to it, so that a later call sees them.
    std::mutex queueMutex;
    std::vector<std::function<void()>> queued;

    Impl() {
        bigIcon = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(res::kIcon), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXICON),
                                                GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
        smallIcon = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(res::kIcon),
                                                  IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                  GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    }

    // Runs f on the UI thread and returns its result. From another thread the call is sent to
    // the dialog and waited for; without a dialog (before it exists or after it has gone) it
    // runs where it is.
    template <class F>
    auto OnUi(F&& f) -> std::invoke_result_t<F> {
        HWND hwnd = dlg.load();
        return CallOnUiThread(
            hwnd == nullptr || GetCurrentThreadId() == uiThread,
            [hwnd](auto& call) {
                std::function<void()> message = [&call] { call(); };
                SendMessageA(hwnd, kCallMessage, 0, reinterpret_cast<LPARAM>(&message));
            },
            f);
    }

    // Runs f on the UI thread without waiting for it: from another thread it is queued (with
    // all it needs held by value) and the UI thread is woken once for all that is queued.
    void OnUiLater(std::function<void()> f) {
        HWND hwnd = dlg.load();
        if (hwnd == nullptr || GetCurrentThreadId() == uiThread) {
            RunQueued();
            f();
            return;
        }
        bool wake;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            wake = queued.empty();
            queued.push_back(std::move(f));
        }
        if (wake)
            PostMessageA(hwnd, kQueuedMessage, 0, 0);
    }

    // On the UI thread: runs what other threads queued.
    void RunQueued() {
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            calls.swap(queued);
        }
        for (std::function<void()>& call : calls) {
            try {
                call();
            } catch (...) {
                // Nothing unwinds across threads; the call is lost, as a sent one would be.
            }
        }
    }

    // The same for a control: f(control window) later; an id the dialog lacks does nothing.
    template <class F>
    void OnControlLater(int id, F f) {
        OnUiLater([this, id, f] {
            HWND hwnd = dlg.load();
            HWND control = hwnd != nullptr ? GetDlgItem(hwnd, id) : nullptr;
            if (control != nullptr)
                f(control);
        });
    }

    // Runs f(control window) on the UI thread; an id the dialog does not have gives a default.
    template <class F>
    auto OnControl(int id, F&& f) {
        using R = std::invoke_result_t<F, HWND>;
        return OnUi([&]() -> R {
            HWND hwnd = dlg.load();
            HWND control = hwnd != nullptr ? GetDlgItem(hwnd, id) : nullptr;
            if (control == nullptr)
                return R();
            return f(control);
        });
    }

    // Hands an event to the wizard's logic; what leaves a handler ends the dialog (nothing may
    // unwind through the dialog manager's frames) and is thrown again from RunModal.
    template <class F>
    void Dispatch(HWND hwnd, F&& f) {
        relay.Dispatch(std::forward<F>(f), [hwnd] { EndDialog(hwnd, IDABORT); });
    }

    void Centre(HWND hwnd) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        RECT work{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        const int w = r.right - r.left, h = r.bottom - r.top;
        const int x = work.left + ((work.right - work.left) - w) / 2;
        const int y = work.top + ((work.bottom - work.top) - h) / 2;
        SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Minimised, the dialog shows its icon centred in the client area.
    bool PaintMinimised(HWND hwnd) {
        if (!IsIconic(hwnd))
            return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        SendMessageA(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        RECT client{};
        GetClientRect(hwnd, &client);
        const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
        const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
        DrawIcon(dc, x, y, bigIcon);
        EndPaint(hwnd, &ps);
        return true;
    }

    INT_PTR Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        switch (msg) {
            case WM_PAINT:
                return PaintMinimised(hwnd) ? TRUE : FALSE;
            case WM_QUERYDRAGICON:
                return reinterpret_cast<INT_PTR>(bigIcon);
            case WM_COMMAND: {
                const int id = LOWORD(wParam);
                const int code = HIWORD(wParam);
                if (id == IDCANCEL && (lParam == 0 || code == BN_CLICKED)) {
                    Dispatch(hwnd, [](DialogEvents& e) { e.OnCancel(); });
                    return TRUE;
                }
                if (id == IDOK && lParam == 0) {
                    EndDialog(hwnd, IDOK);  // the dialog manager's own OK: no control has it
                    return TRUE;
                }
                if (code == BN_CLICKED && lParam != 0) {
                    Dispatch(hwnd, [id](DialogEvents& e) { e.OnCommand(id); });
                    return TRUE;
                }
                return FALSE;
            }
            case kQueuedMessage:
                RunQueued();
                return TRUE;
            case kCallMessage: {
                RunQueued();  // what the sender queued before comes first
                auto* call = reinterpret_cast<std::function<void()>*>(lParam);
                try {
                    (*call)();
                } catch (...) {
                    // The sender gets its default result; nothing unwinds across threads.
                }
                return TRUE;
            }
            default:
                return FALSE;
        }
    }

    static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_INITDIALOG) {
            auto* self = reinterpret_cast<Impl*>(lParam);
            SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
            self->dlg.store(hwnd);
            SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(self->bigIcon));
            SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(self->smallIcon));
            self->Centre(hwnd);
            self->Dispatch(hwnd, [](DialogEvents& e) { e.OnInitDialog(); });
            return TRUE;  // the focus goes to the first tab stop: the Next button
        }
        auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrA(hwnd, DWLP_USER));
        if (self == nullptr)
            return FALSE;
        if (msg == WM_NCDESTROY)
            self->dlg.store(nullptr);
        return self->Handle(hwnd, msg, wParam, lParam);
    }
};

Win32View::Win32View() : m_impl(std::make_unique<Impl>()) {}

Win32View::~Win32View() {
    if (m_impl->bigIcon != nullptr)
        DestroyIcon(m_impl->bigIcon);
    if (m_impl->smallIcon != nullptr)
        DestroyIcon(m_impl->smallIcon);
}

void Win32View::RunModal(DialogEvents& events) {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    m_impl->uiThread = GetCurrentThreadId();
    m_impl->relay.TakeFailure();  // a new run starts with no failure
    m_impl->relay.Attach(&events);
    DialogBoxParamA(m_impl->instance, MAKEINTRESOURCEA(res::kDialogId), nullptr, &Impl::Proc,
                    reinterpret_cast<LPARAM>(m_impl.get()));
    m_impl->relay.Attach(nullptr);
    m_impl->dlg.store(nullptr);
    if (std::exception_ptr failure = m_impl->relay.TakeFailure())
        std::rethrow_exception(failure);
}

// Captions and bars from the worker are queued, not waited for: a copy or a download never
// stands still for the dialog's thread. Every call that answers (and every other call) is still
// carried and waited for, after what was queued before it.
void Win32View::SetText(int id, const std::string& text) {
    m_impl->OnControlLater(id, [text](HWND c) { SetWindowTextA(c, text.c_str()); });
}

std::string Win32View::GetText(int id) {
    return m_impl->OnControl(id, [](HWND c) {
        const int length = GetWindowTextLengthA(c);
        std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
        const int got = GetWindowTextA(c, buffer.data(), length + 1);
        return std::string(buffer.data(), static_cast<size_t>(got > 0 ? got : 0));
    });
}

void Win32View::SetVisible(int id, bool visible) {
    m_impl->OnControl(id, [&](HWND c) { ShowWindow(c, visible ? SW_SHOWNA : SW_HIDE); });
}

bool Win32View::IsVisible(int id) {
    // The control's own flag, as the template and SetVisible leave it (the dialog itself may
    // not be on screen yet).
    return m_impl->OnControl(
        id, [](HWND c) { return (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) != 0; });
}

void Win32View::SetEnabled(int id, bool enabled) {
    m_impl->OnControl(id, [&](HWND c) { EnableWindow(c, enabled ? TRUE : FALSE); });
}

bool Win32View::IsEnabled(int id) {
    return m_impl->OnControl(id, [](HWND c) { return IsWindowEnabled(c) != FALSE; });
}

void Win32View::SetCheck(int id, int state) {
    m_impl->OnControl(id,
                      [&](HWND c) { SendMessageA(c, BM_SETCHECK, static_cast<WPARAM>(state), 0); });
}

int Win32View::GetCheck(int id) {
    return m_impl->OnControl(
        id, [](HWND c) { return static_cast<int>(SendMessageA(c, BM_GETCHECK, 0, 0)); });
}

void Win32View::ReplaceSel(int id, const std::string& text) {
    m_impl->OnControl(id, [&](HWND c) {
        SendMessageA(c, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    });
}

int Win32View::GetLineCount(int id) {
    return m_impl->OnControl(
        id, [](HWND c) { return static_cast<int>(SendMessageA(c, EM_GETLINECOUNT, 0, 0)); });
}

void Win32View::SetRange(int id, int lower, int upper) {
    m_impl->OnControlLater(id, [lower, upper](HWND c) {
        SendMessageA(c, PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
    });
}

void Win32View::SetPos(int id, int pos) {
    m_impl->OnControlLater(
        id, [pos](HWND c) { SendMessageA(c, PBM_SETPOS, static_cast<WPARAM>(pos), 0); });
}

void Win32View::OffsetPos(int id, int delta) {
    m_impl->OnControlLater(
        id, [delta](HWND c) { SendMessageA(c, PBM_DELTAPOS, static_cast<WPARAM>(delta), 0); });
}

int Win32View::GetPos(int id) {
    return m_impl->OnControl(
        id, [](HWND c) { return static_cast<int>(SendMessageA(c, PBM_GETPOS, 0, 0)); });
}

void Win32View::Redraw() {
    m_impl->OnUi([this] {
        if (HWND hwnd = m_impl->dlg.load())
            RedrawWindow(hwnd, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    });
}

void Win32View::SetTitle(const std::string& title) {
    m_impl->OnUi([&] {
        if (HWND hwnd = m_impl->dlg.load())
            SetWindowTextA(hwnd, title.c_str());
    });
}

std::string Win32View::GetTitle() {
    return m_impl->OnUi([this] {
        HWND hwnd = m_impl->dlg.load();
        if (hwnd == nullptr)
            return std::string();
        char buffer[512] = "";
        const int got = GetWindowTextA(hwnd, buffer, sizeof buffer);
        return std::string(buffer, static_cast<size_t>(got > 0 ? got : 0));
    });
}

int Win32View::ShowMessage(const std::string& text, const std::string& caption, unsigned type) {
    return m_impl->OnUi(
        [&] { return MessageBoxA(m_impl->dlg.load(), text.c_str(), caption.c_str(), type); });
}

bool Win32View::ChooseFile(const std::string& title, ChosenFile& chosen) {
    return m_impl->OnUi([&] {
        char file[kFileBufferSize] = "";
        OPENFILENAMEA request;
        ZeroMemory(&request, sizeof request);
        request.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
        request.hwndOwner = m_impl->dlg.load();
        request.lpstrFile = file;
        request.nMaxFile = kFileBufferSize;
        request.lpstrTitle = title.c_str();
        request.Flags = OFN_EXPLORER | OFN_NONETWORKBUTTON | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;

        // The dialog moves the current directory as the user browses; the required files are
        // staged in it, so it is put back.
        char cwd[MAX_PATH + 1] = "";
        const DWORD cwdLength = GetCurrentDirectoryA(sizeof cwd, cwd);
        const BOOL ok = GetOpenFileNameA(&request);
        if (cwdLength > 0 && cwdLength < sizeof cwd)
            SetCurrentDirectoryA(cwd);
        if (!ok)
            return false;
        chosen.path = file;
        chosen.fileOffset = request.nFileOffset;
        return true;
    });
}

}  // namespace ui
