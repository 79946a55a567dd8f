// What a box shows of a long text, and the line every box writes to standard error.
#include <string>

#include <gtest/gtest.h>

#include "platform/message_box.h"

namespace {

using platform::BoxText;
using platform::kBoxTextLimit;
using platform::kLogLineLimit;
using platform::LogLine;

const std::string kEllipsis = "\xE2\x80\xA6";

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

struct BoxCase {
  const char* what;
  std::string text;
  std::string shown;
};

TEST(BoxText, CutsTextsLongerThanTheLimitAndEndsThemWithAnEllipsis) {
  const BoxCase rows[] = {
      {"short", "Could not execute macro.", "Could not execute macro."},
      {"empty", "", ""},
      {"exactly at the limit", Repeat("a", kBoxTextLimit), Repeat("a", kBoxTextLimit)},
      {"one past the limit", Repeat("a", kBoxTextLimit + 1),
       Repeat("a", kBoxTextLimit - 1) + kEllipsis},
      {"ten megabytes", Repeat("x", 10'000'000), Repeat("x", kBoxTextLimit - 1) + kEllipsis},
      // Characters, not bytes: two-byte letters at the limit stay whole.
      {"two-byte letters at the limit", Repeat("\xC3\xA9", kBoxTextLimit),
       Repeat("\xC3\xA9", kBoxTextLimit)},
      {"two-byte letters past the limit", Repeat("\xC3\xA9", kBoxTextLimit + 5),
       Repeat("\xC3\xA9", kBoxTextLimit - 1) + kEllipsis},
  };
  for (const BoxCase& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(BoxText(row.text), row.shown);
  }
}

struct LineCase {
  const char* what;
  std::string text;
  std::string line;
};

TEST(LogLine, IsOneLineWithTitleAndTextCutAtItsLimit) {
  const std::string title = "TavrelMonitor";
  const std::size_t room = kLogLineLimit - title.size() - 2;  // after "TavrelMonitor: "
  const LineCase rows[] = {
      {"plain", "Could not execute macro.", "TavrelMonitor: Could not execute macro.\n"},
      {"line breaks become one space", "Run-time error '440':\n\nNo reply\n(org.x.NoReply)",
       "TavrelMonitor: Run-time error '440': No reply (org.x.NoReply)\n"},
      {"tabs and carriage returns", "a\tb\r\nc\x01", "TavrelMonitor: a b c \n"},
      {"leading break", "\nx", "TavrelMonitor:  x\n"},
      {"fits exactly", Repeat("y", room), "TavrelMonitor: " + Repeat("y", room) + "\n"},
      {"one byte too long", Repeat("y", room + 1),
       "TavrelMonitor: " + Repeat("y", room - kEllipsis.size()) + kEllipsis + "\n"},
      // A cut never splits a character: 65,520 bytes of two-byte letters, then the ellipsis.
      {"cut between characters", Repeat("\xC3\xA9", kLogLineLimit),
       "TavrelMonitor: " + Repeat("\xC3\xA9", (room - kEllipsis.size()) / 2) + kEllipsis + "\n"},
  };
  for (const LineCase& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string line = LogLine(title, row.text);
    EXPECT_EQ(line, row.line);
    EXPECT_LE(line.size(), kLogLineLimit + 1);
  }
}

}  // namespace
