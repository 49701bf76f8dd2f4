#include "common/pauses.h"

#include <algorithm>

#include "common/run_state.h"
#include "platform/host.h"

void G_PlanPauses(uint64_t plannedMs) {
    G_RunState().pauses.plannedMs = plannedMs;
}

void G_Pause(unsigned ms) {
    PauseState& pauses = G_RunState().pauses;
    uint64_t length = ms;
    if (pauses.plannedMs > kPauseBudgetMs) {
        // What division drops of one pause is carried to the next, so the shortened pauses add
        // up to the budget and not to less.
        const uint64_t scaled = length * kPauseBudgetMs + pauses.carry;
        length = scaled / pauses.plannedMs;
        pauses.carry = scaled % pauses.plannedMs;
    }
    length = std::min(length, kPauseBudgetMs - std::min(kPauseBudgetMs, pauses.spentMs));
    pauses.spentMs += length;
    plat::Sleep(static_cast<unsigned>(length));
}

uint64_t G_PausedSoFar() {
    return G_RunState().pauses.spentMs;
}
