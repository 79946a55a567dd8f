#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "sampling/population_table.h"

namespace sampling {

// The rows of a record of every sample as CSV (RFC 4180: fields separated by commas, rows ended
// by CR LF, a field that holds a comma, a quote or a line break quoted, with its quotes
// doubled). Each row is the sample's wall time, the wall time at which this run of the monitor
// began, the world time of the sample, the 30 reading cells row by row and the three totals,
// as the grid shows them: a blank cell is an empty field. The run's start is the same in every
// row of one run, so runs appended to one file are told apart, and a world time that steps
// back within one run shows an engine that started again.

// When a row was taken.
struct RowTimes {
  std::chrono::system_clock::time_point wall;      // the sample's wall time
  std::chrono::system_clock::time_point runStart;  // when this run of the monitor began
};

// "wall_time,run_start,world_time,age_1,energy_1,speed_1,...,age_10,energy_10,speed_10,
// total_age,total_energy,total_speed" and the row end.
std::string RecordHeader();
std::string RecordRow(const RowTimes& times, std::int32_t worldTime, const ReadingsTable& readings,
                      const TotalsRow& totals);
// `text` as one CSV field.
std::string CsvField(std::string_view text);
// RFC 3339 in UTC with milliseconds, such as "2024-05-01T09:30:00.250Z".
std::string Rfc3339Utc(std::chrono::system_clock::time_point time);

}  // namespace sampling
