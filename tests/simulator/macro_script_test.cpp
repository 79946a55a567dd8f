// The macro language against a small fixed world: one table of scripts and what each answers.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simulator/macro_script.h"
#include "simulator/object_store.h"
#include "simulator/random.h"
#include "simulator/script_run.h"

namespace velmora {
namespace {

// Compiles macro scripts from text, runs them against small object stores and compares the refusal
// and the reply with what is expected. The main table goes down two paths: once through
// MacroScript::Run, and again through RunInSlices, which drives a ScriptRun step by step, so both
// ways of running must agree. Later tests cover slice counts, random targets, default limits,
// memory cost and repeated runs. A script that does not compile is still run and reports its
// refusal in the result. Random choices come from a Random that the test seeds, so each outcome
// can be repeated.
constexpr Classifier kClock{2, 1, 66};
constexpr Classifier kIndividual{2, 20, 24};
constexpr Classifier kPair{3, 3, 3};

// A clock at 1234, three individuals, and two objects of 3 3 3. Classifier 2 20 25 has none.
ObjectStore FixedWorld() {
  ObjectStore store;
  store.Add(kClock).Set(0, 1234);
  // Each row is birth, energy and speed, stored in variables 12, 0 and 50. An enum visits objects
  // in the order they were added, so the expected replies below depend on the order of these rows.
  // The zeros check that a stored 0 is printed like any other value.
  const std::int64_t individuals[][3] = {{100, 5000, 3}, {150, 0, 10}, {1234, 10000, 0}};
  for (const auto& [birth, energy, speed] : individuals) {
    Object& individual = store.Add(kIndividual);
    individual.Set(12, birth);
    individual.Set(0, energy);
    individual.Set(50, speed);
  }
  // The two pairs differ only in variable 0, which is how the nesting cases tell from the reply
  // which object was the target.
  store.Add(kPair).Set(0, 1);
  store.Add(kPair).Set(0, 2);
  return store;
}

// One row of the main table. The reply is compared for refused scripts too, so their rows must
// give the empty text.
struct Case {
  const char* name;
  // Held as a std::string because some rows build their script, by Nested or by adding 64 KiB of
  // blanks to a valid command.
  std::string script;
  Refusal refusal;
  const char* reply;  // when it runs
  // Rows that leave this out run under the default limits. With maxWork 4, one enum and three
  // passes of next just fit; the nested row would need 1 + 3 * (1 + 3 + 1) = 16 commands and is
  // stopped at 10. The reply 5000|0|10000 is 12 characters long, so it fits a limit of 12 and not
  // one of 8.
  ScriptLimits limits = {};
};

// Builds `depth` enums around one putv. Each enum ends in a comma and each next begins with one,
// so no empty command arises. The classifier has a single object in FixedWorld, so depth adds
// nesting without multiplying the output: depth 8 still answers 1234 once.
std::string Nested(int depth) {
  std::string script;
  for (int i = 0; i < depth; ++i)
    script += "enum 2 1 66,";
  script += "dde: putv ov00";
  for (int i = 0; i < depth; ++i)
    script += ",next";
  return script;
}

const Case kCases[] = {
    // The monitor's two scripts.
    {"time", "rtar 2 1 66,dde: putv ov00", Refusal::kNone, "1234"},
    {"population", "enum 2 20 24,dde: putv ov12,dde: putv ov00,dde: putv ov50,next", Refusal::kNone,
     "100|5000|3|150|0|10|1234|10000|0"},
    {"no individuals", "enum 2 20 25,dde: putv ov12,dde: putv ov00,dde: putv ov50,next",
     Refusal::kNone, ""},
    {"empty body", "enum 2 20 24,next", Refusal::kNone, ""},
    {"variable never set", "rtar 2 1 66,dde: putv ov99", Refusal::kNone, "0"},
    {"numbers", "dde: putv 7,dde: putv -3,dde: putv 0", Refusal::kNone, "7|-3|0"},
    {"extreme numbers", "dde: putv -9223372036854775808,dde: putv 9223372036854775807",
     Refusal::kNone, "-9223372036854775808|9223372036854775807"},
    {"blanks and tabs", "  rtar\t2  1 66 ,\tdde:  putv   ov00  ", Refusal::kNone, "1234"},
    {"line breaks", "rtar 2 1 66,\r\ndde: putv ov00\n", Refusal::kNone, "1234"},
    {"target restored after enum", "rtar 2 1 66,enum 3 3 3,dde: putv ov00,next,dde: putv ov00",
     Refusal::kNone, "1|2|1234"},
    {"nested enums",
     "enum 3 3 3,dde: putv ov00,enum 2 1 66,dde: putv ov00,next,dde: putv ov00,next",
     Refusal::kNone, "1|1234|1|2|1234|2"},
    {"rtar inside enum", "enum 3 3 3,rtar 2 1 66,dde: putv ov00,next", Refusal::kNone, "1234|1234"},
    {"deepest nesting", Nested(8), Refusal::kNone, "1234"},
    // Refused: the reason, and always an empty reply.
    {"empty script", "", Refusal::kEmptyCommand, ""},
    {"blank script", "   ", Refusal::kEmptyCommand, ""},
    {"trailing comma", "rtar 2 1 66,dde: putv ov00,", Refusal::kEmptyCommand, ""},
    {"leading comma", ",dde: putv 1", Refusal::kEmptyCommand, ""},
    {"unknown command", "rtarr 2 1 66", Refusal::kUnknownCommand, ""},
    {"commands are lower case", "RTAR 2 1 66,dde: putv ov00", Refusal::kUnknownCommand, ""},
    {"putv without value", "dde: putv", Refusal::kUnknownCommand, ""},
    {"other dde command", "rtar 2 1 66,dde: getv ov00", Refusal::kUnknownCommand, ""},
    {"next with a word", "enum 3 3 3,next 1", Refusal::kUnknownCommand, ""},
    {"semicolon separator", "rtar 2 1 66;dde: putv ov00", Refusal::kBadNumber, ""},
    {"two numbers", "rtar 2 1,dde: putv ov00", Refusal::kBadNumber, ""},
    {"four numbers", "enum 2 20 24 1,next", Refusal::kBadNumber, ""},
    {"letter in number", "rtar 2 x 66", Refusal::kBadNumber, ""},
    {"negative classifier", "rtar -2 1 66", Refusal::kBadNumber, ""},
    {"plus sign", "rtar 2 1 +66", Refusal::kBadNumber, ""},
    {"classifier beyond 32 bits", "rtar 2 1 2147483648", Refusal::kBadNumber, ""},
    {"one-digit variable", "rtar 2 1 66,dde: putv ov5", Refusal::kBadValue, ""},
    {"three-digit variable", "rtar 2 1 66,dde: putv ov100", Refusal::kBadValue, ""},
    {"variable with letter", "rtar 2 1 66,dde: putv ov0a", Refusal::kBadValue, ""},
    {"number beyond 64 bits", "dde: putv 9223372036854775808", Refusal::kBadValue, ""},
    {"bare minus", "dde: putv -", Refusal::kBadValue, ""},
    {"next without enum", "next", Refusal::kNextWithoutEnum, ""},
    {"one next too many", "enum 2 20 24,next,next", Refusal::kNextWithoutEnum, ""},
    {"enum without next", "enum 2 20 24,dde: putv ov00", Refusal::kEnumWithoutNext, ""},
    {"too deep", Nested(9), Refusal::kTooDeep, ""},
    {"no target", "dde: putv ov00", Refusal::kNoTarget, ""},
    {"rtar of nothing", "rtar 2 20 25,dde: putv ov00", Refusal::kNoTarget, ""},
    {"no target after enum", "enum 2 20 24,next,dde: putv ov00", Refusal::kNoTarget, ""},
    {"refused after output", "dde: putv 1,dde: putv ov00", Refusal::kNoTarget, ""},
    {"script too long", "dde: putv 1" + std::string(64 * 1024, ' '), Refusal::kScriptTooLong, ""},
    {"too much work",
     "enum 2 20 24,enum 2 20 24,next,next",
     Refusal::kTooMuchWork,
     "",
     {.maxWork = 10}},
    {"just enough work", "enum 2 20 24,next", Refusal::kNone, "", {.maxWork = 4}},
    {"reply too long",
     "enum 2 20 24,dde: putv ov00,next",
     Refusal::kReplyTooLong,
     "",
     {.maxReplyLength = 8}},
    {"reply at the limit",
     "enum 2 20 24,dde: putv ov00,next",
     Refusal::kNone,
     "5000|0|10000",
     {.maxReplyLength = 12}},
};

// Runs `script` in slices of `commands`; counts the slices in `slices`.
RunResult RunInSlices(const MacroScript& script, const ObjectStore& world, Random& chooser,
                      std::uint64_t commands, int& slices) {
  // The run gets the script and the world once, but the chooser is handed to each Step.
  ScriptRun run(script, world);
  // Starts at 1 because the Step that finishes returns true and leaves the loop uncounted. Two
  // commands in slices of one: the first Step returns false and makes it 2, the second returns
  // true.
  slices = 1;
  while (!run.Step(commands, chooser))
    ++slices;
  EXPECT_TRUE(run.Done());
  return run.TakeResult();
}

// Whole, and cut into slices of every size: a run gives the same answer however it is cut.
TEST(MacroScriptTest, AnswersOrRefusesEachScript) {
  const ObjectStore world = FixedWorld();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The seed has no influence on this table: where an rtar in it finds a target, the classifier
    // has just one object to choose from.
    Random chooser(1);
    const MacroScript script = MacroScript::Compile(c.script, c.limits);
    const RunResult result = script.Run(world, chooser);
    EXPECT_EQ(result.refusal, c.refusal) << RefusalText(result.refusal);
    // For a refusal this also shows that earlier output is dropped: the row "refused after output"
    // has already put 1 when it fails.
    EXPECT_EQ(result.reply, c.reply);
    // Limits apply to the whole run and not to a slice. With slices of one command, the row with
    // maxWork 10 must still be refused, so the count has to carry over from Step to Step. 1000 is
    // more than any row needs and gives the uncut case through ScriptRun.
    for (const std::uint64_t commands : {1, 2, 3, 7, 1000}) {
      SCOPED_TRACE(commands);
      // A new chooser with the same seed, so that no slice size starts from draws used up by the
      // one before.
      Random sliceChooser(1);
      int slices = 0;
      const RunResult sliced = RunInSlices(script, world, sliceChooser, commands, slices);
      EXPECT_EQ(sliced.refusal, c.refusal) << RefusalText(sliced.refusal);
      EXPECT_EQ(sliced.reply, c.reply);
    }
  }
}

TEST(MacroScriptTest, ASliceRunsAtMostItsCommands) {
  const ObjectStore world = FixedWorld();
  struct Slicing {
    const char* script;
    std::uint64_t commands;
    // The commands run, divided by the slice size and rounded up: 10 commands in slices of 3 take
    // 4, in slices of 9 take 2. In slices of 10 they take exactly 1, so the Step that runs the
    // last command must itself report the end.
    int slices;
  };
  const Slicing cases[] = {
      {"rtar 2 1 66,dde: putv ov00", 1, 2},
      {"rtar 2 1 66,dde: putv ov00", 2, 1},
      {"rtar 2 1 66,dde: putv ov00", 0, 2},  // a slice runs one command at least
      // 1 enum, then 3 times the body and the next: 10 commands.
      {"enum 2 20 24,dde: putv ov12,dde: putv ov00,next", 3, 4},
      {"enum 2 20 24,dde: putv ov12,dde: putv ov00,next", 10, 1},
      {"enum 2 20 24,dde: putv ov12,dde: putv ov00,next", 9, 2},
  };
  for (const Slicing& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " in slices of " + std::to_string(c.commands));
    Random chooser(1);
    int slices = 0;
    // This has to come before the check of the count, since the call fills in `slices`. The
    // compiled script is a temporary that lives until the call has returned, which is as long as
    // the run needs it.
    EXPECT_TRUE(
        RunInSlices(MacroScript::Compile(c.script), world, chooser, c.commands, slices).Ran());
    EXPECT_EQ(slices, c.slices);
  }
}

// rtar's choices come from the chooser in the same order, cut or not.
TEST(MacroScriptTest, RandomTargetsAreTheSameInSlices) {
  const ObjectStore world = FixedWorld();
  // Two pairs inside two pairs make four draws among three individuals, and the birth times 100,
  // 150 and 1234 show which one was drawn.
  const MacroScript script =
      MacroScript::Compile("enum 3 3 3,enum 3 3 3,rtar 2 20 24,dde: putv ov12,next,next");
  Random wholeChooser(7);
  const RunResult whole = script.Run(world, wholeChooser);
  // Without this, two refused runs would compare equal, as both replies would be empty.
  ASSERT_TRUE(whole.Ran());
  for (const std::uint64_t commands : {1, 2, 5}) {
    Random chooser(7);
    int slices = 0;
    EXPECT_EQ(RunInSlices(script, world, chooser, commands, slices).reply, whole.reply) << commands;
  }
}

// The default limits: the worst nesting over ten individuals runs into the work limit (or, with
// wider values, into the reply limit first), and the monitor's population query still fits for
// a world of 120,000 with the widest values.
TEST(MacroScriptTest, DefaultLimitsStopTheWorstAndKeepTheMonitorsQueries) {
  const auto world = [](int population, std::int64_t energy) {
    ObjectStore store;
    for (int i = 0; i < population; ++i) {
      Object& individual = store.Add(kIndividual);
      individual.Set(12, 1'000'000);  // born late in a long run
      individual.Set(0, energy);
      individual.Set(50, 10);
    }
    return store;
  };
  Random chooser(1);
  // Nested() would not do here, as it enumerates a single object. Eight levels over ten
  // individuals ask for 10^8 putv commands. An energy of 7 adds two characters each time with its
  // separator, 10000 adds six, which decides whether the work or the reply limit is met first.
  std::string worst;
  for (int i = 0; i < 8; ++i)
    worst += "enum 2 20 24,";
  worst += "dde: putv ov00";
  for (int i = 0; i < 8; ++i)
    worst += ",next";
  EXPECT_EQ(MacroScript::Compile(worst).Run(world(10, 7), chooser).refusal, Refusal::kTooMuchWork);
  EXPECT_EQ(MacroScript::Compile(worst).Run(world(10, 10000), chooser).refusal,
            Refusal::kReplyTooLong);
  const RunResult population =
      MacroScript::Compile("enum 2 20 24,dde: putv ov12,dde: putv ov00,dde: putv ov50,next")
          .Run(world(120'000, 10000), chooser);
  EXPECT_EQ(population.refusal, Refusal::kNone) << RefusalText(population.refusal);
  // Each individual gives 17 characters including separators, and the last separator is missing:
  // 120,000 * 17 - 1 = 2,039,999. The run takes 1 + 120,000 * 4 = 480,001 commands, so lowering
  // either default limit below these numbers fails here.
  EXPECT_EQ(population.reply.size(), 120'000u * std::string("1000000|10000|10|").size() - 1);
}

// What a script counts against the engine's memory for scripts: the object, its instructions
// and the text it was read from; known at least and at most from the text alone.
TEST(MacroScriptTest, MemoryCostCountsTextAndInstructions) {
  // One round is 16 characters and two instructions, so 64 KiB hold 4096 rounds, or 8192
  // instructions.
  std::string densest;
  while (densest.size() + 16 <= 64 * 1024)
    densest += "enum 0 0 0,next,";
  // A comma at the end would leave an empty command and refuse the script. Overwriting it with a
  // blank keeps the length exactly at the limit.
  densest.back() = ' ';
  struct Case {
    const char* name;
    std::string text;
    // Zero for a refused script, even when the commands before the error were good.
    std::size_t instructions;
    // False when the text is over the length limit; such a script is charged for the object alone.
    bool textCounts;
  };
  const Case cases[] = {
      {"time query", "rtar 2 1 66,dde: putv ov00", 2, true},
      {"blanks count as text", "  dde: putv 1  ", 1, true},
      {"refused for its content", "rtar 2 1 66,bogus", 0, true},
      {"densest text at the length limit", densest, 8192, true},
      {"beyond the length limit, unread", std::string(64 * 1024 + 1, 'x'), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MacroScript script = MacroScript::Compile(c.text);
    const std::size_t text = c.textCounts ? c.text.size() : 0;
    EXPECT_EQ(script.Code().size(), c.instructions);
    EXPECT_EQ(script.MemoryCost(),
              sizeof(MacroScript) + c.instructions * sizeof(Instruction) + text);
    EXPECT_EQ(MacroScript::LeastMemoryCost(c.text), sizeof(MacroScript) + text);
    // The upper bound is exact for a script that compiles. A refused one holds no instructions, so
    // there the bound may lie above the real cost.
    if (script.Verdict() == Refusal::kNone)
      EXPECT_EQ(MacroScript::MostMemoryCost(c.text), script.MemoryCost());
    else
      EXPECT_GE(MacroScript::MostMemoryCost(c.text), script.MemoryCost());
  }
}

// A compiled script runs alike every time: the program is not used up by a run.
TEST(MacroScriptTest, RunsAgainAlike) {
  const ObjectStore world = FixedWorld();
  Random chooser(1);
  const MacroScript script = MacroScript::Compile("enum 2 20 24,dde: putv ov00,next");
  // Both runs share one chooser, which does not matter because the script has no rtar.
  EXPECT_EQ(script.Run(world, chooser).reply, "5000|0|10000");
  EXPECT_EQ(script.Run(world, chooser).reply, "5000|0|10000");
}

// rtar picks among all objects of the classifier, and the same seed picks the same ones.
TEST(MacroScriptTest, RtarChoosesEveryObjectRepeatably) {
  ObjectStore world;
  for (int i = 0; i < 5; ++i)
    world.Add(kPair).Set(7, i);
  const MacroScript script = MacroScript::Compile("rtar 3 3 3,dde: putv ov07");
  // The chooser is made once per call and kept for all 200 runs. Seeding it anew for each run
  // would repeat the first draw 200 times.
  const auto draws = [&script, &world](std::uint64_t seed) {
    Random chooser(seed);
    std::vector<std::string> replies;
    for (int i = 0; i < 200; ++i)
      replies.push_back(script.Run(world, chooser).reply);
    return replies;
  };
  const std::vector<std::string> first = draws(42);
  for (const char* value : {"0", "1", "2", "3", "4"}) {
    SCOPED_TRACE(value);
    // With five objects and 200 even draws, the chance of missing a given one is 0.8^200, about 4
    // in 10^20. The seed is fixed, so the outcome does not vary between test runs.
    EXPECT_NE(std::find(first.begin(), first.end(), value), first.end());
  }
  EXPECT_EQ(draws(42), first);
  EXPECT_NE(draws(43), first);
}

// Scripts strung together from the language's words and some noise: whatever the mix, a run
// ends with a reply or a refusal, a refusal has an empty reply, and the reply keeps the limit.
TEST(MacroScriptTest, ArbitraryScriptsNeverBreakTheLimits) {
  const ObjectStore world = FixedWorld();
  // The comma is listed three times to make it three times as likely, which splits the text into
  // more commands. The last piece is too large for 64 bits.
  const char* pieces[] = {"rtar",
                          "enum",
                          "next",
                          "dde:",
                          "putv",
                          "ov00",
                          "ov12",
                          "ov9",
                          "2",
                          "20",
                          "24",
                          "1",
                          "66",
                          "-",
                          "3",
                          ",",
                          ",",
                          ",",
                          " ",
                          "\t",
                          "|",
                          "x",
                          "99999999999999999999"};
  // Tight limits keep 20,000 rounds quick and let nested enums run into them.
  const ScriptLimits limits{.maxWork = 5000, .maxReplyLength = 300};
  Random random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const auto length = random.Between(0, 40);
    for (std::int64_t i = 0; i < length; ++i) {
      text += pieces[random.Below(std::size(pieces))];
      // Without a blank, neighbouring pieces join into new words, such as 2 and 20 into 220.
      if (random.Chance(0.7))
        text += ' ';
    }
    // Seeded from the round, so a script's random choices do not depend on how many draws earlier
    // scripts made.
    Random chooser(round);
    const RunResult result = MacroScript::Compile(text, limits).Run(world, chooser);
    if (!result.Ran()) {
      ASSERT_TRUE(result.reply.empty()) << text;
    }
    ASSERT_LE(result.reply.size(), limits.maxReplyLength) << text;
  }
}

}  // namespace
}  // namespace velmora
