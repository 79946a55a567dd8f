#include "simulator/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "simulator/handle_table.h"
#include "simulator/macro_script.h"

namespace velmora {

namespace {

// The shape of a D-Bus address: entries separated by ";", each a transport name, ":" and
// key=value pairs separated by ",", with no blanks. The bus itself says more when connecting.
bool LooksLikeBusAddress(std::string_view address) {
  if (address.empty() || address.find_first_of(" \t\n") != std::string_view::npos)
    return false;
  while (!address.empty()) {
    const std::string_view entry = address.substr(0, address.find(';'));
    address.remove_prefix(std::min(address.size(), entry.size() + 1));
    const std::size_t colon = entry.find(':');
    if (colon == 0 || colon == std::string_view::npos || colon + 1 == entry.size())
      return false;
    for (char c : entry.substr(0, colon)) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
        return false;
    }
    std::string_view pairs = entry.substr(colon + 1);
    while (true) {
      const std::string_view pair = pairs.substr(0, pairs.find(','));
      const std::size_t equals = pair.find('=');
      if (equals == 0 || equals == std::string_view::npos || equals + 1 == pair.size())
        return false;
      if (pair.size() == pairs.size())
        break;
      pairs.remove_prefix(pair.size() + 1);
    }
  }
  return true;
}

template <typename Number>
bool ReadWhole(std::string_view text, Number& value, Number low, Number high) {
  Number read{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return false;
  if (read < low || read > high)
    return false;
  value = read;
  return true;
}

// A plain decimal number such as "2", "0.5" or ".25"; no sign, exponent, infinity or NaN.
bool ReadRate(std::string_view text, double& value) {
  bool digit = false;
  bool point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digit)
    return false;
  double read = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(read) ||
      read > kMaxRate) {
    return false;
  }
  value = read;
  return true;
}

// What the message about a bad value of the option `name` adds to the value.
std::string Bound(std::string_view name) {
  if (name != "--population")
    return "";
  return " (at most " + std::to_string(kMaxPopulation) +
         ", the largest world whose population query fits the engine's limits)";
}

using Setter = std::function<bool(std::string_view, Options&)>;

// Every option that takes a value, by name.
const std::map<std::string_view, Setter>& ValueOptions() {
  static const std::map<std::string_view, Setter> options = {
      {"--seed",
       [](std::string_view v, Options& o) {
         return ReadWhole<std::uint64_t>(v, o.world.seed, 0, UINT64_MAX);
       }},
      {"--rate", [](std::string_view v, Options& o) { return ReadRate(v, o.rate); }},
      {"--population",
       [](std::string_view v, Options& o) {
         return ReadWhole<std::int64_t>(v, o.world.population, 0, kMaxPopulation);
       }},
      {"--fault-create",
       [](std::string_view v, Options& o) {
         if (v == "zero")
           o.faults.create = Faults::Create::kZero;
         else if (v == "text")
           o.faults.create = Faults::Create::kText;
         else
           return false;
         return true;
       }},
      {"--fault-load",
       [](std::string_view v, Options& o) {
         o.faults.loadFails = v == "error";
         return o.faults.loadFails;
       }},
      {"--fault-request",
       [](std::string_view v, Options& o) {
         if (v == "false")
           o.faults.request = Faults::Request::kFalse;
         else if (v == "error")
           o.faults.request = Faults::Request::kError;
         else
           return false;
         return true;
       }},
      {"--fault-destroy",
       [](std::string_view v, Options& o) {
         o.faults.destroyAnswersFalse = v == "false";
         return o.faults.destroyAnswersFalse;
       }},
      {"--time-reply",
       [](std::string_view v, Options& o) {
         o.faults.timeReply = std::string(v);
         return true;
       }},
      {"--population-reply",
       [](std::string_view v, Options& o) {
         o.faults.populationReply = std::string(v);
         return true;
       }},
      {"--delay",
       [](std::string_view v, Options& o) {
         std::int64_t ms = 0;
         if (!ReadWhole<std::int64_t>(v, ms, 0, kMaxDelayMs))
           return false;
         o.faults.delay = std::chrono::milliseconds(ms);
         return true;
       }},
      {"--exit-during",
       [](std::string_view v, Options& o) {
         static const std::map<std::string_view, Faults::Method> methods = {
             {"create", Faults::Method::kCreate},
             {"load", Faults::Method::kLoad},
             {"request", Faults::Method::kRequest},
             {"destroy", Faults::Method::kDestroy}};
         const auto found = methods.find(v);
         if (found == methods.end())
           return false;
         o.faults.exitDuring = found->second;
         return true;
       }},
      {"--bus",
       [](std::string_view v, Options& o) {
         if (!LooksLikeBusAddress(v))
           return false;
         o.bus = std::string(v);
         return true;
       }},
      {"--oversized-reply",
       [](std::string_view v, Options& o) {
         return ReadWhole<std::size_t>(v, o.faults.oversizedReply, 1, kMaxOversizedReply);
       }},
  };
  return options;
}

}  // namespace

ParsedOptions ParseOptions(std::span<const std::string> arguments,
                           const std::function<const char*(const char*)>& environment) {
  ParsedOptions parsed;
  static constexpr std::pair<const char*, std::string_view> kFromEnvironment[] = {
      {"VELMORA_SIM_SEED", "--seed"},
      {"VELMORA_SIM_RATE", "--rate"},
      {"VELMORA_SIM_POPULATION", "--population"}};
  for (const auto& [variable, option] : kFromEnvironment) {
    const char* value = environment(variable);
    if (value == nullptr || *value == '\0')
      continue;
    if (!ValueOptions().at(option)(value, parsed.options)) {
      parsed.error =
          std::string("bad value of ") + variable + ": \"" + value + "\"" + Bound(option);
      return parsed;
    }
  }

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      parsed.options.help = true;
      continue;
    }
    if (argument == "--version" || argument == "-v") {
      parsed.options.version = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const auto found = ValueOptions().find(name);
    if (found == ValueOptions().end()) {
      parsed.error = "unknown option \"" + std::string(argument) + "\"";
      return parsed;
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      parsed.error = "option " + std::string(name) + " needs a value";
      return parsed;
    }
    if (!found->second(value, parsed.options)) {
      parsed.error =
          "bad value of " + std::string(name) + ": \"" + std::string(value) + "\"" + Bound(name);
      return parsed;
    }
  }
  return parsed;
}

std::string UsageText(std::string_view program) {
  std::string text = "Usage: " + std::string(program) + " [options]\n";
  text += R"(
The simulated Velmora engine: owns ZEB2.OLE on the D-Bus session bus (or the bus of --bus),
answers CreateCommand, LoadCommand, RequestCommand and DestroyCommand on /ZEB2/OLE, and runs
a small world behind them. It exits when its bus goes away.

Bus:
  --bus=ADDRESS          serve on the D-Bus bus at ADDRESS, such as unix:path=/tmp/engine.sock
                         or tcp:host=127.0.0.1,port=4711, instead of the session bus

World:
  --seed=N               seed of the world and of rtar's choices (default 1)
  --rate=R               world seconds per wall second, fractions allowed, 0 stops the clock
                         (default 1, at most 10000)
  --population=N         individuals at world time 0 (default 10, at most the
                         largest world of Limits below)
  The environment variables VELMORA_SIM_SEED, VELMORA_SIM_RATE and VELMORA_SIM_POPULATION set
  the same; the command line wins.

Faults, all off by default:
  --fault-create=zero|text   CreateCommand answers 0, or a text instead of an integer
  --fault-load=error         LoadCommand fails with an error
  --fault-request=false|error  RequestCommand answers false, or fails with an error
  --fault-destroy=false      DestroyCommand answers false (the handle is freed all the same)
  --time-reply=TEXT          scripts that start "rtar 2 1 66" answer TEXT
  --population-reply=TEXT    scripts that start "enum 2 20 24" answer TEXT
  --delay=MS                 wait MS milliseconds before every answer
  --exit-during=create|load|request|destroy  end the process inside that call, unanswered
  --oversized-reply=BYTES    pad every reply with "|0" fields to BYTES characters
)";
  const ScriptLimits limits;
  const auto number = [](std::size_t n) { return std::to_string(n); };
  text += "\nLimits:\n  " + number(HandleTable::kMaxPerOwner) +
          " live handles per bus connection; scripts of at most " + number(limits.maxScriptLength) +
          " characters\n  " + number(HandleTable::kSharedScriptMemory) +
          " bytes of loaded scripts, text and compiled form, shared by all connections,\n"
          "    beyond a reserve of " +
          number(HandleTable::kReservePerOwner) +
          " bytes for each connection\n"
          "    (a LoadCommand beyond fails with ZEB2.OLE.Error.ScriptMemoryFull)\n"
          "  a run of at most " +
          number(limits.maxWork) + " commands and a reply of at most " +
          number(limits.maxReplyLength) +
          " characters\n"
          "    (else RequestCommand answers false)\n"
          "  connections are served fair by the time their calls take, one request at a time\n";
  text += "  a world of at most " + std::to_string(kMaxPopulation) +
          " individuals at world time 0, the most whose population query\n"
          "    fits the limits of a run\n";
  text += R"(
  -h, --help             show this text and exit
  -v, --version          show the name and version and exit
)";
  return text;
}

}  // namespace velmora
