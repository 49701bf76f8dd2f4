// The host-independent half of the host layer: pacing, diagnostics, the exit hook and the pause
// gate. Their state is never destroyed, so a worker still running while the process ends finds
// it intact.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/host.h"
#include "platform/host_system.h"
#include "platform/in_flight.h"
#include "platform/pause_gate.h"

namespace plat {
namespace {

struct Diagnostics {
    std::mutex mutex;
    std::function<void(const std::string&)> sink;
    // Mirrors whether a sink is set, so that DebugWrite can return without taking the mutex when
    // nobody listens; the sink itself is touched only under the mutex.
    std::atomic<bool> active{false};
};
Diagnostics& Diag() {
    static auto* d = new Diagnostics;
    return *d;
}

// Multiplies each Sleep: 1.0 is real time, 0 skips the waiting altogether.
std::atomic<double> g_pacing{1.0};

std::function<void(int)>& ExitHook() {
    static auto* hook = new std::function<void(int)>;
    return *hook;
}

struct GateState {
    mutable std::mutex mutex;
    std::condition_variable cv;
    bool paused = false;
    // The thread that last called Pause; Pass lets it through its own gate. Resume leaves it set,
    // which does no harm because Pass looks at paused first.
    std::thread::id owner;
    int waiting = 0;
};
GateState& Gate() {
    static auto* g = new GateState;
    return *g;
}

}  // namespace

// The gate is passed on both sides of the wait, so a pause that begins during the wait holds the
// thread before it goes back to work. With a pacing of 0.5, Sleep(200) waits 100 ms; with 0 it
// waits not at all but still stops at a closed gate.
void Sleep(unsigned ms) {
    PauseGate::Instance().Pass();
    double pacing = g_pacing.load();
    if (ms > 0 && pacing > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms * pacing));
    }
    PauseGate::Instance().Pass();
}

void SetPacing(double factor) {
    g_pacing.store(factor < 0 ? 0 : factor);
}
double Pacing() {
    return g_pacing.load();
}

void SetDebugSink(std::function<void(const std::string&)> sink) {
    Diagnostics& d = Diag();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.active = static_cast<bool>(sink);
    d.sink = std::move(sink);
}

bool DebugSinkActive() {
    return Diag().active.load();
}

// The sink runs with the mutex held, so messages from several threads reach it one at a time; it
// must not call DebugWrite or SetDebugSink itself, as the mutex is not recursive.
void DebugWrite(const std::string& text) {
    Diagnostics& d = Diag();
    if (!d.active.load())
        return;
    std::lock_guard<std::mutex> lock(d.mutex);
    // Asked again under the lock, since the sink may have been taken away after the check above.
    if (d.sink)
        d.sink(text);
}

void SetExitHook(std::function<void(int)> hook) {
    ExitHook() = std::move(hook);
}

void ExitProcess(int code) {
    // A copy or a download cut off here leaves no temporary file behind.
    in_flight::RemoveAll();
    if (ExitHook()) {
        ExitHook()(code);  // a test's hook throws to unwind
    }
    // _Exit runs no destructors or atexit handlers and need not flush streams, hence the flush by
    // hand. A hook that returns instead of throwing also ends up here.
    std::fflush(nullptr);
    std::_Exit(code);
}

PauseGate& PauseGate::Instance() {
    static auto* gate = new PauseGate;
    return *gate;
}

// Returns at once: other threads stop only when they next reach Pass. Pauses are not counted, so
// one Resume opens the gate however often it was closed.
void PauseGate::Pause() {
    GateState& g = Gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.paused = true;
    g.owner = std::this_thread::get_id();
}

void PauseGate::Resume() {
    GateState& g = Gate();
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        // Changed under the mutex so that a thread between testing the flag and falling asleep
        // cannot miss the wake-up below.
        g.paused = false;
    }
    g.cv.notify_all();
}

bool PauseGate::IsPaused() const {
    GateState& g = Gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.paused;
}

void PauseGate::Pass() {
    GateState& g = Gate();
    std::unique_lock<std::mutex> lock(g.mutex);
    if (!g.paused || g.owner == std::this_thread::get_id())
        return;
    ++g.waiting;
    // Waiting releases the mutex, which lets Resume and Waiting in; the condition is tested again
    // at each wake-up, so a gate closed anew keeps the thread here and counted.
    g.cv.wait(lock, [&g] { return !g.paused; });
    --g.waiting;
}

int PauseGate::Waiting() const {
    GateState& g = Gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.waiting;
}

// Closes the gate, then polls until at least one thread waits at it or nothingToHold says that
// none will come. It returns with the gate still closed, so the caller has to call Resume. The
// calling thread runs meanwhile between polls, every 5 ms or so.
void PauseGate::Hold(const std::function<bool()>& nothingToHold,
                     const std::function<void()>& meanwhile) {
    Pause();
    while (Waiting() == 0 && !nothingToHold()) {
        if (meanwhile)
            meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// ---- Command line: the one recorded, else the system's ---------------------------------------

namespace {

struct RecordedCommandLine {
    std::mutex mutex;
    std::optional<std::string> line;
    std::string programPath;
};
RecordedCommandLine& Recorded() {
    static auto* r = new RecordedCommandLine;
    return *r;
}

}  // namespace

void SetCommandLine(int argc, const char* const* argv) {
    std::string line = system::CommandLineOf(argc, argv);
    RecordedCommandLine& r = Recorded();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.line = std::move(line);
    // An argc of 0 or a null first argument records an empty path.
    r.programPath = argc > 0 && argv[0] ? argv[0] : "";
}

std::string GetCommandLine() {
    {
        RecordedCommandLine& r = Recorded();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.line)
            return *r.line;
    }
    return system::GetCommandLine();
}

std::string GetProgramPath() {
    {
        RecordedCommandLine& r = Recorded();
        std::lock_guard<std::mutex> lock(r.mutex);
        // Tests the line, not the path: once a command line is recorded, even an empty path is the
        // answer and the system is not asked.
        if (r.line)
            return r.programPath;
    }
    return system::GetProgramPath();
}

// ---- Drives and start-menu folders: a test's answer, else the host's ----------------------

namespace {

struct Overrides {
    std::mutex mutex;
    std::function<DriveType(const std::string&)> drive;
    std::map<int, std::string> folders;
};
Overrides& TheOverrides() {
    static auto* o = new Overrides;
    return *o;
}

}  // namespace

DriveType GetDriveType(const std::string& root) {
    {
        Overrides& o = TheOverrides();
        std::lock_guard<std::mutex> lock(o.mutex);
        // The probe is called under the mutex, so it must not call GetDriveType or set an override
        // itself. An empty function brings the host's answer back.
        if (o.drive)
            return o.drive(root);
    }
    return system::GetDriveType(root);
}

void SetDriveTypeOverride(std::function<DriveType(const std::string& root)> probe) {
    Overrides& o = TheOverrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.drive = std::move(probe);
}

std::string GetSpecialFolderPath(int csidl) {
    {
        Overrides& o = TheOverrides();
        std::lock_guard<std::mutex> lock(o.mutex);
        auto it = o.folders.find(csidl);
        if (it != o.folders.end())
            return it->second;
    }
    return system::GetSpecialFolderPath(csidl);
}

// An empty optional removes the override, while an empty string is stored and returned as the
// folder's path.
void SetSpecialFolderOverride(int csidl, std::optional<std::string> path) {
    Overrides& o = TheOverrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (path)
        o.folders[csidl] = *path;
    else
        o.folders.erase(csidl);
}

}  // namespace plat
