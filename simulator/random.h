#pragma once

#include <cstdint>

namespace velmora {

// A small seeded random source (xoshiro256**, seeded through splitmix64). Its sequence depends
// on the seed alone, not on the compiler or the standard library, so a run is repeatable.
class Random {
 public:
  explicit Random(std::uint64_t seed);

  std::uint64_t Next();
  // Uniform in [0, bound); 0 when bound is 0.
  std::uint64_t Below(std::uint64_t bound);
  // Uniform in [low, high]; low when high < low.
  std::int64_t Between(std::int64_t low, std::int64_t high);
  // Uniform in [0, 1).
  double Unit();
  // True with probability p (clamped to [0, 1]).
  bool Chance(double p);

 private:
  std::uint64_t state_[4];
};

}  // namespace velmora
