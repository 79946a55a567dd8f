#include "engine/macro_command.h"

#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "core/translation.h"
#include "platform/message_box.h"
#include "platform/value_conversion.h"

namespace engine {
namespace {

// The boxes' texts, each shown in the user's language.
constexpr char kContext[] = "engine::CMacro";
constexpr char kConstructFailed[] =
    TAVREL_NOOP("engine::CMacro", "Could not construct interface to Velmora.");
constexpr char kLoadFailed[] = TAVREL_NOOP("engine::CMacro", "Could not create macro command.");
constexpr char kExecuteFailed[] = TAVREL_NOOP("engine::CMacro", "Could not execute macro.");
constexpr char kDestroyFailed[] =
    TAVREL_NOOP("engine::CMacro", "An error occurred when destroying the macro command.");

bool destroyFailureShown = false;

void ShowFailure(const char* text) {
  platform::CurrentMessageBox().ShowStop(core::Translate(kContext, text));
}

void ShowDestroyFailure() {
  if (destroyFailureShown) {
    platform::LogStop(core::Translate(kContext, kDestroyFailed));
    return;
  }
  destroyFailureShown = true;
  ShowFailure(kDestroyFailed);
}

// Runs one step; on any failure shows `text` once and passes the failure on.
template <typename Step>
void Reported(const char* text, Step&& step) {
  try {
    step();
  } catch (...) {
    ShowFailure(text);
    throw;
  }
}

// Positions count characters, and a UTF-8 character begins with any byte that is not a
// continuation byte.
bool StartsCharacter(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// 16-bit position arithmetic: anything beyond 32,767 is an overflow.
std::int16_t Checked16(std::ptrdiff_t value) {
  if (value > std::numeric_limits<std::int16_t>::max() ||
      value < std::numeric_limits<std::int16_t>::min()) {
    throw core::Overflow();
  }
  return static_cast<std::int16_t>(value);
}

// Byte offset at which the character at 1-based `position` begins.
std::size_t ByteOffsetOf(const std::string& text, int position) {
  int seen = 0;
  for (std::size_t offset = 0; offset < text.size(); ++offset) {
    if (StartsCharacter(text[offset]) && ++seen == position)
      return offset;
  }
  return text.size();
}

}  // namespace

void ShowNextDestroyFailure() {
  destroyFailureShown = false;
}

CMacro::CMacro(QueryObserver timed) : mStopwatch(std::move(timed)) {
  Reported(kConstructFailed, [this] {
    mEngine = std::make_unique<VelmoraServer>();
    mHandle = platform::ToInt32(mEngine->CreateCommand(1));
    if (mHandle == 0)
      throw core::Error(core::kEngineNoHandle,
                        core::Translate("engine::CMacro", "The engine gave no command handle"));
  });
  // A failed construction runs no destructor; the members release the server on their own.
}

CMacro::~CMacro() {
  if (mHandle != 0) {
    try {
      if (!mEngine->DestroyCommand(mHandle))
        ShowDestroyFailure();
    } catch (...) {
      ShowDestroyFailure();
    }
  }
  mEngine.reset();
}

void CMacro::Cmd(const std::string& vData) {
  mCmd = vData;
  Reported(kLoadFailed, [this] { mEngine->LoadCommand(mHandle, mCmd); });
}

void CMacro::Execute() {
  Reported(kExecuteFailed, [this] {
    if (!mEngine->RequestCommand(mHandle, mResult)) {
      throw core::Error(core::kEngineNotRun,
                        core::Translate("engine::CMacro", "The engine did not run the macro"));
    }
  });
  mNextPos = 1;
}

std::string CMacro::NextInResult() {
  // L and every position are characters; `offset` is the byte at which character `i` starts.
  std::ptrdiff_t length = 0;
  for (char byte : mResult)
    length += StartsCharacter(byte) ? 1 : 0;
  const std::int16_t l = Checked16(length);
  if (mNextPos > l)
    return {};
  if (mNextPos < 1)
    throw core::InvalidArgument();

  const std::size_t start = ByteOffsetOf(mResult, mNextPos);
  std::size_t offset = start;
  std::ptrdiff_t i = mNextPos;
  while (i <= l && mResult[offset] != '|') {
    ++offset;
    while (offset < mResult.size() && !StartsCharacter(mResult[offset]))
      ++offset;
    i = Checked16(i + 1);
  }
  const std::int16_t next = Checked16(i + 1);
  std::string field = mResult.substr(start, offset - start);
  mNextPos = next;
  return field;
}

}  // namespace engine
