#pragma once

#include <array>
#include <cstdint>

#include "core/colour.h"
#include "sampling/cell_value.h"
#include "sampling/series.h"

namespace graph {

using sampling::kSeriesCount;           // one per sampling::kSeries, in its order
inline constexpr int kScaleCount = 2;   // 0 short (every sample), 1 long (about every tenth)
inline constexpr int kSlotCount = 101;  // slots 0 to kLastSlot of each ring
inline constexpr int kLastSlot = kSlotCount - 1;

// One series of the graph and its two rings of samples.
struct SeriesRecord {
  // Indexed by scale, then slot.
  std::array<std::array<std::int32_t, kSlotCount>, kScaleCount> Samples{};
  // One individual's maximum; a total of ten times it is drawn at the top edge of the plot.
  double MaxValue = 0;
  // Vertical plot units per unit of a total: PlotHeight / (MaxValue * 10).
  double UnitHeight = 0;
  core::Colour Colour = core::kBlack;
};

// The column totals of one sample, one per series.
using SampleTotals = std::array<sampling::CellValue, kSeriesCount>;

// What a slot holds beside the drawn samples, for reading a sample off the graph: the world
// time it was taken at and its totals as read, before rounding.
struct SampleStamp {
  std::int32_t WorldTime = 0;
  SampleTotals Totals{};
};

// The histories of the totals on the two time scales. Each scale has one pair of ring indices,
// shared by the series: every push writes the same slot of all of them.
//
// Ring indices of a scale, always within these ranges:
//   RingLast   -1 (empty) to 100 (full); the ring holds RingLast + 1 samples.
//   RingStart  slot of the oldest sample, the next one overwritten once the ring is full;
//              0 to 100, and 0 whenever RingLast < 100.
// In time order a ring runs from slot RingStart to RingLast, then from 0 to RingStart - 1.
//
// Samples are never cleared: emptying a ring resets only its indices, and slots that are not
// written since keep what they held (0 if never written).
class SampleHistory {
 public:
  const std::array<SeriesRecord, kSeriesCount>& Series() const { return series_; }
  const SeriesRecord& Series(int series) const { return series_.at(series); }
  std::int32_t RingStart(int scale) const { return ringStart_.at(scale); }
  std::int32_t RingLast(int scale) const { return ringLast_.at(scale); }
  // The world time and totals stored with a slot; like the samples, kept until overwritten.
  const SampleStamp& Stamp(int scale, int slot) const { return stamps_.at(scale).at(slot); }

  // Sets the maxima and colours of the series from sampling::kSeries, their vertical scales from
  // the plot's height (a view's PlotHeight once its plot area is laid out), and empties both
  // rings. The history knows nothing of the view: whoever owns both hands the height over.
  void InitSeries(float plotHeight);

  // Empties both rings; the samples stay in their slots.
  void EmptyRings();

  // Stores one sample: first on the long scale when IsLongScaleTick() holds, then on the
  // short scale. A total whose rounded value lies outside the 32-bit range throws an overflow
  // error and leaves the state PushSample() describes; the short push is then not made.
  void StoreSample(const SampleTotals& totals, std::int32_t worldTime);

  // Whether the sample about to be stored also goes to the long scale: RingStart(0) +
  // RingLast(0) is a multiple of 10. Read before the short push, so samples 2, 12, ..., 102
  // of a run qualify while the short ring fills, and 11 of every 101 after that.
  bool IsLongScaleTick() const;

  // Stores the totals, each rounded half to even (empty gives 0), as one sample of every series
  // on `scale` (0 or 1; anything else throws an invalid-argument error), and stamps the slot
  // with the world time and the totals as given. A filling ring first
  // raises RingLast and writes that slot; a full ring overwrites slot RingStart and then
  // advances RingStart, from 100 back to 0. On an overflow the series before the failing one
  // keep their new values, and the indices keep what the push had reached: RingLast raised
  // when filling, RingStart not yet advanced when full.
  void PushSample(int scale, const SampleTotals& totals, std::int32_t worldTime);

 private:
  std::array<SeriesRecord, kSeriesCount> series_{};
  std::array<std::int32_t, kScaleCount> ringStart_{0, 0};
  std::array<std::int32_t, kScaleCount> ringLast_{-1, -1};
  std::array<std::array<SampleStamp, kSlotCount>, kScaleCount> stamps_{};
};

}  // namespace graph
