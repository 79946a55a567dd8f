#include "window/graph_description.h"

#include <QCoreApplication>
#include <algorithm>

#include "sampling/series.h"
#include "window/translations.h"

namespace window {

namespace {

// The texts of this file, translated under one context.
struct DescriptionText {
  Q_DECLARE_TR_FUNCTIONS(window::GraphDescription)
};

}  // namespace

QString GraphDescription(const graph::SampleHistory& history, int scale,
                         const QString& scaleCaption, bool engineStarting) {
  const QString starting =
      engineStarting ? DescriptionText::tr("Waiting for the engine to start; ") : QString();
  const int count = history.RingLast(scale) + 1;
  if (count == 0)
    return starting + DescriptionText::tr("%1; no samples yet").arg(scaleCaption);
  // In time order a ring runs from slot RingStart on, round to the slot before it; while it
  // fills, RingStart is 0.
  const auto slot = [&](int age) {
    return (history.RingStart(scale) + count - 1 - age) % graph::kSlotCount;
  };
  QString text =
      starting +
      DescriptionText::tr("%1; samples on show: %2").arg(scaleCaption, QString::number(count));
  for (int series = 0; series < graph::kSeriesCount; ++series) {
    const auto& samples = history.Series(series).Samples[scale];
    const std::int32_t latest = samples[slot(0)];
    std::int32_t lowest = latest;
    std::int32_t highest = latest;
    for (int age = 1; age < count; ++age) {
      lowest = std::min(lowest, samples[slot(age)]);
      highest = std::max(highest, samples[slot(age)]);
    }
    text += DescriptionText::tr("; %1 %2 (lowest %3, highest %4)")
                .arg(SeriesText(sampling::kSeries[series].name), QString::number(latest),
                     QString::number(lowest), QString::number(highest));
    if (count < 2)
      continue;
    const std::int32_t before = samples[slot(1)];
    if (latest > before)
      text += DescriptionText::tr(", up from %1").arg(before);
    else if (latest < before)
      text += DescriptionText::tr(", down from %1").arg(before);
    else
      text += DescriptionText::tr(", unchanged");
  }
  return text;
}

}  // namespace window
