/*
 * Takes the terminal over through curses and gives the UI thread one poll-driven turn at a time.
 * Poll watches the keyboard and the read end of a pipe; the resize handler, Wake and calls queued
 * by other threads write to that pipe to end the wait. A calling thread sleeps in Carry until
 * RunCalls has run its function, so the work of other threads is done between draws. Start must
 * have succeeded before Pump is used.
 */
#include "ui/terminal/terminal_loop.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>

namespace ui::terminal {
namespace {

// The resize signal only notes the change and wakes the UI thread.
std::atomic<int> g_wakeFd{-1};
std::atomic<bool> g_resized{false};

// The flag is set before the byte is written, so the turn that the byte wakes finds it.
void OnResize(int) {
    g_resized = true;
    const int fd = g_wakeFd.load();
    if (fd >= 0) {
        const char c = 'r';
        [[maybe_unused]] const ssize_t n = ::write(fd, &c, 1);
    }
}

// The keys the view tells apart; a character 0 for any other key code.
Key FromCode(wint_t code) {
    switch (code) {
        case KEY_LEFT:
            return Key::Of(Key::Left);
        case KEY_RIGHT:
            return Key::Of(Key::Right);
        case KEY_UP:
            return Key::Of(Key::Up);
        case KEY_DOWN:
            return Key::Of(Key::Down);
        case KEY_HOME:
            return Key::Of(Key::Home);
        case KEY_END:
            return Key::Of(Key::End);
        case KEY_PPAGE:
            return Key::Of(Key::PageUp);
        case KEY_NPAGE:
            return Key::Of(Key::PageDown);
        case KEY_BACKSPACE:
            return Key::Of(Key::Backspace);
        case KEY_DC:
            return Key::Of(Key::Delete);
        case KEY_ENTER:
            return Key::Of(Key::Enter);
        case KEY_BTAB:
            return Key::Of(Key::BackTab);
        default:
            return Key::Char(0);
    }
}

}  // namespace

TerminalLoop::TerminalLoop() : m_uiThread(std::this_thread::get_id()) {
    // Non-blocking reads let Pump drain the pipe until it is empty. Non-blocking writes drop a
    // byte when the pipe is full, which loses nothing, as a full pipe wakes poll anyway.
    if (::pipe(m_wake) == 0) {
        ::fcntl(m_wake[0], F_SETFL, O_NONBLOCK);
        ::fcntl(m_wake[1], F_SETFL, O_NONBLOCK);
    }
}

TerminalLoop::~TerminalLoop() {
    Stop();
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

bool TerminalLoop::Start() {
    if (m_active)
        return true;
    // Must come before newterm: curses decodes and draws wide characters by the locale in force.
    std::setlocale(LC_ALL, "");
    if (newterm(nullptr, stdout, stdin) == nullptr)
        return false;
    // Raw mode delivers Ctrl+C as a character instead of a signal.
    raw();
    noecho();
    keypad(stdscr, TRUE);
    // get_wch then returns ERR when no key is waiting, which is what ends ReadKeys.
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    g_wakeFd = m_wake[1];
    struct sigaction sa {};
    sa.sa_handler = OnResize;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGWINCH, &sa, nullptr);
    m_active = true;
    return true;
}

void TerminalLoop::Stop() {
    // The exchange lets one caller through for each Start; later or simultaneous callers return
    // here.
    if (!m_active.exchange(false))
        return;
    g_wakeFd = -1;
    endwin();
    std::fflush(stdout);
}

void TerminalLoop::Wake() {
    const char b = 'w';
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &b, 1);
}

// The queue holds a pointer to this stack frame, so the wait must last until done is set.
void TerminalLoop::Carry(const std::function<void()>& run) {
    Carried call{&run};
    std::unique_lock<std::mutex> lock(m_mutex);
    m_calls.push_back(&call);
    Wake();
    m_ran.wait(lock, [&call] { return call.done; });
}

void TerminalLoop::RunCalls() {
    for (;;) {
        Carried* call = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_calls.empty())
                return;
            call = m_calls.front();
            // Taken off before it runs, because a call may pump the loop itself and come back
            // here. The mutex is free meanwhile, so other threads can queue more.
            m_calls.pop_front();
        }
        (*call->run)();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            call->done = true;
        }
        m_ran.notify_all();
    }
}

void TerminalLoop::Pump(const std::function<void()>& draw,
                        const std::function<void(const Key&)>& onKey) {
    draw();
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR)
        fds[0].revents = 0;
    if (fds[1].revents != 0) {
        char drain[64];
        while (::read(m_wake[0], drain, sizeof drain) > 0) {
        }
    }
    // Cleared before the size is read, so a later resize gets another turn.
    if (g_resized.exchange(false)) {
        winsize ws{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
            resizeterm(ws.ws_row, ws.ws_col);
    }
    RunCalls();
    if (fds[0].revents != 0)
        ReadKeys(onKey);
}

void TerminalLoop::ReadKeys(const std::function<void(const Key&)>& onKey) {
    wint_t ch = 0;
    // Checked again for each key, since onKey may stop the loop.
    while (m_active) {
        const int r = get_wch(&ch);
        if (r == ERR)
            return;
        if (r == KEY_CODE_YES) {
            if (ch == KEY_RESIZE)
                continue;
            const Key key = FromCode(ch);
            if (key.special != Key::None)
                onKey(key);
            continue;
        }
        onKey(Key::Char(static_cast<wchar_t>(ch)));
    }
}

}  // namespace ui::terminal
