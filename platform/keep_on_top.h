#pragma once

#include <cstdint>

namespace platform {

// The arithmetic of the "Keep on top" check box, apart from any window.

// The stacking position for a value of the check box: 0 (unchecked) makes the window ordinary;
// any other value, the greyed one included, keeps it on top.
std::int32_t StackingFor(int checkValue);

struct Rect {
  double left = 0, top = 0, width = 0, height = 0;
};

struct PixelRect {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// A rectangle in twips converted to pixels at the display's own ratio of twips to pixels, each
// quotient rounded to the nearest whole number, a half to the even neighbour. At the display's
// real ratio the window keeps its place and size at any DPI (a fixed 15 would move and shrink
// it to 80 % at 120 dots per inch).
PixelRect TwipsToPixels(const Rect& twips, double twipsPerPixel);

}  // namespace platform
