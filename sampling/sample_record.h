#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sampling/population_table.h"

namespace sampling {

// A record of every sample as CSV (RFC 4180: fields separated by commas, rows ended by CR LF,
// a field that holds a comma, a quote or a line break quoted, with its quotes doubled). Each
// row is the sample's wall time, the wall time at which this run of the monitor began, the
// world time of the sample, the 30 reading cells row by row and the three totals, as the grid
// shows them: a blank cell is an empty field. The run's start is the same in every row of one
// run, so runs appended to one file are told apart, and a world time that steps back within
// one run shows an engine that started again.

// When a row was taken.
struct RowTimes {
  std::chrono::system_clock::time_point wall;      // the sample's wall time
  std::chrono::system_clock::time_point runStart;  // when this run of the monitor began
};

// What is said at the end when `rows` rows of the record did not reach its reader.
std::string UndeliveredRows(std::size_t rows);

// "wall_time,run_start,world_time,age_1,energy_1,speed_1,...,age_10,energy_10,speed_10,
// total_age,total_energy,total_speed" and the row end.
std::string RecordHeader();
std::string RecordRow(const RowTimes& times, std::int32_t worldTime, const ReadingsTable& readings,
                      const TotalsRow& totals);
// `text` as one CSV field.
std::string CsvField(std::string_view text);
// RFC 3339 in UTC with milliseconds, such as "2024-05-01T09:30:00.250Z".
std::string Rfc3339Utc(std::chrono::system_clock::time_point time);

// The file a record goes to: a file, standard output ("-"), a pipe, a FIFO or a terminal.
// Failures are messages that name the file, never exceptions.
//
// A file is opened for appending, so whatever it holds stays: a new or empty file gets the
// header first; one that holds a record already must begin with the same header (anything
// else is refused, not appended to), and a last row that was cut off is ended before the next
// is appended. Each row is written whole with one write, so a row reaches the file before the
// next tick and a program stopped between rows leaves only whole rows.
//
// Everything else (standard output, pipes, FIFOs) gets the header first and is written
// without ever waiting: what the reader has not taken yet waits in a backlog of at most
// kBacklogRows rows, sent as the reader takes it. A FIFO that nobody reads is refused at
// Open. A reader that went away, or that has let the backlog fill, is a failed write.
// SIGPIPE must be ignored by the program, so that a reader that went away is an error here.
class RecordFile {
 public:
  static constexpr std::string_view kStandardOutput = "-";
  // 100 s of samples at ten a second.
  static constexpr std::size_t kBacklogRows = 1000;

  // The open file, or null with `error` set.
  static std::unique_ptr<RecordFile> Open(const std::string& path, std::string& error);
  // Sends what the reader takes of the backlog, then closes.
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Appends one row; on a failure (a full disk, a removed file, a reader gone or past the
  // backlog) returns the message. A file is cut back to its last whole row.
  std::optional<std::string> Append(std::string_view row);
  // Sends the backlog as far as the reader takes it now; a failure as for Append.
  std::optional<std::string> Flush();
  // At the end: sends the backlog, waiting up to `budget` for the reader to take it (and not at
  // all when nothing waits). Returns the rows that did not go whole: those left in the
  // backlog, a row cut off included, or all that waited if a write failed.
  std::size_t Finish(std::chrono::milliseconds budget);

  // The file's name, or "standard output".
  const std::string& Name() const { return name_; }
  // Rows, or what is left of one, that the reader has not taken yet.
  std::size_t Backlog() const { return backlog_.size(); }

 private:
  RecordFile(std::string name, int descriptor, bool regular)
      : name_(std::move(name)), descriptor_(descriptor), regular_(regular) {}

  std::optional<std::string> Failure(const std::string& reason) const;

  std::string name_;
  int descriptor_;
  bool regular_;                     // a file on disk, rather than a stream
  std::deque<std::string> backlog_;  // rows not yet written, oldest first
  std::size_t sent_ = 0;             // bytes of backlog_.front() already written
};

}  // namespace sampling
