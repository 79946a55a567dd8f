#include "sampling/population_table.h"

#include <string>

#include "engine/macro_command.h"

namespace sampling {

const std::string& PopulationScript() {
  static const std::string script = [] {
    std::string text = "enum 2 20 24";  // every individual of the population's classifier
    for (const SeriesInfo& series : kSeries)
      text.append(",dde: putv ").append(series.variable);
    return text + ",next";
  }();
  return script;
}

void ComputeAges(ReadingsTable& readings, std::int32_t worldTime) {
  const CellValue now = CellValue::Number(worldTime);
  for (auto& row : readings) {
    if (!row[0].IsBlank())
      row[0] = now - row[0];
  }
}

void ComputeTotals(const ReadingsTable& readings, bool haveReadings, TotalsRow& totals) {
  if (!haveReadings) {
    totals.fill(CellValue());
    return;
  }
  for (int column = 0; column < kReadingColumns; ++column) {
    totals[column] = CellValue::Number(0);
    for (const auto& row : readings) {
      if (!row[column].IsBlank())
        totals[column] = totals[column] + row[column];
    }
  }
}

void PopulationTable::ReadPopulation(std::int32_t worldTime, const engine::QueryObserver& timed) {
  HaveReadings = false;
  // The command object lives to the end of the read, and is released on every way out.
  engine::CMacro macro(timed);
  macro.Cmd(PopulationScript());
  macro.Execute();
  const std::string& reply = macro.Result();
  if (!reply.empty())
    HaveReadings = true;
  std::string_view rest = reply;
  SplitResult(rest, Readings, kReadingRows, kReadingColumns);  // individuals after the tenth drop
  ComputeAges(Readings, worldTime);
  ComputeTotals(Readings, HaveReadings, Totals);
}

}  // namespace sampling
