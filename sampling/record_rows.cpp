/*
 * Builds the CSV text of a record: the header line, and one row per sample from its times, cells
 * and totals. RecordHeader and RecordRow must keep the same field order: 3 times, 30 cells and 3
 * totals, 36 fields in all. RecordFile compares the header with the start of an existing file, so
 * after a column name changes, records begun with the old one are refused for appending.
 */
#include "sampling/record_rows.h"

#include <cstdio>
#include <ctime>

namespace sampling {
namespace {

constexpr std::string_view kRowEnd = "\r\n";

}  // namespace

std::string RecordHeader() {
  std::string header = "wall_time,run_start,world_time";
  for (int row = 1; row <= kReadingRows; ++row) {
    for (const SeriesInfo& series : kSeries)
      header.append(",").append(series.name).append("_").append(std::to_string(row));
  }
  for (const SeriesInfo& series : kSeries)
    header.append(",total_").append(series.name);
  header.append(kRowEnd);
  return header;
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos)
    return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    // Inside the outer pair each quote is doubled: a"b becomes "a""b".
    if (c == '"')
      quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string Rfc3339Utc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Floor, not truncation toward zero, so that a time before 1970 keeps its second.
  const auto millis = floor<milliseconds>(time).time_since_epoch().count();
  // Integer division truncates toward zero, so negative counts are shifted first: -1 ms gives
  // second -1 and fraction 999, which is 1969-12-31T23:59:59.999Z.
  const std::time_t seconds =
      static_cast<std::time_t>(millis >= 0 ? millis / 1000 : (millis - 999) / 1000);
  const int fraction = static_cast<int>(millis - std::int64_t{seconds} * 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
  return text;
}

std::string RecordRow(const RowTimes& times, std::int32_t worldTime, const ReadingsTable& readings,
                      const TotalsRow& totals) {
  std::string row = Rfc3339Utc(times.wall);
  row.append(",").append(Rfc3339Utc(times.runStart));
  row.append(",").append(std::to_string(worldTime));
  for (const auto& individual : readings) {
    for (const CellValue& cell : individual)
      row.append(",").append(CsvField(cell.DisplayText()));
  }
  for (const CellValue& total : totals)
    row.append(",").append(CsvField(total.DisplayText()));
  row.append(kRowEnd);
  return row;
}

}  // namespace sampling
