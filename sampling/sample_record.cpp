#include "sampling/sample_record.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/translation.h"

namespace sampling {
namespace {

constexpr std::string_view kRowEnd = "\r\n";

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

// The descriptor a record is written through, opened so that no write ever waits: with
// O_NONBLOCK a FIFO that nobody reads fails with ENXIO instead of waiting for a reader.
int OpenForWriting(const std::string& path) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
  if (path != RecordFile::kStandardOutput)
    return ::open(path.c_str(), kFlags | O_CREAT, 0644);
  // A descriptor of our own for what standard output reaches, so that O_NONBLOCK is not set on
  // the one the shell shares with us. A socket cannot be opened again; it gets a copy.
  const int own = ::open("/proc/self/fd/1", kFlags);
  if (own >= 0 || errno != ENXIO)
    return own;
  const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (copy >= 0)
    ::fcntl(copy, F_SETFL, ::fcntl(copy, F_GETFL) | O_NONBLOCK);
  return copy;
}

// Whether the file at `path`, `size` bytes long, begins with `header`, and what ends its last
// row if that was cut off. Read through a descriptor of its own: the record's is write-only.
struct Existing {
  bool sameHeader = false;
  std::string_view rowEnd;  // empty when the file ends with a whole row
};
std::optional<Existing> ReadExisting(const std::string& path, off_t size, const std::string& header,
                                     int& number) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    number = errno;
    return std::nullopt;
  }
  std::string start(header.size(), '\0');
  const ssize_t got = ::pread(descriptor, start.data(), start.size(), 0);
  char last = 0;
  const ssize_t gotLast = ::pread(descriptor, &last, 1, size - 1);
  number = errno;
  ::close(descriptor);
  if (got < 0 || gotLast != 1)
    return std::nullopt;
  start.resize(static_cast<std::size_t>(got));
  const std::string_view rowEnd = last == '\n' ? "" : last == '\r' ? "\n" : kRowEnd;
  return Existing{start == header, rowEnd};
}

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

std::unique_ptr<RecordFile> RecordFile::Open(const std::string& path, std::string& error) {
  const std::string name =
      path == kStandardOutput ? core::Translate("sampling::RecordFile", "standard output") : path;
  const int descriptor = OpenForWriting(path);
  if (descriptor < 0) {
    error = CannotOpen(name, errno == ENXIO
                                 ? core::Translate("sampling::RecordFile", "nobody reads from it")
                                 : SystemError(errno));
    return nullptr;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    error = CannotOpen(name, SystemError(errno));
    ::close(descriptor);
    return nullptr;
  }
  const bool regular = S_ISREG(status.st_mode);
  std::unique_ptr<RecordFile> file(new RecordFile(name, descriptor, regular));
  const std::string header = RecordHeader();
  std::string_view start = header;  // what goes in before the first row
  if (regular && status.st_size > 0) {
    int number = 0;
    const auto existing = ReadExisting(path, status.st_size, header, number);
    if (!existing) {
      error = CannotOpen(name, SystemError(number));
      return nullptr;
    }
    if (!existing->sameHeader) {
      error = core::Substitute(
          core::Translate("sampling::RecordFile",
                          "Cannot append to the record %1: it does not begin with the header of "
                          "this monitor's records (%2,...)"),
          {name, header.substr(0, header.find(",age_1"))});
      return nullptr;
    }
    start = existing->rowEnd;
  }
  if (!start.empty()) {
    if (auto failed = file->Append(start)) {
      error = *failed;
      return nullptr;
    }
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
  while (!backlog_.empty()) {
    const std::size_t waiting = backlog_.size();
    if (Flush())
      return waiting;
    if (backlog_.empty())
      break;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0)
      break;
    pollfd ready{descriptor_, POLLOUT, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
      break;
  }
  return backlog_.size();
}

RecordFile::~RecordFile() {
  Flush();
  ::close(descriptor_);
}

std::optional<std::string> RecordFile::Failure(const std::string& reason) const {
  return CannotWrite(name_, reason);
}

std::optional<std::string> RecordFile::Append(std::string_view row) {
  if (backlog_.size() >= kBacklogRows) {
    return Failure(core::Substitute(
        core::Translate("sampling::RecordFile", "its reader has taken nothing for %1 rows"),
        {std::to_string(kBacklogRows)}));
  }
  backlog_.emplace_back(row);
  return Flush();
}

std::optional<std::string> RecordFile::Flush() {
  while (!backlog_.empty()) {
    const std::string& row = backlog_.front();
    const ssize_t done = ::write(descriptor_, row.data() + sent_, row.size() - sent_);
    if (done < 0 && errno == EINTR)
      continue;
    if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return std::nullopt;  // the reader is busy; the rest goes with a later write
    if (done <= 0) {
      const int number = done < 0 ? errno : ENOSPC;
      // A part of a row would read as a row of its own; a file keeps only whole rows.
      struct stat status {};
      if (regular_ && sent_ > 0 && ::fstat(descriptor_, &status) == 0) {
        [[maybe_unused]] const int cut =
            ::ftruncate(descriptor_, status.st_size - static_cast<off_t>(sent_));
      }
      backlog_.clear();
      sent_ = 0;
      return Failure(SystemError(number));
    }
    sent_ += static_cast<std::size_t>(done);
    if (sent_ == row.size()) {
      backlog_.pop_front();
      sent_ = 0;
    }
  }
  // Writing to a file that was removed succeeds but reaches nobody.
  struct stat status {};
  if (regular_ && ::fstat(descriptor_, &status) == 0 && status.st_nlink == 0)
    return Failure(core::Translate("sampling::RecordFile", "the file was removed"));
  return std::nullopt;
}

}  // namespace sampling
