#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>

namespace platform {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026, three bytes of UTF-8

bool StartsCharacter(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

bool IsControl(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  return code < 0x20 || code == 0x7F;
}

// The byte length of the longest start of `text` that has at most `characters` characters.
std::size_t PrefixOfCharacters(std::string_view text, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t offset = 0; offset < text.size(); ++offset) {
    if (StartsCharacter(text[offset]) && seen++ == characters)
      return offset;
  }
  return text.size();
}

// The byte length of the longest start of `text` within `bytes` that ends on a character.
std::size_t PrefixOfBytes(std::string_view text, std::size_t bytes) {
  if (bytes >= text.size())
    return text.size();
  while (bytes > 0 && !StartsCharacter(text[bytes]))
    --bytes;
  return bytes;
}

class StandardErrorBox final : public MessageBox {
 public:
  void ShowStop(const std::string& text) override { LogStop(text); }
};

MessageBox*& Installed() {
  static MessageBox* box = nullptr;
  return box;
}

}  // namespace

MessageBox& CurrentMessageBox() {
  static StandardErrorBox fallback;
  MessageBox* box = Installed();
  return box ? *box : fallback;
}

void InstallMessageBox(MessageBox* box) {
  Installed() = box;
}

ScopedMessageBox::ScopedMessageBox(MessageBox& box) : previous_(Installed()) {
  InstallMessageBox(&box);
}

ScopedMessageBox::~ScopedMessageBox() {
  InstallMessageBox(previous_);
}

std::string BoxText(std::string_view text) {
  const std::size_t whole = PrefixOfCharacters(text, kBoxTextLimit);
  if (whole == text.size())
    return std::string(text);
  std::string cut(text.substr(0, PrefixOfCharacters(text, kBoxTextLimit - 1)));
  cut += kEllipsis;
  return cut;
}

std::string LogLine(std::string_view prefix, std::string_view text) {
  std::string line;
  line.reserve(std::min(prefix.size() + 2 + text.size(), kLogLineLimit) + 1);
  line.append(prefix).append(": ");
  for (std::size_t offset = 0; offset < text.size() && line.size() <= kLogLineLimit; ++offset) {
    if (!IsControl(text[offset])) {
      line.push_back(text[offset]);
    } else if (offset == 0 || !IsControl(text[offset - 1])) {
      line.push_back(' ');
    }
  }
  if (line.size() > kLogLineLimit) {
    line.resize(PrefixOfBytes(line, kLogLineLimit - kEllipsis.size()));
    line += kEllipsis;
  }
  line.push_back('\n');
  return line;
}

void LogStop(std::string_view text) {
  const std::string line = LogLine(kProgramName, text);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
