/*
 * Turns the environment and the command line into Options, and writes the help text. One table
 * holds the name, help and setter of each option that takes a value; Qt's parser, the environment
 * variables and the search for a faulty argument all draw on it. ParseOptions runs the setters for
 * the environment first and for the arguments second, on the same Options, so the later call
 * overwrites the earlier. The first bad value ends the reading with a message in the error field,
 * and the options then keep what was set before it.
 */
#include "simulator/options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

#include "simulator/handle_table.h"
#include "simulator/macro_script.h"
#include "simulator/script_run.h"

namespace velmora {

namespace {

// The shape of a D-Bus address: entries separated by ";", each a transport name, ":" and
// key=value pairs separated by ",", with no blanks. The bus itself says more when connecting.
bool LooksLikeBusAddress(std::string_view address) {
  // The empty address is refused here, because the loop below would not run for it and the
  // function would answer true.
  if (address.empty() || address.find_first_of(" \t\n") != std::string_view::npos)
    return false;
  while (!address.empty()) {
    const std::string_view entry = address.substr(0, address.find(';'));
    // Drops the entry and its ";". The last entry has no ";" behind it, so min keeps the removal
    // within the view. One trailing ";" therefore passes, while ";;" leaves an empty entry, which
    // has no colon and is refused.
    address.remove_prefix(std::min(address.size(), entry.size() + 1));
    const std::size_t colon = entry.find(':');
    // Both sides of the first colon must hold something: ":path=/x" and "unix:" are refused.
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
      // The first "=" splits the pair, so a value may itself contain "=", but neither key nor
      // value may be empty.
      if (equals == 0 || equals == std::string_view::npos || equals + 1 == pair.size())
        return false;
      // Equal sizes mean that no comma was left, so this was the last pair. After a trailing
      // comma, as in "unix:path=/x,", the loop goes round once more with an empty pair and refuses
      // it.
      if (pair.size() == pairs.size())
        break;
      pairs.remove_prefix(pair.size() + 1);
    }
  }
  return true;
}

// Reads an integer that must fill the whole text and lie in [low, high], both included. from_chars
// skips no blanks and takes no "+", and the check of `end` refuses "12x". `value` is written only
// on success, so a refused text leaves the earlier setting in place.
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
  // The characters are checked first because from_chars alone would also take "-1", "1e3", "inf"
  // and "nan".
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
  // Catches the empty text and a lone ".", which the loop lets through.
  if (!digit)
    return false;
  double read = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  // The digits may still spell a number too large for a double, which from_chars reports as an
  // error. The bound itself is allowed: "10000" passes, "10000.5" does not.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(read) ||
      read > kMaxRate) {
    return false;
  }
  value = read;
  return true;
}

using Setter = std::function<bool(std::string_view, Options&)>;

// An option that takes a value: its name without dashes, the value's name in the help, what it
// does, and how its value is read into the options (false for a value it does not take).
struct ValueOption {
  const char* name;
  const char* valueName;
  // An own string, unlike the two names, because some descriptions are joined at run time with the
  // bounds they state.
  std::string description;
  Setter set;
};

// The signed bounds convert to unsigned on the way in, so this suits only values that are not
// negative.
std::string Number(std::uint64_t n) {
  return std::to_string(n);
}

// Every option that takes a value, in the order of the help.
const std::vector<ValueOption>& ValueOptions() {
  // Built on the first call and kept until the program ends, so references to its entries stay
  // valid.
  static const std::vector<ValueOption> options = {
      {"bus", "ADDRESS",
       "Serve on the D-Bus bus at ADDRESS, such as unix:path=/tmp/engine.sock or "
       "tcp:host=127.0.0.1,port=4711, instead of the session bus.",
       [](std::string_view v, Options& o) {
         if (!LooksLikeBusAddress(v))
           return false;
         o.bus = std::string(v);
         return true;
       }},
      {"name-wait", "SECONDS",
       "When another process owns ZEB2.OLE, wait up to SECONDS for it to let go, and take the "
       "name over then; 0 gives up at once (default " +
           Number(kDefaultNameWaitSeconds) + ", at most " + Number(kMaxNameWaitSeconds) + ").",
       [](std::string_view v, Options& o) {
         // ReadWhole fills a plain integer, which becomes a duration only once it has passed the
         // range check.
         std::int64_t seconds = 0;
         if (!ReadWhole<std::int64_t>(v, seconds, 0, kMaxNameWaitSeconds))
           return false;
         o.nameWait = std::chrono::seconds(seconds);
         return true;
       }},
      {"seed", "N", "Seed of the world and of rtar's choices (default 1; VELMORA_SIM_SEED).",
       [](std::string_view v, Options& o) {
         // The full unsigned range is open, and "-1" is refused rather than wrapped, since
         // from_chars takes no minus sign for an unsigned type.
         return ReadWhole<std::uint64_t>(v, o.world.seed, 0, UINT64_MAX);
       }},
      {"rate", "R",
       "World seconds per wall second, fractions allowed, 0 stops the clock (default 1, at most " +
           Number(static_cast<std::uint64_t>(kMaxRate)) + "; VELMORA_SIM_RATE).",
       [](std::string_view v, Options& o) { return ReadRate(v, o.rate); }},
      {"population", "N",
       "Individuals at world time 0 (default 10, at most " + Number(kMaxPopulation) +
           ", the largest world whose population query fits the engine's limits; "
           "VELMORA_SIM_POPULATION).",
       [](std::string_view v, Options& o) {
         return ReadWhole<std::int64_t>(v, o.world.population, 0, kMaxPopulation);
       }},
      {"fault-create", "zero|text",
       "Fault: CreateCommand answers 0, or a text instead of an integer.",
       [](std::string_view v, Options& o) {
         if (v == "zero")
           o.faults.create = Faults::Create::kZero;
         else if (v == "text")
           o.faults.create = Faults::Create::kText;
         else
           return false;
         return true;
       }},
      {"fault-load", "error", "Fault: LoadCommand fails with an error.",
       [](std::string_view v, Options& o) {
         // The comparison is both the setting and the verdict: "error" turns the fault on, and any
         // other text leaves it off and is refused.
         o.faults.loadFails = v == "error";
         return o.faults.loadFails;
       }},
      {"fault-request", "false|error",
       "Fault: RequestCommand answers false, or fails with an error.",
       [](std::string_view v, Options& o) {
         if (v == "false")
           o.faults.request = Faults::Request::kFalse;
         else if (v == "error")
           o.faults.request = Faults::Request::kError;
         else
           return false;
         return true;
       }},
      {"fault-destroy", "false",
       "Fault: DestroyCommand answers false (the handle is freed all the same).",
       [](std::string_view v, Options& o) {
         o.faults.destroyAnswersFalse = v == "false";
         return o.faults.destroyAnswersFalse;
       }},
      {"time-reply", "TEXT", "Fault: scripts that start \"rtar 2 1 66\" answer TEXT.",
       [](std::string_view v, Options& o) {
         // Any text is taken. An empty one still fills the optional, which keeps it distinct from
         // an option that was not given.
         o.faults.timeReply = std::string(v);
         return true;
       }},
      {"population-reply", "TEXT", "Fault: scripts that start \"enum 2 20 24\" answer TEXT.",
       [](std::string_view v, Options& o) {
         o.faults.populationReply = std::string(v);
         return true;
       }},
      {"delay", "MS",
       "Fault: wait MS milliseconds before every answer (at most " + Number(kMaxDelayMs) + ").",
       [](std::string_view v, Options& o) {
         std::int64_t ms = 0;
         if (!ReadWhole<std::int64_t>(v, ms, 0, kMaxDelayMs))
           return false;
         o.faults.delay = std::chrono::milliseconds(ms);
         return true;
       }},
      {"exit-during", "METHOD",
       "Fault: end the process inside a call of METHOD (create, load, request or destroy), "
       "unanswered.",
       [](std::string_view v, Options& o) {
         // The keys view string literals, so the lookup needs no copy of the value. There is no
         // entry for kNone, which can only be had by leaving the option out.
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
      {"oversized-reply", "BYTES", "Fault: pad every reply with \"|0\" fields to BYTES characters.",
       [](std::string_view v, Options& o) {
         // The range starts at 1 because 0 in this field means no padding; a given 0 is refused
         // instead of silently switching the fault off.
         return ReadWhole<std::size_t>(v, o.faults.oversizedReply, 1, kMaxOversizedReply);
       }},
  };
  return options;
}

// What the message about a bad value of the option `name` adds to the value.
std::string Bound(std::string_view name) {
  // Takes the option's name even when the value came from an environment variable, so both sources
  // give the same hint.
  if (name != "population")
    return "";
  return " (at most " + std::to_string(kMaxPopulation) +
         ", the largest world whose population query fits the engine's limits)";
}

// The name must be one of the table. A miss is a mistake in the program, not in the user's input,
// hence an exception instead of an error text.
const ValueOption& ValueOptionNamed(std::string_view name) {
  for (const ValueOption& option : ValueOptions()) {
    if (name == option.name)
      return option;
  }
  throw std::logic_error("no option --" + std::string(name));
}

// Passes the size along because a string_view need not end in a null character.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The description above the list of options: what the program is and the bounds it keeps.
QString Description() {
  // The numbers in the text come from the same constants and default limits that the code uses, so
  // changing one of them changes the help as well.
  const ScriptLimits limits;
  return Text(
      "The simulated Velmora engine: owns ZEB2.OLE on the D-Bus session bus (or the bus of\n"
      "--bus), answers CreateCommand, LoadCommand, RequestCommand and DestroyCommand on\n"
      "/ZEB2/OLE, and runs a small world behind them. It exits when its bus goes away.\n"
      "Connections are served fair by the time their calls take. A request runs in slices\n"
      "of " +
      Number(kSliceCommands) +
      " commands, so that other calls wait for a slice, never for a whole request.\n"
      "Each holds at most " +
      Number(HandleTable::kMaxPerOwner) + " live handles, with scripts of at most " +
      Number(limits.maxScriptLength) +
      " characters.\nLoaded scripts, text and compiled form, take a reserve of " +
      Number(HandleTable::kReservePerOwner) + " bytes for each\nconnection and at most " +
      Number(HandleTable::kSharedScriptMemory) +
      " bytes beyond, shared by all connections (a LoadCommand\nbeyond fails with "
      "ZEB2.OLE.Error.ScriptMemoryFull). A run of more than " +
      Number(limits.maxWork) + "\ncommands or a reply of more than " +
      Number(limits.maxReplyLength) +
      " characters makes RequestCommand answer false.\n"
      "A world holds at most " +
      Number(kMaxPopulation) +
      " individuals at world time 0, the most whose population query\nfits the limits of a "
      "run.\n"
      "The environment variables VELMORA_SIM_SEED, VELMORA_SIM_RATE and VELMORA_SIM_POPULATION\n"
      "set the same as --seed, --rate and --population; the command line wins. Faults are all\n"
      "off by default.");
}

// The parser with every option, --help and --version first, as the monitor lists its own.
struct Parser {
  // The help and version options are kept as members so that ParseOptions can ask the parser about
  // them after parsing.
  QCommandLineParser parser;
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                          QStringLiteral("Show this help and exit.")};
  QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                             QStringLiteral("Show the name and version and exit.")};

  Parser() {
    parser.setApplicationDescription(Description());
    parser.addOption(help);
    parser.addOption(version);
    // The non-empty value name is what makes Qt expect a value for the option. The table's order
    // becomes the order of the help.
    for (const ValueOption& option : ValueOptions()) {
      parser.addOption(QCommandLineOption(QString::fromLatin1(option.name),
                                          Text(option.description),
                                          QString::fromLatin1(option.valueName)));
    }
  }
};

// The argument at fault, as given, when the parser has refused the command line for an option
// it does not know or a value given to an option that takes none; empty for a missing value,
// which the parser's own text names. Follows the parser's reading: "--name=value" or
// "--name value" for options with values, and single-dash letters read one by one.
std::string ArgumentAtFault(std::span<const std::string> arguments) {
  // Asks the table, so a new entry there is known here without further change.
  const auto takesValue = [](std::string_view name) {
    return std::any_of(ValueOptions().begin(), ValueOptions().end(),
                       [name](const ValueOption& option) { return name == option.name; });
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Everything after "--" is positional and cannot be an option at fault.
    if (argument == "--")
      break;
    if (argument.size() < 2 || argument[0] != '-')
      continue;
    if (argument[1] == '-') {
      const std::size_t equals = argument.find('=');
      // Without "=", `equals` is npos and the count is still larger than what remains, so the name
      // runs to the end. For "--seed=5", `equals` is 6 and the four characters "seed" are taken.
      const std::string_view name = argument.substr(2, equals - 2);
      if (takesValue(name)) {
        // Steps over the separate value, so that in "--seed -5" the "-5" is not taken for an
        // option. If the value is missing, the index runs past the end and the loop stops with
        // nothing found.
        if (equals == std::string_view::npos)
          ++i;
        continue;
      }
      // The two flags are in order only without a value: "--help=yes" goes on to be returned.
      if ((name == "help" || name == "version") && equals == std::string_view::npos)
        continue;
      return std::string(argument);
    }
    // Letters may be combined, so "-hv" passes, while "-hx" is returned whole because of its "x".
    if (argument.find_first_not_of("hv", 1) != std::string_view::npos)
      return std::string(argument);
  }
  return {};
}

}  // namespace

ParsedOptions ParseOptions(std::span<const std::string> arguments,
                           const std::function<const char*(const char*)>& environment) {
  ParsedOptions parsed;
  // The second name of each pair must be in the table of options, or ValueOptionNamed throws.
  static constexpr std::pair<const char*, std::string_view> kFromEnvironment[] = {
      {"VELMORA_SIM_SEED", "seed"},
      {"VELMORA_SIM_RATE", "rate"},
      {"VELMORA_SIM_POPULATION", "population"}};
  for (const auto& [variable, option] : kFromEnvironment) {
    const char* value = environment(variable);
    if (value == nullptr || *value == '\0')
      continue;
    // Uses the setter of the matching option, so a variable obeys the same syntax and range as the
    // command line.
    if (!ValueOptionNamed(option).set(value, parsed.options)) {
      parsed.error =
          std::string("bad value of ") + variable + ": \"" + value + "\"" + Bound(option);
      return parsed;
    }
  }

  Parser command;
  // Qt takes the first item for the program's name and skips it; without it the first real
  // argument would be lost.
  QStringList list{QStringLiteral("velmora-sim")};
  for (const std::string& argument : arguments)
    list << Text(argument);
  // parse only reports a failure, where process would print a message and end the program.
  if (!command.parser.parse(list)) {
    const std::string atFault = ArgumentAtFault(arguments);
    parsed.error = command.parser.errorText().toStdString();
    // Puts the argument as it was typed before Qt's text. For a missing value nothing was found,
    // and Qt's text stands alone.
    if (!atFault.empty())
      parsed.error = "\"" + atFault + "\": " + parsed.error;
    return parsed;
  }
  if (!command.parser.positionalArguments().isEmpty()) {
    parsed.error = "unexpected argument \"" +
                   command.parser.positionalArguments().constFirst().toStdString() + "\"";
    return parsed;
  }
  // Recorded before the values are read, so both flags are in the result even when a value turns
  // out bad.
  parsed.options.help = command.parser.isSet(command.help);
  parsed.options.version = command.parser.isSet(command.version);
  // Goes by the table, not by the order of the arguments: of two bad values, the one whose option
  // comes first in the table is reported. An option that is not set is skipped, which keeps its
  // default or the value from the environment.
  for (const ValueOption& option : ValueOptions()) {
    const QString name = QString::fromLatin1(option.name);
    if (!command.parser.isSet(name))
      continue;
    // For an option given more than once, Qt returns the last value.
    const std::string value = command.parser.value(name).toStdString();
    if (!option.set(value, parsed.options)) {
      parsed.error =
          "bad value of --" + std::string(option.name) + ": \"" + value + "\"" + Bound(option.name);
      return parsed;
    }
  }
  return parsed;
}

// Needs no parsing: the parser's constructor has already added all that the help shows.
std::string UsageText(std::string_view program) {
  // With no application object, Qt writes a placeholder for the program's name.
  return Parser()
      .parser.helpText()
      .replace(QStringLiteral("<executable_name>"), Text(program))
      .toStdString();
}

}  // namespace velmora
