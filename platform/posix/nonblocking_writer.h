#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// A file, standard output, a pipe, a FIFO or a terminal, appended to without ever waiting. What
// the reader has not taken yet waits in a backlog of whole pieces, sent as the reader takes it.
// Failures are errno values, never exceptions; the caller words them. SIGPIPE must be ignored
// by the program, so that a reader that went away is EPIPE here.
class NonBlockingWriter {
 public:
  // The name of standard output.
  static constexpr std::string_view kStandardOutput = "-";

  // Opens `path` for appending, created if need be, or what standard output reaches, through a
  // descriptor of its own (so that O_NONBLOCK is not set on the one the shell shares with us).
  // A FIFO that nobody reads fails with ENXIO rather than waiting for a reader. Null, with the
  // errno in `error`, when it cannot be opened.
  static std::unique_ptr<NonBlockingWriter> Open(const std::string& path, int& error);
  // Sends what the reader takes of the backlog, then closes.
  ~NonBlockingWriter();
  NonBlockingWriter(const NonBlockingWriter&) = delete;
  NonBlockingWriter& operator=(const NonBlockingWriter&) = delete;

  // A file on disk, rather than a stream, and its size when it was opened.
  bool Regular() const { return regular_; }
  off_t SizeAtOpen() const { return sizeAtOpen_; }

  // Queues `piece` and writes what the reader takes now. Returns 0, or the errno of a write
  // that failed (a full disk gives ENOSPC); the backlog is then dropped, and a file is cut back
  // to its last whole piece, so that it never ends in a part of one.
  int Append(std::string_view piece);
  // Writes what the reader takes of the backlog now; a failure as for Append.
  int Flush();
  // Waits up to `limit` for the reader to take more; false when that wait failed (an
  // interrupted wait counts as taken, so that the caller looks again).
  bool WaitWritable(std::chrono::milliseconds limit) const;
  // Pieces, or what is left of one, that the reader has not taken yet.
  std::size_t Backlog() const { return backlog_.size(); }
  // Whether the file was removed since it was opened: writing to it succeeds but reaches nobody.
  bool Removed() const;

 private:
  NonBlockingWriter(int descriptor, bool regular, off_t size)
      : descriptor_(descriptor), regular_(regular), sizeAtOpen_(size) {}

  int descriptor_;
  bool regular_;
  off_t sizeAtOpen_;
  std::deque<std::string> backlog_;  // pieces not yet written, oldest first
  std::size_t sent_ = 0;             // bytes of backlog_.front() already written
};

// The first `count` bytes of the file at `path` and its last byte (0 when it is empty), read
// through a descriptor of its own; false, with the errno in `error`, when it cannot be read.
bool ReadFileEnds(const std::string& path, std::size_t count, std::string& start, char& last,
                  int& error);

}  // namespace platform
