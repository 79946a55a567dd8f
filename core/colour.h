#pragma once

#include <cstdint>

namespace core {

// A colour as a 32-bit value laid out 0x00BBGGRR: red in the low byte, blue in bits 16 to 23.
using Colour = std::uint32_t;

inline constexpr Colour kBlack = 0x000000;
inline constexpr Colour kGreen = 0x00FF00;
inline constexpr Colour kRed = 0x0000FF;
inline constexpr Colour kYellow = 0x00FFFF;
inline constexpr Colour kGrey = 0x808080;

inline constexpr int RedOf(Colour colour) {
  return static_cast<int>(colour & 0xFF);
}
inline constexpr int GreenOf(Colour colour) {
  return static_cast<int>((colour >> 8) & 0xFF);
}
inline constexpr int BlueOf(Colour colour) {
  return static_cast<int>((colour >> 16) & 0xFF);
}

}  // namespace core
