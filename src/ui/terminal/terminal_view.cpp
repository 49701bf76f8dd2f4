/*
 * Runs a dialog as a full-screen curses program, with message boxes and a folder prompt drawn over
 * it. The public methods pass their work through OnUi, which queues it when the caller is on
 * another thread; Shutdown and RunModal work on the caller's own thread. Pump is the heart: it
 * draws the whole screen from the stored control state, sleeps in poll, then handles a resize,
 * carried calls and keys. RunModal, ShowBox and Choose are loops around Pump, so they can nest,
 * and they end when curses is stopped.
 */
#include "ui/terminal/terminal_view.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <condition_variable>
#include <cwchar>
#include <cwctype>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "res/dialog_template.h"
#include "ui/control_rules.h"
#include "ui/control_store.h"
#include "ui/event_relay.h"
#include "ui/terminal/terminal_text.h"
#include "ui/ui_thread_call.h"

namespace ui {
namespace {

using terminal::Narrow;
using terminal::Widen;
using terminal::Wrap;

// The resize signal only notes the change and wakes the UI thread.
std::atomic<int> g_wakeFd{-1};
// Set by the signal handler and cleared by Pump, which does the actual resizing outside the
// handler.
std::atomic<bool> g_resized{false};

// Runs as a signal handler, so it keeps to atomics and write, which may be called there. The flag
// is set before the byte is written, so a Pump woken by that byte finds it set.
void OnResize(int) {
    g_resized = true;
    const int fd = g_wakeFd.load();
    if (fd >= 0) {
        const char c = 'r';
        // A failed write on a full pipe loses nothing: the bytes already waiting there wake poll
        // just as well.
        [[maybe_unused]] const ssize_t n = ::write(fd, &c, 1);
    }
}

struct Rect {
    int x = 0, y = 0, w = 1, h = 1;
};

bool IsButton(res::Kind k) {
    return k == res::Kind::PushButton || k == res::Kind::DefPushButton;
}

// What a label, button or box shows of its text: "&x" underlines x on Windows, "&&" is "&".
std::string WithoutPrefixes(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Skips the '&' and copies what follows, so "R&&D" becomes "R&D". A '&' at the very end
        // has nothing after it and is kept.
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// Draws as much of s as fits into width cells at (y, x); returns the cells used.
int Put(int y, int x, const std::wstring& s, int width, attr_t attr = A_NORMAL) {
    if (y < 0 || y >= LINES || x >= COLS || width <= 0)
        return 0;
    // Cuts the width at the right edge of the screen, so that curses does not wrap the rest onto
    // the next row.
    width = std::min(width, COLS - x);
    int used = 0;
    size_t n = 0;
    for (; n < s.size(); ++n) {
        const int w = terminal::CellWidth(s[n]);
        // A two-cell character with one cell left is dropped whole, so the result may be one less
        // than width.
        if (used + w > width)
            break;
        used += w;
    }
    attron(attr);
    mvaddnwstr(y, x, s.c_str(), static_cast<int>(n));
    attroff(attr);
    return used;
}

void Fill(const Rect& r, chtype c) {
    for (int y = r.y; y < r.y + r.h && y < LINES; ++y)
        for (int x = r.x; x < r.x + r.w && x < COLS; ++x)
            mvaddch(y, x, c);
}

// Draws the border on the rectangle's own outermost cells, which leaves w - 2 by h - 2 cells
// inside. Below two cells either way the corners would fall on each other, so nothing is drawn.
void Frame(const Rect& r, attr_t attr = A_NORMAL) {
    if (r.w < 2 || r.h < 2)
        return;
    attron(attr);
    mvaddch(r.y, r.x, ACS_ULCORNER);
    mvhline(r.y, r.x + 1, ACS_HLINE, r.w - 2);
    mvaddch(r.y, r.x + r.w - 1, ACS_URCORNER);
    mvvline(r.y + 1, r.x, ACS_VLINE, r.h - 2);
    mvvline(r.y + 1, r.x + r.w - 1, ACS_VLINE, r.h - 2);
    mvaddch(r.y + r.h - 1, r.x, ACS_LLCORNER);
    mvhline(r.y + r.h - 1, r.x + 1, ACS_HLINE, r.w - 2);
    mvaddch(r.y + r.h - 1, r.x + r.w - 1, ACS_LRCORNER);
    attroff(attr);
}

// Text of 20 cells in a width of 80 starts at x + 30; text wider than the space starts at x and is
// left for Put to cut.
int Centred(int x, int width, int used) {
    return x + std::max(0, (width - used) / 2);
}

// One line of editable text and its caret (in characters), with the usual line-editing keys.
// True when the key was one of them.
bool EditKey(std::wstring& text, size_t& caret, bool code, wint_t ch) {
    // The text may have been replaced by a shorter one since the caret was set, and the erase and
    // insert calls below need a position inside it.
    caret = std::min(caret, text.size());
    if (code) {
        switch (ch) {
            case KEY_LEFT:
                caret = caret > 0 ? caret - 1 : 0;
                return true;
            case KEY_RIGHT:
                caret = std::min(text.size(), caret + 1);
                return true;
            case KEY_HOME:
                caret = 0;
                return true;
            case KEY_END:
                caret = text.size();
                return true;
            case KEY_BACKSPACE:
                if (caret > 0)
                    text.erase(--caret, 1);
                return true;
            case KEY_DC:
                if (caret < text.size())
                    text.erase(caret, 1);
                return true;
            default:
                return false;
        }
    }
    switch (ch) {
        case 1:  // Ctrl+A
            caret = 0;
            return true;
        case 5:  // Ctrl+E
            caret = text.size();
            return true;
        case 2:  // Ctrl+B
            caret = caret > 0 ? caret - 1 : 0;
            return true;
        case 6:  // Ctrl+F
            caret = std::min(text.size(), caret + 1);
            return true;
        // Terminals differ in what Backspace sends: 8, 127 or the KEY_BACKSPACE code handled
        // above.
        case 8:
        case 127:
            if (caret > 0)
                text.erase(--caret, 1);
            return true;
        case 4:  // Ctrl+D
            if (caret < text.size())
                text.erase(caret, 1);
            return true;
        case 21:  // Ctrl+U
            text.erase(0, caret);
            caret = 0;
            return true;
        case 11:  // Ctrl+K
            text.erase(caret);
            return true;
        case 23: {  // Ctrl+W: the word before the caret
            // Spaces before the caret go first, then the characters back to a space or a '/'. With
            // the caret at the end of "/games/q3" this erases "q3" and leaves "/games/".
            size_t start = caret;
            while (start > 0 && text[start - 1] == L' ')
                --start;
            while (start > 0 && text[start - 1] != L' ' && text[start - 1] != L'/')
                --start;
            text.erase(start, caret - start);
            caret = start;
            return true;
        }
        default:
            break;
    }
    // Control characters are not inserted but reported as unused, so the caller can give them a
    // meaning of its own.
    if (ch >= 32 && ch != 127 && std::iswprint(static_cast<wint_t>(ch))) {
        text.insert(caret++, 1, static_cast<wchar_t>(ch));
        return true;
    }
    return false;
}

// Draws an edit line into width cells, scrolled so that the caret shows; returns the caret's
// column.
int DrawEditLine(int y, int x, int width, const std::wstring& text, size_t caret) {
    size_t first = 0;
    int before = 0;
    // Cells left of the caret, which is the caret's column as long as nothing is scrolled off.
    for (size_t i = 0; i < caret && i < text.size(); ++i)
        before += terminal::CellWidth(text[i]);
    // Drops characters from the front until the caret falls inside the width. With width 10 and
    // the caret after 12 one-cell characters, three are dropped and the caret stands in column 9,
    // the last one. The scroll position is worked out anew at each drawing and not stored.
    while (before >= width && first < text.size())
        before -= terminal::CellWidth(text[first++]);
    attron(A_UNDERLINE);
    mvhline(y, x, ' ', width);
    attroff(A_UNDERLINE);
    Put(y, x, text.substr(first), width, A_UNDERLINE);
    return x + before;
}

}  // namespace

// The state behind the view. The part up to the carried calls belongs to the UI thread and has no
// lock; the mutex guards the queue and the done flags of its entries. Other threads reach the rest
// through OnUi.
struct TerminalView::Impl {
    // The thread that creates the view becomes its UI thread, so RunModal has to be called on that
    // same thread.
    const std::thread::id uiThread = std::this_thread::get_id();

    // ---- UI thread only ----
    ControlStore store;
    std::string title;
    // True between a successful Start and the next Stop. The modal loops test it, so clearing it
    // also ends them.
    bool curses = false;
    bool shown = false;  // the dialog is on screen (the boxes of its preparation come before)
    // Set through the relay's second function in Command and Cancel; it ends RunModal's loop and
    // stops further keys from reaching the dialog.
    bool ending = false;
    // Id of the control with the focus, or 0 when no control can take it.
    int focus = 0;
    std::map<int, int> firstLine;  // the scrolled text box's first line shown
    size_t caret = 0;              // in the folder box, in characters
    EventRelay relay;

    // One open message box. It lives on the stack of ShowBox, which shares it with drawing and key
    // handling through the pointer below.
    struct Box {
        std::wstring text;
        std::string caption;
        unsigned type = 0;
        std::vector<int> buttons;
        // Index into buttons. BoxKey moves it modulo the number of buttons, so that list must not
        // be empty.
        size_t selected = 0;
        bool done = false;
        // What ShowBox returns if the terminal is stopped before a button is chosen.
        int answer = id::Cancel;
    };
    Box* box = nullptr;

    // The open folder prompt, on the stack of Choose. done without chosen means cancelled; done
    // with chosen means the text is to be checked, and Choose clears both again if it is refused.
    struct Prompt {
        std::string title;
        std::wstring text;
        size_t caret = 0;
        std::string error;
        bool done = false;
        bool chosen = false;
    };
    Prompt* prompt = nullptr;

    // ---- calls carried from other threads ----
    struct Call {
        std::function<void()>* run;
        bool done = false;
    };
    std::mutex mutex;
    std::condition_variable ran;
    std::deque<Call*> calls;
    // A pipe that makes poll return: OnUi and the signal handler write to wake[1], and Pump polls
    // and drains wake[0]. Both stay -1 if it could not be made.
    int wake[2] = {-1, -1};

    Impl() {
        for (const res::ControlDef& def : res::Controls())
            store.Init(def.id, def.visible, def.enabled);
        // Both ends are non-blocking: the reading end so that Pump's drain loop stops when the
        // pipe is empty, the writing end so that a full pipe cannot block the signal handler.
        if (::pipe(wake) == 0) {
            ::fcntl(wake[0], F_SETFL, O_NONBLOCK);
            ::fcntl(wake[1], F_SETFL, O_NONBLOCK);
        }
    }

    ~Impl() {
        // Comes before the closing, as it takes the descriptor out of g_wakeFd; a later resize
        // signal must not write to a closed one.
        Stop();
        for (int fd : wake)
            if (fd >= 0)
                ::close(fd);
    }

    bool OnUiThread() const { return std::this_thread::get_id() == uiThread; }

    // Runs f on the UI thread and gives back its result. From another thread the call is queued,
    // poll is woken, and the caller blocks until RunCalls has run it. The caller must therefore
    // not hold a lock that the UI thread may be waiting for, and a UI loop has to be turning.
    template <class F>
    auto OnUi(F&& f) -> std::invoke_result_t<F> {
        return CallOnUiThread(
            OnUiThread(),
            [this](auto& call) {
                std::function<void()> run = [&call] { call(); };
                Call c{&run};
                std::unique_lock<std::mutex> lock(mutex);
                calls.push_back(&c);
                const char b = 'c';
                [[maybe_unused]] const ssize_t n = ::write(wake[1], &b, 1);
                // The wait releases the mutex, which lets RunCalls take the entry. The condition
                // is needed because ran is shared: a wake-up may be for another thread's call.
                ran.wait(lock, [&c] { return c.done; });
            },
            f);
    }

    // ---- the terminal ----
    void Start() {
        if (curses)
            return;
        // Has to come before newterm: curses and the conversions in Widen and Narrow go by the
        // locale set here.
        std::setlocale(LC_ALL, "");
        // newterm returns null on failure, where initscr would end the process.
        if (newterm(nullptr, stdout, stdin) == nullptr)
            return;
        curses = true;
        // In raw mode Ctrl+C arrives as character 3 and not as a signal; the key handlers treat it
        // like Escape.
        raw();
        noecho();
        keypad(stdscr, TRUE);
        // Makes get_wch return ERR when no key is waiting, which is how ReadKeys ends; the waiting
        // itself is done by poll.
        nodelay(stdscr, TRUE);
        // Milliseconds curses waits after an Escape byte to tell the Escape key from the start of
        // a function key's sequence.
        set_escdelay(25);
        curs_set(0);
        // Set before the handler is installed, so that its first signal can already wake the loop.
        g_wakeFd = wake[1];
        struct sigaction sa {};
        sa.sa_handler = OnResize;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGWINCH, &sa, nullptr);
    }

    // Leaves curses mode and can be called repeatedly. The wake descriptor is withdrawn, so the
    // signal handler, which stays installed, from then on only sets its flag.
    void Stop() {
        if (!curses)
            return;
        curses = false;
        g_wakeFd = -1;
        endwin();
    }

    // One turn of the loop: draws, waits for a key, a carried call or a resize, and handles it.
    void Pump() {
        Draw();
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake[0], POLLIN, 0}};
        // A signal interrupts poll with EINTR; the revents fields are then still zero from their
        // setup, and the turn goes on to the resize below.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            fds[0].revents = 0;
        // The pipe is drained before the flag and the queue are looked at. The other way round, a
        // signal or call arriving in between would have its byte thrown away and wait unnoticed
        // for the next event.
        if (fds[1].revents != 0) {
            char drain[64];
            while (::read(wake[0], drain, sizeof drain) > 0) {
            }
        }
        // Reads and clears in one step, so a signal that comes during the resizing sets the flag
        // again for the next turn.
        if (g_resized.exchange(false)) {
            winsize ws{};
            if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
                resizeterm(ws.ws_row, ws.ws_col);
        }
        RunCalls();
        if (fds[0].revents != 0)
            ReadKeys();
    }

    // Runs the queued calls in the order they came until the queue is empty. An entry is taken off
    // before it runs, because the call may open a box whose own Pump comes back here and must not
    // find it again.
    void RunCalls() {
        for (;;) {
            Call* c = nullptr;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (calls.empty())
                    return;
                c = calls.front();
                calls.pop_front();
            }
            (*c->run)();
            {
                // The flag is set under the mutex so that the waiting thread cannot miss it. Once
                // it is set that thread may return and its Call is gone, so c is not touched after
                // this block.
                std::lock_guard<std::mutex> lock(mutex);
                c->done = true;
            }
            // Several threads may wait on the same condition, and each has to check its own done
            // flag.
            ran.notify_all();
        }
    }

    void ReadKeys() {
        wint_t ch = 0;
        for (;;) {
            // Tested again for each key, since handling the one before may have stopped curses,
            // and curses must not be read after endwin.
            if (!curses)
                return;
            const int r = get_wch(&ch);
            if (r == ERR)
                return;
            const bool code = r == KEY_CODE_YES;
            // resizeterm queues this code itself; Pump has already dealt with the size.
            if (code && ch == KEY_RESIZE)
                continue;
            // The handler is picked anew for each key, as the one before may have opened or closed
            // something. The prompt comes before the box here, just as Draw puts it on top.
            if (prompt != nullptr)
                PromptKey(code, ch);
            else if (box != nullptr)
                BoxKey(code, ch);
            else if (shown && !ending)
                DialogKey(code, ch);
        }
    }

    // ---- layout ----
    static Rect Place(const res::ControlDef& d) {
        const int width = COLS;
        const int height = LINES - 1;  // the title line comes first
        auto sx = [width](int v) {
            return (v * width + res::kDialogWidth / 2) / res::kDialogWidth;
        };
        auto sy = [height](int v) {
            return 1 + (v * height + res::kDialogHeight / 2) / res::kDialogHeight;
        };
        Rect r;
        r.x = sx(d.x);
        r.y = sy(d.y);
        // The width is the difference of two rounded edges, not a rounded width, so controls that
        // share an edge in the dialog also meet on the screen. The minimum of 1 keeps tiny
        // controls visible.
        r.w = std::max(1, sx(d.x + d.cx) - r.x);
        r.h = std::max(1, sy(d.y + d.cy) - r.y);
        return r;
    }

    bool Focusable(const res::ControlDef& d) {
        const StoredControl& c = store.At(d.id);
        return c.visible && c.enabled && ((d.style & res::style::TabStop) != 0 || IsButton(d.kind));
    }

    // A focus on a control that is hidden or disabled now goes to the first control in tab
    // order that can take it: Next, on every screen where it is enabled.
    void FixFocus() {
        const res::ControlDef* def = res::FindControl(focus);
        if (def != nullptr && Focusable(*def))
            return;
        focus = 0;
        for (const res::ControlDef& d : res::Controls()) {
            if (Focusable(d)) {
                SetFocus(d.id);
                return;
            }
        }
    }

    // Looks for the next control that can take the focus, forward for step 1 and backward for -1,
    // wrapping round at the ends. The last try, k == n, is the starting control itself, so a lone
    // focusable control keeps the focus.
    void MoveFocus(int step) {
        const auto controls = res::Controls();
        const int n = static_cast<int>(controls.size());
        int at = 0;
        for (int i = 0; i < n; ++i)
            if (controls[static_cast<size_t>(i)].id == focus)
                at = i;
        for (int k = 1; k <= n; ++k) {
            // Adding n before the second % makes a negative index wrap: from 0 with step -1 and n
            // = 5, -1 % 5 is -1, and (-1 + 5) % 5 is 4.
            const res::ControlDef& d = controls[static_cast<size_t>(((at + step * k) % n + n) % n)];
            if (Focusable(d)) {
                SetFocus(d.id);
                return;
            }
        }
        focus = 0;
    }

    // Entering the folder box puts the caret behind its text, counted in wide characters as
    // EditKey expects.
    void SetFocus(int id) {
        focus = id;
        if (id == IDC_FOLDER_EDIT)
            caret = Widen(store.At(id).text).size();
    }

    // The text box's lines as shown in a width.
    std::vector<std::wstring> TextLines(int id, int width) {
        return Wrap(Widen(store.At(id).text), width);
    }

    // Moves the text box by delta lines or to its end, then clamps, so callers may pass steps that
    // are far too large. With 50 lines and 10 rows, the end sets 50 and the clamp makes it 40.
    void Scroll(int id, int delta, bool toEnd = false) {
        const res::ControlDef* def = res::FindControl(id);
        if (def == nullptr)
            return;
        const Rect r = Place(*def);
        const int inner = std::max(1, r.h - 2);
        // Wraps to the same width as DrawTextBox: two columns for the frame and one left free. If
        // the two differed, the line count here would not match what is drawn.
        const int count = static_cast<int>(TextLines(id, std::max(1, r.w - 3)).size());
        int& first = firstLine[id];
        first = toEnd ? count : first + delta;
        first = std::clamp(first, 0, std::max(0, count - inner));
    }

    // ---- drawing ----
    void Draw() {
        if (!curses)
            return;
        erase();
        // Stays negative unless a focused folder box or a prompt is drawn and reports its caret.
        int cursorY = -1, cursorX = -1;
        if (shown) {
            // A call may have hidden or disabled the focused control since the last drawing.
            FixFocus();
            attron(A_REVERSE);
            mvhline(0, 0, ' ', COLS);
            attroff(A_REVERSE);
            const std::wstring t = Widen(title);
            Put(0, Centred(0, COLS, terminal::TextWidth(t)), t, COLS, A_REVERSE | A_BOLD);
            // Frames and pictures first: what stands inside them is drawn over them.
            for (bool background : {true, false})
                for (const res::ControlDef& d : res::Controls())
                    if (store.At(d.id).visible && (d.kind == res::Kind::GroupBox ||
                                                   d.kind == res::Kind::Picture) == background)
                        DrawControl(d, cursorY, cursorX);
        }
        if (box != nullptr)
            DrawBox(*box);
        if (prompt != nullptr)
            DrawPrompt(*prompt, cursorY, cursorX);
        // An open message box takes the keys, so the folder box behind it shows no caret.
        const bool editing = prompt != nullptr || (box == nullptr && focus == IDC_FOLDER_EDIT);
        if (editing && cursorY >= 0) {
            curs_set(1);
            // Must be the last move before refresh, which leaves the terminal's cursor at the
            // current position.
            move(cursorY, cursorX);
        } else {
            curs_set(0);
        }
        refresh();
    }

    void DrawControl(const res::ControlDef& d, int& cursorY, int& cursorX) {
        const StoredControl& c = store.At(d.id);
        const Rect r = Place(d);
        // With a box or prompt open no control is highlighted, as none of them gets the keys.
        const bool focused = d.id == focus && box == nullptr && prompt == nullptr;
        const attr_t dim = c.enabled ? A_NORMAL : A_DIM;
        const std::wstring text =
            Widen(WithoutPrefixes(ShowsPath(d.id) ? plat::DisplayPath(c.text) : c.text));
        switch (d.kind) {
            case res::Kind::Picture:
                if (d.id == IDC_SIDE_PICTURE) {
                    Fill(r, ACS_CKBOARD);
                } else {
                    Frame(r);
                    const std::wstring t = Widen(title);
                    Put(r.y + r.h / 2, Centred(r.x, r.w, terminal::TextWidth(t)), t, r.w - 2,
                        A_BOLD);
                }
                break;
            case res::Kind::Icon:
                mvaddch(r.y, r.x + r.w / 2, ACS_DIAMOND);
                break;
            case res::Kind::GroupBox: {
                // The frame closes on the row below the rectangle's last, so that the controls
                // inside keep the rows their own rectangles give them, but above the buttons.
                const res::ControlDef* next = res::FindControl(IDC_NEXT_BUTTON);
                // A group at row 5 with height 6 closes on row 11, unless the Next button's row
                // leaves less room. The control table has to contain that button.
                const int bottom = std::min(r.y + r.h, Place(*next).y - 1);
                Frame({r.x, r.y, r.w, std::max(2, bottom - r.y + 1)});
                if (!text.empty())
                    Put(r.y, r.x + 2, L" " + text + L" ", r.w - 4);
                break;
            }
            case res::Kind::Label: {
                const auto lines = Wrap(text, r.w);
                for (int i = 0; i < r.h && i < static_cast<int>(lines.size()); ++i)
                    Put(r.y + i, r.x, lines[static_cast<size_t>(i)], r.w, dim);
                break;
            }
            case res::Kind::Edit:
                if ((d.style & res::style::EsMultiline) != 0)
                    DrawTextBox(d, r, focused);
                else
                    DrawFolderBox(c, r, focused, cursorY, cursorX);
                break;
            case res::Kind::RadioButton:
            case res::Kind::CheckBox: {
                const bool radio = d.kind == res::Kind::RadioButton;
                // The mark takes three cells and a space follows, hence the text at column 4 and
                // its width of r.w - 4.
                const std::wstring mark =
                    radio ? (c.check ? L"(*)" : L"( )") : (c.check ? L"[x]" : L"[ ]");
                Put(r.y, r.x, mark, 3, dim | (focused ? A_REVERSE : A_NORMAL));
                const auto lines = Wrap(text, std::max(1, r.w - 4));
                for (int i = 0; i < r.h && i < static_cast<int>(lines.size()); ++i)
                    Put(r.y + i, r.x + 4, lines[static_cast<size_t>(i)], r.w - 4, dim);
                break;
            }
            case res::Kind::PushButton:
            case res::Kind::DefPushButton: {
                const std::wstring face = L"< " + text + L" >";
                attr_t attr = dim;
                if (focused)
                    attr |= A_REVERSE;
                if (d.kind == res::Kind::DefPushButton && c.enabled)
                    attr |= A_BOLD;
                // Square brackets without the inner spaces save two cells where the normal face is
                // too wide.
                const std::wstring label =
                    terminal::TextWidth(face) <= r.w ? face : L"[" + text + L"]";
                Put(r.y, Centred(r.x, r.w, terminal::TextWidth(label)), label, r.w, attr);
                break;
            }
            case res::Kind::Progress: {
                const int inner = std::max(0, r.w - 2);
                const int span = c.upper - c.lower;
                // With 40 cells inside, a range of 0 to 200 and pos 50, 40 * 50 / 200 gives 10
                // filled and 30 empty cells. An empty range shows an empty bar. The position has
                // to lie within the range, as both string lengths below come from it.
                const int filled =
                    span > 0 ? static_cast<int>(static_cast<long>(inner) * (c.pos - c.lower) / span)
                             : 0;
                std::wstring bar = L"[" + std::wstring(static_cast<size_t>(filled), L'#') +
                                   std::wstring(static_cast<size_t>(inner - filled), L' ') + L"]";
                Put(r.y, r.x, bar, r.w);
                break;
            }
        }
    }

    void DrawTextBox(const res::ControlDef& d, const Rect& r, bool focused) {
        Frame(r, focused ? A_BOLD : A_NORMAL);
        const int inner = std::max(1, r.h - 2);
        const auto lines = TextLines(d.id, std::max(1, r.w - 3));
        const int count = static_cast<int>(lines.size());
        int& first = firstLine[d.id];
        // Clamped here as well as in Scroll, because the text or the screen size may have changed
        // since the last scrolling.
        first = std::clamp(first, 0, std::max(0, count - inner));
        for (int i = 0; i < inner && first + i < count; ++i)
            Put(r.y + 1 + i, r.x + 1, lines[static_cast<size_t>(first + i)], r.w - 3);
        // Arrows on the right border show that there is more text above or below the visible part.
        if (count > inner) {
            if (first > 0)
                mvaddch(r.y + 1, r.x + r.w - 1, ACS_UARROW);
            if (first + inner < count)
                mvaddch(r.y + r.h - 2, r.x + r.w - 1, ACS_DARROW);
        }
    }

    void DrawFolderBox(const StoredControl& c, const Rect& r, bool focused, int& cursorY,
                       int& cursorX) {
        const std::wstring text = Widen(c.text);
        // Without the focus the line is drawn as if the caret were at 0, so a long path shows its
        // beginning.
        const int x = DrawEditLine(r.y, r.x, r.w, text, focused ? caret : 0);
        if (focused) {
            cursorY = r.y;
            cursorX = x;
        }
    }

    // Centres a box below the title line. The four extra rows are the two borders, a blank row
    // under the top one and the bottom row for buttons or hints. On 80 by 24, four inner lines
    // give h = 8, w = 64, x = 8 and y = 1 + (23 - 8) / 2 = 8.
    static Rect BoxRect(int innerLines) {
        Rect r;
        r.w = std::min(COLS - 2, 64);
        r.h = std::min(LINES - 1, innerLines + 4);
        r.x = (COLS - r.w) / 2;
        r.y = 1 + (LINES - 1 - r.h) / 2;
        return r;
    }

    static void DrawFrameWithCaption(const Rect& r, const std::string& caption) {
        Fill(r, ' ');
        Frame(r, A_BOLD);
        const std::wstring c = L" " + Widen(caption) + L" ";
        Put(r.y, Centred(r.x, r.w, terminal::TextWidth(c)), c, r.w - 2, A_BOLD);
    }

    // The first letter is also the key that picks the button in BoxKey, so the names need
    // different initials.
    static const wchar_t* ButtonName(int answer) {
        switch (answer) {
            case id::Yes:
                return L"Yes";
            case id::No:
                return L"No";
            case id::Cancel:
                return L"Cancel";
            default:
                return L"OK";
        }
    }

    void DrawBox(const Box& b) {
        const unsigned icon = b.type & mb::IconMask;
        const std::wstring mark = icon == mb::IconError         ? L"(X) "
                                  : icon == mb::IconExclamation ? L"(!) "
                                                                : L"";
        // Must use the same outer width as BoxRect; the 4 is a border and a space on either side.
        // With a mark, a full-width box leaves 64 - 4 - 4 = 56 cells for the text.
        const int textWidth = std::min(COLS - 2, 64) - 4 - static_cast<int>(mark.size());
        const auto lines = Wrap(b.text, std::max(1, textWidth));
        // The one line more than the text is the blank row above the buttons.
        const Rect r = BoxRect(static_cast<int>(lines.size()) + 1);
        DrawFrameWithCaption(r, b.caption);
        Put(r.y + 2, r.x + 2, mark, 4, A_BOLD);
        // On a low screen the box is shorter than its text, and lines that would reach the button
        // row are left out.
        for (size_t i = 0; i < lines.size() && static_cast<int>(i) < r.h - 4; ++i)
            Put(r.y + 2 + static_cast<int>(i), r.x + 2 + static_cast<int>(mark.size()), lines[i],
                textWidth);
        std::wstring row;
        // Start and length of each button in row, for drawing the selected one again in reverse.
        // For Yes, No and Cancel these are (0, 7), (9, 6) and (17, 10). Characters can stand for
        // cells here, as the names are plain ASCII.
        std::vector<std::pair<size_t, size_t>> spans;
        for (size_t i = 0; i < b.buttons.size(); ++i) {
            if (i > 0)
                row += L"  ";
            const std::wstring face = std::wstring(L"< ") + ButtonName(b.buttons[i]) + L" >";
            spans.emplace_back(row.size(), face.size());
            row += face;
        }
        const int x = Centred(r.x, r.w, static_cast<int>(row.size()));
        const int y = r.y + r.h - 2;
        Put(y, x, row, r.w - 2);
        const auto& [at, len] = spans[b.selected];
        Put(y, x + static_cast<int>(at), row.substr(at, len), static_cast<int>(len), A_REVERSE);
    }

    void DrawPrompt(const Prompt& p, int& cursorY, int& cursorX) {
        const Rect r = BoxRect(5);
        DrawFrameWithCaption(r, p.title);
        Put(r.y + 2, r.x + 2, L"Type the Quake3 folder, or any file inside it:", r.w - 4);
        cursorX = DrawEditLine(r.y + 3, r.x + 2, r.w - 4, p.text, p.caret);
        cursorY = r.y + 3;
        if (!p.error.empty())
            Put(r.y + 4, r.x + 2, Widen(p.error), r.w - 4, A_BOLD);
        Put(r.y + r.h - 2, r.x + 2, L"Enter: choose   Escape: cancel", r.w - 4, A_DIM);
    }

    // ---- keys ----
    void Command(int id) {
        if (!store.Click(id, res::IsKind(id, res::Kind::CheckBox),
                         res::IsKind(id, res::Kind::RadioButton)))
            return;
        relay.Dispatch([id](DialogEvents& e) { e.OnCommand(id); }, [this] { ending = true; });
    }

    void Cancel() {
        relay.Dispatch([](DialogEvents& e) { e.OnCancel(); }, [this] { ending = true; });
    }

    // Tries the meanings of a key in order: cancel, focus, Enter, editing the folder, scrolling
    // the text, Space. The order matters, as Home, End and Space belong to the folder box while it
    // has the focus.
    void DialogKey(bool code, wint_t ch) {
        const bool enter = (!code && (ch == L'\n' || ch == L'\r')) || (code && ch == KEY_ENTER);
        if (!code && (ch == 27 || ch == 3)) {
            Cancel();
            return;
        }
        if (!code && ch == L'\t') {
            MoveFocus(1);
            return;
        }
        if (code && ch == KEY_BTAB) {
            MoveFocus(-1);
            return;
        }
        const res::ControlDef* focused = res::FindControl(focus);
        if (enter) {
            if (focused != nullptr && IsButton(focused->kind))
                Command(focus);
            else
                Command(IDC_NEXT_BUTTON);
            return;
        }
        if (focus == IDC_FOLDER_EDIT) {
            std::wstring text = Widen(store.At(focus).text);
            // Keys EditKey does not know, such as Up and Down, fall through and can still scroll
            // the text box.
            if (EditKey(text, caret, code, ch)) {
                store.At(focus).text = Narrow(text);
                return;
            }
        }
        if (code && store.At(IDC_TEXTFILE_EDIT).visible) {
            const res::ControlDef* textBox = res::FindControl(IDC_TEXTFILE_EDIT);
            // One line less than the visible rows, so a line of the old page stays in view: a box
            // 12 rows high shows 10 lines and moves by 9.
            const int page = std::max(1, Place(*textBox).h - 3);
            switch (ch) {
                case KEY_UP:
                    Scroll(IDC_TEXTFILE_EDIT, -1);
                    return;
                case KEY_DOWN:
                    Scroll(IDC_TEXTFILE_EDIT, 1);
                    return;
                case KEY_PPAGE:
                    Scroll(IDC_TEXTFILE_EDIT, -page);
                    return;
                case KEY_NPAGE:
                    Scroll(IDC_TEXTFILE_EDIT, page);
                    return;
                case KEY_HOME:
                    // Far enough up for the clamp in Scroll to give 0, while half of INT_MAX keeps
                    // the sum there from overflowing.
                    Scroll(IDC_TEXTFILE_EDIT, -INT_MAX / 2);
                    return;
                case KEY_END:
                    Scroll(IDC_TEXTFILE_EDIT, 0, true);
                    return;
                default:
                    break;
            }
        }
        if (!code && ch == L' ' && focused != nullptr &&
            (IsButton(focused->kind) || focused->kind == res::Kind::CheckBox ||
             focused->kind == res::Kind::RadioButton))
            Command(focus);
    }

    void BoxKey(bool code, wint_t ch) {
        Box& b = *box;
        const size_t n = b.buttons.size();
        if ((code && (ch == KEY_LEFT || ch == KEY_BTAB)) || (!code && ch == 2)) {
            // Adding n first keeps the unsigned index from going below zero: with three buttons, 0
            // becomes (0 + 3 - 1) % 3 = 2.
            b.selected = (b.selected + n - 1) % n;
        } else if ((code && ch == KEY_RIGHT) || (!code && (ch == L'\t' || ch == 6))) {
            b.selected = (b.selected + 1) % n;
        } else if ((!code && (ch == L'\n' || ch == L'\r' || ch == L' ')) ||
                   (code && ch == KEY_ENTER)) {
            Answer(b.buttons[b.selected]);
        } else if (!code && (ch == 27 || ch == 3)) {
            // Escape answers Cancel where there is one, else OK, as Windows' boxes do.
            const bool hasCancel =
                std::find(b.buttons.begin(), b.buttons.end(), id::Cancel) != b.buttons.end();
            Answer(hasCancel ? id::Cancel : id::Ok);
        } else if (!code) {
            // A letter key answers with the button whose name starts with it, in either case.
            for (int button : b.buttons)
                if (std::towlower(static_cast<wint_t>(ch)) ==
                    static_cast<wint_t>(std::towlower(static_cast<wint_t>(ButtonName(button)[0]))))
                    Answer(button);
        }
    }

    void Answer(int answer) {
        box->answer = answer;
        box->done = true;
    }

    void PromptKey(bool code, wint_t ch) {
        Prompt& p = *prompt;
        if (!code && (ch == 27 || ch == 3)) {
            p.done = true;
            return;
        }
        if ((!code && (ch == L'\n' || ch == L'\r')) || (code && ch == KEY_ENTER)) {
            p.done = true;
            p.chosen = true;
            return;
        }
        // An error message stays up until the next editing key, as the text it spoke of is then no
        // longer the same.
        if (EditKey(p.text, p.caret, code, ch))
            p.error.clear();
    }

    // Shows a box and turns its own loop until a button is chosen or curses stops. It may be
    // called before the dialog is shown, which is why it starts the terminal itself.
    int ShowBox(const std::string& text, const std::string& caption, unsigned type) {
        Start();
        if (!curses)
            return id::Cancel;  // no terminal to ask in: the wizard goes on as after Cancel
        Box b;
        b.text = Widen(text);
        b.caption = caption;
        b.type = type;
        if ((type & mb::ButtonMask) == mb::YesNoCancel) {
            b.buttons = {id::Yes, id::No, id::Cancel};
            // The third button is Cancel; with another default the selection starts on Yes.
            b.selected = (type & mb::DefMask) == mb::DefButton3 ? 2 : 0;
        } else {
            b.buttons = {id::Ok};
        }
        // A carried call or an event may open a box while one is already open. The new one takes
        // its place, and the old one is put back before b goes out of scope.
        Box* outer = std::exchange(box, &b);
        while (!b.done && curses)
            Pump();
        box = outer;
        return b.answer;
    }

    // Asks for a folder until the text is accepted, the user cancels or curses stops. chosen is
    // filled in just before true is returned.
    bool Choose(const std::string& chooserTitle, ChosenFile& chosen) {
        Start();
        if (!curses)
            return false;
        Prompt p;
        p.title = chooserTitle;
        p.text = Widen(plat::DisplayPath(store.At(IDC_FOLDER_EDIT).text));
        p.caret = p.text.size();
        Prompt* outer = std::exchange(prompt, &p);
        bool result = false;
        while (curses) {
            Pump();
            if (!p.done)
                continue;
            if (!p.chosen)
                break;
            if (Accept(Narrow(p.text), chosen)) {
                result = true;
                break;
            }
            // The typed text and caret stay as they are, so the user can correct them instead of
            // starting again.
            p.done = false;
            p.chosen = false;
            p.error = "No such folder: type a folder that exists.";
        }
        prompt = outer;
        return result;
    }

    // A folder that exists (the folder itself, with a separator after it) or a file name inside
    // one (the file need not exist).
    static bool Accept(const std::string& typed, ChosenFile& chosen) {
        if (typed.empty())
            return false;
        std::error_code ec;
        // The overload with an error code does not throw; a path that cannot be examined counts as
        // no folder.
        if (std::filesystem::is_directory(plat::NativePath(typed), ec)) {
            chosen.path = typed;
            if (chosen.path.back() != '/' && chosen.path.back() != '\\')
                chosen.path += '/';
            // The offset marks where the file name starts. "/games/q3" becomes "/games/q3/" with
            // offset 10, the end of the string, so the name is empty; "/games/q3/a.cfg" also gets
            // 10, with "a.cfg" behind it.
            chosen.fileOffset = chosen.path.size();
            return true;
        }
        const size_t sep = typed.find_last_of("/\\");
        // A bare name that is not a folder itself names no folder to look in, so it is refused.
        if (sep == std::string::npos)
            return false;
        if (!std::filesystem::is_directory(plat::NativePath(typed.substr(0, sep + 1)), ec))
            return false;
        chosen.path = typed;
        chosen.fileOffset = sep + 1;
        return true;
    }
};

TerminalView::TerminalView() : m_impl(std::make_unique<Impl>()) {}

// Defined here, where Impl is a complete type, as the unique_ptr needs that to delete it.
TerminalView::~TerminalView() = default;

// Runs the dialog on the UI thread until an event ends it or curses stops. If the terminal cannot
// be started, OnInitDialog is still called, but the loop is not entered.
void TerminalView::RunModal(DialogEvents& events) {
    Impl& v = *m_impl;
    v.Start();
    v.relay.Attach(&events);
    // Called before shown is set, so message boxes it opens appear on an otherwise empty screen.
    events.OnInitDialog();
    v.shown = true;
    v.focus = 0;
    v.FixFocus();
    while (!v.ending && v.curses)
        v.Pump();
    v.relay.Attach(nullptr);
    // The terminal is restored before the exception leaves, so that whatever reports it writes to
    // a normal screen.
    v.Stop();
    if (std::exception_ptr failure = v.relay.TakeFailure())
        std::rethrow_exception(failure);
}

// A modal loop still turning sees curses cleared at its next test and ends; the Stop calls that
// follow later do nothing.
void TerminalView::Shutdown() {
    m_impl->Stop();
}

void TerminalView::SetText(int id, const std::string& text) {
    // Capturing by reference works for these calls because OnUi does not return before the
    // function has run, so the caller's arguments are still there.
    m_impl->OnUi([&] {
        StoredControl& c = m_impl->store.At(id);
        c.text = id == IDC_FOLDER_EDIT ? plat::DisplayPath(text) : text;
        // The caret goes to the end of the new text, and a new text in the text box below is shown
        // from its first line.
        if (id == IDC_FOLDER_EDIT)
            m_impl->caret = Widen(c.text).size();
        if (id == IDC_TEXTFILE_EDIT)
            m_impl->firstLine[id] = 0;
    });
}

std::string TerminalView::GetText(int id) {
    // The lambda returns the string by value, so the calling thread gets its own copy and no
    // reference into the UI thread's state.
    return m_impl->OnUi([&] { return m_impl->store.At(id).text; });
}

void TerminalView::SetVisible(int id, bool visible) {
    m_impl->OnUi([&] { m_impl->store.At(id).visible = visible; });
}

bool TerminalView::IsVisible(int id) {
    return m_impl->OnUi([&] { return m_impl->store.At(id).visible; });
}

void TerminalView::SetEnabled(int id, bool enabled) {
    m_impl->OnUi([&] { m_impl->store.At(id).enabled = enabled; });
}

bool TerminalView::IsEnabled(int id) {
    return m_impl->OnUi([&] { return m_impl->store.At(id).enabled; });
}

void TerminalView::SetCheck(int id, int state) {
    m_impl->OnUi([&] { m_impl->store.At(id).check = state; });
}

int TerminalView::GetCheck(int id) {
    return m_impl->OnUi([&] { return m_impl->store.At(id).check; });
}

void TerminalView::ReplaceSel(int id, const std::string& text) {
    m_impl->OnUi([&] { m_impl->store.ReplaceSel(id, text); });
}

int TerminalView::GetLineCount(int id) {
    return m_impl->OnUi([&] { return m_impl->store.LineCountOf(id); });
}

void TerminalView::SetRange(int id, int lower, int upper) {
    m_impl->OnUi([&] { m_impl->store.SetRange(id, lower, upper); });
}

void TerminalView::SetPos(int id, int pos) {
    m_impl->OnUi([&] { m_impl->store.SetPos(id, pos); });
}

void TerminalView::OffsetPos(int id, int delta) {
    m_impl->OnUi([&] { m_impl->store.OffsetPos(id, delta); });
}

int TerminalView::GetPos(int id) {
    return m_impl->OnUi([&] { return m_impl->store.At(id).pos; });
}

// Draws at once instead of at the next Pump, so changes become visible even while the UI thread is
// busy in an event and its loop stands still.
void TerminalView::Redraw() {
    m_impl->OnUi([this] { m_impl->Draw(); });
}

void TerminalView::SetTitle(const std::string& title) {
    m_impl->OnUi([&] { m_impl->title = title; });
}

std::string TerminalView::GetTitle() {
    return m_impl->OnUi([this] { return m_impl->title; });
}

int TerminalView::ShowMessage(const std::string& text, const std::string& caption, unsigned type) {
    // From another thread, the box's loop runs inside RunCalls on the UI thread while the caller
    // waits for the answer. Calls from further threads are still served, as that inner loop runs
    // them too.
    return m_impl->OnUi([&] { return m_impl->ShowBox(text, caption, type); });
}

bool TerminalView::ChooseFile(const std::string& title, ChosenFile& chosen) {
    return m_impl->OnUi([&] { return m_impl->Choose(title, chosen); });
}

}  // namespace ui
