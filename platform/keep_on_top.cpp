#include "platform/keep_on_top.h"

#include "core/rounding.h"
#include "platform/module1.h"

namespace platform {

std::int32_t StackingFor(int checkValue) {
  return checkValue == 0 ? Module1::HWND_NOTOPMOST : Module1::HWND_TOPMOST;
}

PixelRect TwipsToPixels(const Rect& twips, double twipsPerPixel) {
  return {core::RoundToInt32(twips.left / twipsPerPixel),
          core::RoundToInt32(twips.top / twipsPerPixel),
          core::RoundToInt32(twips.width / twipsPerPixel),
          core::RoundToInt32(twips.height / twipsPerPixel)};
}

}  // namespace platform
