#include "sampling/poll_cycle.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "platform/message_box.h"
#include "tests/support/error_of.h"
#include "tests/support/manual_interval_timer.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/scripted_engine.h"

namespace {

using Engine = testsupport::ScriptedEngine;
using sampling::kTimeScript;
using testsupport::ErrorOf;

// Stands in for the window: logs every step, with the state the cycle shows at that moment.
class RecordingSteps final : public sampling::SampleSteps {
 public:
  void EmptyRings() override { log.push_back("EmptyRings"); }
  void DrawBackground() override { log.push_back("DrawBackground"); }
  void ReadPopulation() override {
    log.push_back("ReadPopulation");
    samples.push_back(cycle->WorldTime());
    if (failPopulation)
      throw core::TypeMismatch();
  }
  void ShowReadings() override { log.push_back("ShowReadings"); }
  void StoreSample() override { log.push_back("StoreSample"); }
  void RedrawGraph() override {
    log.push_back("RedrawGraph next " + std::to_string(cycle->NextSampleTime()));
  }
  void EngineRestarted() override {
    log.push_back("EngineRestarted " + std::to_string(cycle->Restarts()));
  }
  void ShowRunning(bool running) override {
    log.push_back(std::string(running ? "Running" : "Stopped") + " at " +
                  std::to_string(timer->Interval()));
    EXPECT_EQ(cycle->Running(), running);
  }

  const sampling::PollCycle* cycle = nullptr;
  const platform::IntervalTimer* timer = nullptr;
  bool failPopulation = false;
  std::vector<std::string> log;
  std::vector<std::int32_t> samples;  // the world time at each sample
};

// A window's worth of poll cycle: the manual Timer1 wired to Timer1_Timer, as the window does.
struct Rig {
  Rig() {
    steps.cycle = &cycle;
    steps.timer = &timer;
    timer.OnTick([this] { cycle.Timer1_Timer(); });
  }
  // A tick whose time read answers `reply`, from the engine process `answerer`; returns the
  // error number, if any.
  std::optional<std::int32_t> Tick(const std::string& reply, const std::string& answerer = {}) {
    engine.SetReply(kTimeScript, reply);
    engine.SetAnswerer(answerer);
    return ErrorOf([&] { EXPECT_TRUE(timer.Tick()) << "the timer is stopped"; });
  }
  int TimeReads() const { return engine.Count("RequestCommand", kTimeScript); }

  Engine engine;
  testsupport::RecordingMessageBox box;
  platform::ScopedMessageBox installed{box};
  testsupport::ManualIntervalTimer timer;
  RecordingSteps steps;
  sampling::PollCycle cycle{timer, steps};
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
  int timeReads;
  std::uint64_t restarts = 0;  // engines seen to start again
};

TEST(PollCycle, TickSequences) {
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
    Rig rig;
    for (const Event& event : row.events) {
      switch (event.kind) {
        case Event::kStart:
          ASSERT_EQ(rig.timer.Interval(), 0) << "start while running";
          rig.cycle.Start_Click();
          break;
        case Event::kStop:
          ASSERT_NE(rig.timer.Interval(), 0) << "stop while stopped";
          rig.cycle.Start_Click();
          break;
        case Event::kTick:
          ASSERT_EQ(rig.Tick(std::to_string(event.worldTime), event.answerer), std::nullopt);
          break;
        case Event::kLateTick:
          rig.timer.DeliverLateTick();
          break;
      }
    }
    EXPECT_EQ(rig.steps.samples, row.samples);
    EXPECT_EQ(rig.TimeReads(), row.timeReads);
    EXPECT_EQ(rig.cycle.Restarts(), row.restarts);
    EXPECT_EQ(rig.engine.LiveHandles(), 0);
    EXPECT_EQ(rig.engine.LiveObjects(), 0);
  }
}

TEST(PollCycle, StartAndStop) {
  Rig rig;
  rig.cycle.Start_Click();
  EXPECT_EQ(rig.steps.log,
            (std::vector<std::string>{"EmptyRings", "DrawBackground", "Running at 100"}));
  EXPECT_EQ(rig.cycle.NextSampleTime(), -1);
  ASSERT_EQ(rig.Tick("12"), std::nullopt);

  rig.steps.log.clear();
  rig.engine.ClearCalls();
  rig.cycle.Start_Click();
  // Stopping only stops: no engine call, no drawing, the times stay.
  EXPECT_EQ(rig.steps.log, std::vector<std::string>{"Stopped at 0"});
  EXPECT_TRUE(rig.engine.Calls().empty());
  EXPECT_EQ(rig.cycle.WorldTime(), 12);
  EXPECT_EQ(rig.cycle.NextSampleTime(), 13);

  // The decision is the interval's, whatever the caption says.
  rig.timer.SetInterval(25);
  rig.steps.log.clear();
  rig.cycle.Start_Click();
  EXPECT_EQ(rig.steps.log, std::vector<std::string>{"Stopped at 0"});
}

TEST(PollCycle, ASampleRunsItsFourStepsThenMovesNextSampleTime) {
  Rig rig;
  rig.cycle.Start_Click();
  rig.steps.log.clear();
  rig.engine.ClearCalls();
  ASSERT_EQ(rig.Tick("41"), std::nullopt);
  EXPECT_EQ(rig.steps.log, (std::vector<std::string>{"ReadPopulation", "ShowReadings",
                                                     "StoreSample", "RedrawGraph next -1"}));
  EXPECT_EQ(rig.cycle.NextSampleTime(), 42);
  // The read is one whole query of its own.
  EXPECT_EQ(rig.engine.Methods(),
            (std::vector<std::string>{"create", "CreateCommand", "LoadCommand", "RequestCommand",
                                      "DestroyCommand", "release"}));
  EXPECT_EQ(rig.engine.Count("LoadCommand", kTimeScript), 1);

  ASSERT_EQ(rig.Tick("41"), std::nullopt);
  const auto& calls = rig.engine.Calls();
  EXPECT_NE(calls[1].handle, calls[7].handle) << "each read gets a handle of its own";
}

struct ReplyCase {
  const char* what;
  std::string reply;
  std::int32_t worldTime;
  std::int32_t error;
};

TEST(PollCycle, AnEngineStartedAgainBeginsTheGraphAfreshBeforeItsSample) {
  Rig rig;
  rig.cycle.Start_Click();
  ASSERT_EQ(rig.Tick("500"), std::nullopt);
  rig.steps.log.clear();
  ASSERT_EQ(rig.Tick("3"), std::nullopt);
  EXPECT_EQ(rig.steps.log,
            (std::vector<std::string>{"EmptyRings", "DrawBackground", "EngineRestarted 1",
                                      "ReadPopulation", "ShowReadings", "StoreSample",
                                      "RedrawGraph next -1"}));
  EXPECT_EQ(rig.cycle.NextSampleTime(), 4);
  EXPECT_TRUE(rig.cycle.Running());
}

TEST(PollCycle, ARestartWhoseSampleFailsSamplesAtTheNextTickAndCountsOnce) {
  Rig rig;
  rig.cycle.Start_Click();
  ASSERT_EQ(rig.Tick("500"), std::nullopt);
  rig.steps.failPopulation = true;
  EXPECT_EQ(rig.Tick("3"), core::kTypeMismatch);
  EXPECT_EQ(rig.cycle.NextSampleTime(), -1);
  rig.steps.failPopulation = false;
  rig.steps.log.clear();
  ASSERT_EQ(rig.Tick("3"), std::nullopt);
  EXPECT_EQ(rig.steps.log, (std::vector<std::string>{"ReadPopulation", "ShowReadings",
                                                     "StoreSample", "RedrawGraph next -1"}));
  EXPECT_EQ(rig.steps.samples, (std::vector<std::int32_t>{500, 3, 3}));
  EXPECT_EQ(rig.cycle.Restarts(), 1u);
}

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
    ASSERT_EQ(rig.Tick("7"), std::nullopt);
    rig.steps.samples.clear();
    if (row.error == 0) {
      EXPECT_EQ(rig.Tick(row.reply), std::nullopt);
      EXPECT_EQ(rig.cycle.WorldTime(), row.worldTime);
    } else {
      EXPECT_EQ(rig.Tick(row.reply), row.error);
      EXPECT_EQ(rig.cycle.WorldTime(), 7);
      EXPECT_EQ(rig.cycle.NextSampleTime(), 8);
      EXPECT_TRUE(rig.steps.samples.empty());
      EXPECT_TRUE(rig.box.texts.empty());  // the engine link did not fail
    }
    EXPECT_EQ(rig.engine.LiveHandles(), 0);
    EXPECT_EQ(rig.engine.LiveObjects(), 0);
  }
}

TEST(PollCycle, LargestWorldTimeSamplesThenOverflowsKeepingNextSampleTime) {
  Rig rig;
  rig.cycle.Start_Click();
  rig.steps.log.clear();
  EXPECT_EQ(rig.Tick("2147483647"), core::kOverflow);
  EXPECT_EQ(rig.steps.log, (std::vector<std::string>{"ReadPopulation", "ShowReadings",
                                                     "StoreSample", "RedrawGraph next -1"}));
  EXPECT_EQ(rig.cycle.WorldTime(), 2147483647);
  EXPECT_EQ(rig.cycle.NextSampleTime(), -1);
}

TEST(PollCycle, EngineFailureEndsTheTickBeforeAnySample) {
  Rig rig;
  rig.cycle.Start_Click();
  ASSERT_EQ(rig.Tick("7"), std::nullopt);
  rig.engine.SetFault(Engine::Method::kRequestCommand, Engine::Fault::kFalse);
  EXPECT_EQ(rig.Tick("9"), core::kEngineNotRun);
  EXPECT_EQ(rig.box.texts, std::vector<std::string>{"Could not execute macro."});
  EXPECT_EQ(rig.cycle.WorldTime(), 7);
  EXPECT_EQ(rig.steps.samples, std::vector<std::int32_t>{7});
  EXPECT_EQ(rig.engine.LiveHandles(), 0);  // released on the way out
  EXPECT_EQ(rig.engine.LiveObjects(), 0);
}

TEST(PollCycle, AFailedSampleStepLeavesNextSampleTimeSoTheNextTickSamplesAgain) {
  Rig rig;
  rig.cycle.Start_Click();
  rig.steps.failPopulation = true;
  rig.steps.log.clear();
  EXPECT_EQ(rig.Tick("7"), core::kTypeMismatch);
  EXPECT_EQ(rig.steps.log, std::vector<std::string>{"ReadPopulation"});
  EXPECT_EQ(rig.cycle.NextSampleTime(), -1);
  rig.steps.failPopulation = false;
  ASSERT_EQ(rig.Tick("7"), std::nullopt);
  EXPECT_EQ(rig.steps.samples, (std::vector<std::int32_t>{7, 7}));
}

TEST(PollCycle, AFailingDestroyShowsItsBoxOncePerStartAndMonitoringGoesOn) {
  constexpr char kDestroy[] = "An error occurred when destroying the macro command.";
  Rig rig;
  rig.engine.SetFault(Engine::Method::kDestroyCommand, Engine::Fault::kFalse);
  rig.cycle.Start_Click();
  for (const char* time : {"7", "8", "8", "9"})
    ASSERT_EQ(rig.Tick(time), std::nullopt) << "a destroy failure is not passed on";
  EXPECT_EQ(rig.box.texts, std::vector<std::string>{kDestroy});
  EXPECT_EQ(rig.steps.samples, (std::vector<std::int32_t>{7, 8, 9}));

  rig.cycle.Start_Click();  // stop: no box of its own
  rig.cycle.Start_Click();  // the next run shows the next failure again
  ASSERT_EQ(rig.Tick("10"), std::nullopt);
  ASSERT_EQ(rig.Tick("11"), std::nullopt);
  EXPECT_EQ(rig.box.texts, (std::vector<std::string>{kDestroy, kDestroy}));
}

}  // namespace
