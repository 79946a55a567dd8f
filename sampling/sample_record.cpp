/*
 * Opens a record for appending and writes rows to it, turning error numbers into translated
 * messages that name the file. Open checks what a file already holds, then sends the header or a
 * missing row end through Append, the same path as later rows. Append and Flush pass the writer's
 * result to Written; Finish works on the writer directly and gives a row count instead of a
 * message.
 */
#include "sampling/sample_record.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "core/translation.h"
#include "platform/posix/nonblocking_writer.h"

namespace sampling {
namespace {

std::string SystemError(int number) {
  return std::strerror(number);
}

std::string CannotOpen(const std::string& name, const std::string& reason) {
  return core::Substitute(core::Translate("sampling::RecordFile", "Cannot open the record %1: %2"),
                          {name, reason});
}

std::string CannotWrite(const std::string& name, const std::string& reason) {
  return core::Substitute(
      core::Translate("sampling::RecordFile", "Cannot write to the record %1: %2"), {name, reason});
}

}  // namespace

RecordFile::RecordFile(std::string name, std::unique_ptr<platform::NonBlockingWriter> writer)
    : name_(std::move(name)), writer_(std::move(writer)) {}

RecordFile::~RecordFile() = default;

core::OrMessage<std::unique_ptr<RecordFile>> RecordFile::Open(const std::string& path) {
  using Opened = core::OrMessage<std::unique_ptr<RecordFile>>;
  const std::string name =
      path == kStandardOutput ? core::Translate("sampling::RecordFile", "standard output") : path;
  int number = 0;
  std::unique_ptr<platform::NonBlockingWriter> writer =
      platform::NonBlockingWriter::Open(path, number);
  if (!writer) {
    // ENXIO is what a non-blocking open for writing gives on a FIFO without a reader; the system's
    // own text for it would not say so.
    return Opened::Failed(CannotOpen(
        name, number == ENXIO ? core::Translate("sampling::RecordFile", "nobody reads from it")
                              : SystemError(number)));
  }
  const bool existing = writer->Regular() && writer->SizeAtOpen() > 0;
  std::unique_ptr<RecordFile> file(new RecordFile(name, std::move(writer)));
  const std::string header = RecordHeader();
  std::string_view start = header;  // what goes in before the first row
  if (existing) {
    // It must begin with this header; a last row that was cut off is ended first.
    std::string begins;
    char last = 0;
    if (!platform::ReadFileEnds(path, header.size(), begins, last, number))
      return Opened::Failed(CannotOpen(name, SystemError(number)));
    // A file shorter than the header cannot match, so a header cut off midway is refused, not
    // completed.
    if (begins != header) {
      return Opened::Failed(core::Substitute(
          core::Translate("sampling::RecordFile",
                          "Cannot append to the record %1: it does not begin with the header of "
                          "this monitor's records (%2,...)"),
          {name, header.substr(0, header.find(",age_1"))}));
    }
    // Adds only what the last row end lacks: nothing after LF, LF after a lone CR, both after any
    // other byte. A row cut off at "12" thus stays as a short row of its own.
    start = last == '\n' ? "" : last == '\r' ? "\n" : "\r\n";
  }
  if (!start.empty()) {
    if (auto failed = file->Append(start))
      return Opened::Failed(*failed);
  }
  return file;
}

std::string UndeliveredRows(std::size_t rows) {
  return rows == 1 ? core::Translate("sampling::RecordFile", "1 row was not delivered")
                   : core::Substitute(
                         core::Translate("sampling::RecordFile", "%1 rows were not delivered"),
                         {std::to_string(rows)});
}

std::size_t RecordFile::Finish(std::chrono::milliseconds budget) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + budget;
  while (writer_->Backlog() > 0) {
    // Counted before the flush, because a failed write reports all rows that waited, not what
    // remains of them.
    const std::size_t waiting = writer_->Backlog();
    if (writer_->Flush() != 0)
      return waiting;
    if (writer_->Backlog() == 0)
      break;
    // Rounded up, so that 0.3 ms left still waits 1 ms instead of giving up early. With a budget
    // of 0 one flush has been tried by now.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0 || !writer_->WaitWritable(left))
      break;
  }
  return writer_->Backlog();
}

std::size_t RecordFile::Backlog() const {
  return writer_->Backlog();
}

std::optional<std::string> RecordFile::Failure(const std::string& reason) const {
  return CannotWrite(name_, reason);
}

std::optional<std::string> RecordFile::Written(int error) const {
  if (error != 0)
    return Failure(SystemError(error));
  // Writing to an unlinked file still succeeds, so error 0 alone would hide the loss.
  if (writer_->Removed())
    return Failure(core::Translate("sampling::RecordFile", "the file was removed"));
  return std::nullopt;
}

std::optional<std::string> RecordFile::Append(std::string_view row) {
  // Checked before the row goes to the writer: with 999 waiting it is passed on, with 1000 it is
  // refused.
  if (writer_->Backlog() >= kBacklogRows) {
    return Failure(core::Substitute(
        core::Translate("sampling::RecordFile", "its reader has taken nothing for %1 rows"),
        {std::to_string(kBacklogRows)}));
  }
  return Written(writer_->Append(row));
}

std::optional<std::string> RecordFile::Flush() {
  return Written(writer_->Flush());
}

}  // namespace sampling
