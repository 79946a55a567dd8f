#include "platform/keep_on_top.h"

#include <algorithm>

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

KeepOnTopSupport KeepOnTopSupportFrom(const WindowManagerFacts& facts) {
  if (!facts.x11)
    return KeepOnTopSupport::kNoX11;
  if (!facts.windowManager)
    return KeepOnTopSupport::kNoWindowManager;
  if (!ListsAtom(facts.supported, facts.above))
    return KeepOnTopSupport::kNoAboveState;
  return KeepOnTopSupport::kAvailable;
}

bool ListsAtom(const std::vector<std::uint32_t>& atoms, std::uint32_t atom) {
  return atom != 0 && std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

}  // namespace platform
