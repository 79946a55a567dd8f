#pragma once

#include <cmath>

namespace window {

// The window is laid out in twips; one logical pixel is 15 twips, and Qt scales logical
// pixels to the display, so the layout keeps its proportions at any DPI.
inline constexpr int kTwipsPerLogicalPixel = 15;

inline int TwipsToLogical(double twips) {
  return static_cast<int>(std::lround(twips / kTwipsPerLogicalPixel));
}

}  // namespace window
