#include "common/pauses.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "common/progress_line.h"
#include "common/run_state.h"
#include "platform/host.h"
#include "platform/pause_gate.h"

namespace {
std::atomic<uint64_t> g_budgetMs{kPauseBudgetMs};
}  // namespace

void G_SetPauseBudget(uint64_t ms) {
    g_budgetMs.store(ms);
}

uint64_t G_PauseBudget() {
    return g_budgetMs.load();
}

void G_PlanPauses(uint64_t plannedMs) {
    G_RunState().pauses.plannedMs = plannedMs;
}

void G_Pause(unsigned ms) {
    // A pause holds still what the lines show: all they held back is shown first.
    G_FlushProgress();
    // A worker that the UI thread holds still waits here, before the pause: the hold is nobody's
    // pause. From here on all the call takes counts.
    plat::PauseGate::Instance().Pass();
    const uint64_t budgetMs = G_PauseBudget();
    if (budgetMs == 0)
        return;  // nobody watches: no pause, nothing to count
    const auto start = std::chrono::steady_clock::now();
    PauseState& pauses = G_RunState().pauses;
    const double budgetUs = 1000.0 * static_cast<double>(budgetMs);
    const double leftUs = std::max(0.0, budgetUs - pauses.spentUs);
    double lengthUs = 1000.0 * ms;
    if (pauses.plannedMs > budgetMs) {
        // Shortened: this pause's share of what is left of the budget, as the planned pauses
        // still to come divide it.
        const uint64_t plannedLeft =
            std::max<uint64_t>(pauses.plannedMs - std::min(pauses.plannedMs, pauses.madeMs), ms);
        lengthUs = plannedLeft > 0 ? lengthUs * leftUs / (1000.0 * plannedLeft) : 0;
    }
    // Room for a late wake: no sleep is asked for more than it can hold and still end in time,
    // with a two-hundredth of the budget to spare for what the call itself takes around it.
    const double pacing = plat::Pacing();
    const double spareUs = pacing > 0 ? budgetUs / 200 : 0;  // without pacing nothing is real
    const double roomUs = leftUs - pauses.mostOverrunUs - spareUs;
    lengthUs = std::min(lengthUs, std::max(0.0, roomUs));
    pauses.madeMs += ms;
    // The host sleeps whole milliseconds; what a pause rounds away is left to the later ones.
    const unsigned sleepMs = static_cast<unsigned>(lengthUs / 1000.0);
    plat::Sleep(sleepMs);  // passes the pause gate even when it holds nothing
    if (sleepMs == 0)
        return;  // no pause: nothing was held
    double heldUs = 1000.0 * sleepMs;
    if (pacing > 0) {
        const double realUs =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count();
        heldUs = std::max(heldUs, realUs / pacing);
        pauses.mostOverrunUs = std::max(pauses.mostOverrunUs, heldUs - 1000.0 * sleepMs);
    }
    pauses.spentUs += heldUs;
}

uint64_t G_PausedSoFar() {
    return static_cast<uint64_t>(std::ceil(G_RunState().pauses.spentUs / 1000.0 - 1e-9));
}

void G_BackOff(unsigned ms) {
    G_FlushProgress();
    plat::PauseGate::Instance().Pass();
    plat::Sleep(ms);
}
