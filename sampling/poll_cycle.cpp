#include "sampling/poll_cycle.h"

#include <limits>

#include "core/error.h"
#include "core/number_text.h"
#include "core/rounding.h"
#include "engine/macro_command.h"
#include "platform/interval_timer.h"

namespace sampling {

PollCycle::PollCycle(platform::IntervalTimer& timer1, SampleSteps& steps)
    : timer1_(timer1), steps_(steps) {}

void PollCycle::Start_Click() {
  if (timer1_.Interval() == 0) {
    engine::ShowNextDestroyFailure();
    nextSampleTime_ = -1;
    steps_.EmptyRings();
    steps_.DrawBackground();
    timer1_.SetInterval(kPollInterval);
    steps_.ShowRunning(true);
  } else {
    timer1_.SetInterval(0);
    steps_.ShowRunning(false);
  }
}

bool PollCycle::Running() const {
  return timer1_.Interval() != 0;
}

void PollCycle::Timer1_Timer() {
  if (timer1_.Interval() <= 0)
    return;
  ReadWorldTime();
  const bool restarted = StartedAgain();
  const bool due = restarted || worldTime_ >= nextSampleTime_ || nextSampleTime_ < 0;
  if (!due)
    return;
  if (restarted) {
    nextSampleTime_ = -1;
    ++restarts_;
    steps_.EmptyRings();
    steps_.DrawBackground();
    steps_.EngineRestarted();
  }
  // The new world is the one compared with from now on, even if a step below fails.
  sampled_ = true;
  sampleWorldTime_ = worldTime_;
  sampleAnswerer_ = answerer_;
  steps_.ReadPopulation();
  steps_.ShowReadings();
  steps_.StoreSample();
  steps_.RedrawGraph();
  if (worldTime_ == std::numeric_limits<std::int32_t>::max())
    throw core::Overflow();
  nextSampleTime_ = worldTime_ + 1;
}

void PollCycle::ReadWorldTime() {
  engine::CMacro macro;
  macro.Cmd(kTimeScript);
  macro.Execute();
  worldTime_ = core::RoundToInt32(core::ReadNumber(macro.Result()));
  answerer_ = macro.Answerer();
}

bool PollCycle::StartedAgain() const {
  if (!sampled_)
    return false;
  const bool otherProcess =
      !answerer_.empty() && !sampleAnswerer_.empty() && answerer_ != sampleAnswerer_;
  return worldTime_ < sampleWorldTime_ || otherProcess;
}

}  // namespace sampling
