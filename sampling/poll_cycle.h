#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sampling/population_table.h"
#include "sampling/sample_sink.h"

namespace platform {
class IntervalTimer;
}

namespace sampling {

// The time script: its reply is the world time as the decimal text of one integer.
inline constexpr char kTimeScript[] = "rtar 2 1 66,dde: putv ov00";
inline constexpr std::int32_t kPollInterval = 100;  // milliseconds between world-time reads

// Start/Stop and the timer tick. The interval of Timer1 is the only record of whether
// monitoring is on: 0 stopped, kPollInterval running. The window routes the Start button's
// clicks to Start_Click and Timer1's ticks to Timer1_Timer; every sample leaves here once, to
// the sinks. Nothing here handles an error: a failure ends the call with core::Error, and what
// changed before it stays changed.
class PollCycle {
 public:
  using WallClock = std::function<std::chrono::system_clock::time_point()>;

  // `wallClock` gives each sample its wall time.
  explicit PollCycle(platform::IntervalTimer& timer1,
                     WallClock wallClock = std::chrono::system_clock::now);

  // From now on `sink` is told, after the sinks added before it.
  void AddSink(SampleSink& sink);

  // Stopped (interval exactly 0): NextSampleTime = -1, the sinks told Switched(true), interval
  // kPollInterval. Running: interval 0, then the sinks told Switched(false), nothing else.
  void Start_Click();
  // While running: tells the sinks TickRan, reads the world time; when a sample is due
  // (WorldTime >= NextSampleTime, or NextSampleTime negative) reads the population, hands the
  // sample to every sink and then sets NextSampleTime to WorldTime + 1, which fails with
  // overflow at the largest world time and leaves NextSampleTime as it was. A tick at
  // interval 0 (one already under way at a stop) does nothing at all. Each engine query is
  // told to the sinks as it ends; then EngineAnswered, or EngineFailed with the error's number
  // when a query failed (a reply that is not a world time included).
  //
  // A world time lower than that of the last sample, or an answer from another engine process
  // than the last sample's, is an engine that started again: the sample is due at once,
  // NextSampleTime becomes -1 (so that a sample that fails is due again at the next tick),
  // Restarts() goes up and the sinks are told Restarted before the sample. Waiting for the old
  // world time to come round again would leave a restarted world unsampled for as long as the
  // old one had run.
  void Timer1_Timer();

  // Whether monitoring is on: the interval of Timer1 is not 0.
  bool Running() const;

  // The world time read by the latest successful tick; 0 before the first.
  std::int32_t WorldTime() const { return worldTime_; }
  // The world time from which the next sample is due; negative means at the next tick.
  std::int32_t NextSampleTime() const { return nextSampleTime_; }
  // The readings and totals of the latest sample.
  const PopulationTable& Population() const { return population_; }
  // How many times the engine was seen to start again.
  std::uint64_t Restarts() const { return restarts_; }

 private:
  // Reads the world time through a CMacro of its own, released also on a failure. A reply
  // that is not a number throws type mismatch, one outside the 32-bit range overflow; either
  // way WorldTime keeps its value.
  void ReadWorldTime();
  void QueryEnded(std::chrono::steady_clock::duration took);
  // Whether the world read by the latest tick is another than that of the last sample.
  bool StartedAgain() const;

  platform::IntervalTimer& timer1_;
  WallClock wallClock_;
  std::vector<SampleSink*> sinks_;
  PopulationTable population_;
  std::int32_t worldTime_ = 0;
  std::int32_t nextSampleTime_ = 0;
  std::string answerer_;  // the engine process that answered the latest time read
  // The last sample's world time and engine process, once there was one.
  bool sampled_ = false;
  std::int32_t sampleWorldTime_ = 0;
  std::string sampleAnswerer_;
  std::uint64_t restarts_ = 0;
};

}  // namespace sampling
