#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/query_timing.h"
#include "sampling/cell_value.h"
#include "sampling/series.h"

namespace sampling {

// The population script: for every individual in turn the variable of each series, in column
// order (its time of birth, energy and speed): "enum 2 20 24,dde: putv ov12,dde: putv
// ov00,dde: putv ov50,next".
const std::string& PopulationScript();

inline constexpr int kReadingRows = 10;               // individuals kept from a reply
inline constexpr int kReadingColumns = kSeriesCount;  // one per series

// Readings[row][column]: one row per individual in reply order; columns age, energy, speed.
using ReadingsTable = std::array<std::array<CellValue, kReadingColumns>, kReadingRows>;
// The column totals, in the column order of ReadingsTable.
using TotalsRow = std::array<CellValue, kReadingColumns>;

// Splits `text` on "|" into the first rowCount x columnCount cells of `table`, row by row and
// within a row column by column. Each cell gets the text before the next "|" exactly as it
// stands (blanks kept, an empty field gives the empty text), or the whole remaining text when
// there is no further "|"; once the text is used up every further cell gets the empty text.
// `text` is consumed: afterwards it views what follows the last separator used. Cost grows
// with the part of the text used, never with the whole. Counts outside 0 to the table's size
// throw core::InvalidArgument before anything is written.
void SplitResult(std::string_view& text, ReadingsTable& table, int rowCount, int columnCount);

// Turns every non-blank time of birth in column 0 into the age worldTime - birth, a number;
// blank cells stay as they are. A cell that is not a number throws type mismatch (or overflow)
// with the rows before it converted and the rest untouched.
void ComputeAges(ReadingsTable& readings, std::int32_t worldTime);

// With haveReadings, sets each total to 0 and adds the column's non-blank cells to it in row
// order; a cell that is not a number throws with the columns before it summed and its own
// total partly summed. Without, all three totals become empty.
void ComputeTotals(const ReadingsTable& readings, bool haveReadings, TotalsRow& totals);

// The population table of the latest sample. Every cell and total is empty until the first
// ReadPopulation.
struct PopulationTable {
  ReadingsTable Readings;
  TotalsRow Totals;
  bool HaveReadings = false;  // the latest population reply was not empty

  // Queries the engine with the population script through its own CMacro (released also on a
  // failure), splits the reply into Readings, computes the ages at worldTime and the totals.
  // Failures propagate as core::Error: an engine failure leaves Readings and Totals untouched
  // and HaveReadings false; a field that is not a number leaves what was converted before it
  // converted (see ComputeAges and ComputeTotals). `timed`, when given, is told how long the
  // query took.
  void ReadPopulation(std::int32_t worldTime, const engine::QueryObserver& timed = {});
};

}  // namespace sampling
