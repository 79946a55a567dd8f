#pragma once

#include <cstdint>
#include <string>

namespace platform {
class IntervalTimer;
}

namespace sampling {

// The time script: its reply is the world time as the decimal text of one integer.
inline constexpr char kTimeScript[] = "rtar 2 1 66,dde: putv ov00";
inline constexpr std::int32_t kPollInterval = 100;  // milliseconds between world-time reads

// What a start and a sample do beyond the poll cycle itself; the window implements it.
class SampleSteps {
 public:
  virtual ~SampleSteps() = default;

  // On start, in this order: empty both ring histories, then draw the empty background.
  virtual void EmptyRings() = 0;
  virtual void DrawBackground() = 0;
  // The four steps of a sample, called in this order.
  virtual void ReadPopulation() = 0;
  virtual void ShowReadings() = 0;
  virtual void StoreSample() = 0;
  virtual void RedrawGraph() = 0;
  // The engine has started again (see PollCycle::Timer1_Timer): called after the rings were
  // emptied and the background drawn, before the sample's four steps.
  virtual void EngineRestarted() = 0;
  // Monitoring has just been switched on (true) or off: the window words its Start button.
  virtual void ShowRunning(bool running) = 0;
};

// Start/Stop and the timer tick. The interval of Timer1 is the only record of whether
// monitoring is on: 0 stopped, kPollInterval running. The window routes the Start button's
// clicks to Start_Click and Timer1's ticks to Timer1_Timer. Nothing here handles an error: a
// failure ends the call with core::Error, and what changed before it stays changed.
class PollCycle {
 public:
  PollCycle(platform::IntervalTimer& timer1, SampleSteps& steps);

  // Stopped (interval exactly 0): NextSampleTime = -1, rings emptied, background drawn,
  // interval kPollInterval, then ShowRunning(true). Running: interval 0, then
  // ShowRunning(false), nothing else.
  void Start_Click();
  // While running: reads the world time; when a sample is due (WorldTime >= NextSampleTime,
  // or NextSampleTime negative) runs the four sample steps and then sets NextSampleTime to
  // WorldTime + 1, which fails with overflow at the largest world time and leaves
  // NextSampleTime as it was. A tick at interval 0 (one already under way at a stop) does
  // nothing at all.
  //
  // A world time lower than that of the last sample, or an answer from another engine process
  // than the last sample's, is an engine that started again: the sample is due at once, and
  // before it the rings are emptied and the background drawn as on Start, NextSampleTime
  // becomes -1 (so that a sample that fails is due again at the next tick), Restarts() goes up
  // and EngineRestarted is called. Waiting for the old world time to come round again would
  // leave a restarted world unsampled for as long as the old one had run.
  void Timer1_Timer();

  // Whether monitoring is on: the interval of Timer1 is not 0.
  bool Running() const;

  // The world time read by the latest successful tick; 0 before the first.
  std::int32_t WorldTime() const { return worldTime_; }
  // The world time from which the next sample is due; negative means at the next tick.
  std::int32_t NextSampleTime() const { return nextSampleTime_; }
  // How many times the engine was seen to start again.
  std::uint64_t Restarts() const { return restarts_; }

 private:
  // Reads the world time through a CMacro of its own, released also on a failure. A reply
  // that is not a number throws type mismatch, one outside the 32-bit range overflow; either
  // way WorldTime keeps its value.
  void ReadWorldTime();
  // Whether the world read by the latest tick is another than that of the last sample.
  bool StartedAgain() const;

  platform::IntervalTimer& timer1_;
  SampleSteps& steps_;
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
