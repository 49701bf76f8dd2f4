#include "common/pauses.h"

#include <algorithm>
#include <chrono>

#include "common/run_state.h"
#include "platform/host.h"

void G_PlanPauses(uint64_t plannedMs) {
    G_RunState().pauses.plannedMs = plannedMs;
}

void G_Pause(unsigned ms) {
    PauseState& pauses = G_RunState().pauses;
    const uint64_t left = kPauseBudgetMs - std::min(kPauseBudgetMs, pauses.spentMs);
    uint64_t length = ms;
    if (pauses.plannedMs > kPauseBudgetMs) {
        // Shortened: this pause's share of what is left of the budget, as the planned pauses
        // still to come divide it. The last planned pause takes what rounding left over.
        const uint64_t plannedLeft =
            std::max<uint64_t>(pauses.plannedMs - std::min(pauses.plannedMs, pauses.madeMs), ms);
        length = plannedLeft > 0 ? length * left / plannedLeft : 0;
    }
    length = std::min<uint64_t>({length, ms, left});
    pauses.madeMs += ms;
    // A pause counts what it really held, when that is longer (a sleep wakes late): the run's
    // pauses stay within the budget in real time too.
    const double pacing = plat::Pacing();
    const auto start = std::chrono::steady_clock::now();
    plat::Sleep(static_cast<unsigned>(length));
    uint64_t held = length;
    if (pacing > 0 && length > 0) {
        const double realMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        held = std::max(held, static_cast<uint64_t>(realMs / pacing));
    }
    pauses.spentMs += held;
}

uint64_t G_PausedSoFar() {
    return G_RunState().pauses.spentMs;
}
