// When world steps fall due in wall time.
#include <chrono>
#include <cstdint>

#include <gtest/gtest.h>

#include "simulator/step_pacer.h"

namespace velmora {
namespace {

using std::chrono::milliseconds;

TEST(StepPacerTest, StepsDueFollowTheWallClock) {
  struct Case {
    const char* name;
    double rate;
    milliseconds at;
    std::int64_t total;  // steps handed out by then, taken every 10 ms from the start
  };
  const Case cases[] = {
      {"rate 1, before the first second", 1.0, milliseconds(990), 0},
      {"rate 1, at the first second", 1.0, milliseconds(1000), 1},
      {"rate 1, long run", 1.0, milliseconds(3600'000), 3600},
      {"half rate", 0.5, milliseconds(4000), 2},
      {"half rate, just short", 0.5, milliseconds(3990), 1},
      {"fast", 250.0, milliseconds(2000), 500},
      {"stopped", 0.0, milliseconds(100000), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StepPacer pacer(c.rate, 1000000);
    std::int64_t total = 0;
    for (milliseconds t(0); t <= c.at; t += milliseconds(10))
      total += pacer.TakeDue(t);
    // Counted from the start, so rounding at each call does not add up to drift.
    EXPECT_EQ(total, c.total);
  }
}

TEST(StepPacerTest, CatchUpIsCappedAndTheBacklogForgotten) {
  StepPacer pacer(1.0, 2);
  EXPECT_EQ(pacer.TakeDue(milliseconds(100'000)), 2);
  EXPECT_EQ(pacer.TakeDue(milliseconds(100'500)), 0);
  EXPECT_EQ(pacer.TakeDue(milliseconds(101'000)), 1);
}

TEST(StepPacerTest, NextDueIsWhenAStepIsDue) {
  for (const double rate : {1.0, 3.0, 0.25, 1000.0}) {
    SCOPED_TRACE(rate);
    StepPacer pacer(rate, 10);
    for (int step = 0; step < 5; ++step) {
      const auto next = pacer.NextDue().value();
      EXPECT_EQ(pacer.TakeDue(next - std::chrono::microseconds(5)), 0);
      EXPECT_EQ(pacer.TakeDue(next), 1);
    }
  }
  EXPECT_FALSE(StepPacer(0.0, 10).NextDue());
}

}  // namespace
}  // namespace velmora
