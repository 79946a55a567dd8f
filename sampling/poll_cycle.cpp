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
  const bool due = worldTime_ >= nextSampleTime_ || nextSampleTime_ < 0;
  if (!due)
    return;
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
}

}  // namespace sampling
