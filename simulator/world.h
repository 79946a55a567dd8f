#pragma once

#include <cstdint>
#include <memory>

#include "simulator/object_store.h"
#include "simulator/random.h"

namespace velmora {

struct WorldSettings {
  std::uint64_t seed = 1;
  std::int64_t population = 10;  // individuals at world time 0
};

// The living world behind the engine. One clock object holds the world time in seconds; the
// individuals are born of parents with energy to spare, eat from a shared food supply that
// regrows every second (the fast reach it first), tire with their speed, grow old and die of
// age or hunger. The food supply bounds the population, so with the defaults it wanders around
// ten, above it about half the time; now and then a drought thins it out, sometimes to none,
// and then a founder arrives after a while. A seed makes a run repeatable.
class World {
 public:
  static constexpr Classifier kClock{2, 1, 66};
  static constexpr Classifier kIndividual{2, 20, 24};
  static constexpr int kClockTime = 0;   // clock: world time in seconds
  static constexpr int kEnergy = 0;      // individual: 0 to kMaxEnergy
  static constexpr int kBirthTime = 12;  // individual: world time of birth
  static constexpr int kSpeed = 50;      // individual: 0 to kMaxSpeed
  static constexpr std::int64_t kMaxEnergy = 10000;
  static constexpr std::int64_t kMaxSpeed = 10;

  explicit World(const WorldSettings& settings);

  // One world second: the clock moves on by one, then the individuals live that second.
  void Step();

  std::int64_t Time() const { return time_; }
  std::size_t Population() const { return store_->CountOf(kIndividual); }
  const ObjectStore& Store() const { return *store_; }
  // The world as it is now, unchanged for as long as the snapshot is held: a Step while one is
  // held goes on in a copy of its own. A script run that spans several turns reads one.
  std::shared_ptr<const ObjectStore> Snapshot() const { return store_; }

 private:
  void AddIndividual(std::int64_t energy, std::int64_t speed);
  void Feed();
  void Breed();

  std::shared_ptr<ObjectStore> store_ = std::make_shared<ObjectStore>();
  Random random_;
  std::int64_t time_ = 0;
  std::int64_t food_ = 0;
  std::int64_t droughtLeft_ = 0;  // seconds of drought still to come
};

}  // namespace velmora
