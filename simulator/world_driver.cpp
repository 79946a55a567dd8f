#include "simulator/world_driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmora {

namespace {

// At most this much wall time's worth of steps is caught up after a stall.
constexpr double kCatchUpSeconds = 2.0;
// One batch of steps runs at most this long before the bus gets its turn.
constexpr std::chrono::milliseconds kBatchBudget{50};

std::int64_t MaxCatchUp(double rate) {
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(rate * kCatchUpSeconds)));
}

}  // namespace

WorldDriver::WorldDriver(velmora::World& world, double rate, QObject* parent)
    : QObject(parent), world_(world), pacer_(rate, MaxCatchUp(rate)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &WorldDriver::Advance);
}

void WorldDriver::Start() {
  clock_.start();
  Advance();
}

void WorldDriver::Advance() {
  const auto elapsed = [this] { return std::chrono::nanoseconds(clock_.nsecsElapsed()); };
  const std::int64_t due = pacer_.TakeDue(elapsed());
  const auto batchEnd = elapsed() + kBatchBudget;
  for (std::int64_t i = 0; i < due && elapsed() < batchEnd; ++i)
    world_.Step();

  const std::optional<std::chrono::nanoseconds> next = pacer_.NextDue();
  if (!next)
    return;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - elapsed());
  timer_.start(std::max(wait, std::chrono::milliseconds(0)));
}

}  // namespace velmora
