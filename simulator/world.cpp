#include "simulator/world.h"

#include <algorithm>
#include <vector>

namespace velmora {

namespace {

// Food that grows back every world second, and the most that can lie about uneaten. The
// regrowth feeds about ten individuals of middling speed, which sets the population's level.
constexpr std::int64_t kFoodRegrowth = 2800;
constexpr std::int64_t kFoodCap = 12000;

// What one individual eats at most in a second: the fast eat more.
std::int64_t Appetite(std::int64_t speed) {
  return 150 + 25 * speed;
}

// What living one second costs: the fast tire more.
std::int64_t Upkeep(std::int64_t speed) {
  return 40 + 4 * speed + 3 * speed * speed;
}

// A parent needs this much energy and age; the child gets kChildEnergy of what the parent
// gives up.
constexpr std::int64_t kBreedingEnergy = 7000;
constexpr std::int64_t kBreedingAge = 30;
constexpr double kBreedingChance = 0.04;
constexpr std::int64_t kParentCost = 3500;
constexpr std::int64_t kChildEnergy = 3000;

// Chance per second of dying of age: small while young, steep past about 200 s, so few live
// much beyond that.
double AgeHazard(std::int64_t age) {
  const double r = static_cast<double>(age) / 220.0;
  const double r3 = r * r * r;
  return 0.0002 + 0.05 * r3 * r3;
}

// Chance per second that a founder arrives in an empty world, and a founder's energy.
constexpr double kFounderChance = 1.0 / 60.0;
constexpr std::int64_t kFounderEnergy = 6000;

// Chance per second that an individual's speed drifts by one; past kSlowingAge the drift
// goes down more often than up.
constexpr double kSpeedDriftChance = 0.02;
constexpr std::int64_t kSlowingAge = 120;

// Now and then a drought starts, during which little food grows back: the population falls,
// sometimes to none.
constexpr double kDroughtChance = 1.0 / 2500.0;
constexpr std::int64_t kDroughtShortest = 40;
constexpr std::int64_t kDroughtLongest = 160;
constexpr std::int64_t kDroughtRegrowth = kFoodRegrowth / 10;

}  // namespace

World::World(const WorldSettings& settings) : random_(settings.seed) {
  store_->Add(kClock).Set(kClockTime, time_);
  food_ = kFoodCap / 2;
  for (std::int64_t i = 0; i < settings.population; ++i)
    AddIndividual(random_.Between(3000, 8000), random_.Between(0, kMaxSpeed));
}

void World::AddIndividual(std::int64_t energy, std::int64_t speed) {
  Object& individual = store_->Add(kIndividual);
  individual.Set(kBirthTime, time_);
  individual.Set(kEnergy, std::clamp<std::int64_t>(energy, 0, kMaxEnergy));
  individual.Set(kSpeed, std::clamp<std::int64_t>(speed, 0, kMaxSpeed));
}

void World::Step() {
  if (store_.use_count() > 1)
    store_ = std::make_shared<ObjectStore>(*store_);  // copy on write: a snapshot is held
  ++time_;
  store_->ObjectsOf(kClock)[0].Set(kClockTime, time_);
  if (droughtLeft_ == 0 && random_.Chance(kDroughtChance))
    droughtLeft_ = random_.Between(kDroughtShortest, kDroughtLongest);
  const std::int64_t regrowth = droughtLeft_ > 0 ? kDroughtRegrowth : kFoodRegrowth;
  droughtLeft_ = std::max<std::int64_t>(droughtLeft_ - 1, 0);
  food_ = std::min(food_ + regrowth, kFoodCap);

  Feed();
  for (Object& individual : store_->ObjectsOf(kIndividual)) {
    std::int64_t speed = individual.Get(kSpeed);
    if (random_.Chance(kSpeedDriftChance)) {
      const bool old = time_ - individual.Get(kBirthTime) > kSlowingAge;
      const bool up = random_.Chance(old ? 0.2 : 0.5);
      speed = std::clamp<std::int64_t>(speed + (up ? 1 : -1), 0, kMaxSpeed);
    }
    individual.Set(kSpeed, speed);
    individual.Set(kEnergy, std::max<std::int64_t>(individual.Get(kEnergy) - Upkeep(speed), 0));
  }
  Breed();

  // Death of hunger or of age. Children born this second are spared the age draw (age 0).
  store_->RemoveIf(kIndividual, [this](const Object& individual) {
    if (individual.Get(kEnergy) <= 0)
      return true;
    const std::int64_t age = time_ - individual.Get(kBirthTime);
    return age > 0 && random_.Chance(AgeHazard(age));
  });

  if (Population() == 0 && random_.Chance(kFounderChance))
    AddIndividual(kFounderEnergy, random_.Between(0, kMaxSpeed));
}

void World::Feed() {
  // The fastest reach the food first; equal speeds are served in a random order.
  std::span<Object> individuals = store_->ObjectsOf(kIndividual);
  struct Place {
    std::int64_t speed;
    std::uint64_t draw;
    std::size_t index;
  };
  std::vector<Place> order;
  order.reserve(individuals.size());
  for (std::size_t i = 0; i < individuals.size(); ++i)
    order.push_back({individuals[i].Get(kSpeed), random_.Next(), i});
  std::sort(order.begin(), order.end(), [](const Place& a, const Place& b) {
    return a.speed != b.speed ? a.speed > b.speed : a.draw < b.draw;
  });
  for (const Place& place : order) {
    if (food_ == 0)
      break;
    Object& individual = individuals[place.index];
    const std::int64_t energy = individual.Get(kEnergy);
    const std::int64_t eaten = std::min({Appetite(place.speed), food_, kMaxEnergy - energy});
    individual.Set(kEnergy, energy + eaten);
    food_ -= eaten;
  }
}

void World::Breed() {
  // Parents are chosen first and their children added afterwards, since adding an object may
  // move the individuals in memory.
  std::vector<std::int64_t> children;  // the speed of each child
  for (Object& parent : store_->ObjectsOf(kIndividual)) {
    const std::int64_t energy = parent.Get(kEnergy);
    const std::int64_t age = time_ - parent.Get(kBirthTime);
    if (energy < kBreedingEnergy || age < kBreedingAge || !random_.Chance(kBreedingChance))
      continue;
    parent.Set(kEnergy, energy - kParentCost);
    // A child takes after its parent only in part, which keeps speeds varied.
    children.push_back((parent.Get(kSpeed) + random_.Between(0, kMaxSpeed) + 1) / 2);
  }
  for (const std::int64_t speed : children)
    AddIndividual(kChildEnergy, speed);
}

}  // namespace velmora
