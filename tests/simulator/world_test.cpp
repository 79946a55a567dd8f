// The world over a long run with a fixed seed: properties that a watcher relies on, not a copy
// of the step rules.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "simulator/world.h"

namespace velmora {
namespace {

constexpr int kRunSeconds = 20000;

struct Reading {
  std::int64_t birth;
  std::int64_t energy;
  std::int64_t speed;
};

std::vector<Reading> Individuals(const World& world) {
  std::vector<Reading> readings;
  for (const Object& individual : world.Store().ObjectsOf(World::kIndividual)) {
    readings.push_back({individual.Get(World::kBirthTime), individual.Get(World::kEnergy),
                        individual.Get(World::kSpeed)});
  }
  return readings;
}

// What a long run of the default world did, second by second.
struct RunSummary {
  std::int64_t largest = 0;
  std::int64_t fallsFromAboveTen = 0;  // seconds at which it went from above ten to ten or less
  std::int64_t extinctions = 0;        // seconds at which it went from some to none
  std::int64_t recoveries = 0;         // seconds at which it went from none to some
  double meanPopulation = 0;
  double shareOlderThan250 = 0;  // of all individual-seconds
  std::int64_t oldest = 0;
};

class LongRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    World world(WorldSettings{});
    RunSummary summary;
    std::int64_t previous = static_cast<std::int64_t>(world.Population());
    std::int64_t individualSeconds = 0;
    std::int64_t old = 0;
    for (int second = 1; second <= kRunSeconds; ++second) {
      world.Step();
      ASSERT_EQ(world.Time(), second);
      ASSERT_EQ(world.Store().ObjectsOf(World::kClock)[0].Get(World::kClockTime), second);
      const std::vector<Reading> readings = Individuals(world);
      const auto population = static_cast<std::int64_t>(readings.size());
      std::int64_t lastBirth = INT64_MIN;
      for (const Reading& reading : readings) {
        ASSERT_LE(reading.birth, world.Time()) << "at " << second;
        // Enumeration order is birth order: survivors keep their places, the newborn come last.
        ASSERT_GE(reading.birth, lastBirth) << "at " << second;
        lastBirth = reading.birth;
        ASSERT_GE(reading.energy, 0) << "at " << second;
        ASSERT_LE(reading.energy, World::kMaxEnergy) << "at " << second;
        ASSERT_GE(reading.speed, 0) << "at " << second;
        ASSERT_LE(reading.speed, World::kMaxSpeed) << "at " << second;
        const std::int64_t age = world.Time() - reading.birth;
        summary.oldest = std::max(summary.oldest, age);
        old += age > 250 ? 1 : 0;
      }
      individualSeconds += population;
      summary.largest = std::max(summary.largest, population);
      summary.fallsFromAboveTen += previous > 10 && population <= 10 ? 1 : 0;
      summary.extinctions += previous > 0 && population == 0 ? 1 : 0;
      summary.recoveries += previous == 0 && population > 0 ? 1 : 0;
      previous = population;
    }
    summary.meanPopulation = static_cast<double>(individualSeconds) / kRunSeconds;
    summary.shareOlderThan250 = static_cast<double>(old) / static_cast<double>(individualSeconds);
    summary_ = summary;
  }

  static RunSummary summary_;
};

RunSummary LongRunTest::summary_;

TEST_F(LongRunTest, PopulationWandersAroundTen) {
  EXPECT_GT(summary_.meanPopulation, 5.0);
  EXPECT_LT(summary_.meanPopulation, 15.0);
  EXPECT_LE(summary_.largest, 100);
  // Above the monitor's ten often, and back again.
  EXPECT_GE(summary_.fallsFromAboveTen, 20);
}

TEST_F(LongRunTest, DiesOutNowAndThenAndFoundersArrive) {
  EXPECT_GE(summary_.extinctions, 1);
  EXPECT_GE(summary_.recoveries, 1);
}

TEST_F(LongRunTest, FewLiveMuchPast200Seconds) {
  EXPECT_LT(summary_.shareOlderThan250, 0.02);
  EXPECT_LT(summary_.oldest, 400);
}

TEST(WorldTest, SameSeedSameWorld) {
  const auto run = [](std::uint64_t seed) {
    World world(WorldSettings{.seed = seed});
    std::vector<std::vector<std::int64_t>> history;
    for (int second = 0; second < 2000; ++second) {
      world.Step();
      std::vector<std::int64_t> row;
      for (const Reading& reading : Individuals(world))
        row.insert(row.end(), {reading.birth, reading.energy, reading.speed});
      history.push_back(row);
    }
    return history;
  };
  const auto first = run(7);
  EXPECT_EQ(run(7), first);
  EXPECT_NE(run(8), first);
}

TEST(WorldTest, StartsWithTheGivenPopulationAtTimeZero) {
  for (const std::int64_t population : {0, 1, 10, 100000}) {
    SCOPED_TRACE(population);
    const World world(WorldSettings{.population = population});
    EXPECT_EQ(world.Time(), 0);
    const std::vector<Reading> readings = Individuals(world);
    ASSERT_EQ(static_cast<std::int64_t>(readings.size()), population);
    for (const Reading& reading : readings) {
      ASSERT_EQ(reading.birth, 0);
      ASSERT_GT(reading.energy, 0);
      ASSERT_LE(reading.energy, World::kMaxEnergy);
      ASSERT_LE(reading.speed, World::kMaxSpeed);
    }
  }
}

// A crowd far beyond what the food feeds shrinks back toward the usual level.
TEST(WorldTest, CrowdStarvesBackToTheUsualLevel) {
  World world(WorldSettings{.population = 10000});
  for (int second = 0; second < 1000; ++second)
    world.Step();
  EXPECT_LT(world.Population(), 50u);
}

// A run that spans several turns reads a snapshot: the world goes on apart from it.
TEST(WorldTest, ASnapshotStaysAsItWasWhileTheWorldGoesOn) {
  World world(WorldSettings{.seed = 3, .population = 10});
  for (int i = 0; i < 50; ++i)
    world.Step();
  const std::shared_ptr<const ObjectStore> snapshot = world.Snapshot();
  const auto readings = [](const ObjectStore& store) {
    std::vector<std::int64_t> values{store.ObjectsOf(World::kClock)[0].Get(World::kClockTime)};
    for (const Object& individual : store.ObjectsOf(World::kIndividual)) {
      for (const int variable : {World::kBirthTime, World::kEnergy, World::kSpeed})
        values.push_back(individual.Get(variable));
    }
    return values;
  };
  const std::vector<std::int64_t> before = readings(*snapshot);
  World twin(WorldSettings{.seed = 3, .population = 10});  // the same world, never snapshotted
  for (int i = 0; i < 50; ++i)
    twin.Step();
  for (int i = 0; i < 200; ++i) {
    world.Step();
    twin.Step();
  }
  EXPECT_EQ(readings(*snapshot), before);
  EXPECT_EQ(before[0], 50);
  EXPECT_EQ(readings(world.Store()), readings(twin.Store()));
}

}  // namespace
}  // namespace velmora
