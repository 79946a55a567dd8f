/*
 * Hands out integer handles to owners and meters the script memory each owner holds. One map leads
 * from a handle to its owner and script, the other from an owner to its handles and their summed
 * cost, and both change together. Loading, destroying and dropping alter that sum through Account,
 * which moves the two totals with it.
 */
#include "simulator/handle_table.h"

#include <algorithm>
#include <limits>

namespace velmora {

HandleTable::HandleTable(std::int32_t first, std::size_t sharedMemory, std::size_t reserve)
    : next_(first > 0 ? first : 1), maxSharedMemory_(sharedMemory), reserve_(reserve) {}

std::optional<std::int32_t> HandleTable::Create(const std::string& owner) {
  if (CountOf(owner) >= kMaxPerOwner)
    return std::nullopt;
  // Live handles are far fewer than the positive 32-bit values, so a free one turns up soon.
  while (entries_.contains(next_))
    next_ = next_ == std::numeric_limits<std::int32_t>::max() ? 1 : next_ + 1;
  const std::int32_t handle = next_;
  // Steps past the handle just given, so a destroyed handle is not given out again until the count
  // has wrapped.
  next_ = next_ == std::numeric_limits<std::int32_t>::max() ? 1 : next_ + 1;
  entries_.emplace(handle, Entry{owner, std::nullopt});
  // An owner's first handle makes its Holding and Destroy erases it with the last, so
  // byOwner_.at(owner) succeeds wherever Check has granted access.
  byOwner_[owner].handles.push_back(handle);
  return handle;
}

HandleTable::Access HandleTable::Check(const std::string& owner, std::int32_t handle) const {
  const auto found = entries_.find(handle);
  if (found == entries_.end())
    return Access::kUnknown;
  return found->second.owner == owner ? Access::kGranted : Access::kForeign;
}

const std::optional<MacroScript>* HandleTable::Find(const std::string& owner,
                                                    std::int32_t handle) const {
  if (Check(owner, handle) != Access::kGranted)
    return nullptr;
  // Points into the map's own entry: a rehash leaves it valid, erasing the handle does not.
  return &entries_.at(handle).script;
}

bool HandleTable::Load(const std::string& owner, std::int32_t handle, MacroScript script) {
  const std::size_t cost = script.MemoryCost();
  if (!HasRoom(owner, handle, cost))
    return false;
  Entry& entry = entries_.at(handle);
  Holding& holding = byOwner_.at(owner);
  // Must come before the move, as CostOf reads the script still in the entry.
  Account(holding, holding.memory - CostOf(entry) + cost);
  entry.script = std::move(script);
  return true;
}

bool HandleTable::HasRoom(const std::string& owner, std::int32_t handle, std::size_t cost) const {
  if (Check(owner, handle) != Access::kGranted)
    return false;
  // The shared part never passes its size, so neither does the part held by other owners.
  const std::size_t held = byOwner_.at(owner).memory;
  const std::size_t others = sharedMemory_ - Beyond(held);
  // With a reserve of 4096, 5000 held, an old script of 1000 and a new one of 3000, the owner
  // would hold 7000 and take 2904 from the shared part.
  return Beyond(held - CostOf(entries_.at(handle)) + cost) <= maxSharedMemory_ - others;
}

HandleTable::Access HandleTable::Destroy(const std::string& owner, std::int32_t handle) {
  const Access access = Check(owner, handle);
  if (access != Access::kGranted)
    return access;
  const auto found = entries_.find(handle);
  const auto held = byOwner_.find(owner);
  Account(held->second, held->second.memory - CostOf(found->second));
  entries_.erase(found);
  std::erase(held->second.handles, handle);
  if (held->second.handles.empty())
    byOwner_.erase(held);
  return access;
}

void HandleTable::DropOwner(const std::string& owner) {
  const auto held = byOwner_.find(owner);
  if (held == byOwner_.end())
    return;
  for (const std::int32_t handle : held->second.handles)
    entries_.erase(handle);
  Account(held->second, 0);
  byOwner_.erase(held);
}

std::size_t HandleTable::CostOf(const Entry& entry) {
  return entry.script ? entry.script->MemoryCost() : 0;
}

void HandleTable::Account(Holding& holding, std::size_t memory) {
  // Old amounts come off before new ones go on, so the unsigned sums do not wrap; holding.memory
  // is set last because both lines need its old value.
  scriptMemory_ = scriptMemory_ - holding.memory + memory;
  sharedMemory_ = sharedMemory_ - Beyond(holding.memory) + Beyond(memory);
  holding.memory = memory;
}

std::size_t HandleTable::CountOf(const std::string& owner) const {
  const auto held = byOwner_.find(owner);
  return held == byOwner_.end() ? 0 : held->second.handles.size();
}

std::size_t HandleTable::MemoryOf(const std::string& owner) const {
  const auto held = byOwner_.find(owner);
  return held == byOwner_.end() ? 0 : held->second.memory;
}

}  // namespace velmora
