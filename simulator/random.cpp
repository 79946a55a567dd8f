/*
 * Draws repeatable random numbers: the seed fills four state words, Next advances them, and the
 * other draws shape what Next returns.
 */
#include "simulator/random.h"

namespace velmora {

namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t RotateLeft(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

}  // namespace

Random::Random(std::uint64_t seed) {
  // SplitMix advances `seed` on each pass, so the words differ and cannot all be zero, a state
  // that Next would never leave.
  for (std::uint64_t& word : state_)
    word = SplitMix(seed);
}

std::uint64_t Random::Next() {
  const std::uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = RotateLeft(state_[3], 45);
  return result;
}

std::uint64_t Random::Below(std::uint64_t bound) {
  if (bound == 0)
    return 0;
  // Rejection keeps the result unbiased: draws from the incomplete last block are redrawn.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  std::uint64_t x = Next();
  while (x >= limit)
    x = Next();
  return x % bound;
}

std::int64_t Random::Between(std::int64_t low, std::int64_t high) {
  if (high <= low)
    return low;
  // Unsigned arithmetic avoids signed overflow: from -3 to 4 the span is 7, and Below(8) gives the
  // offset. For the full range, span + 1 would wrap to 0.
  const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  const std::uint64_t offset = span == UINT64_MAX ? Next() : Below(span + 1);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + offset);
}

double Random::Unit() {
  // 53 bits fit a double exactly, so the result stays below 1.
  return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

bool Random::Chance(double p) {
  return Unit() < p;
}

}  // namespace velmora
