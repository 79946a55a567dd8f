#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The application title: the caption of every message box.
inline constexpr char kApplicationTitle[] = "TavrelMonitor";

// The program's file name: the prefix of every line it writes to standard error, the boxes'
// lines included.
inline constexpr char kProgramName[] = "tavrel-monitor";

// A modal message box with the application title as caption, a stop icon and a single OK
// button. Show returns when the user has dismissed it. The text is shown as plain text.
class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual void ShowStop(const std::string& text) = 0;
};

// The message box that the program's failures are shown in. Until one is installed, texts go
// to standard error. The installed box must outlive its use; installing null restores the
// default.
MessageBox& CurrentMessageBox();
void InstallMessageBox(MessageBox* box);

// Installs a message box for the lifetime of the guard and restores the earlier one after.
class ScopedMessageBox {
 public:
  explicit ScopedMessageBox(MessageBox& box);
  ~ScopedMessageBox();
  ScopedMessageBox(const ScopedMessageBox&) = delete;
  ScopedMessageBox& operator=(const ScopedMessageBox&) = delete;

 private:
  MessageBox* previous_;
};

// A box shows at most this many characters of its text: an engine's error message can be
// megabytes long, and laying that out would hold the window for minutes.
inline constexpr std::size_t kBoxTextLimit = 1000;
// A line in the log holds at most this many bytes.
inline constexpr std::size_t kLogLineLimit = 64 * 1024;

// `text` as a box shows it: unchanged up to kBoxTextLimit characters (of UTF-8), else its first
// kBoxTextLimit - 1 characters followed by "…".
std::string BoxText(std::string_view text);

// One line for standard error: "<prefix>: <text>", where each run of line breaks and other
// control characters in the text stands as one space, cut to kLogLineLimit bytes (ending "…",
// never inside a character) and ended by a newline.
std::string LogLine(std::string_view prefix, std::string_view text);

// Writes the log line of a box with `text` to standard error, so that every failure can be
// seen in a terminal or in the journal.
void LogStop(std::string_view text);

}  // namespace platform
