#include "platform/posix/nonblocking_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

int OpenForWriting(const std::string& path) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
  if (path != NonBlockingWriter::kStandardOutput)
    return ::open(path.c_str(), kFlags | O_CREAT, 0644);
  // A socket cannot be opened again; it gets a copy.
  const int own = ::open("/proc/self/fd/1", kFlags);
  if (own >= 0 || errno != ENXIO)
    return own;
  const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (copy >= 0)
    ::fcntl(copy, F_SETFL, ::fcntl(copy, F_GETFL) | O_NONBLOCK);
  return copy;
}

}  // namespace

std::unique_ptr<NonBlockingWriter> NonBlockingWriter::Open(const std::string& path, int& error) {
  const int descriptor = OpenForWriting(path);
  if (descriptor < 0) {
    error = errno;
    return nullptr;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    error = errno;
    ::close(descriptor);
    return nullptr;
  }
  return std::unique_ptr<NonBlockingWriter>(
      new NonBlockingWriter(descriptor, S_ISREG(status.st_mode), status.st_size));
}

NonBlockingWriter::~NonBlockingWriter() {
  Flush();
  ::close(descriptor_);
}

int NonBlockingWriter::Append(std::string_view piece) {
  backlog_.emplace_back(piece);
  return Flush();
}

int NonBlockingWriter::Flush() {
  while (!backlog_.empty()) {
    const std::string& piece = backlog_.front();
    const ssize_t done = ::write(descriptor_, piece.data() + sent_, piece.size() - sent_);
    if (done < 0 && errno == EINTR)
      continue;
    if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return 0;  // the reader is busy; the rest goes with a later write
    if (done <= 0) {
      const int number = done < 0 ? errno : ENOSPC;
      // A part of a piece would read as one of its own; a file keeps only whole ones.
      struct stat status {};
      if (regular_ && sent_ > 0 && ::fstat(descriptor_, &status) == 0) {
        [[maybe_unused]] const int cut =
            ::ftruncate(descriptor_, status.st_size - static_cast<off_t>(sent_));
      }
      backlog_.clear();
      sent_ = 0;
      return number;
    }
    sent_ += static_cast<std::size_t>(done);
    if (sent_ == piece.size()) {
      backlog_.pop_front();
      sent_ = 0;
    }
  }
  return 0;
}

bool NonBlockingWriter::Removed() const {
  struct stat status {};
  return regular_ && ::fstat(descriptor_, &status) == 0 && status.st_nlink == 0;
}

bool ReadFileEnds(const std::string& path, std::size_t count, std::string& start, char& last,
                  int& error) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    error = errno;
    return false;
  }
  struct stat status {};
  bool read = ::fstat(descriptor, &status) == 0;
  start.assign(count, '\0');
  last = 0;
  if (read) {
    const ssize_t got = ::pread(descriptor, start.data(), start.size(), 0);
    read =
        got >= 0 && (status.st_size == 0 || ::pread(descriptor, &last, 1, status.st_size - 1) == 1);
    start.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  error = errno;
  ::close(descriptor);
  return read;
}

bool NonBlockingWriter::WaitWritable(std::chrono::milliseconds limit) const {
  pollfd ready{descriptor_, POLLOUT, 0};
  return ::poll(&ready, 1, static_cast<int>(limit.count())) >= 0 || errno == EINTR;
}

}  // namespace platform
