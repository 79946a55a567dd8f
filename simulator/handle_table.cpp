#include "simulator/handle_table.h"

#include <algorithm>
#include <limits>

namespace velmora {

HandleTable::HandleTable(std::int32_t first) : next_(first > 0 ? first : 1) {}

std::optional<std::int32_t> HandleTable::Create(const std::string& owner) {
  if (CountOf(owner) >= kMaxPerOwner)
    return std::nullopt;
  // Live handles are far fewer than the positive 32-bit values, so a free one turns up soon.
  while (entries_.contains(next_))
    next_ = next_ == std::numeric_limits<std::int32_t>::max() ? 1 : next_ + 1;
  const std::int32_t handle = next_;
  next_ = next_ == std::numeric_limits<std::int32_t>::max() ? 1 : next_ + 1;
  entries_.emplace(handle, Entry{owner, std::nullopt});
  byOwner_[owner].push_back(handle);
  return handle;
}

HandleTable::Access HandleTable::Check(const std::string& owner, std::int32_t handle) const {
  const auto found = entries_.find(handle);
  if (found == entries_.end())
    return Access::kUnknown;
  return found->second.owner == owner ? Access::kGranted : Access::kForeign;
}

std::optional<MacroScript>* HandleTable::Find(const std::string& owner, std::int32_t handle) {
  if (Check(owner, handle) != Access::kGranted)
    return nullptr;
  return &entries_.at(handle).script;
}

HandleTable::Access HandleTable::Destroy(const std::string& owner, std::int32_t handle) {
  const Access access = Check(owner, handle);
  if (access != Access::kGranted)
    return access;
  entries_.erase(handle);
  const auto held = byOwner_.find(owner);
  std::erase(held->second, handle);
  if (held->second.empty())
    byOwner_.erase(held);
  return access;
}

void HandleTable::DropOwner(const std::string& owner) {
  const auto held = byOwner_.find(owner);
  if (held == byOwner_.end())
    return;
  for (const std::int32_t handle : held->second)
    entries_.erase(handle);
  byOwner_.erase(held);
}

std::size_t HandleTable::CountOf(const std::string& owner) const {
  const auto held = byOwner_.find(owner);
  return held == byOwner_.end() ? 0 : held->second.size();
}

}  // namespace velmora
