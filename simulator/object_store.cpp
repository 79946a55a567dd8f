/*
 * Finds an object's variables by their index and a world's objects by their classifier. Each
 * object keeps its set variables in a vector sorted by index, and each classifier keeps its
 * objects in one vector, handed out as a span.
 */
#include "simulator/object_store.h"

#include <algorithm>

namespace velmora {

std::int64_t Object::Get(int index) const {
  for (const auto& [slot, value] : variables_) {
    if (slot == index)
      return value;
  }
  return 0;
}

void Object::Set(int index, std::int64_t value) {
  // The range check comes before the narrowing cast: 256 would otherwise become slot 0 and
  // overwrite it.
  if (index < 0 || index >= kVariableCount)
    return;
  const auto slot = static_cast<std::uint8_t>(index);
  const auto at =
      std::lower_bound(variables_.begin(), variables_.end(), slot,
                       [](const auto& entry, std::uint8_t key) { return entry.first < key; });
  if (at != variables_.end() && at->first == slot)
    at->second = value;
  else
    variables_.insert(at, {slot, value});
}

Object& ObjectStore::Add(Classifier classifier) {
  return groups_[classifier].emplace_back(classifier);
}

// The span ends its validity when an Add to the same classifier moves the vector.
std::span<const Object> ObjectStore::ObjectsOf(const Classifier& classifier) const {
  const auto found = groups_.find(classifier);
  if (found == groups_.end())
    return {};
  return found->second;
}

std::span<Object> ObjectStore::ObjectsOf(const Classifier& classifier) {
  const auto found = groups_.find(classifier);
  if (found == groups_.end())
    return {};
  return found->second;
}

}  // namespace velmora
