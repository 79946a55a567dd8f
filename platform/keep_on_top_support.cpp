#include "platform/keep_on_top_support.h"

#include <algorithm>

namespace platform {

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
