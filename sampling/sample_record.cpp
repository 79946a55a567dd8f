#include "sampling/sample_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/translation.h"

namespace sampling {
namespace {

constexpr std::string_view kRowEnd = "\r\n";

std::string SystemError(int number) {
  return std::strerror(number);
}

std::string CannotOpen(const std::string& path, int number) {
  return core::Substitute(core::Translate("sampling::RecordFile", "Cannot open the record %1: %2"),
                          {path, SystemError(number)});
}

std::string CannotWrite(const std::string& path, const std::string& reason) {
  return core::Substitute(
      core::Translate("sampling::RecordFile", "Cannot write to the record %1: %2"), {path, reason});
}

}  // namespace

std::string RecordHeader() {
  std::string header = "world_time";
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

std::string RecordRow(std::int32_t worldTime, const ReadingsTable& readings,
                      const TotalsRow& totals) {
  std::string row = std::to_string(worldTime);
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
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    error = CannotOpen(path, errno);
    return nullptr;
  }
  std::unique_ptr<RecordFile> file(new RecordFile(path, descriptor));
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    error = CannotOpen(path, errno);
    return nullptr;
  }
  if (status.st_size == 0) {
    if (auto failed = file->Append(RecordHeader())) {
      error = *failed;
      return nullptr;
    }
  }
  return file;
}

RecordFile::~RecordFile() {
  ::close(descriptor_);
}

std::optional<std::string> RecordFile::Append(std::string_view text) {
  const off_t before = ::lseek(descriptor_, 0, SEEK_END);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t done = ::write(descriptor_, text.data() + written, text.size() - written);
    if (done < 0 && errno == EINTR)
      continue;
    if (done <= 0) {
      const int number = done < 0 ? errno : ENOSPC;
      // A part of a row would read as a row of its own; the file keeps only whole rows.
      if (written > 0 && before >= 0) {
        [[maybe_unused]] const int cut = ::ftruncate(descriptor_, before);
      }
      return CannotWrite(path_, SystemError(number));
    }
    written += static_cast<std::size_t>(done);
  }
  // Writing to a file that was removed succeeds but reaches nobody.
  struct stat status {};
  if (::fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 0)
    return CannotWrite(path_, core::Translate("sampling::RecordFile", "the file was removed"));
  return std::nullopt;
}

}  // namespace sampling
