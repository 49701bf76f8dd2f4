// The terminal view's event loop: the terminal taken over and given back, the keys read, and the
// calls carried from other threads (the install worker's) to the UI thread and waited for.
// The terminal library's own headers stay inside terminal_loop.cpp and drawing.cpp.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "ui/terminal/keys.h"
#include "ui/ui_thread_call.h"

namespace ui::terminal {

class TerminalLoop {
  public:
    // The calling thread becomes the UI thread.
    TerminalLoop();
    ~TerminalLoop();
    TerminalLoop(const TerminalLoop&) = delete;
    TerminalLoop& operator=(const TerminalLoop&) = delete;

    bool OnUiThread() const { return std::this_thread::get_id() == m_uiThread; }

    // Takes the terminal over (once); false when there is no terminal to take.
    bool Start();
    // Gives the terminal back as it was found; any thread, any number of times.
    void Stop();
    bool Active() const { return m_active.load(); }

    // One turn of the loop (UI thread, terminal taken over): draw(), then wait for a key, a
    // carried call, a resize or a wake-up, and handle what came: the carried calls run, each
    // key goes to onKey.
    void Pump(const std::function<void()>& draw, const std::function<void(const Key&)>& onKey);
    // Runs the calls carried so far (UI thread).
    void RunCalls();
    // Makes the UI thread's current or next wait return (any thread).
    void Wake();

    // Runs f on the UI thread and returns its result once it has run (any thread; at once on the
    // UI thread, else at the UI thread's next turn of the loop).
    template <class F>
    auto Call(F&& f) -> std::invoke_result_t<F> {
        return CallOnUiThread(
            OnUiThread(), [this](auto& call) { Carry([&call] { call(); }); }, std::forward<F>(f));
    }

  private:
    void Carry(const std::function<void()>& run);
    void ReadKeys(const std::function<void(const Key&)>& onKey);

    struct Carried {
        const std::function<void()>* run;
        bool done = false;
    };

    const std::thread::id m_uiThread;
    std::atomic<bool> m_active{false};
    std::mutex m_mutex;
    std::condition_variable m_ran;
    std::deque<Carried*> m_calls;
    int m_wake[2] = {-1, -1};
};

}  // namespace ui::terminal
