#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/error_of.h"

#include "core/error.h"
#include "graph/sample_history.h"
#include "graph_fixture.h"

namespace {

using testsupport::ErrorOf;

using graph::kLastSlot;
using graphtest::GraphFixture;
using graphtest::TotalsOf;

// The slot that holds the newest sample of a non-empty ring.
int NewestSlot(const graph::SampleHistory& history, int scale) {
  if (history.RingLast(scale) < kLastSlot)
    return history.RingLast(scale);
  return history.RingStart(scale) == 0 ? kLastSlot : history.RingStart(scale) - 1;
}

// Whether the newest sample of the long ring is sample n of the run.
bool LongRingEndsWith(const graph::SampleHistory& history, int n) {
  return history.RingLast(1) >= 0 && history.Series(0).Samples[1][NewestSlot(history, 1)] == n;
}

using SampleHistoryTest = GraphFixture;

TEST_F(SampleHistoryTest, InitSeriesDescribesTheThreeSeries) {
  struct Row {
    const char* name;
    double maxValue;
    double unitHeight;
    core::Colour colour;
  };
  const Row rows[] = {
      {"age", 200.0, 0.7975, core::kGreen},
      {"energy", 10000.0, 0.01595, core::kRed},
      {"speed", 10.0, 15.95, core::kYellow},
  };
  for (int i = 0; i < graph::kSeriesCount; ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(history.Series(i).MaxValue, rows[i].maxValue);
    EXPECT_DOUBLE_EQ(history.Series(i).UnitHeight, rows[i].unitHeight);
    EXPECT_EQ(history.Series(i).Colour, rows[i].colour);
  }
  for (int scale = 0; scale < graph::kScaleCount; ++scale) {
    EXPECT_EQ(history.RingStart(scale), 0);
    EXPECT_EQ(history.RingLast(scale), -1);
  }
  EXPECT_EQ(view.ScaleIndex(), 0);
  EXPECT_FLOAT_EQ(view.StepX(), 26.75f);
}

// Which samples of a run reach the long scale, and the ring indices after each.
TEST_F(SampleHistoryTest, LongScaleCadence) {
  struct Row {
    int sample;
    bool toLong;
    int shortStart, shortLast, longStart, longLast;
  };
  const Row rows[] = {
      {1, false, 0, 0, 0, -1},     // the first sample reaches only the short scale
      {2, true, 0, 1, 0, 0},       // the second both
      {12, true, 0, 11, 0, 1},     //
      {22, true, 0, 21, 0, 2},     //
      {102, true, 1, 100, 0, 10},  // the short ring is full and sample 102 overwrites slot 0
      {103, false, 2, 100, 0, 10},
      {112, true, 11, 100, 0, 11},
      {202, true, 0, 100, 0, 20},  // RingStart(0) passed from 100 to 0: two in a row
      {203, true, 1, 100, 0, 21},
      {303, true, 0, 100, 0, 31},
      {304, true, 1, 100, 0, 32},
      {1112, true, 1, 100, 20, 100},  // 121 long samples: the long ring is full and has wrapped
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("sample " + std::to_string(row.sample));
    Store(row.sample - 1 - stored);
    const int longBefore = history.RingLast(1) + history.RingStart(1);
    Store(1);
    EXPECT_EQ(LongRingEndsWith(history, row.sample), row.toLong);
    EXPECT_EQ(history.RingLast(1) + history.RingStart(1) != longBefore, row.toLong);
    EXPECT_EQ(history.Series(0).Samples[0][NewestSlot(history, 0)], row.sample);
    EXPECT_EQ(history.RingStart(0), row.shortStart);
    EXPECT_EQ(history.RingLast(0), row.shortLast);
    EXPECT_EQ(history.RingStart(1), row.longStart);
    EXPECT_EQ(history.RingLast(1), row.longLast);
  }

  // From sample 103 on, every 101 samples bring 11 long ones, also after the long ring is full.
  for (int block = 0; block < 30; ++block) {
    SCOPED_TRACE("block from sample " + std::to_string(stored + 1));
    int longSamples = 0;
    for (int i = 0; i < graph::kSlotCount; ++i) {
      Store(1);
      longSamples += LongRingEndsWith(history, stored) ? 1 : 0;
    }
    EXPECT_EQ(longSamples, 11);
  }
}

TEST_F(SampleHistoryTest, FullRingWrapsFromSlot100ToSlot0) {
  Store(201);
  ASSERT_EQ(history.RingStart(0), 100);
  Store(1);  // sample 202 overwrites slot 100, the oldest
  EXPECT_EQ(history.RingStart(0), 0);
  EXPECT_EQ(history.Series(0).Samples[0][100], 202);
  EXPECT_EQ(history.Series(0).Samples[0][0], 102);
}

TEST_F(SampleHistoryTest, ConvertsTotalsHalfToEven) {
  struct Row {
    const char* name;
    sampling::CellValue total;
    std::int32_t stored;
    std::int32_t error = 0;
  };
  const Row rows[] = {
      {"12.5", sampling::CellValue::Number(12.5), 12},
      {"13.5", sampling::CellValue::Number(13.5), 14},
      {"-2.5", sampling::CellValue::Number(-2.5), -2},
      {"empty", sampling::CellValue(), 0},
      {"largest", sampling::CellValue::Number(2147483647.0), 2147483647},
      {"smallest", sampling::CellValue::Number(-2147483648.0), -2147483648},
      {"one past the range", sampling::CellValue::Number(2147483648.0), 0, core::kOverflow},
      {"half past the top rounds up out of range", sampling::CellValue::Number(2147483647.5), 0,
       core::kOverflow},
      {"one below the range", sampling::CellValue::Number(-2147483649.0), 0, core::kOverflow},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    graph::SampleHistory fresh;
    const graph::SampleTotals totals = {row.total, row.total, row.total};
    if (row.error == 0) {
      fresh.PushSample(0, totals, 1);
      for (int i = 0; i < graph::kSeriesCount; ++i)
        EXPECT_EQ(fresh.Series(i).Samples[0][0], row.stored);
    } else {
      EXPECT_EQ(ErrorOf([&] { fresh.PushSample(0, totals, 1); }), row.error);
    }
  }
}

// An overflow in the energy total: age is stored, energy and speed keep their old values, and
// the indices keep what the push reached.
TEST_F(SampleHistoryTest, OverflowLeavesThePartialPush) {
  const graph::SampleTotals bad = {sampling::CellValue::Number(7),
                                   sampling::CellValue::Number(2147483648.0),
                                   sampling::CellValue::Number(3)};
  struct Row {
    const char* name;
    int before;  // samples stored first
    int slot;    // slot of the failing push
    int startAfter, lastAfter;
  };
  const Row rows[] = {
      {"filling: RingLast already raised", 5, 5, 0, 5},
      {"full: RingStart not advanced", 140, 39, 39, 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    graph::SampleHistory fresh;
    for (int n = 1; n <= row.before; ++n)
      fresh.PushSample(0, TotalsOf(n), n);
    const std::int32_t oldEnergy = fresh.Series(1).Samples[0][row.slot];
    const std::int32_t oldSpeed = fresh.Series(2).Samples[0][row.slot];
    EXPECT_EQ(ErrorOf([&] { fresh.PushSample(0, bad, 0); }), core::kOverflow);
    EXPECT_EQ(fresh.Series(0).Samples[0][row.slot], 7);
    EXPECT_EQ(fresh.Series(1).Samples[0][row.slot], oldEnergy);
    EXPECT_EQ(fresh.Series(2).Samples[0][row.slot], oldSpeed);
    EXPECT_EQ(fresh.RingStart(0), row.startAfter);
    EXPECT_EQ(fresh.RingLast(0), row.lastAfter);
  }
}

// When the long push of a sample overflows, the short ring does not receive it.
TEST_F(SampleHistoryTest, OverflowOnTheLongScaleSkipsTheShortPush) {
  Store(1);
  ASSERT_TRUE(history.IsLongScaleTick());
  const graph::SampleTotals bad = {sampling::CellValue::Number(1e12), sampling::CellValue(),
                                   sampling::CellValue()};
  EXPECT_EQ(ErrorOf([&] { history.StoreSample(bad, 0); }), core::kOverflow);
  EXPECT_EQ(history.RingLast(1), 0);
  EXPECT_EQ(history.RingLast(0), 0);
}

TEST_F(SampleHistoryTest, EmptyingKeepsTheSamplesInTheirSlots) {
  Store(150);
  history.EmptyRings();
  for (int scale = 0; scale < graph::kScaleCount; ++scale) {
    EXPECT_EQ(history.RingStart(scale), 0);
    EXPECT_EQ(history.RingLast(scale), -1);
  }
  EXPECT_FALSE(history.IsLongScaleTick());
  EXPECT_EQ(history.Series(0).Samples[0][0], 102);
  EXPECT_EQ(history.Series(0).Samples[0][48], 150);

  // A new run starts again at slot 0, short scale only.
  history.StoreSample(TotalsOf(1), 1);
  EXPECT_EQ(history.RingLast(0), 0);
  EXPECT_EQ(history.RingLast(1), -1);
  EXPECT_EQ(history.Series(0).Samples[0][0], 1);
}

TEST_F(SampleHistoryTest, RejectsAScaleOutOfRange) {
  EXPECT_EQ(ErrorOf([&] { history.PushSample(2, TotalsOf(1), 1); }), core::kInvalidArgument);
  EXPECT_EQ(ErrorOf([&] { history.PushSample(-1, TotalsOf(1), 1); }), core::kInvalidArgument);
  EXPECT_EQ(history.RingLast(0), -1);
}

}  // namespace
