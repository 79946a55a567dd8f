/*
 * On each timer tick, reads the engine's world time and, when a sample is due, reads the
 * population and hands one sample to the sinks in turn. A restart is found by comparing the time
 * and answerer just read with those kept from the last sample. No exception from a sink is caught
 * while a sample is delivered, so one that throws there keeps it from the sinks after it.
 */
#include "sampling/poll_cycle.h"

#include <limits>
#include <utility>

#include "core/error.h"
#include "core/number_text.h"
#include "core/rounding.h"
#include "engine/macro_command.h"
#include "platform/interval_timer.h"

namespace sampling {

PollCycle::PollCycle(platform::IntervalTimer& timer1, WallClock wallClock)
    : timer1_(timer1), wallClock_(std::move(wallClock)) {}

void PollCycle::AddSink(SampleSink& sink) {
  // Only the address is kept, so the sink must outlive its use here.
  sinks_.push_back(&sink);
}

void PollCycle::Start_Click() {
  if (timer1_.Interval() == 0) {
    engine::ShowNextDestroyFailure();
    nextSampleTime_ = -1;
    for (SampleSink* sink : sinks_)
      sink->Switched(true);
    // Set last, so that a sink that throws above leaves monitoring stopped.
    timer1_.SetInterval(kPollInterval);
  } else {
    timer1_.SetInterval(0);
    for (SampleSink* sink : sinks_)
      sink->Switched(false);
  }
}

bool PollCycle::Running() const {
  return timer1_.Interval() != 0;
}

void PollCycle::Timer1_Timer() {
  if (timer1_.Interval() <= 0)
    return;
  for (SampleSink* sink : sinks_)
    sink->TickRan();
  bool due = false;
  bool restarted = false;
  try {
    ReadWorldTime();
    restarted = StartedAgain();
    // After a sample at 500 the next is due from 501, so ticks that read 500 again take none.
    due = restarted || worldTime_ >= nextSampleTime_ || nextSampleTime_ < 0;
    if (due)
      population_.ReadPopulation(worldTime_, [this](auto took) { QueryEnded(took); });
  } catch (const core::Error& error) {
    for (SampleSink* sink : sinks_)
      sink->EngineFailed(error.Number());
    throw;
  }
  for (SampleSink* sink : sinks_)
    sink->EngineAnswered();
  if (!due)
    return;
  if (restarted) {
    // Matters when TakeSample throws: with 9000 pending and a new world at 12, the next tick sees
    // no restart, and 13 alone would not be due.
    nextSampleTime_ = -1;
    ++restarts_;
    for (SampleSink* sink : sinks_)
      sink->Restarted();
  }
  // The new world is the one compared with from now on, even if a sink fails below.
  sampled_ = true;
  sampleWorldTime_ = worldTime_;
  sampleAnswerer_ = answerer_;
  const Sample sample{worldTime_, population_.Readings, population_.Totals, wallClock_()};
  for (SampleSink* sink : sinks_)
    sink->TakeSample(sample);
  // Checked after delivery, so the sample at the largest time still goes out before the addition
  // would overflow.
  if (worldTime_ == std::numeric_limits<std::int32_t>::max())
    throw core::Overflow();
  nextSampleTime_ = worldTime_ + 1;
}

void PollCycle::ReadWorldTime() {
  engine::CMacro macro([this](auto took) { QueryEnded(took); });
  macro.Cmd(kTimeScript);
  macro.Execute();
  worldTime_ = core::RoundToInt32(core::ReadNumber(macro.Result()));
  answerer_ = macro.Answerer();
}

bool PollCycle::StartedAgain() const {
  if (!sampled_)
    return false;
  // An empty answerer on either side proves nothing, so then the world time alone decides.
  const bool otherProcess =
      !answerer_.empty() && !sampleAnswerer_.empty() && answerer_ != sampleAnswerer_;
  return worldTime_ < sampleWorldTime_ || otherProcess;
}

void PollCycle::QueryEnded(std::chrono::steady_clock::duration took) {
  for (SampleSink* sink : sinks_)
    sink->QueryEnded(took);
}

}  // namespace sampling
