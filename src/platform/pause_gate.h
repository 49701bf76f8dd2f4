// The pause gate: how the UI thread holds the install worker still while it asks a question.
//
// The worker passes the gate at every control call and every pause. While the gate is closed,
// any thread other than the one that closed it waits there, holding no lock of the program's.
#pragma once

#include <functional>

namespace plat {

class PauseGate {
  public:
    static PauseGate& Instance();

    // Closes the gate; the calling thread is the one that may still pass.
    void Pause();
    // Opens the gate and wakes everything waiting at it.
    void Resume();
    bool IsPaused() const;
    // Returns at once while the gate is open or for the thread that closed it; waits otherwise.
    void Pass();
    // Number of threads waiting at the gate now (for tests that must know the worker stopped).
    int Waiting() const;
    // Closes the gate and returns once another thread waits at it, or once nothingToHold() says
    // there is no other thread to wait for (the worker has ended). meanwhile() runs between the
    // looks, so that a UI thread keeps handling the calls carried to it.
    void Hold(const std::function<bool()>& nothingToHold, const std::function<void()>& meanwhile);

  private:
    PauseGate() = default;
};

}  // namespace plat
