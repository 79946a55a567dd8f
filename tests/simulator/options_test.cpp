// The command line and the environment of velmora-sim.
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "simulator/macro_script.h"
#include "simulator/options.h"
#include "simulator/random.h"
#include "simulator/world.h"

namespace velmora {
namespace {

// Passes argument lists and a made-up environment to ParseOptions and checks the options or the
// error text that comes back. The lookup handed over here returns null for a name that is not in
// the map and an empty text for one set to nothing, so tests can tell the two apart and the real
// environment plays no part. An empty error means success, which the tests check along with the
// parsed values. The tests of the population bound go further and run the population query on
// worlds of that size, tying the option's limit to the script engine's limits.
ParsedOptions Parse(const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment = {}) {
  return ParseOptions(arguments, [&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  });
}

TEST(OptionsTest, DefaultsWithNothingGiven) {
  const ParsedOptions parsed = Parse({});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.world.seed, 1u);
  EXPECT_EQ(parsed.options.world.population, 10);
  EXPECT_EQ(parsed.options.rate, 1.0);
  EXPECT_EQ(parsed.options.faults.create, Faults::Create::kNone);
  // This asks whether a reply was set at all, which differs from a reply set to the empty text.
  EXPECT_FALSE(parsed.options.faults.timeReply);
  EXPECT_FALSE(parsed.options.help);
  EXPECT_FALSE(parsed.options.version);
}

TEST(OptionsTest, WorldSettingsFromEnvironmentAndCommandLine) {
  // The last three fields are the expected settings. A row that does not give one of them lists
  // its default: seed 1, population 10, rate 1.0.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::uint64_t seed;
    std::int64_t population;
    double rate;
  };
  const Case cases[] = {
      {"equals form", {"--seed=9", "--population=100000", "--rate=0.5"}, {}, 9, 100000, 0.5},
      {"separate value", {"--seed", "9", "--rate", "2"}, {}, 9, 10, 2.0},
      {"environment",
       {},
       {{"VELMORA_SIM_SEED", "5"}, {"VELMORA_SIM_RATE", "20"}, {"VELMORA_SIM_POPULATION", "3"}},
       5,
       3,
       20.0},
      {"command line wins",
       {"--rate=4", "--population=7"},
       {{"VELMORA_SIM_RATE", "20"}, {"VELMORA_SIM_POPULATION", "3"}},
       1,
       7,
       4.0},
      {"empty variable is unset", {}, {{"VELMORA_SIM_RATE", ""}}, 1, 10, 1.0},
      {"stopped clock", {"--rate=0"}, {}, 1, 10, 0.0},
      {"fraction without leading digit", {"--rate=.25"}, {}, 1, 10, 0.25},
      {"largest seed", {"--seed=18446744073709551615"}, {}, UINT64_MAX, 10, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedOptions parsed = Parse(c.arguments, c.environment);
    // Stops the test at a parse error, since the settings below would then mean nothing.
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.world.seed, c.seed);
    EXPECT_EQ(parsed.options.world.population, c.population);
    // Exact comparison works because the rates in the table, such as 0.25 and 0.5, have exact
    // binary forms.
    EXPECT_EQ(parsed.options.rate, c.rate);
  }
}

TEST(OptionsTest, Faults) {
  // All faults are given together, so this also shows that setting one does not disturb another.
  const ParsedOptions parsed =
      Parse({"--fault-create=text", "--fault-load=error", "--fault-request=false",
             "--fault-destroy=false", "--time-reply= 42 ", "--population-reply=", "--delay=250",
             "--exit-during=request", "--oversized-reply=1000"});
  ASSERT_EQ(parsed.error, "");
  const Faults& faults = parsed.options.faults;
  EXPECT_EQ(faults.create, Faults::Create::kText);
  EXPECT_TRUE(faults.loadFails);
  EXPECT_EQ(faults.request, Faults::Request::kFalse);
  EXPECT_TRUE(faults.destroyAnswersFalse);
  // The blanks around 42 survive: the text is kept as given, not trimmed or read as a number.
  EXPECT_EQ(faults.timeReply, " 42 ");
  EXPECT_EQ(faults.populationReply, "");  // set, to the empty text
  EXPECT_EQ(faults.delay, std::chrono::milliseconds(250));
  EXPECT_EQ(faults.exitDuring, Faults::Method::kRequest);
  EXPECT_EQ(faults.oversizedReply, 1000u);
}

TEST(OptionsTest, BadInputIsAnErrorThatNamesIt) {
  struct Case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    const char* named;  // what the error text mentions
  };
  // Several rows lie just past a bound or just outside the accepted form. A name wait of 3601 is
  // refused here while 3600 is accepted in the test below, and a rate must be plain decimal
  // digits, so 1e3 and inf fail although common number parsers take them. For a bad variable the
  // error has to name the variable, not the matching option.
  const Case cases[] = {
      {{"--bogus"}, {}, "--bogus"},
      {{"--seed"}, {}, "--seed"},
      {{"--seed=-1"}, {}, "--seed"},
      {{"--seed=1x"}, {}, "--seed"},
      {{"--rate=-1"}, {}, "--rate"},
      {{"--rate=abc"}, {}, "--rate"},
      {{"--rate=1e3"}, {}, "--rate"},
      {{"--rate=inf"}, {}, "--rate"},
      {{"--rate=1.2.3"}, {}, "--rate"},
      {{"--rate=10001"}, {}, "--rate"},
      {{"--population=" + std::to_string(kMaxPopulation + 1)}, {}, "--population"},
      {{"--population="}, {}, "--population"},
      {{"--fault-create=maybe"}, {}, "--fault-create"},
      {{"--fault-load=yes"}, {}, "--fault-load"},
      {{"--fault-request=true"}, {}, "--fault-request"},
      {{"--fault-destroy=true"}, {}, "--fault-destroy"},
      {{"--delay=600001"}, {}, "--delay"},
      {{"--name-wait=3601"}, {}, "--name-wait"},
      {{"--name-wait=0.5"}, {}, "--name-wait"},
      {{"--name-wait=-1"}, {}, "--name-wait"},
      {{"--exit-during=start"}, {}, "--exit-during"},
      {{"--oversized-reply=0"}, {}, "--oversized-reply"},
      {{"--bus=/tmp/engine.sock"}, {}, "--bus"},
      {{"--bus", "unix:"}, {}, "--bus"},
      {{"--bus=unix:path"}, {}, "--bus"},
      {{"--bus=:path=/a"}, {}, "--bus"},
      {{"--bus=unix:path=/a;tcp:"}, {}, "--bus"},
      {{"--bus=unix:path=/a b"}, {}, "--bus"},
      {{}, {{"VELMORA_SIM_RATE", "fast"}}, "VELMORA_SIM_RATE"},
      {{}, {{"VELMORA_SIM_POPULATION", "-3"}}, "VELMORA_SIM_POPULATION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    const ParsedOptions parsed = Parse(c.arguments, c.environment);
    // Input that is wrongly accepted fails here as well: its error is empty, so the name is not
    // found in it.
    EXPECT_NE(parsed.error.find(c.named), std::string::npos) << parsed.error;
  }
}

TEST(OptionsTest, NameWaitIsFiveSecondsUnlessGiven) {
  EXPECT_EQ(Parse({}).options.nameWait, std::chrono::seconds(5));
  // The first element is spelled out as a pair to give the list its element type, which the others
  // then take on. 0 and 3600 are both accepted.
  for (const auto& [given, seconds] : {std::pair{"0", 0}, {"1", 1}, {"3600", 3600}}) {
    SCOPED_TRACE(given);
    const ParsedOptions parsed = Parse({std::string("--name-wait=") + given});
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.nameWait, std::chrono::seconds(seconds));
  }
}

TEST(OptionsTest, BusIsTheSessionBusUnlessAnAddressIsGiven) {
  EXPECT_EQ(Parse({}).options.bus, "");
  // The loop variable is a std::string and not a character pointer, so that it can be joined to
  // the option's name below. The third address is a list of two, which must come through whole,
  // with its semicolon.
  for (const std::string address : {"unix:path=/tmp/engine.sock", "tcp:host=127.0.0.1,port=4711",
                                    "unix:path=/a;tcp:host=localhost,port=1"}) {
    SCOPED_TRACE(address);
    for (const auto& arguments : {std::vector<std::string>{"--bus=" + address},
                                  std::vector<std::string>{"--bus", address}}) {
      const ParsedOptions parsed = Parse(arguments);
      EXPECT_EQ(parsed.error, "");
      EXPECT_EQ(parsed.options.bus, address);
    }
  }
}

TEST(OptionsTest, HelpAndVersionInBothSpellings) {
  struct Case {
    std::vector<std::string> arguments;
    bool help;
    bool version;
  };
  // Flags are collected and do not end parsing: -h with --version sets both, and -v still counts
  // after another option.
  const Case cases[] = {
      {{"--help"}, true, false},         {{"-h"}, true, false},
      {{"--version"}, false, true},      {{"-v"}, false, true},
      {{"--seed=3", "-v"}, false, true}, {{"-h", "--version"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const ParsedOptions parsed = Parse(c.arguments);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.help, c.help);
    EXPECT_EQ(parsed.options.version, c.version);
  }
  // Near misses are mistakes, not requests for help or the version.
  for (const char* wrong : {"-help", "--Version", "-V", "--version=1"}) {
    SCOPED_TRACE(wrong);
    EXPECT_NE(Parse({wrong}).error.find(wrong), std::string::npos);
  }
}

// The population option takes no world whose population query the engine could not answer,
// and says which is the largest it takes.
TEST(OptionsTest, PopulationStopsAtTheLargestWorldTheQueryServes) {
  // Taken from the constant, so the test follows when the bound changes.
  const std::string largest = std::to_string(kMaxPopulation);
  const std::string over = std::to_string(kMaxPopulation + 1);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    // Whether the population is accepted. If not, the error must also state the bound.
    bool taken;
  };
  const Case cases[] = {
      {"the largest", {"--population=" + largest}, {}, true},
      {"one more", {"--population=" + over}, {}, false},
      {"one more from the environment", {}, {{"VELMORA_SIM_POPULATION", over}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedOptions parsed = Parse(c.arguments, c.environment);
    if (c.taken) {
      EXPECT_EQ(parsed.error, "");
      EXPECT_EQ(parsed.options.world.population, kMaxPopulation);
    } else {
      // The bare number would not be enough: the wording "at most" has to stand directly before
      // it. The same check covers the variable, so the environment cannot get round the bound.
      EXPECT_NE(parsed.error.find("at most " + largest), std::string::npos) << parsed.error;
    }
  }
  EXPECT_NE(UsageText("velmora-sim").find(largest), std::string::npos);
}

// The population query of the largest world runs within the engine's limits: at world time 0,
// and with the widest values the world can reach, for as many individuals born later as the
// bound allows for.
TEST(OptionsTest, TheLargestWorldsPopulationQueryRuns) {
  // These commands match the monitor's population query. If that query asks for more values, its
  // replies grow and kMaxPopulation has to be worked out again.
  const MacroScript query =
      MacroScript::Compile("enum 2 20 24,dde: putv ov12,dde: putv ov00,dde: putv ov50,next");
  Random chooser(1);
  const World world(WorldSettings{1, kMaxPopulation});
  const RunResult first = query.Run(world.Store(), chooser);
  EXPECT_TRUE(first.Ran()) << RefusalText(first.refusal);

  ObjectStore widest;
  // Adds to the same store on each call, so the steps below build on each other and their order
  // matters.
  const auto add = [&widest](std::int64_t born, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
      Object& individual = widest.Add(World::kIndividual);
      individual.Set(World::kBirthTime, born);
      individual.Set(World::kEnergy, World::kMaxEnergy);
      individual.Set(World::kSpeed, World::kMaxSpeed);
    }
  };
  add(0, kMaxPopulation);
  // The lowest 64-bit number is used for its width, not as a likely birth time: with its sign it
  // takes 20 characters, the most a 64-bit value can need.
  add(std::numeric_limits<std::int64_t>::min(), kLaterBorn);
  const RunResult widestRun = query.Run(widest, chooser);
  EXPECT_TRUE(widestRun.Ran()) << RefusalText(widestRun.refusal);
  // The bound is not slack: a tenth more and the reply no longer fits.
  add(0, kMaxPopulation / 10);
  // The reason matters as much as the refusal: it shows that the length of the reply, and not the
  // work limit, is what bounds the population.
  EXPECT_EQ(query.Run(widest, chooser).refusal, Refusal::kReplyTooLong);
}

TEST(OptionsTest, HelpNamesEveryOption) {
  // Asking for help only sets a flag in the options; the text itself comes from UsageText.
  EXPECT_TRUE(Parse({"--help"}).options.help);
  EXPECT_TRUE(Parse({"-h"}).options.help);
  const std::string usage = UsageText("velmora-sim");
  // This list is kept by hand, so a new option or variable is checked only once it is added here.
  for (const char* option :
       {"--seed", "--rate", "--population", "--fault-create", "--fault-load", "--fault-request",
        "--fault-destroy", "--time-reply", "--population-reply", "--delay", "--exit-during",
        "--oversized-reply", "--bus", "--help", "--version", "VELMORA_SIM_SEED", "VELMORA_SIM_RATE",
        "VELMORA_SIM_POPULATION"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(usage.find(option), std::string::npos);
  }
}

}  // namespace
}  // namespace velmora
