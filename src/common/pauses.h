// The fixed pauses of a run: each holds a caption still long enough to be read. On a small
// add-on every pause keeps its length; on a big one they would add up to hours, so a run's pauses
// are bounded, and a run that nobody watches (the unattended view) holds none.
//
// The rule: when the install worker has weighed the work, it plans the pauses a run without
// failures makes (G_PlanPauses). When they come to more than the budget (kPauseBudgetMs unless
// G_SetPauseBudget says otherwise), the pauses are shortened in proportion: each one takes its
// share of what is left of the budget, as the planned pauses still to come divide it. What the
// pauses really held is measured, to the microsecond (a sleep wakes late, and every late wake
// counts), and so are the pauses of failing servers and those before the plan; no pause is longer
// than what is left of the budget less the longest overrun a sleep of the run has shown, so the
// time held in all stays within the budget. Each pause still passes the pause gate, and waits its
// length times the pacing (plat::Sleep).
#pragma once

#include <cstdint>

// The most a run's fixed pauses add up to, in milliseconds (before pacing), by default.
constexpr uint64_t kPauseBudgetMs = 10000;

// The bound of every later run's pauses, in milliseconds (before pacing); 0 holds no pause at
// all. A setting of the process, kept across G_ResetRunState: a program that nobody watches sets 0.
void G_SetPauseBudget(uint64_t ms);
uint64_t G_PauseBudget();

// The pauses the run plans to make, in milliseconds; sets the proportion of every later pause.
void G_PlanPauses(uint64_t plannedMs);
// One fixed pause of ms milliseconds, shortened by the rule above.
void G_Pause(unsigned ms);
// The milliseconds the run's pauses have held so far (before pacing), rounded up.
uint64_t G_PausedSoFar();

// A wait of ms milliseconds (times the pacing) that is no pause for the eye: the time a server is
// given before it is asked again. It is always held, whatever the budget, and counts against
// none; it passes the pause gate as a pause does.
void G_BackOff(unsigned ms);
