#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "simulator/macro_script.h"
#include "simulator/world.h"

namespace velmora {

// Faults to inject, for tests and demonstrations. All are off by default.
struct Faults {
  enum class Create { kNone, kZero, kText };  // CreateCommand answers 0, or a text
  enum class Request { kNone, kFalse, kError };
  enum class Method { kNone, kCreate, kLoad, kRequest, kDestroy };

  Create create = Create::kNone;
  bool loadFails = false;
  Request request = Request::kNone;
  bool destroyAnswersFalse = false;            // the handle is still freed
  std::optional<std::string> timeReply;        // reply of scripts that start "rtar 2 1 66"
  std::optional<std::string> populationReply;  // reply of scripts that start "enum 2 20 24"
  std::chrono::milliseconds delay{0};          // before every answer
  Method exitDuring = Method::kNone;           // the process ends inside this call, unanswered
  std::size_t oversizedReply = 0;  // when > 0, replies are padded with "|0" to this length
};

inline constexpr std::int64_t kDefaultNameWaitSeconds = 5;
inline constexpr std::int64_t kMaxNameWaitSeconds = 3600;

struct Options {
  std::string bus;  // the D-Bus address to serve on; empty for the session bus
  std::chrono::seconds nameWait{kDefaultNameWaitSeconds};  // for ZEB2.OLE, owned by another
  WorldSettings world;
  double rate = 1.0;  // world seconds per wall second; 0 stops the clock
  Faults faults;
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line and the environment were good
};

inline constexpr double kMaxRate = 10000.0;
// The largest population at world time 0 whose population query ("enum 2 20 24", three putv,
// "next") the engine can answer within its ScriptLimits in every world it grows into: four
// commands and at most 11 characters ("0|10000|10|") for each individual born at time 0, and
// room for kLaterBorn individuals born later, whose birth times take up to 20 characters. The
// food supply keeps those few: a few dozen at most.
inline constexpr std::int64_t kLaterBorn = 1000;
inline constexpr std::int64_t kMaxPopulation =
    std::min((static_cast<std::int64_t>(ScriptLimits{}.maxWork) - 1 - 4 * kLaterBorn) / 4,
             (static_cast<std::int64_t>(ScriptLimits{}.maxReplyLength) - 30 * kLaterBorn) / 11);
inline constexpr std::int64_t kMaxDelayMs = 600'000;
inline constexpr std::size_t kMaxOversizedReply = 64 * 1024 * 1024;

// Reads the settings from the environment (VELMORA_SIM_SEED, VELMORA_SIM_RATE,
// VELMORA_SIM_POPULATION; an empty variable counts as unset), then from the arguments (without
// the program name), which win. Options take their value as "--name=value" or "--name value".
// `environment` returns a variable's value or nullptr.
ParsedOptions ParseOptions(std::span<const std::string> arguments,
                           const std::function<const char*(const char*)>& environment);

std::string UsageText(std::string_view program);

}  // namespace velmora
