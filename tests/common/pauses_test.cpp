// The bound on a run's fixed pauses, for runs of every shape: what the pauses hold in all, timed
// from outside each call, never exceeds the budget; an add-on within it keeps every pause whole;
// a budget of 0 holds no pause at all.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/pauses.h"
#include "common/run_state.h"
#include "platform/host.h"
#include "support/test_support.h"

namespace {

// One run's pauses in order: the plan (if any) comes after the given number of pauses, as the
// worker's first pause comes before it has weighed the work.
struct Shape {
    const char* what;
    uint64_t plannedMs;  // 0: no plan
    size_t beforePlan;
    std::vector<unsigned> pauses;
};

std::vector<unsigned> Repeat(unsigned ms, size_t n) {
    return std::vector<unsigned>(n, ms);
}

// The run shapes: a small add-on, one that just fills the budget, thousands of files, failing
// servers' pauses among them, pauses with no plan at all.
std::vector<Shape> Shapes() {
    std::vector<Shape> shapes;
    shapes.push_back({"two files and a deletion", 250 * 13, 1, Repeat(250, 13)});
    shapes.push_back({"exactly the budget", 10000, 1, Repeat(250, 40)});
    shapes.push_back({"3,000 files", 250 * 15002, 1, Repeat(250, 15002)});
    std::vector<unsigned> failing = Repeat(250, 2002);
    for (size_t i = 10; i < failing.size(); i += 200)
        failing.insert(failing.begin() + static_cast<ptrdiff_t>(i), 1000);  // a server failed
    shapes.push_back({"400 files, failing servers", 250 * 2002, 1, failing});
    shapes.push_back({"failures only, no plan", 0, 0, Repeat(1000, 30)});
    return shapes;
}

// Runs the shape's pauses; the real milliseconds the pauses took, timed around each call that
// paused, in the units before pacing.
double RunShape(const Shape& shape, double pacing) {
    G_ResetRunState();
    double realMs = 0;
    for (size_t i = 0; i < shape.pauses.size(); ++i) {
        if (i == shape.beforePlan && shape.plannedMs > 0)
            G_PlanPauses(shape.plannedMs);
        const double spent = G_RunState().pauses.spentUs;
        const auto start = std::chrono::steady_clock::now();
        G_Pause(shape.pauses[i]);
        const double tookMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        // A call that held nothing (nothing was left to hold) is no pause: it took no longer
        // than any other call of the worker.
        if (G_RunState().pauses.spentUs != spent)
            realMs += tookMs;
    }
    return pacing > 0 ? realMs / pacing : 0;
}

uint64_t Sum(const std::vector<unsigned>& pauses) {
    uint64_t sum = 0;
    for (unsigned ms : pauses)
        sum += ms;
    return sum;
}

class Pauses : public ::testing::Test {
  protected:
    void TearDown() override {
        plat::SetPacing(1);
        G_SetPauseBudget(kPauseBudgetMs);
        G_ResetRunState();
    }
};

// In the pauses' own units (pacing 0): a run within the budget keeps every pause whole, a longer
// one is held to the budget and uses it nearly all.
TEST_F(Pauses, TheBudgetBoundsEveryShapeOfRun) {
    plat::SetPacing(0);
    for (const Shape& shape : Shapes()) {
        RunShape(shape, 0);
        const uint64_t whole = Sum(shape.pauses);
        if (whole <= kPauseBudgetMs) {
            EXPECT_EQ(G_PausedSoFar(), whole) << shape.what;
        } else {
            EXPECT_LE(G_PausedSoFar(), kPauseBudgetMs) << shape.what;
            EXPECT_GE(G_PausedSoFar(), kPauseBudgetMs - 1000) << shape.what;
        }
    }
}

// In real time: every late wake of a sleep and all a pause call takes count, so the time the
// pauses really hold stays within the bound. A small pacing keeps the test short (the bound is
// then a twentieth of 10 s in real time); the shapes are the ones that reach the bound.
TEST_F(Pauses, TheRealTimeThePausesHoldStaysWithinTheBound) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A sanitizer slows every call around a pause many times over, and at this pacing each
    // millisecond of it counts twenty: the bound in real time is the plain builds' to show.
    GTEST_SKIP() << "real-time bound not measured under a sanitizer";
#endif
    constexpr double kPacing = 0.05;
#if defined(_WIN32)
    // The host's sleeps are coarse there (one of 50 us takes a millisecond or more): the rule
    // keeps the bound by making fewer of them.
    constexpr double kMostOfTheBound = 0.02;
#else
    constexpr double kMostOfTheBound = 0.8;
#endif
    plat::SetPacing(kPacing);
    for (const Shape& shape : Shapes()) {
        if (Sum(shape.pauses) <= kPauseBudgetMs)
            continue;
        const double held = RunShape(shape, kPacing);
        EXPECT_LE(held, static_cast<double>(kPauseBudgetMs)) << shape.what;
        EXPECT_GE(held, kMostOfTheBound * kPauseBudgetMs) << shape.what;  // pauses are made
        EXPECT_LE(G_PausedSoFar(), kPauseBudgetMs) << shape.what;
    }
}

// A budget of 0 (a run nobody watches) holds nothing, in any shape, and still counts the pauses.
TEST_F(Pauses, ABudgetOfNothingHoldsNoPause) {
    plat::SetPacing(1);
    G_SetPauseBudget(0);
    for (const Shape& shape : Shapes()) {
        const auto start = std::chrono::steady_clock::now();
        RunShape(shape, 1);
        const double realMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_EQ(G_PausedSoFar(), 0u) << shape.what;
        // The default pacing would hold even the smallest shape for seconds.
        EXPECT_LT(realMs, 1000.0) << shape.what;
    }
}

// The wait before a server is asked again is no pause for the eye: held with no budget at all,
// and counted against none.
TEST_F(Pauses, ABackOffIsHeldWhateverTheBudget) {
    constexpr double kPacing = 0.02;
    plat::SetPacing(kPacing);
    for (const uint64_t budget : {uint64_t{0}, kPauseBudgetMs}) {
        G_ResetRunState();
        G_SetPauseBudget(budget);
        const auto start = std::chrono::steady_clock::now();
        G_BackOff(1000);
        const double realMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_GE(realMs, 1000 * kPacing) << "budget " << budget;
        EXPECT_EQ(G_PausedSoFar(), 0u) << "budget " << budget;
    }
}

}  // namespace
