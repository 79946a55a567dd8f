#include "graph/sample_history.h"

#include "core/error.h"

namespace graph {

namespace {

// Individuals counted in a full-height total: the rows of the population table.
constexpr double kIndividuals = 10;

}  // namespace

void SampleHistory::InitSeries(float plotHeight) {
  for (int i = 0; i < kSeriesCount; ++i)
    series_[i].MaxValue = sampling::kSeries[i].maxValue;
  for (int i = 0; i < kSeriesCount; ++i)
    series_[i].Colour = sampling::kSeries[i].colour;
  for (SeriesRecord& record : series_)
    record.UnitHeight = static_cast<double>(plotHeight) / (record.MaxValue * kIndividuals);
  EmptyRings();
}

void SampleHistory::EmptyRings() {
  for (int scale = 0; scale < kScaleCount; ++scale) {
    ringStart_[scale] = 0;
    ringLast_[scale] = -1;
  }
}

void SampleHistory::StoreSample(const SampleTotals& totals, std::int32_t worldTime) {
  if (IsLongScaleTick())
    PushSample(1, totals, worldTime);
  PushSample(0, totals, worldTime);
}

bool SampleHistory::IsLongScaleTick() const {
  return (ringStart_[0] + ringLast_[0]) % 10 == 0;
}

void SampleHistory::PushSample(int scale, const SampleTotals& totals, std::int32_t worldTime) {
  if (scale < 0 || scale >= kScaleCount)
    throw core::InvalidArgument();
  if (ringLast_[scale] < kLastSlot) {
    const std::int32_t slot = ++ringLast_[scale];
    stamps_[scale][slot] = {worldTime, totals};
    for (int i = 0; i < kSeriesCount; ++i)
      series_[i].Samples[scale][slot] = totals[i].ToInt32();
    return;
  }
  const std::int32_t slot = ringStart_[scale];
  stamps_[scale][slot] = {worldTime, totals};
  for (int i = 0; i < kSeriesCount; ++i)
    series_[i].Samples[scale][slot] = totals[i].ToInt32();
  ringStart_[scale] = slot == kLastSlot ? 0 : slot + 1;
}

}  // namespace graph
