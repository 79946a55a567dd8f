/*
 * Runs the poll cycle against a scripted engine, a hand-driven timer and a counting clock, and
 * checks what two sinks are told and when. A tick reads the world time; if a sample is due, the
 * cycle also reads the population, hands it to the sinks in turn, and only then moves the next
 * sample time on. Rig wires these parts together, and RecordingSink logs calls with the cycle's
 * state at that moment, so the order of steps can be checked. World time and next sample time are
 * the state that most failure cases turn on.
 */
#include "sampling/poll_cycle.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "platform/interval_timer.h"
#include "platform/message_box.h"
#include "sampling/population_table.h"
#include "tests/support/error_of.h"
#include "tests/support/manual_interval_timer.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/scripted_engine.h"

namespace {

using Engine = testsupport::ScriptedEngine;
using sampling::kTimeScript;
using testsupport::ErrorOf;

// Stands in for the grid, the graph, the record and the figures: logs what it is told, with the
// state the cycle shows at that moment.
class RecordingSink final : public sampling::SampleSink {
 public:
  RecordingSink(const sampling::PollCycle& cycle, const platform::IntervalTimer& timer)
      : cycle_(cycle), timer_(timer) {}

  // The logged interval tells the order: "on at 0" means the sinks hear of a start before the
  // timer is set going, and "off at 0" that they hear of a stop once it is halted.
  void Switched(bool running) override {
    log.push_back(std::string(running ? "on" : "off") + " at " + std::to_string(timer_.Interval()));
  }
  void TickRan() override { log.push_back("tick"); }
  // The count is read back from the cycle, so the log shows that it was raised before the sinks
  // were told.
  void Restarted() override { log.push_back("restarted " + std::to_string(cycle_.Restarts())); }
  void QueryEnded(std::chrono::steady_clock::duration) override { ++queries; }
  void TakeSample(const sampling::Sample& sample) override {
    // This is the value from before the sample, as the cycle moves it on only when all sinks are
    // done. A first sample therefore logs -1, not its own time plus one.
    log.push_back("sample next " + std::to_string(cycle_.NextSampleTime()));
    samples.push_back(sample.worldTime);
    EXPECT_EQ(sample.worldTime, cycle_.WorldTime());
    // Compared by address: the sample refers to the cycle's own tables, not to copies.
    EXPECT_EQ(&sample.readings, &cycle_.Population().Readings);
    EXPECT_EQ(&sample.totals, &cycle_.Population().Totals);
    walls.push_back(sample.wall);
    // Thrown after the sample is recorded, so a failing sink still lists the time it was given.
    if (failSample)
      throw core::TypeMismatch();
  }

  bool failSample = false;
  std::vector<std::string> log;
  std::vector<std::int32_t> samples;  // the world time at each sample
  std::vector<std::chrono::system_clock::time_point> walls;
  int queries = 0;

 private:
  const sampling::PollCycle& cycle_;
  const platform::IntervalTimer& timer_;
};

// A window's worth of poll cycle: the manual Timer1 wired to Timer1_Timer, as the window does,
// a wall clock that moves one second per sample, and two sinks.
struct Rig {
  Rig() {
    engine.SetReply(sampling::PopulationScript(), "");  // no individuals, unless a case says
    timer.OnTick([this] { cycle.Timer1_Timer(); });
    // Sinks are told in the order they are added, so a failure in sink keeps that sample from
    // second.
    cycle.AddSink(sink);
    cycle.AddSink(second);
  }
  // A tick whose time read answers `reply`, from the engine process `answerer`; returns the
  // error number, if any.
  std::optional<std::int32_t> Tick(const std::string& reply, const std::string& answerer = {}) {
    engine.SetReply(kTimeScript, reply);
    engine.SetAnswerer(answerer);
    // A stopped timer is reported by the EXPECT, so a test cannot pass on ticks that never ran.
    // ErrorOf catches core::Error alone; another exception would end the test.
    return ErrorOf([&] { EXPECT_TRUE(timer.Tick()) << "the timer is stopped"; });
  }
  // Counts requests for the time script alone. Population reads use a script of their own and are
  // left out.
  int TimeReads() const { return engine.Count("RequestCommand", kTimeScript); }

  Engine engine;
  testsupport::RecordingMessageBox box;
  platform::ScopedMessageBox installed{box};
  testsupport::ManualIntervalTimer timer;
  // Raised at every reading, so the first one gives 1 s and a timestamp tells how often the clock
  // was read.
  int wallSeconds = 0;
  sampling::PollCycle cycle{
      timer, [this] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(++wallSeconds));
      }};
  // The sinks hold references to cycle and timer, so they are declared after both.
  RecordingSink sink{cycle, timer};
  RecordingSink second{cycle, timer};
};

struct Event {
  enum Kind { kStart, kStop, kTick, kLateTick } kind;
  std::int32_t worldTime = 0;  // the time read by a tick
  const char* answerer = "";   // the engine process that answered it
};
Event Start() {
  return {Event::kStart};
}
Event Stop() {
  return {Event::kStop};
}
Event Tick(std::int32_t worldTime, const char* answerer = "") {
  return {Event::kTick, worldTime, answerer};
}
Event LateTick() {
  return {Event::kLateTick};
}

struct SequenceCase {
  const char* what;
  std::vector<Event> events;
  std::vector<std::int32_t> samples;  // world times at which samples were taken
  // Ticks that got as far as asking for the time; a late tick asks nothing.
  int timeReads;
  std::uint64_t restarts = 0;  // engines seen to start again
};

// A sample is due when the world time has reached the next sample time, or when that time is
// negative, as the -1 set by a start is. After a sample it is the sampled time plus one: -5 leaves
// -4, so the next tick samples again, while -1 leaves 0, which a second -1 has not reached.
TEST(PollCycle, TickSequences) {
  // A restart is a time below the last one read, or an answer from a different named process. It
  // is sampled at once: 8 after 10 is taken, and 9 is due next. The last time read outlives a
  // stop, and an empty process name counts as no change, either when it comes or when the known
  // name returns.
  const SequenceCase rows[] = {
      {"the first tick after a start samples", {Start(), Tick(7)}, {7}, 1},
      {"a still world time only reads", {Start(), Tick(5), Tick(5), Tick(5)}, {5}, 3},
      {"each step of one samples", {Start(), Tick(5), Tick(6), Tick(7)}, {5, 6, 7}, 3},
      {"a jump gives one sample", {Start(), Tick(5), Tick(9), Tick(9)}, {5, 9}, 3},
      {"a world that steps back samples at once, then goes on from there",
       {Start(), Tick(10), Tick(8), Tick(8), Tick(9), Tick(10), Tick(11)},
       {10, 8, 9, 10, 11},
       6,
       1},
      {"a world started again at 0 samples at once",
       {Start(), Tick(31939), Tick(0), Tick(1)},
       {31939, 0, 1},
       3,
       1},
      {"each step back is a start of its own",
       {Start(), Tick(10), Tick(4), Tick(2)},
       {10, 4, 2},
       3,
       2},
      {"a step back is seen across a stop and start",
       {Start(), Tick(10), Stop(), Start(), Tick(3), Tick(3)},
       {10, 3},
       3,
       1},
      {"a step back then a stop and start samples the same time once more",
       {Start(), Tick(10), Tick(8), Stop(), Start(), Tick(8)},
       {10, 8, 8},
       3,
       1},
      {"another engine process samples at once, though its time is ahead",
       {Start(), Tick(10, ":1.5"), Tick(10, ":1.9"), Tick(10, ":1.9"), Tick(11, ":1.9")},
       {10, 10, 11},
       4,
       1},
      {"the same process over a new link is the same world",
       {Start(), Tick(10, ":1.5"), Tick(10, ":1.5"), Tick(11, ":1.5")},
       {10, 11},
       3,
       0},
      {"a link that cannot name the process says nothing new",
       {Start(), Tick(10, ":1.5"), Tick(10, ""), Tick(10, ":1.5")},
       {10},
       3,
       0},
      {"a restart samples the same time again",
       {Start(), Tick(5), Stop(), Start(), Tick(5)},
       {5, 5},
       2},
      {"below -1 every tick samples", {Start(), Tick(-5), Tick(-5), Tick(-3)}, {-5, -5, -3}, 3},
      {"-1 makes 0 due next", {Start(), Tick(-1), Tick(-1), Tick(0)}, {-1, 0}, 3},
      {"a tick at interval 0 reads nothing", {Start(), Tick(5), Stop(), LateTick()}, {5}, 1},
      {"a tick before any start reads nothing", {LateTick()}, {}, 0},
  };
  for (const SequenceCase& row : rows) {
    SCOPED_TRACE(row.what);
    // A new rig for each row, so no world time or process name carries over.
    Rig rig;
    for (const Event& event : row.events) {
      switch (event.kind) {
        case Event::kStart:
          // Start_Click both starts and stops. This check proves that a row's Start really starts,
          // and the one under kStop that its Stop really stops.
          ASSERT_EQ(rig.timer.Interval(), 0) << "start while running";
          rig.cycle.Start_Click();
          break;
        case Event::kStop:
          ASSERT_NE(rig.timer.Interval(), 0) << "stop while stopped";
          rig.cycle.Start_Click();
          break;
        case Event::kTick:
          // Ends the test at the first failing tick, because later events would build on a state
          // the row does not describe.
          ASSERT_EQ(rig.Tick(std::to_string(event.worldTime), event.answerer), std::nullopt);
          break;
        case Event::kLateTick:
          // Delivered straight to the cycle's handler through the timer, since Rig::Tick would
          // report the stopped timer as a failure.
          rig.timer.DeliverLateTick();
          break;
      }
    }
    EXPECT_EQ(rig.sink.samples, row.samples);
    EXPECT_EQ(rig.TimeReads(), row.timeReads);
    EXPECT_EQ(rig.cycle.Restarts(), row.restarts);
    // Every query has to give back its command handle and its engine object, whether or not a
    // sample followed.
    EXPECT_EQ(rig.engine.LiveHandles(), 0);
    EXPECT_EQ(rig.engine.LiveObjects(), 0);
  }
}

TEST(PollCycle, StartAndStop) {
  Rig rig;
  rig.cycle.Start_Click();
  // The sinks are told before the first tick can come.
  EXPECT_EQ(rig.sink.log, std::vector<std::string>{"on at 0"});
  EXPECT_EQ(rig.timer.Interval(), 100);
  // -1 makes the first tick due whatever time it reads, short of a failure.
  EXPECT_EQ(rig.cycle.NextSampleTime(), -1);
  ASSERT_EQ(rig.Tick("12"), std::nullopt);

  // Only this sink's log is cleared. The second keeps its own, so it can be checked from the start
  // onwards.
  rig.sink.log.clear();
  rig.engine.ClearCalls();
  rig.cycle.Start_Click();
  // Stopping only stops: no engine call, no drawing, the times stay.
  EXPECT_EQ(rig.sink.log, std::vector<std::string>{"off at 0"});
  EXPECT_EQ(rig.second.log,
            (std::vector<std::string>{"on at 0", "tick", "sample next -1", "off at 0"}));
  EXPECT_TRUE(rig.engine.Calls().empty());
  // 12 was sampled, so 13 is due. A stop leaves both values, and it is the next start that sets -1
  // again.
  EXPECT_EQ(rig.cycle.WorldTime(), 12);
  EXPECT_EQ(rig.cycle.NextSampleTime(), 13);

  // The decision is the interval's, whatever the caption says.
  rig.timer.SetInterval(25);
  rig.sink.log.clear();
  // The interval of 25 was not set by the cycle, yet any nonzero interval counts as running, so
  // this click stops.
  rig.cycle.Start_Click();
  EXPECT_EQ(rig.sink.log, std::vector<std::string>{"off at 0"});
}

TEST(PollCycle, ASampleGoesToEverySinkInTurnThenMovesNextSampleTime) {
  Rig rig;
  // Two individuals, each with birth, energy and speed. At world time 41 their ages are 11 and 10,
  // and their energies add up to 1100.
  rig.engine.SetReply(sampling::PopulationScript(), "30|500|5|31|600|6");
  rig.cycle.Start_Click();
  rig.sink.log.clear();
  rig.engine.ClearCalls();
  ASSERT_EQ(rig.Tick("41"), std::nullopt);
  EXPECT_EQ(rig.sink.log, (std::vector<std::string>{"tick", "sample next -1"}));
  // The second log was not cleared, so only its last two entries belong to this tick.
  EXPECT_EQ(rig.sink.log, std::vector<std::string>(rig.second.log.end() - 2, rig.second.log.end()));
  EXPECT_EQ(rig.cycle.NextSampleTime(), 42);
  EXPECT_EQ(rig.cycle.Population().Readings[1][0].DisplayText(), "10");
  EXPECT_EQ(rig.cycle.Population().Totals[1].DisplayText(), "1100");
  // The time read, then the population read: each one whole query of its own, each told.
  const std::vector<std::string> query{"create",         "CreateCommand",  "LoadCommand",
                                       "RequestCommand", "DestroyCommand", "release"};
  // Two queries of six calls each: the engine object is created and released within a query, not
  // kept for the next.
  std::vector<std::string> both = query;
  both.insert(both.end(), query.begin(), query.end());
  EXPECT_EQ(rig.engine.Methods(), both);
  EXPECT_EQ(rig.engine.Count("LoadCommand", kTimeScript), 1);
  EXPECT_EQ(rig.sink.queries, 2);
  EXPECT_EQ(rig.second.queries, 2);

  // 41 is below the 42 now due, so the population is not read.
  ASSERT_EQ(rig.Tick("41"), std::nullopt);
  EXPECT_EQ(rig.sink.queries, 3) << "a tick that only reads is one query";
  EXPECT_EQ(rig.sink.log.back(), "tick");
  const auto& calls = rig.engine.Calls();
  // Calls 1 and 7 are the CreateCommand calls of the first and second query, as each query makes
  // six calls.
  EXPECT_NE(calls[1].handle, calls[7].handle) << "each read gets a handle of its own";
}

TEST(PollCycle, AnEngineStartedAgainIsToldToEverySinkBeforeItsSample) {
  Rig rig;
  rig.cycle.Start_Click();
  ASSERT_EQ(rig.Tick("500"), std::nullopt);
  rig.sink.log.clear();
  rig.second.log.clear();
  ASSERT_EQ(rig.Tick("3"), std::nullopt);
  // The restart puts the next sample time back to -1 before the sample is taken. Without that the
  // sample would log 501, left by the sample at 500.
  const std::vector<std::string> told{"tick", "restarted 1", "sample next -1"};
  EXPECT_EQ(rig.sink.log, told);
  EXPECT_EQ(rig.second.log, told);
  EXPECT_EQ(rig.cycle.NextSampleTime(), 4);
  EXPECT_TRUE(rig.cycle.Running());
}

// World time is already 3 when the sink fails, so the second 3 is no step back and is not counted
// again. It is sampled because the next sample time is still -1.
TEST(PollCycle, ARestartWhoseSampleFailsSamplesAtTheNextTickAndCountsOnce) {
  Rig rig;
  rig.cycle.Start_Click();
  ASSERT_EQ(rig.Tick("500"), std::nullopt);
  rig.sink.failSample = true;
  EXPECT_EQ(rig.Tick("3"), core::kTypeMismatch);
  EXPECT_EQ(rig.cycle.NextSampleTime(), -1);
  rig.sink.failSample = false;
  rig.sink.log.clear();
  ASSERT_EQ(rig.Tick("3"), std::nullopt);
  EXPECT_EQ(rig.sink.log, (std::vector<std::string>{"tick", "sample next -1"}));
  // The failing sink comes first and kept the earlier sample from this one, so the 3 here is from
  // the later tick.
  EXPECT_EQ(rig.second.samples, (std::vector<std::int32_t>{500, 3}));
  EXPECT_EQ(rig.cycle.Restarts(), 1u);
}

struct ReplyCase {
  const char* what;
  std::string reply;
  // Looked at only for accepted replies; the rows that expect an error leave it 0.
  std::int32_t worldTime;
  std::int32_t error;
};

TEST(PollCycle, TimeReplies) {
  const ReplyCase rows[] = {
      {"blanks around", " 42 ", 42, 0},
      {"a half rounds down to even", "2.5", 2, 0},
      {"a half rounds up to even", "3.5", 4, 0},
      {"a negative half", "-0.5", 0, 0},
      {"smallest", "-2147483648", -2147483647 - 1, 0},
      {"empty", "", 0, core::kTypeMismatch},
      {"an inner blank", "4 2", 0, core::kTypeMismatch},
      {"a character beside the number", "42s", 0, core::kTypeMismatch},
      {"beyond 32 bits", "2147483648", 0, core::kOverflow},
      {"rounds beyond 32 bits", "2147483647.5", 0, core::kOverflow},
  };
  for (const ReplyCase& row : rows) {
    SCOPED_TRACE(row.what);
    Rig rig;
    rig.cycle.Start_Click();
    // Sets up a known state, world time 7 with 8 due next, which a refused reply must leave
    // untouched.
    ASSERT_EQ(rig.Tick("7"), std::nullopt);
    rig.sink.samples.clear();
    if (row.error == 0) {
      EXPECT_EQ(rig.Tick(row.reply), std::nullopt);
      EXPECT_EQ(rig.cycle.WorldTime(), row.worldTime);
    } else {
      EXPECT_EQ(rig.Tick(row.reply), row.error);
      EXPECT_EQ(rig.cycle.WorldTime(), 7);
      EXPECT_EQ(rig.cycle.NextSampleTime(), 8);
      EXPECT_TRUE(rig.sink.samples.empty());
      EXPECT_TRUE(rig.box.texts.empty());  // the engine link did not fail
    }
    EXPECT_EQ(rig.engine.LiveHandles(), 0);
    EXPECT_EQ(rig.engine.LiveObjects(), 0);
  }
}

// The sum 2147483647 + 1 does not fit, but it is formed only after both sinks have the sample. The
// next sample time stays -1, so a further tick would sample the same time again.
TEST(PollCycle, LargestWorldTimeSamplesThenOverflowsKeepingNextSampleTime) {
  Rig rig;
  rig.cycle.Start_Click();
  rig.sink.log.clear();
  EXPECT_EQ(rig.Tick("2147483647"), core::kOverflow);
  EXPECT_EQ(rig.sink.log, (std::vector<std::string>{"tick", "sample next -1"}));
  EXPECT_EQ(rig.second.samples, std::vector<std::int32_t>{2147483647}) << "every sink sampled";
  EXPECT_EQ(rig.cycle.WorldTime(), 2147483647);
  EXPECT_EQ(rig.cycle.NextSampleTime(), -1);
}

TEST(PollCycle, EngineFailureEndsTheTickBeforeAnySample) {
  Rig rig;
  rig.cycle.Start_Click();
  ASSERT_EQ(rig.Tick("7"), std::nullopt);
  rig.engine.SetFault(Engine::Method::kRequestCommand, Engine::Fault::kFalse);
  // Noted before the failing tick, because the good tick at 7 has already run two queries.
  const int queries = rig.sink.queries;
  EXPECT_EQ(rig.Tick("9"), core::kEngineNotRun);
  EXPECT_EQ(rig.sink.queries, queries + 1) << "a failed query is told too";
  EXPECT_EQ(rig.box.texts, std::vector<std::string>{"Could not execute macro."});
  // A time that could not be read does not replace the last good one.
  EXPECT_EQ(rig.cycle.WorldTime(), 7);
  EXPECT_EQ(rig.sink.samples, std::vector<std::int32_t>{7});
  EXPECT_EQ(rig.engine.LiveHandles(), 0);  // released on the way out
  EXPECT_EQ(rig.engine.LiveObjects(), 0);
}

// The two failures fall on either side of the hand-over: a bad population reply ends the tick
// before the first sink is reached, a failing sink ends it after that sink has its sample.
TEST(PollCycle, AFailedSampleLeavesNextSampleTimeSoTheNextTickSamplesAgain) {
  const struct {
    const char* what;
    const char* population;
    bool sinkFails;
    std::vector<std::int32_t> sampledAtFirst;  // by the first sink
    std::vector<std::int32_t> secondSampledAtFirst;
  } rows[] = {
      {"a population reply that is not a number", "x|1|2", false, {}, {}},
      {"a sink that fails: the sinks after it see nothing", "", true, {7}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Rig rig;
    rig.engine.SetReply(sampling::PopulationScript(), row.population);
    rig.cycle.Start_Click();
    rig.sink.failSample = row.sinkFails;
    EXPECT_EQ(rig.Tick("7"), core::kTypeMismatch);
    EXPECT_EQ(rig.sink.samples, row.sampledAtFirst);
    EXPECT_EQ(rig.second.samples, row.secondSampledAtFirst);
    EXPECT_EQ(rig.cycle.NextSampleTime(), -1);
    // Both causes are removed and the same time is sent again. It is sampled because the failed
    // tick left -1 and not 8.
    rig.sink.failSample = false;
    rig.engine.SetReply(sampling::PopulationScript(), "");
    ASSERT_EQ(rig.Tick("7"), std::nullopt);
    EXPECT_EQ(rig.second.samples, std::vector<std::int32_t>{7});
  }
}

// The second tick at 5 takes no sample and does not read the clock, so the sample at 6 is stamped
// 2 s, not 3 s. Both sinks get the same reading.
TEST(PollCycle, EachSampleHasTheWallTimeOfItsOwnTick) {
  Rig rig;
  rig.cycle.Start_Click();
  for (const char* time : {"5", "5", "6"})
    ASSERT_EQ(rig.Tick(time), std::nullopt);
  using std::chrono::seconds;
  using std::chrono::system_clock;
  EXPECT_EQ(rig.sink.walls,
            (std::vector<system_clock::time_point>{system_clock::time_point(seconds(1)),
                                                   system_clock::time_point(seconds(2))}))
      << "the clock is read once per sample, not per tick";
  EXPECT_EQ(rig.second.walls, rig.sink.walls);
}

// The ticks 7, 8, 8 and 9 run seven queries, and the destroy fails in each of them, yet one box is
// shown. The samples are unaffected, since the reply has been received by then.
TEST(PollCycle, AFailingDestroyShowsItsBoxOncePerStartAndMonitoringGoesOn) {
  constexpr char kDestroy[] = "An error occurred when destroying the macro command.";
  Rig rig;
  rig.engine.SetFault(Engine::Method::kDestroyCommand, Engine::Fault::kFalse);
  rig.cycle.Start_Click();
  for (const char* time : {"7", "8", "8", "9"})
    ASSERT_EQ(rig.Tick(time), std::nullopt) << "a destroy failure is not passed on";
  EXPECT_EQ(rig.box.texts, std::vector<std::string>{kDestroy});
  EXPECT_EQ(rig.sink.samples, (std::vector<std::int32_t>{7, 8, 9}));

  rig.cycle.Start_Click();  // stop: no box of its own
  rig.cycle.Start_Click();  // the next run shows the next failure again
  // Two sampling ticks run four more queries with a failing destroy, and together they add one
  // box.
  ASSERT_EQ(rig.Tick("10"), std::nullopt);
  ASSERT_EQ(rig.Tick("11"), std::nullopt);
  EXPECT_EQ(rig.box.texts, (std::vector<std::string>{kDestroy, kDestroy}));
}

}  // namespace
