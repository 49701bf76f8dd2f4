// The fixed pauses of a run: each holds a caption still long enough to be read. On a small
// add-on every pause keeps its length; on a big one they would add up to hours, so a run's pauses
// are bounded.
//
// The rule: when the install worker has weighed the work, it plans the pauses a run without
// failures makes (G_PlanPauses). When they come to more than kPauseBudgetMs, the pauses are
// shortened in proportion: each one takes its share of what is left of the budget, as the
// planned pauses still to come divide it, so that they add up to the budget. Once the run's
// pauses have held the budget (failing servers' pauses included, and what a sleep overran),
// those that follow hold nothing. Each pause still passes the pause gate, and waits its length
// times the pacing (plat::Sleep).
#pragma once

#include <cstdint>

// The most a run's fixed pauses add up to, in milliseconds (before pacing).
constexpr uint64_t kPauseBudgetMs = 10000;

// The pauses the run plans to make, in milliseconds; sets the proportion of every later pause.
void G_PlanPauses(uint64_t plannedMs);
// One fixed pause of ms milliseconds, shortened by the rule above.
void G_Pause(unsigned ms);
// The milliseconds the run's pauses have held so far (before pacing).
uint64_t G_PausedSoFar();
