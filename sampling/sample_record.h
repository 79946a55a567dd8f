#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/or_message.h"
#include "platform/posix/nonblocking_writer.h"
#include "sampling/record_rows.h"

namespace sampling {

// What is said at the end when `rows` rows of the record did not reach its reader.
std::string UndeliveredRows(std::size_t rows);

// The file a record goes to: a file, standard output ("-"), a pipe, a FIFO or a terminal,
// written through platform::NonBlockingWriter. Failures are messages that name the file, never
// exceptions.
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
  static constexpr std::string_view kStandardOutput = platform::NonBlockingWriter::kStandardOutput;
  // 100 s of samples at ten a second.
  static constexpr std::size_t kBacklogRows = 1000;

  // The open file, or the message that says why it cannot be written to.
  static core::OrMessage<std::unique_ptr<RecordFile>> Open(const std::string& path);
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
  std::size_t Backlog() const;

 private:
  RecordFile(std::string name, std::unique_ptr<platform::NonBlockingWriter> writer);

  std::optional<std::string> Failure(const std::string& reason) const;
  std::optional<std::string> Written(int error) const;

  std::string name_;
  std::unique_ptr<platform::NonBlockingWriter> writer_;
};

}  // namespace sampling
