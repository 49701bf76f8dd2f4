// How a view runs a control call on its UI thread, whichever thread makes it.
//
// The views differ only in how they carry a call over (Qt: a blocking queued invocation; Win32:
// SendMessage of a private message) and in how they know that the caller may run it where it
// is. Both pass those in; the rest, running the call and bringing its result back to the caller,
// is here. Knows no toolkit.
#pragma once

#include <type_traits>
#include <utility>

namespace ui {

// Runs f and returns its result. With here set, f runs at once on the calling thread. Otherwise
// carry(call) must run call() on the UI thread and return only once it has run (from whichever
// loop the UI thread is in, a message box's included); the result comes back through call. When
// call never runs, the caller gets a default result.
template <class Carry, class F>
auto CallOnUiThread(bool here, Carry&& carry, F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (here)
        return std::forward<F>(f)();
    if constexpr (std::is_void_v<R>) {
        std::forward<Carry>(carry)(f);
    } else {
        R result{};
        auto call = [&result, &f] { result = f(); };
        std::forward<Carry>(carry)(call);
        return result;
    }
}

}  // namespace ui
