#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "simulator/macro_script.h"

namespace velmora {

// The live command handles and the bus connection (unique name) that owns each. Handles are
// positive and unique among the live ones; only the owner may use or free a handle; an owner
// holds at most kMaxPerOwner at once, so one client cannot exhaust the engine.
class HandleTable {
 public:
  static constexpr std::size_t kMaxPerOwner = 64;
  enum class Access { kGranted, kUnknown, kForeign };

  // `first` is the first handle handed out; later ones count up from it, wrap from the largest
  // 32-bit value to 1, and skip live handles.
  explicit HandleTable(std::int32_t first = 1);

  // A new handle with no script, or nullopt when the owner holds kMaxPerOwner already.
  std::optional<std::int32_t> Create(const std::string& owner);
  Access Check(const std::string& owner, std::int32_t handle) const;
  // The handle's script slot (empty until loaded) when the owner may use it, else nullptr.
  std::optional<MacroScript>* Find(const std::string& owner, std::int32_t handle);
  // Frees the handle when the owner may; else leaves it and tells why.
  Access Destroy(const std::string& owner, std::int32_t handle);
  // Frees every handle of the owner (its connection has left the bus).
  void DropOwner(const std::string& owner);

  std::size_t CountOf(const std::string& owner) const;
  std::size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string owner;
    std::optional<MacroScript> script;
  };
  std::unordered_map<std::int32_t, Entry> entries_;
  std::unordered_map<std::string, std::vector<std::int32_t>> byOwner_;
  std::int32_t next_;
};

}  // namespace velmora
