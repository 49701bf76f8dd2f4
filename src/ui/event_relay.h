// How a view hands the user's events to the dialog's logic.
//
// No toolkit's event loop can carry an exception through its frames. So the first exception that
// leaves a handler is kept here, the view ends its loop, and RunModal throws it again once the
// loop has returned; the handlers get no event after it. Knows no toolkit.
#pragma once

#include <exception>
#include <utility>

#include "ui/controls.h"

namespace ui {

// Events is the handlers' interface: DialogEvents for the dialogs of template 102, WizardEvents
// for the views that take the wizard's calls themselves.
template <class Events = DialogEvents>
class EventRelay {
  public:
    // The handlers the events go to; nullptr drops them.
    void Attach(Events* events) { m_events = events; }

    // Hands one event, f(events), to the handlers, unless none are attached or one has already
    // failed. What leaves f is kept, and endLoop() ends the view's loop.
    template <class F, class EndLoop>
    void Dispatch(F&& f, EndLoop&& endLoop) {
        if (m_events == nullptr || m_failure)
            return;
        try {
            f(*m_events);
        } catch (...) {
            m_failure = std::current_exception();
            endLoop();
        }
    }

    // The exception kept, now forgotten; nullptr when there is none.
    std::exception_ptr TakeFailure() { return std::exchange(m_failure, nullptr); }

  private:
    Events* m_events = nullptr;
    std::exception_ptr m_failure;
};

}  // namespace ui
