#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sampling/population_table.h"

namespace sampling {

// A record of every sample as CSV (RFC 4180: fields separated by commas, rows ended by CR LF,
// a field that holds a comma, a quote or a line break quoted, with its quotes doubled). Each
// row is the world time of the sample, the 30 reading cells row by row and the three totals,
// as the grid shows them: a blank cell is an empty field.

// "world_time,age_1,energy_1,speed_1,...,age_10,energy_10,speed_10,total_age,total_energy,
// total_speed" and the row end.
std::string RecordHeader();
std::string RecordRow(std::int32_t worldTime, const ReadingsTable& readings,
                      const TotalsRow& totals);
// `text` as one CSV field.
std::string CsvField(std::string_view text);

// The file a record goes to. It is opened for appending, so whatever the file holds stays;
// a new or empty file gets the header first. Each row is written whole with one write, so a
// row reaches the file before the next tick and a program stopped between rows leaves only
// whole rows. Failures are messages that name the file, never exceptions.
class RecordFile {
 public:
  // The open file, or null with `error` set.
  static std::unique_ptr<RecordFile> Open(const std::string& path, std::string& error);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Appends `text`; on a failure (a full disk, a file that was removed) returns the message
  // and cuts off any part of `text` that was written, so the file ends on a whole row.
  std::optional<std::string> Append(std::string_view text);

  const std::string& Path() const { return path_; }

 private:
  RecordFile(std::string path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}

  std::string path_;
  int descriptor_;
};

}  // namespace sampling
